// Backup runs, live runs, online runs, the size estimate and the online account.
#include "engine/BackupActionController.h"

#include "core/XmlDocument.h"
#include "engine/EngineString.h"
#include "engine/RequestResult.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/SyncStartModel.h"
#include "vlBackup.h"

#include <QDomElement>
#include <QTextStream>

namespace vl::core {

// The model passed here stays in m_syncStartModel after the call, replacing the one of an earlier
// start, because stopSync needs it later.
void BackupActionController::startSync(QSharedPointer<vl::model::SyncStartModel> model)
{
    startRun(std::move(model), QStringLiteral("sync"));
}

void BackupActionController::startLiveSync(QSharedPointer<vl::model::SyncStartModel> model)
{
    startRun(std::move(model), QStringLiteral("live"));
}

// Folds two error channels into one result: the call's own answer, then the engine's last error.
// An error in the answer wins. Otherwise the last error is parsed as a document, and if it is
// plain text, such as "disk full", it is wrapped in a FATAL result. Since a leftover last error
// would turn a good answer into a refusal, callers clear it before the engine call.
RequestResult BackupActionController::refusalOf(const QString& answer)
{
    RequestResult result = RequestResult::fromXml(answer);
    const QString error = fromEngine(vlBackup_GetLastError());
    if (!error.isEmpty()) {
        // fromEngine has already copied the text, so clearing cannot take it away.
        vlBackup_ClearLastError();
        if (!result.isError())
            result = RequestResult::fromXml(error);
        if (!result.isError())
            result = RequestResult::fromValue(QStringLiteral("0"), QStringLiteral("FATAL"), error);
    }
    return result;
}

// Starts a run of the given kind and sorts out a refusal. A null model is accepted: the run still
// starts, and a refusal is then told by the signal alone.
void BackupActionController::startRun(QSharedPointer<vl::model::SyncStartModel> model, const QString& kind)
{
    m_syncStartModel = std::move(model);
    if (m_syncStartModel)
        m_syncStartModel->clearRefusal();
    // An error left by an earlier call must not read as this start's refusal.
    vlBackup_ClearLastError();
    const RequestResult result = refusalOf(fromEngine(vlBackup_StartSync(EngineString(kind))));
    if (!result.isError()) {
        // Counts accepted starts only, so that stopSync can tell whether a run is under way. An
        // accepted start emits nothing here.
        ++m_runsUnended;
        return;
    }
    // A refused start is said where the person looks, not left to look like a live run.
    if (m_syncStartModel)
        m_syncStartModel->refuseRun(result.getMessage());
    emit signal_requestProcessed(REQUEST_SYNC_RUN, result);
}

// The model is marked before the engine is called, so the mark is already there when the run's end
// is handled. The engine is asked to stop even if no run is counted.
void BackupActionController::stopSync()
{
    // What the run's end finds under way was stopped, not lost.
    if (m_syncStartModel && m_runsUnended > 0)
        m_syncStartModel->stopAsked();
    vlBackup_StopSync(L"sync");
}

// Asks the engine afresh at each call. An unreadable answer or an absent element leaves a null
// element, which reads as unsupported, and so does any text other than exactly "1".
bool BackupActionController::isOnlineSupported()
{
    const QDomElement support = parseXmlOrEmpty(fromEngine(vlBackup_EngineCapabilities()))
                                    .firstChildElement(QStringLiteral("capabilities"))
                                    .firstChildElement(QStringLiteral("supportOnline"));
    return !support.isNull() && support.text() == QLatin1String("1");
}

// Works apart from startRun: neither m_syncStartModel nor m_runsUnended changes, and a refusal has
// its own signal. Without online support it returns silently.
void BackupActionController::startOnlineBackup()
{
    if (!isOnlineSupported())
        return;
    vlBackup_ClearLastError();
    const RequestResult result = refusalOf(fromEngine(vlBackup_StartSync(L"online")));
    if (result.isError())
        emit signal_onlineBackupRefused(result.getMessage());
}

void BackupActionController::stopOnlineBackup()
{
    if (isOnlineSupported())
        vlBackup_StopSync(L"online");
}

void BackupActionController::startOnlineBackupRequest(bool start) { emit signal_processBackupOnlineCondition(start); }

// A null model drops the one held before and asks the engine nothing.
void BackupActionController::startSizeEstimator(QSharedPointer<vl::model::BackupOptionsModel> options)
{
    m_sizeEstimatorOptions = std::move(options);
    if (!m_sizeEstimatorOptions)
        return;
    QString text;
    QTextStream stream(&text);
    m_sizeEstimatorOptions->serializeSyncRules(QDomDocument()).save(stream, 2);
    vlBackup_ClearLastError();
    const RequestResult result = refusalOf(fromEngine(vlBackup_StartSizeEstimator(EngineString(text))));
    // No estimate will come: the figure's place says why.
    if (result.isError())
        m_sizeEstimatorOptions->refuseSizeEstimate(result.getMessage());
}

void BackupActionController::stopSizeEstimator() { vlBackup_StopSizeEstimator(); }

// The login name is stored in the profile and saved before the engine gets the credentials; the
// password goes to the engine alone. With no logged-in profile the credentials are still passed
// on.
void BackupActionController::onlineLogin(QString login, QString password)
{
    if (const auto profile = loggedInBackupProfile()) {
        profile->setOnlineLogin(login);
        saveOptions(profile, true);
    }
    vlBackup_OnlineSetCredential(EngineString(login), EngineString(password));
}

void BackupActionController::onlineCreateAccount(QString login, QString password, QString email, QString extra)
{
    vlBackup_OnlineCreateAccount(EngineString(login), EngineString(password), EngineString(email), EngineString(extra));
}

QString BackupActionController::onlineGetPurchaseLink() { return fromEngine(vlBackup_OnlineGetPurchaseLink()); }

QString BackupActionController::onlineGetSearchLink() { return fromEngine(vlBackup_OnlineGetSearchLink()); }

void BackupActionController::setOnlineLoginInfo() { vlBackup_OnlineSetInfo(); }

} // namespace vl::core
