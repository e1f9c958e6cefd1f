/*
 * Links the engine's online backup events to the logged-in profile and to the windows that show
 * the online account. Engine signals arrive in the four slot_process methods, which update the
 * profile, have its options saved and emit the outcome. The profile is fetched afresh from the
 * login model each time, so most steps have to cope with there being none. isLogged, refusedLogin
 * and internetConnected are the state kept between events. Whatever is to be saved must be set on
 * the profile before changeOnlineState or saveOptions is called.
 */
#include "controller/OnlineBackupController.h"

#include "controller/IMessageDialog.h"
#include "controller/IWindowFactory.h"
#include "core/XmlDocument.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"

namespace vl::controller {

namespace {

// Holds the shared controller until release(). A caller that kept a copy keeps the old object
// alive, and the next getInstance() then makes a second one.
QSharedPointer<OnlineBackupController> onlineController;

// The first "event" element of an event text; null when the text does not parse.
QDomElement firstEvent(const QDomDocument& document)
{
    return document.elementsByTagName(QStringLiteral("event")).item(0).toElement();
}

// A null element or an absent child gives an empty string, so callers can chain from an event that
// did not parse without testing it.
QString childText(const QDomElement& element, const QString& name)
{
    return element.firstChildElement(name).text();
}

} // namespace

OnlineBackupController::OnlineBackupController()
    : actionController(vl::core::BackupActionController::getInstance())
    , hostInfoModel(vl::model::ModelLazyFactory::getHostInfoModel())
{
    // Without an engine no signals are connected, and the methods below test the pointer before
    // each call to it.
    if (!actionController)
        return;
    auto* engine = actionController.data();
    using vl::core::BackupActionController;
    connect(engine, &BackupActionController::signal_processOnlineBackupError, this,
        &OnlineBackupController::slot_processOnlineBackupError);
    connect(engine, &BackupActionController::signal_processBackupOnlineCondition, this,
        &OnlineBackupController::slot_processBackupOnlineCondition);
    connect(engine, &BackupActionController::signal_processOnlineAccount, this,
        &OnlineBackupController::slot_processOnlineAccount);
    connect(engine, &BackupActionController::signal_processOnlineBackup, this,
        &OnlineBackupController::slot_processOnlineBackup);
}

OnlineBackupController::~OnlineBackupController()
{
    hostInfoModel.reset();
    actionController.reset();
}

QSharedPointer<OnlineBackupController> OnlineBackupController::getInstance()
{
    if (!onlineController)
        onlineController = QSharedPointer<OnlineBackupController>(new OnlineBackupController);
    return onlineController;
}

void OnlineBackupController::release() { onlineController.reset(); }

// Null when nobody is logged in, and also when the logged-in profile is not a backup profile,
// because the cast then fails.
QSharedPointer<vl::model::BackupProfileModel> OnlineBackupController::profile()
{
    return qSharedPointerDynamicCast<vl::model::BackupProfileModel>(
        vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile());
}

// Forcing skips the connection flag and the automatic option, but never the host or sign-in
// checks. For example, a signed-in profile of this computer with automatic backup off gives false
// unforced and true forced; a profile of another computer gives false both ways.
bool OnlineBackupController::readyForOnlineBackup(bool forced)
{
    const auto logged = profile();
    if (!logged)
        return false;
    const bool own = logged->getHostId() == hostInfoModel->getCurrentHostId();
    if (!own || !logged->isOnlineLogged())
        return false;
    return forced || (internetConnected && logged->isAutoOnlineBackup());
}

// Saves before announcing, so that listeners react to options already handed to the engine. The
// signal goes out even when there is no profile to save.
void OnlineBackupController::changeOnlineState(bool online)
{
    if (const auto logged = profile(); logged && actionController)
        actionController->saveOptions(logged, true);
    emit signal_switchOnlineState(online);
}

// Two codes have a popup of their own. "ACCOUNT_FULL" shows the quota message and then emits
// "ACCOUNT_FULL" itself; an unrecognised code shows no popup and emits the login error key
// instead. Receivers must therefore handle both keys and plain codes.
void OnlineBackupController::onlineErrorHandler(const QString& code)
{
    QString key;
    if (code == QLatin1String("ACCOUNT_EXPIRED"))
        key = QStringLiteral("QT_BACKUP_BCKP_ONLINE_POPUP_ACCOUNT_EXPIRED");
    else if (code == QLatin1String("ACCOUNT_FULL"))
        key = QStringLiteral("QT_BACKUP_BCKP_ONLINE_POPUP_QUOTA_EXCEEDED");
    if (key.isEmpty()) {
        emit signal_onlineCreateLoginAccountResult(QStringLiteral("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR"));
        return;
    }
    const auto dialog = IWindowFactory::getInstance()->createMessageDialog(nullptr);
    dialog->setTypeTitleMessage(IMessageDialog::ERROR_MESSAGE);
    dialog->setOKCancelButton(IMessageDialog::OK_BUTTON);
    dialog->setInfo(key);
    dialog->exec();
    emit signal_onlineCreateLoginAccountResult(code);
}

// The password and the space figures are cleared before changeOnlineState, which saves the
// options; in the other order the old password would be saved again.
void OnlineBackupController::logout()
{
    isLogged = false;
    refusedLogin.clear();
    if (const auto logged = profile())
        forgetLogin(*logged);
    if (actionController)
        actionController->stopOnlineBackup();
    changeOnlineState(false);
    emit signal_onlineLogout();
}

// Leaves the login address in place, so getLoggedAccount() still returns it after a logout.
void OnlineBackupController::forgetLogin(vl::model::BackupProfileModel& profile)
{
    profile.setOnlinePwd(QString());
    profile.setUsedOnlineSpace(QStringLiteral("0"));
    profile.setTotalOnlineSpace(QStringLiteral("0"));
}

QString OnlineBackupController::getLoggedAccount() const
{
    const auto logged = profile();
    return logged ? logged->getOnlineLogin() : QString();
}

bool OnlineBackupController::isVisitPc() const
{
    const auto logged = profile();
    return logged && hostInfoModel->getCurrentHostId() != logged->getHostId();
}

// Only lifts the barrier for unforced runs in readyForOnlineBackup; it does not start a backup
// itself.
void OnlineBackupController::slot_internetConnected() { internetConnected = true; }

void OnlineBackupController::slot_processBackupOnlineCondition(bool forced)
{
    if (readyForOnlineBackup(forced) && actionController)
        actionController->startOnlineBackup();
}

// The type is the text between the first two double quotes: from <event
// type="create_online_account_end_event"> it takes create_online_account_end_event. The type must
// therefore be the first quoted value in the text. Other types are ignored.
void OnlineBackupController::slot_processOnlineAccount(const QString& pResult)
{
    const QDomElement event = firstEvent(vl::core::parseXmlOrEmpty(pResult));
    // Read from the raw text, so that it is found even when the text does not parse.
    const QString type = pResult.section(QLatin1Char('"'), 1, 1);
    const QString status = childText(event, QStringLiteral("status"));
    const QString errorCode = childText(event, QStringLiteral("errorCode"));

    if (type == QLatin1String("online_set_credential_end_event")) {
        // A text that did not parse has an empty status, so it counts as a failure and ends in the
        // general login error.
        if (status != QLatin1String("SUCCESS")) {
            onlineErrorHandler(status);
            return;
        }
        const auto logged = profile();
        if (!logged)
            return;
        // The event text is stored in the profile first, because both the saving and the
        // isOnlineLogged() calls below depend on what it sets.
        logged->setOnlineInfo(pResult);
        refusedLogin.clear();
        if (actionController)
            actionController->saveOptions(logged, true);
        if (advancedSetting)
            logged->getOptionModel()->selectSyncRuleLocation(vl::model::ONLINE);
        isLogged = logged->isOnlineLogged();
        emit signal_switchOnlineState(logged->isOnlineLogged());
    } else if (type == QLatin1String("create_online_account_end_event")) {
        // Statuses other than FAILED are passed on as they are. For FAILED, error code "6" is
        // tested before the engine's support, so an address already in use is named even where the
        // service is unsupported.
        if (status != QLatin1String("FAILED"))
            emit signal_onlineCreateLoginAccountResult(status);
        else if (errorCode == QLatin1String("6"))
            emit signal_onlineCreateLoginAccountResult(QStringLiteral("QT_BACKUP_BCKP_ONLINE_EMAIL_ALREADY_EXIST"));
        else if (actionController && !actionController->isOnlineSupported())
            // Say why, rather than a failure the person could only repeat.
            emit signal_onlineCreateLoginAccountResult(QStringLiteral("QT_BACKUP_BCKP_ONLINE_SERVICE_UNAVAILABLE"));
        else
            emit signal_onlineCreateLoginAccountResult(QStringLiteral("QT_BACKUP_BCKP_ONLINE_CREATION_FAILED"));
    }
}

// Unlike the account slot, this one reads the type from the parsed event, so a text that does not
// parse is dropped. Space figures change only the profile in memory; the end event is what saves
// the options here.
void OnlineBackupController::slot_processOnlineBackup(QString text)
{
    const QDomElement event = firstEvent(vl::core::parseXmlOrEmpty(text));
    if (event.isNull())
        return;
    const QString type = event.attribute(QStringLiteral("type"));
    const auto logged = profile();
    if (!logged)
        return;
    if (type == QLatin1String("online_backup_info")) {
        // A report without the space figures keeps the last ones shown.
        const QDomElement used = event.firstChildElement(QStringLiteral("usedOnlineSpace"));
        const QDomElement total = event.firstChildElement(QStringLiteral("totalOnlineSpace"));
        if (used.isNull() || total.isNull())
            return;
        logged->setUsedOnlineSpace(used.text());
        // Last: its notice makes the views redraw with both values in place.
        logged->setTotalOnlineSpace(total.text());
    } else if (type == QLatin1String("online_backup_end") && actionController) {
        actionController->saveOptions(logged, true);
    }
}

void OnlineBackupController::slot_processOnlineBackupError(QString pResult)
{
    const auto logged = profile();
    const bool accountProblem = pResult == QLatin1String("ACCOUNT_EXPIRED") || pResult == QLatin1String("ACCOUNT_FULL");
    // Any other error is the service no longer taking the sign-in (the one
    // kept from an earlier session among them): the person signs in again,
    // under the same address, and is told why.
    const QString login = logged && !accountProblem ? logged->getOnlineLogin() : QString();
    if (logged)
        logged->setOnlinePwd(QString());
    isLogged = false;
    if (login.isEmpty()) {
        changeOnlineState(false);
        onlineErrorHandler(pResult);
        return;
    }
    // Set before the signals, so that their slots can already find the refused address. A
    // successful sign-in or a logout clears it.
    refusedLogin = login;
    changeOnlineState(false);
    emit signal_onlineLogout();
    // Comes after the logout notice, so that windows have left the signed-in state before they ask
    // for a new sign-in.
    emit signal_onlineSignInRefused();
}

} // namespace vl::controller
