#pragma once

#include "engine/RequestResult.h"
#include "view/shell/AbstractSetupDialog.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>

namespace Ui {
class BackupSetupWindow;
}

namespace vl::controller {
class BackupSetupController;
}

namespace vl::view {

class AdvancedSettingsWidget;
class BackupProfileWidget;
class InstallWidgetv2;
class MessageDialog;
class OnlinePanelWidget;
class SyncLogWidget;
class WelcomeTopBackup;
class WelcomeWidget;

// The backup line's setup wizard: a header with the step indicator, the
// stack of pages and Back/Next. A thin view: its controller decides which
// page shows and how the buttons look.
class BackupSetupWindow : public AbstractSetupDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupSetupWindow)

public:
    // The flags go to the controller: no install step, engine started,
    // begin past the welcome page. The window has no Qt parent.
    BackupSetupWindow(bool installed, bool engineStarted, bool openedWithParent, QWidget* unused = nullptr);
    ~BackupSetupWindow() override;

    // The page of a state (nullptr for a state without one). Pages are built
    // the first time they show or are asked for, with all their connections.
    [[nodiscard]] QWidget* page(vl::view::setupState_t state);

public slots:
    void slot_quitApplication() override;
    void slot_setNewlanguage(int language) override;
    void slot_openLostAndFound() override { }
    void slot_loadEmailOptions() override { }
    void slot_loadFileOptions() override { }
    void slot_changeWidget(vl::view::setupState_t state) override;
    void slot_changeStep(vl::view::setupStep_t step) override;
    void slot_enableNext(bool enabled) override;
    void slot_enableBack(bool enabled) override;
    void slot_showNext(bool shown) override;
    void slot_showBack(bool shown) override;
    void slot_changeNextName(const QString& key);
    void slot_hideSystemTray();
    void slot_localize() override;

public:
    void createStepIndicator(QStringList steps) override;

protected:
    [[nodiscard]] vl::controller::BackupSetupController* setupController() const { return controller.data(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void slot_setupDone(bool startMainUI);
    // The options page's verdict counts only while that page shows: an
    // estimate arriving later must not enable Next on another page.
    void slot_optionsNextAllowed(bool allowed);

private:
    void translateStepIndicator();
    // The quit question, built when first asked, in the window's language.
    MessageDialog* quitQuestion();
    // The stack holds a stand-in at each page's index until the page is built.
    void reservePages();
    WelcomeWidget* welcomeWidget();
    InstallWidgetv2* installWidget();
    BackupProfileWidget* profileWidget();
    AdvancedSettingsWidget* optionsWidget();
    OnlinePanelWidget* onlineWidget();
    SyncLogWidget* runWidget();
    // Puts a built page in place of its stand-in, in the window's language
    // and following its changes.
    template <class Page> void place(Page* page, int index);
    void putInStack(QWidget* page, int index);
    // The page in a scroll area of the stack.
    [[nodiscard]] QWidget* scrolling(QWidget* page);
    static void keepPreferredHeight(QWidget* page);
    // On a low screen: as high as the screen's free room, the system frame included.
    void fitLowWindow();
    void connectFlow();

    Ui::BackupSetupWindow* form = nullptr;
    QSharedPointer<vl::controller::BackupSetupController> controller;
    QSharedPointer<MessageDialog> quitDialog;
    QSharedPointer<WelcomeWidget> welcomePage;
    QSharedPointer<WelcomeTopBackup> welcomeTopPanel;
    QSharedPointer<BackupProfileWidget> profilePage;
    QSharedPointer<InstallWidgetv2> installPage;
    QSharedPointer<AdvancedSettingsWidget> optionsPage;
    QSharedPointer<OnlinePanelWidget> onlinePage;
    QSharedPointer<SyncLogWidget> runPage;
    QMap<QString, QString> stepTexts;
    // The options announced themselves before the options page was built.
    bool optionsAnnounced = false;
};

} // namespace vl::view
