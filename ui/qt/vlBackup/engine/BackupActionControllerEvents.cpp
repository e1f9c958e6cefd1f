// The backup engine's event handlers, one per kind of event.
#include "engine/BackupActionController.h"

#include "core/XmlDocument.h"
#include "engine/RequestResult.h"
#include "model/BackupProfileModel.h"
#include "model/EventLoggerModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "parser/BackupStartEventParser.h"
#include "parser/EventElement.h"
#include "parser/EventParser.h"
#include "parser/ProfileParser.h"
#include "parser/SizeEstimatorParser.h"

#include <QDomElement>

namespace vl::core {

namespace {

// A file of the running restore was not restored.
bool sHasCopyFailed = false;
// A file of the running restore was restored.
bool sHasCopied = false;

// Takes the first quoted text of the raw event without parsing the XML, so it depends on the type
// being the first attribute value: `<event type="profile_loaded">` gives `profile_loaded`. With no
// quote at all the result is empty; with an opening quote only, it is the rest of the text.
QString typeWordOf(const QString& event)
{
    const qsizetype first = event.indexOf(QLatin1Char('"'));
    if (first < 0)
        return {};
    const qsizetype second = event.indexOf(QLatin1Char('"'), first + 1);
    return second < 0 ? event.mid(first + 1) : event.mid(first + 1, second - first - 1);
}

} // namespace

void BackupActionController::processEventLog(const QString& event) { processEventLog(vl::parser::EventElement(event)); }

void BackupActionController::processEventLog(const vl::parser::EventElement& event)
{
    // The summary says a killed run was interrupted until a run ends complete.
    using RunOutcome = vl::parser::EventParser::RunOutcome;
    // Checked before the log entry is parsed, so an event that yields no log line still updates
    // the outcome. RunOutcome::None leaves the flag alone, since most log events say nothing about
    // how a run ended.
    if (const RunOutcome outcome = vl::parser::EventParser::runOutcome(event); outcome != RunOutcome::None) {
        if (const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile()) {
            profile->setLastRunInterrupted(outcome == RunOutcome::Interrupted);
            emit signal_selectedProfileChanged(profile);
        }
    }
    const auto entry = vl::parser::EventParser::parse(event);
    if (!entry)
        return;
    // Entry type 0 belongs to the online log; every other type goes to the local one.
    const bool online = entry->getType() == 0;
    // While the batch still has events waiting, lines are collected per log instead of being added
    // one by one, so a long batch does not update the log model for each line.
    if (hasEventsToHandle()) {
        (online ? m_heldOnlineLines : m_heldLocalLines).append(entry);
        return;
    }
    const auto log = online ? vl::model::ModelLazyFactory::getOnlineEventLoggerModel()
                            : vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    log->add(entry);
}

// Serves two callers: an ordinary login, and the reopening with the old password that
// changeProfilePassword() asks for. The pending flag is tested first, so a password change never
// reaches the login's listeners as a finished load request.
void BackupActionController::processLoadProfile(const QString& event)
{
    const QString type = typeWordOf(event);
    const RequestResult result = RequestResult::fromXml(event);
    if (m_changingPassword) {
        loadProfileResultForChangeProfilePassword(false);
        return;
    }
    const auto profile = loggedInBackupProfile();
    if (!profile) {
        emit signal_requestProcessed(REQUEST_LOAD_PROFILE, result);
        return;
    }
    // The model is filled before the signal goes out, so listeners already read the loaded values.
    // With no backup profile logged in, the result is still reported, but nothing is parsed.
    vl::parser::ProfileParser::load(event, *profile, false);
    emit signal_requestProcessed(REQUEST_LOAD_PROFILE, result);
    // Only a real profile_loaded event goes on to the online account, and the login data is set
    // only when the profile holds an online password.
    if (type == QLatin1String("profile_loaded")) {
        if (!profile->getOnlinePwd().isEmpty())
            setOnlineLoginInfo();
        emit signal_processBackupOnlineCondition(false);
    }
}

// During a password change this means the old password was wrong, which is answered through
// signal_pwdChangeResult; otherwise it is a failed login. The event text itself is not read.
void BackupActionController::processLoadProfileError(const QString&)
{
    if (m_changingPassword) {
        loadProfileResultForChangeProfilePassword(true);
        return;
    }
    emit signal_requestProcessed(REQUEST_WRONG_PASSWORD, RequestResult());
}

// The summary is written into the logged-in profile first and announced after, so that the views
// redraw from the new values. Without a logged-in profile it is dropped.
void BackupActionController::processSummary(const QString& event)
{
    const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile();
    if (!profile)
        return;
    vl::parser::ProfileParser::parseSummary(event, profile);
    emit signal_selectedProfileChanged(profile);
}

void BackupActionController::processRestoreEvent(const QString& event)
{
    processRestoreEvent(vl::parser::EventElement(event));
}

// The running model gets every event first; the two file-level flags then gather the outcome
// between copy_begin and copy_end. Example: one file COPIED and one FILE_NOT_FOUND set both flags,
// and copy_end reports NOT_COPIED; with the failure alone it reports NONE_COPIED.
void BackupActionController::processRestoreEvent(const vl::parser::EventElement& element)
{
    vl::parser::BackupStartEventParser::parseEvent(m_syncStartModel, element);
    // Decided by the event's own words: a file name may hold any of them.
    const QString& type = element.type();
    // Clears what an earlier restore left in the flags, which outlive a single run.
    if (type == QLatin1String("copy_begin")) {
        sHasCopyFailed = false;
        sHasCopied = false;
    } else if (type == QLatin1String("fs_event")) {
        // Read as the file's row reads it: the two never disagree.
        const QString status = vl::parser::BackupStartEventParser::itemStatus(element).value_or(QString());
        if (status == QLatin1String("FILE_NOT_FOUND") || status == QLatin1String("NOT_COPIED"))
            sHasCopyFailed = true;
        else if (status == QLatin1String("COPIED"))
            sHasCopied = true;
    } else if (type == QLatin1String("copy_end")) {
        // "NONE_COPIED": not one file came back.
        const RequestResult result = sHasCopyFailed
            ? RequestResult::fromValue(QString::number(REQUEST_RESTORE), QStringLiteral("MEDIUM"),
                sHasCopied ? QStringLiteral("NOT_COPIED") : QStringLiteral("NONE_COPIED"))
            : RequestResult();
        // Without a failed file the default result is sent, which listeners read as success.
        emit signal_requestProcessed(REQUEST_RESTORE, result);
    }
}

void BackupActionController::processSizeEstimator(const QString& event)
{
    vl::parser::SizeEstimatorParser::parse(m_sizeEstimatorOptions, event);
}

void BackupActionController::processOnlineAccount(const QString& event) { emit signal_processOnlineAccount(event); }

void BackupActionController::processOnlineBackup(const QString& event)
{
    const QString type = typeWordOf(event);
    // These three are passed on as raw text for the receiver to parse; only the error event is
    // decoded here, and other types are ignored.
    if (type == QLatin1String("online_backup_begin") || type == QLatin1String("online_backup_info")
        || type == QLatin1String("online_backup_end")) {
        emit signal_processOnlineBackup(event);
        return;
    }
    if (type != QLatin1String("online_backup_error"))
        return;
    const QDomElement error
        = parseXmlOrEmpty(event).firstChildElement(QStringLiteral("event")).firstChildElement(QStringLiteral("error"));
    if (error.isNull())
        return;
    // A missing or non-numeric code reads as 0 and takes the default branch, whose empty reason
    // stands for an error without a specific cause.
    switch (error.firstChildElement(QStringLiteral("code")).text().toInt()) {
    case 8: emit signal_processOnlineBackupError(QStringLiteral("ACCOUNT_EXPIRED")); break;
    case 9: emit signal_processOnlineBackupError(QStringLiteral("ACCOUNT_FULL")); break;
    default: emit signal_processOnlineBackupError(QString()); break;
    }
}

// Only the change to active is announced. A missing element gives an empty status, so a malformed
// event does nothing.
void BackupActionController::processInternetConnection(const QString& event)
{
    const QString status = parseXmlOrEmpty(event)
                               .firstChildElement(QStringLiteral("event"))
                               .firstChildElement(QStringLiteral("internet"))
                               .attribute(QStringLiteral("status"));
    if (status == QLatin1String("active"))
        emit signal_internetConnected();
}

// The test looks inverted but is right: the flag starts true, so an unplug (true) matches it,
// passes and turns it false; a second unplug no longer matches and is dropped, until a plug
// (false) matches again.
void BackupActionController::processPluggedEvent(bool isUnplugged)
{
    // Repeated events of one kind are passed on once.
    if (m_devicePlugged != isUnplugged)
        return;
    m_devicePlugged = !m_devicePlugged;
    // Its message runs an event loop of its own: opened inside a poll, it
    // would hold back every later poll, and the run panel would never hear
    // the end of the run the drive took with it.
    if (m_polling) {
        // The plugged state has already been switched, so duplicates within the same poll are
        // filtered out before they get here.
        m_heldPlugs.push_back(isUnplugged);
        return;
    }
    emit signal_devicePlugged(isUnplugged);
}

// Called with true when the log-off starts and with false when it is over. In between,
// saveProfile() refuses to write; the flag and the run count are reset before signal_loggedOff, so
// its listeners see the finished state.
void BackupActionController::processLogOffEvent(bool loggingOff)
{
    m_loggingOff = loggingOff;
    if (loggingOff)
        return;
    // The profile's runs ended before its log off did.
    m_runsUnended = 0;
    emit signal_loggedOff();
}

void BackupActionController::processDeleteProfileResult(QString) { emit signal_profileDeleted(); }

} // namespace vl::core
