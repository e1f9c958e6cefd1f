/*
 * Shows the logged-in account and gives one button two jobs, picked by a flag of the shared online
 * controller when the box is built: opening the online options popup, or logging out. The flag is
 * raised before the popup is made, so that a box built inside it takes the logout role. The popup
 * works on the profile model directly; after its modal run the edits are either undone from a
 * snapshot or saved through the engine, which is then asked for an online backup.
 */
#include "view/online/OnlineLogOutWidget.h"

#include "controller/OnlineBackupController.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/AbstractProfileManager.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/online/IOnlineOptionsPopup.h"
#include "view/online/OnlineLink.h"
#include "view/online/OptionsSnapshot.h"
#include "view/shell/ViewText.h"

#include "ui_OnlineLogOutWidget.h"

#include <QDialog>

namespace vl::view {

namespace {

QString htmlTip(const char* key) { return richToolTip(key); }

} // namespace

OnlineLogOutWidget::OnlineLogOutWidget(
    QSharedPointer<vl::model::BackupProfileModel> profile, WidgetLocation location, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineLogOutWidget>())
    , m_profile(std::move(profile))
    , m_onlineController(vl::controller::OnlineBackupController::getInstance())
    , m_location(location)
{
    m_ui->setupUi(this);
    // The role is fixed now: inside an open popup the button logs out.
    if (m_onlineController->isOnAdvancedSettingWidget())
        connect(m_ui->advancedSettingsButton, &QPushButton::clicked, this, &OnlineLogOutWidget::slot_onlineLogout);
    else
        connect(
            m_ui->advancedSettingsButton, &QPushButton::clicked, this, &OnlineLogOutWidget::slot_openAdvancedSetting);
    slot_localize();
    connect(m_ui->accountAccessLink, &QPushButton::clicked, this, &OnlineLogOutWidget::slot_openOnlineLink);
}

OnlineLogOutWidget::~OnlineLogOutWidget() = default;

void OnlineLogOutWidget::setWidgetLocation(WidgetLocation location) { m_location = location; }

void OnlineLogOutWidget::slot_localize()
{
    m_ui->messageLabel->setText(translate("QT_BACKUP_BCKP_ONLINE_LOGED_AS"));
    m_ui->accountAccessLink->setText(translate("QT_BACKUP_BCKP_ONLINE_SETTINGS_ACCESS_DATA"));
    m_ui->accountAccessLink->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_ACCESS_ACCOUNT"));
    m_ui->onlineSetupTitle->setText(translate("QT_BACKUP_BCKP_ONLINE_SETUP_TITLE"));
    m_ui->onlineSettingdescriptionLabel->setText(translate("QT_BACKUP_BCKP_ONLINE_DESCRIPTION_WHATISSENTONLINE"));
    if (m_onlineController->isOnAdvancedSettingWidget()) {
        m_ui->advancedSettingsButton->setText(translate("QT_BACKUP_BCKP_ONLINE_LOGOUT"));
        m_ui->advancedSettingsButton->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_RESET"));
    } else {
        m_ui->advancedSettingsButton->setText(translate("BCKP_SETTINGS_PANEL_FILE_ADVANCED_SETTINGS_BTN"));
        m_ui->advancedSettingsButton->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_OPTION_BTN"));
    }
}

void OnlineLogOutWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read again at each show, since the account may have changed while the box was hidden.
    m_ui->emailLabel->setText(m_onlineController->getLoggedAccount());
    initWidgetState();
}

void OnlineLogOutWidget::initWidgetState()
{
    // Only the wizard shows logoutSetupWidget; the other three places listed share the account
    // details and the web link.
    switch (m_location) {
    case SETUP_WIZARD:
        m_ui->logoutSetupWidget->show();
        m_ui->onlineAccountInfoWidget->hide();
        m_ui->accountAccessLink->hide();
        break;
    case OPTIONS_EDITOR:
    case MAIN_WINDOW:
    case MAIN_WINDOW_POPUP:
        m_ui->logoutSetupWidget->hide();
        m_ui->onlineAccountInfoWidget->show();
        m_ui->accountAccessLink->show();
        break;
    }
}

void OnlineLogOutWidget::slot_openOnlineLink()
{
    if (const auto engine = vl::core::BackupActionController::getInstance())
        openOnlineLink(engine->onlineGetSearchLink());
}

void OnlineLogOutWidget::slot_openAdvancedSetting()
{
    const auto& makePopup = IOnlineOptionsPopup::factory();
    if (!m_profile || (!m_popup && !makePopup))
        return; // no options editor in this build: nothing to open
    if (!m_popup)
        m_engine = vl::core::BackupActionController::getInstance();
    // Must come before makePopup(): a logout box reads this flag in its constructor to choose its
    // button's role, and keeps that choice.
    m_onlineController->setAdvancedSetting(true);
    m_profile->getOptionModel()->selectSyncRuleLocation(vl::model::ONLINE);
    if (!m_popup) {
        // The popup gets the login model's current profile, which replaces the one given at
        // construction; a profile of another type casts to null, and then no popup is made.
        m_profile = qSharedPointerDynamicCast<vl::model::BackupProfileModel>(
            vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile());
        m_popup = m_profile ? makePopup(m_profile, this) : nullptr;
        m_popupDialog = m_popup ? m_popup->dialog() : nullptr;
        // Without a dialog there is nothing to run: the flag is lowered again, so that boxes built
        // later open the options instead of logging out.
        if (!m_popupDialog) {
            m_popup = nullptr;
            m_onlineController->setAdvancedSetting(false);
            return;
        }
    }
    m_popup->showOnlineTab();
    m_profile->getOptionModel()->updateOptions();
    // The box inside the popup gets its own location: SETUP_WIZARD becomes OPTIONS_EDITOR, so it
    // shows the account details that the wizard's box hides.
    if (m_location == SETUP_WIZARD)
        m_popup->setLogOutWidgetLocation(OPTIONS_EDITOR);
    else if (m_location == MAIN_WINDOW)
        m_popup->setLogOutWidgetLocation(MAIN_WINDOW_POPUP);

    // The editor writes into the profile at once: Cancel puts it back.
    OptionsSnapshot snapshot(m_profile);
    // exec() runs a nested event loop in which this box can be destroyed; members may be touched
    // afterwards only if this pointer is still set.
    const QPointer<OnlineLogOutWidget> self(this);
    const int answer = m_popupDialog->exec();
    if (!self)
        return;
    if (answer != QDialog::Accepted) {
        snapshot.putBack();
        return;
    }
    if (!m_engine)
        return;
    // Asked before the default flag is set below, so that the comparison covers just what happened
    // in the popup.
    const bool changed = snapshot.changed();
    m_engine->saveOptions(m_profile, true);
    const QString name = vl::model::ModelLazyFactory::getProfileManager()->getDefaultProfile();
    m_engine->setProfileManagerDefaultProfile(name);
    if (m_profile->getProfileName() == name)
        m_profile->setDefaultProfile(true);
    // What the person just chose to go online is sent now, with the rules
    // just stored; unchanged options wait for the online backup's conditions.
    m_engine->startOnlineBackupRequest(changed);
}

void OnlineLogOutWidget::slot_onlineLogout()
{
    // logout() may lead to this box being destroyed, so the signal goes out only if it still
    // exists.
    const QPointer<OnlineLogOutWidget> self(this);
    m_onlineController->logout();
    if (self)
        emit signal_onlineLogout();
}

} // namespace vl::view
