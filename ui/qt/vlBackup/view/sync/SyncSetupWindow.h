#pragma once

#include "view/shell/AbstractSetupDialog.h"

#include <QSharedPointer>

#include <memory>

class QButtonGroup;

namespace Ui {
class SyncSetupWindow;
}

namespace vl::controller {
class SyncSetupController;
}

namespace vl::view {

class EmailOptionsWidget;
class ExchangeSettingsWidget;
class FileOptionsWidget;
class LostAndFoundWidget;
class InstallWidgetv2;
class MessageDialog;
class ProfileWidget;
class ServicesInstallWidget;
class SyncLogWidget;
class SyncOptionsWidget;
class WelcomeTopSync;
class WelcomeWidget;

// The sync line's setup wizard: header with the close button, the step
// indicator on the side bar, one page at a time and Next/Back in the footer.
// Its controller decides every move; the window shows what it is told and
// hands the buttons and the pages' signals back. It owns the controller,
// the pages and the option dialogs.
class SyncSetupWindow : public AbstractSetupDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncSetupWindow)

public:
    // `parent` is not used: the wizard is always a window of its own.
    SyncSetupWindow(bool installed, bool engineStarted, QWidget* parent);
    ~SyncSetupWindow() override;

    void createStepIndicator(QStringList steps) override;

public slots:
    void slot_quitApplication() override;
    void slot_setNewlanguage(int language) override;
    void slot_openLostAndFound() override;
    void slot_loadEmailOptions() override;
    void slot_loadFileOptions() override;
    void slot_changeWidget(vl::view::setupState_t state) override;
    void slot_changeStep(vl::view::setupStep_t step) override;
    void slot_enableNext(bool enabled) override;
    void slot_enableBack(bool enabled) override;
    void slot_showNext(bool shown) override;
    void slot_showBack(bool shown) override;
    void slot_localize() override;
    void slot_loadExchangeOptions();
    void slot_displayExchangeThroughOutlookPopup();
    void slot_changeNextName(const QString& key);
    void slot_hideSystemTray();

protected:
    [[nodiscard]] vl::controller::SyncSetupController* controller() const { return setupController.data(); }

private slots:
    void slot_setupDone(bool startMainUI);
    void slot_installService();
    void slot_initServicesToInstall(bool pDoInstallSkype, bool pdoInstallCorel, bool pCreateOnlineAccount);

private:
    [[nodiscard]] QWidget* pageOf(vl::view::setupState_t state) const;
    void connectLanguage();
    void connectNavigation();
    void connectOptionDialogs();
    // The option dialogs' busy signals to the options page's overlay.
    void connectSubWidget();
    void connectPages();
    void connectRunPage();

    std::unique_ptr<Ui::SyncSetupWindow> ui;
    QSharedPointer<QButtonGroup> buttonGroupImage;
    QSharedPointer<QButtonGroup> buttonGroupIndex;
    QSharedPointer<vl::controller::SyncSetupController> setupController;
    QSharedPointer<MessageDialog> messageDialog;
    QSharedPointer<LostAndFoundWidget> lostAndFoundWidget;
    QSharedPointer<SyncOptionsWidget> syncOptionsWidget;
    QSharedPointer<WelcomeWidget> welcomeWidget;
    QSharedPointer<WelcomeTopSync> welcomeTopSync;
    QSharedPointer<ProfileWidget> profileWidget;
    QSharedPointer<InstallWidgetv2> installWidget;
    QSharedPointer<EmailOptionsWidget> emailOptionsWidget;
    QSharedPointer<FileOptionsWidget> fileOptionsWidget;
    QSharedPointer<ExchangeSettingsWidget> exchangeSettingsWidget;
    QSharedPointer<ServicesInstallWidget> servicesInstallWidget;
    QSharedPointer<SyncLogWidget> syncLogWidget;
};

} // namespace vl::view
