#pragma once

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

// The backup options editor, its popup for both rule locations, and its date field.
QList<Scene> backupOptionsScenes();

// The profile choosers in the login window and the profile dialogs.
QList<Scene> profileScenes();

// The run progress panel in its run log dialog, the event log panel and the restore dialog.
QList<Scene> logScenes();
