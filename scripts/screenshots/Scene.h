#pragma once

#include "controller/BackupSetupController.h"
#include "view/backup/BackupSetupWindow.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// One window in one state. make() builds it; the renderer shows it, waits
// until ready() holds (when given) and grabs it. A scene with a line is
// rendered on that product line only.
struct Scene {
    QString className;
    QString state;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<bool(QWidget*)> ready = {};
    QString line = {};
    // The window shows nothing but a picture, which may be a flat one.
    bool pictureOnly = false;
};

// The shared widgets that other windows embed (size estimate, busy
// animations, folder tree, calendar) and the download and run log dialogs,
// on folders and runs of the stand-in engine.
QList<Scene> widgetScenes();

// The sync setup wizard on each of its steps, on the sync line.
QList<Scene> syncSetupScenes();

// The sync wizard's owner form and file options dialog, filled.
QList<Scene> syncOptionScenes();

// The backup options editor, its popup for both rule locations, and its date field.
QList<Scene> backupOptionsScenes();

// The profile choosers in the login window and the profile dialogs.
QList<Scene> profileScenes();

// The backup main window on each tab, and with its run and restore dialogs.
QList<Scene> mainWindowScenes();

// What a person sees: the window with the dialog standing over it, as a picture.
std::unique_ptr<QWidget> dialogOver(QWidget& window, QWidget& dialog);

// The run progress panel in its run log dialog, the event log panel and the restore dialog.
QList<Scene> logScenes();

// The backup setup wizard on a page as a person reaches it: through its
// controller, so that the step indicator and Back and Next are that page's.
class BackupWizard : public vl::view::BackupSetupWindow
{
public:
    explicit BackupWizard(bool installed)
        : BackupSetupWindow(installed, true, false)
    {
    }
    void showPage(vl::view::setupState_t page) { setupController()->changeStep(page); }
};
