/*
 * Drives the backup engine and brings its events into the application by polling. A timer started
 * in setupEngine fetches a batch, piecesOf cuts it into single events, and handleTurn works
 * through them 20 at a time, giving the event loop a turn in between. handleEvent maps the type
 * word of a piece to a request type and passes the event to a parser, a model or a signal. The
 * piece list, its position and the polling flag are shared by these steps and keep events in their
 * order. Set-up comes before start, and stopping saves the options before the engine is stopped.
 */
#include "engine/BackupActionController.h"

#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/EngineString.h"
#include "engine/RequestResult.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/EventLoggerItemModel.h"
#include "model/EventLoggerModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncStartModel.h"
#include "parser/BackupStartEventParser.h"
#include "parser/EventElement.h"
#include "parser/EventParser.h"
#include "vlBackup.h"

#include <QScopeGuard>

#include <utility>
#include <QStringMatcher>

namespace vl::core {

BackupActionController::BackupActionController()
{
    // The timer is connected here but stays idle until setupEngine starts it.
    connect(&m_pollerTimer, &QTimer::timeout, this, &BackupActionController::slot_pollerTimer);
}

BackupActionController::~BackupActionController() = default;

QSharedPointer<BackupActionController> BackupActionController::getInstance()
{
    // The lazy factory makes the controller on first use. The cast gives an empty pointer when the
    // stored controller is of another type, so callers must check the result, as handleEvent does.
    return ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_BACKUP)
        .objectCast<BackupActionController>();
}

namespace {

// In milliseconds, the unit QTimer::start takes.
constexpr int kPollInterval = 20;
// A batch of 250 pieces takes 13 turns of handleTurn: twelve of 20 and a last one of 10.
constexpr int kEventsPerPoll = 250;
// The event loop gets a turn after this many events of one batch.
constexpr qsizetype kPiecesPerTurn = 20;

// The type word: the text between the first two double quotes.
QString typeWord(const QString& event)
{
    // Takes the first quoted value whatever its attribute is called, so the type has to be the
    // first attribute of the event. Without any quote the word is empty; without a closing quote
    // it is the rest of the text.
    const qsizetype first = event.indexOf(QLatin1Char('"'));
    if (first < 0)
        return {};
    const qsizetype second = event.indexOf(QLatin1Char('"'), first + 1);
    return second < 0 ? event.mid(first + 1) : event.mid(first + 1, second - first - 1);
}

// Removes every occurrence the matcher finds, left to right as
// QString::remove does; a skip-table search, since poll answers are long.
void removeAll(QString& text, const QStringMatcher& matcher)
{
    const qsizetype length = matcher.pattern().size();
    // A text without a match is left as it is, with no copy made.
    qsizetype at = matcher.indexIn(text);
    if (at < 0)
        return;
    QString kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    // The search goes on behind the match just removed, so a match formed by joining the remains
    // is kept: removing "abc" from "ababcc" leaves "abc".
    for (; at >= 0; at = matcher.indexIn(text, at + length)) {
        kept += QStringView(text).mid(from, at - from);
        from = at + length;
    }
    kept += QStringView(text).mid(from);
    text = std::move(kept);
}

// Removes what the declaration pattern matches greedily: from the first "<?"
// to the last "?>" after it. Events seldom carry a declaration.
QString withoutDeclaration(QString text)
{
    if (!text.contains(QLatin1Char('?')))
        return text;
    const qsizetype first = text.indexOf(QLatin1String("<?"));
    if (first < 0)
        return text;
    // The last closing mark must start at least two characters after the opening one, or the two
    // would share a question mark and nothing is removed. With the marks at 0 and 3, the length is
    // 3 + 2 - 0, so five characters go.
    const qsizetype last = text.lastIndexOf(QLatin1String("?>"));
    if (last >= first + 2)
        text.remove(first, last + 2 - first);
    return text;
}

} // namespace

void BackupActionController::setupEngine()
{
    // The engine is set up before the timer starts, so a tick does not reach an engine that is not
    // ready.
    vlBackup_Setup();
    m_pollerTimer.start(kPollInterval);
}

void BackupActionController::startEngine() { startEngine(InstallPathSingleton::getInstallPath()); }

void BackupActionController::startEngine(const QString& installPath)
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // Without a branding the engine is started with an empty name and product id "0".
    const QString brandingName = branding ? branding->getBrandingName() : QString();
    const QString productId = QString::number(branding ? branding->getProductID() : 0);
    vlBackup_Start(EngineString(installPath), EngineString(brandingName), EngineString(productId),
        EngineString(VlApplication::getVersionNumber()));
    const QString error = fromEngine(vlBackup_GetLastError());
    if (!error.isEmpty()) {
        vlBackup_ClearLastError();
        // A refusal in plain words is still a refusal.
        RequestResult result = RequestResult::fromXml(error);
        if (!result.isError())
            result = RequestResult::fromValue(QString::number(REQUEST_ENGINE_STARTED), QStringLiteral("FATAL"), error);
        // A refused start is reported under the same request type as a successful one in
        // processStartEngineResult, so receivers have to look at the result and not just at the
        // type.
        emit signal_requestProcessed(REQUEST_ENGINE_STARTED, result);
        return;
    }
    // The engine answers the start with its started notice: read it now
    // rather than a poller's interval later, since a window waits for it.
    if (m_pollerTimer.isActive())
        QMetaObject::invokeMethod(this, &BackupActionController::slot_pollerTimer, Qt::QueuedConnection);
}

void BackupActionController::stopEngine()
{
    // Ends the fetching of new batches by the timer. Pieces already read stay in the list, and a
    // turn already queued still handles them if the event loop runs on.
    m_pollerTimer.stop();
    // Options are saved just for a logged-in backup profile whose options were set up; without
    // that check, options not yet filled in could be written.
    if (const auto profile = loggedInBackupProfile(); profile && profile->getOptionModel()->isSetupDone()) {
        // Comes before the engine is stopped. An error left by the save is cleared and does not
        // hold up the stop.
        saveOptions(profile, false);
        vlBackup_ClearLastError();
    }
    vlBackup_Stop();
}

void BackupActionController::tearDownEngine() { vlBackup_TearDown(); }

void BackupActionController::setBranding(QString branding) { m_brandingName = branding; }

void BackupActionController::setProductID(QString productId) { m_productId = productId; }

void BackupActionController::slot_pollerTimer()
{
    // A poll asked for while a batch is still being handled takes that
    // batch's next turn: newer events never go ahead of it.
    if (m_polling)
        return;
    // A new batch is fetched when no pieces are left, so the list never mixes two batches. A tick
    // between two turns simply handles the next turn early.
    if (m_pieces.isEmpty() && !readBatch())
        return;
    handleTurn();
}

// Stays true until the whole batch is done: handled pieces are passed over by m_nextPiece and
// remain in the list until handleTurn clears it.
bool BackupActionController::hasEventsToHandle() const { return !m_pieces.isEmpty(); }

bool BackupActionController::readBatch()
{
    const QString answer = fromEngine(vlBackup_GetEvents(kEventsPerPoll));
    const RequestResult checked = RequestResult::fromXml(answer);
    if (checked.isError()) {
        // A fatal error is left standing in the engine, while a lesser one is cleared so that the
        // next poll does not meet it again.
        if (checked.getCriticity() != QLatin1String("FATAL"))
            vlBackup_ClearLastError();
        emit signal_requestProcessed(REQUEST_EVENT_QUEUE_ERROR,
            RequestResult::fromValue(QStringLiteral("0"), checked.getCriticity(), checked.getMessage()));
        return false;
    }
    m_pieces = piecesOf(answer);
    m_nextPiece = 0;
    // Returns before any items are held, since handleTurn would not run to release them.
    if (m_pieces.isEmpty())
        return false;
    // The run log takes the items of the whole batch at once, and the event
    // logs its lines in one insertion: a log on screen would otherwise relay
    // out once per line of a 20,000-file run.
    m_batchRun = m_syncStartModel;
    // Paired with releaseItems at the end of the batch. m_batchRun keeps its own reference, so the
    // same model is released even if m_syncStartModel is replaced while the batch is handled.
    if (m_batchRun)
        m_batchRun->holdItems();
    return true;
}

void BackupActionController::handleTurn()
{
    // Makes slot_pollerTimer return at once if a handler opens a window with its own event loop
    // during this turn.
    m_polling = true;
    // Runs on each way out, the early return included. The flag is lowered before the held plug
    // signals go out, so a receiver may poll again, and the list is emptied first, so a signal
    // held meanwhile starts a new one.
    const auto done = qScopeGuard([this] {
        m_polling = false;
        for (const bool isUnplugged : std::exchange(m_heldPlugs, {}))
            emit signal_devicePlugged(isUnplugged);
    });
    // The log's message keys are translated once per turn.
    const vl::parser::EventParser::BatchTranslations translations;
    // A long batch is handled in turns, each a pass of the event loop of its
    // own, never from a loop run inside the poll: a window or message opened
    // meanwhile would hold the poll, and every later event, until it closed.
    const qsizetype last = qMin(m_pieces.size(), m_nextPiece + kPiecesPerTurn);
    // The position moves on before the event is handled, so the same piece is not handled twice.
    // With 45 pieces the turns end at positions 20, 40 and 45.
    while (m_nextPiece < last)
        handleEvent(m_pieces.at(m_nextPiece++));
    if (m_nextPiece < m_pieces.size()) {
        // A timer tick can run a turn while a queued one is still waiting; the flag keeps the
        // number of waiting calls at one.
        if (!m_turnAsked) {
            m_turnAsked = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Lowered first, so that the turn started below can ask for the next one.
                    m_turnAsked = false;
                    // A timer tick may have finished the batch in the meantime, and then there is
                    // nothing left to do.
                    if (!m_polling && !m_pieces.isEmpty())
                        handleTurn();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // Reached when the last piece is done; from here on hasEventsToHandle answers false.
    m_pieces.clear();
    // The held list is swapped for an empty one before the lines are added, so a line held during
    // the insertion is not lost or added twice.
    if (!m_heldLocalLines.isEmpty())
        vl::model::ModelLazyFactory::getLocalEventLoggerModel()->addAll(std::exchange(m_heldLocalLines, {}));
    if (!m_heldOnlineLines.isEmpty())
        vl::model::ModelLazyFactory::getOnlineEventLoggerModel()->addAll(std::exchange(m_heldOnlineLines, {}));
    // The reference is taken out of m_batchRun before the release, so each hold is released once.
    if (const QSharedPointer<vl::model::SyncStartModel> run = std::exchange(m_batchRun, {}))
        run->releaseItems();
}

QStringList BackupActionController::piecesOf(const QString& answer)
{
    QString text = answer;
    // Removes the two characters backslash and "a", not a control character; the cheap test first
    // spares most answers the longer search.
    if (text.contains(QLatin1Char('\\')))
        text.remove(QStringLiteral("\\a"));
    text = withoutDeclaration(std::move(text));
    static const QStringMatcher emptyList(u"<events />");
    static const QStringMatcher listStart(u"<events>");
    static const QStringMatcher listEnd(u"</events>");
    // The list wrappers must be gone before the cut below: their names begin with "event" too, so
    // each would be taken for the start of an event.
    removeAll(text, emptyList);
    removeAll(text, listStart);
    removeAll(text, listEnd);

    // Cut before every "<event"; a text ahead of the first one is a piece too.
    // Handed on as they are: a trip through a wide string per event is pure cost.
    static const QStringMatcher separator(u"<event");
    QStringList pieces;
    // Skips empty ranges and pieces made of blanks, so an answer holding no events gives an empty
    // list.
    const auto cut = [&pieces, &text](qsizetype from, qsizetype to) {
        if (to <= from)
            return;
        QString piece = text.mid(from, to - from).trimmed();
        if (!piece.isEmpty())
            pieces.append(std::move(piece));
    };
    qsizetype start = 0;
    // Each search starts one character after the last hit, so the same start is not found again.
    // With two events and nothing ahead of them, the first cut runs from 0 to 0 and is dropped,
    // the second takes the first event, and the cut after the loop takes the other.
    for (qsizetype at = separator.indexIn(text); at >= 0; at = separator.indexIn(text, at + 1)) {
        cut(start, at);
        start = at;
    }
    cut(start, text.size());
    return pieces;
}

lastRequestType_t BackupActionController::mapCallerToRequestType(const QString& word)
{
    struct Row {
        // Sized for the longest row, the six words of a run; the unused slots of shorter rows are
        // null, so the search below tests each pointer before comparing.
        const char* words[6];
        lastRequestType_t type;
    };
    static const Row rows[] = {
        { { "engine_started" }, REQUEST_ENGINE_STARTED },
        { { "deleteprofile_end", "cleanup_end", "deleteprofile_error" }, REQUEST_DELETE_PROFILE },
        { { "presync_begin", "presync_info", "presync_end", "sync_begin", "sync_item", "sync_end" }, REQUEST_SYNC_RUN },
        { { "unplugged_device" }, REQUEST_DEVICE_UNPLUGGED },
        { { "replugged_device" }, REQUEST_DEVICE_REPLUGGED },
        { { "wrong_password" }, REQUEST_WRONG_PASSWORD },
        { { "profile_loaded", "engine_need_update" }, REQUEST_LOAD_PROFILE },
        { { "size_estimate" }, REQUEST_SIZE_ESTIMATE },
        { { "size_end" }, REQUEST_SIZE_END },
        { { "create_online_account_begin_event", "create_online_account_end_event", "online_set_credential_begin_event",
              "online_set_credential_end_event" },
            REQUEST_ONLINE_ACCOUNT },
        { { "online_backup_begin", "online_backup_info", "online_backup_end", "online_backup_error" },
            REQUEST_ONLINE_BACKUP },
        { { "copy_begin", "copy_end", "fs_event", "copy_info" }, REQUEST_RESTORE },
        { { "internet_connection_status" }, REQUEST_INTERNET_STATUS },
        { { "profile_last_backup_summary", "profile_last_backup_date" }, REQUEST_BACKUP_SUMMARY },
        { { "migration_begin" }, REQUEST_MIGRATION_BEGIN },
        { { "migration_end" }, REQUEST_MIGRATION_END },
        { { "logoff_begin_event" }, REQUEST_LOGOFF_BEGIN },
        { { "logoff_end_event" }, REQUEST_LOGOFF_END },
        { { "Options_File_Missing" }, REQUEST_OPTIONS_FILE_MISSING },
    };
    for (const Row& row : rows) {
        for (const char* candidate : row.words) {
            // The whole word has to match, case included, so a type that merely begins like a
            // listed one stays unknown.
            if (candidate && word == QLatin1String(candidate))
                return row.type;
        }
    }
    return REQUEST_UNKNOWN;
}

// Takes an event straight to handleEvent on the calling thread, past the piece list and its turns.
void BackupActionController::eventCallback(const wchar_t* eventText) { handleEvent(fromEngine(eventText)); }

void BackupActionController::handleEvent(const QString& text)
{
    // The local reference keeps the controller alive until the event is done, even if a handler
    // makes the lazy factory release it.
    const QSharedPointer<BackupActionController> instance = getInstance();
    if (!instance)
        return;
    BackupActionController& self = *instance;
    const QString event = withoutDeclaration(text);
    const lastRequestType_t type = mapCallerToRequestType(typeWord(event));
    // Read once for the event log and the run and restore readers.
    const vl::parser::EventElement element(event);

    // Called ahead of the switch, so events whose type is unknown reach the log reader as well.
    self.processEventLog(element);
    // What the engine says went wrong while a backup runs is that run's to tell.
    if (self.m_runsUnended > 0 && self.m_syncStartModel && element.type() == QLatin1String("sys_event"))
        self.m_syncStartModel->setRunProblem(
            vl::parser::EventParser::loggableText(element.childOwnText(QLatin1String("uri"))).trimmed());
    switch (type) {
    case REQUEST_ENGINE_STARTED: self.processStartEngineResult(event); break;
    case REQUEST_DELETE_PROFILE: self.processDeleteProfileResult(event); break;
    case REQUEST_LOAD_PROFILE: self.processLoadProfile(event); break;
    case REQUEST_SYNC_RUN: self.processBackupEvents(element); break;
    case REQUEST_SIZE_ESTIMATE: self.processSizeEstimator(event); break;
    // Carries no data of its own: the request type alone tells receivers that the size estimate
    // has ended.
    case REQUEST_SIZE_END: emit self.signal_requestProcessed(REQUEST_SIZE_END, RequestResult()); break;
    case REQUEST_ONLINE_ACCOUNT: self.processOnlineAccount(event); break;
    case REQUEST_ONLINE_BACKUP: self.processOnlineBackup(event); break;
    case REQUEST_INTERNET_STATUS: self.processInternetConnection(event); break;
    case REQUEST_WRONG_PASSWORD: self.processLoadProfileError(event); break;
    case REQUEST_RESTORE: self.processRestoreEvent(element); break;
    case REQUEST_BACKUP_SUMMARY: self.processSummary(event); break;
    // True stands for unplugged and false for plugged in again.
    case REQUEST_DEVICE_UNPLUGGED: self.processPluggedEvent(true); break;
    case REQUEST_DEVICE_REPLUGGED: self.processPluggedEvent(false); break;
    // The flag tells whether the migration is over: false at its begin, true at its end.
    case REQUEST_MIGRATION_BEGIN: emit self.signal_migration(false); break;
    case REQUEST_MIGRATION_END: emit self.signal_migration(true); break;
    // Here the flag is the other way round from the migration signal: true marks the begin.
    case REQUEST_LOGOFF_BEGIN: self.processLogOffEvent(true); break;
    case REQUEST_LOGOFF_END: self.processLogOffEvent(false); break;
    case REQUEST_OPTIONS_FILE_MISSING:
        emit self.signal_requestProcessed(REQUEST_OPTIONS_FILE_MISSING,
            RequestResult::fromValue(
                QStringLiteral("38"), QStringLiteral("FATAL"), QStringLiteral("QT_BCK_ERROR_LOADING_DLL")));
        break;
    default: break;
    }
}

void BackupActionController::processStartEngineResult(const QString& event)
{
    // The host data is loaded before the two signals, so a receiver of either finds it in place.
    vl::model::ModelLazyFactory::getHostInfoModel()->loadInfo(event);
    emit signal_requestProcessed(REQUEST_ENGINE_STARTED, RequestResult());
    emit signal_engineStarted();
}

void BackupActionController::processBackupEvents(const QString& event)
{
    processBackupEvents(vl::parser::EventElement(event));
}

void BackupActionController::processBackupEvents(const vl::parser::EventElement& element)
{
    const QString& event = element.text();
    // While a run is open, its events feed the run's model. Otherwise an event is about a single
    // item changed outside a run, and the views are told to refresh.
    if (m_runsUnended > 0) {
        vl::parser::BackupStartEventParser::parseEvent(m_syncStartModel, element);
        // Counted down after the parser has seen the event, so the closing event still belongs to
        // its run. Once the count is back at 0, later events take the other branch.
        if (element.type() == QLatin1String("sync_end"))
            --m_runsUnended;
    } else {
        QString status;
        const QString request
            = vl::parser::BackupStartEventParser::serializeReadItemRequestAndGetStatus(element, status);
        // An updated or backed-up item is read back from the engine and announced before the tree
        // is rebuilt. A moved one needs just the rebuild, and any other status changes nothing
        // here.
        if (status == QLatin1String("UPDATED") || status == QLatin1String("BACKEDUP")) {
            QString answer = fromEngine(vlBackup_ReadItems(EngineString(request), 0));
            emit signal_liveBackupItemSynced(answer);
            emit signal_reinitTree();
        } else if (status == QLatin1String("MOVED")) {
            emit signal_reinitTree();
        }
    }
    // Tested in both cases above, after the model has taken the event. The quotes belong to the
    // pattern, so the word must be a complete quoted value and not part of a longer one.
    static const QStringMatcher presyncBegin(u"\"presync_begin\"");
    if (presyncBegin.indexIn(event) >= 0)
        emit signal_processBackupOnlineCondition(false);
}

QSharedPointer<vl::model::BackupProfileModel> BackupActionController::loggedInBackupProfile()
{
    // Empty when there is no profile or it is not a backup profile; callers have to check, as
    // stopEngine does.
    return qSharedPointerDynamicCast<vl::model::BackupProfileModel>(
        vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile());
}

void BackupActionController::loadLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) { }

void BackupActionController::saveLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) { }

void BackupActionController::retrieveAvailableMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSelectedMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSupportedItemsMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSelectedItemsMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSelectedFileTypes(vl::model::SyncFileOptionModel* model) { }

void BackupActionController::retrieveSelectedBrowser(vl::model::SyncOtherOptionsModel* model) { }

void BackupActionController::retrieveMisceleniousOptions(vl::model::SyncOtherOptionsModel* model) { }

void BackupActionController::retrieveAvailableBrowsers(vl::model::SyncOtherOptionsModel* model) { }

void BackupActionController::cancelModifications() { }

void BackupActionController::checkForUpdate(QString productId, QString version, QString vendorId,
    QString productIdOfDrive, QString serialNumber, unsigned long first, unsigned long second, QString extra,
    QString folder, QString reason)
{ }

void BackupActionController::startUpdateDownload(QString folder) { }

void BackupActionController::stopDownload() { }

QList<vl::model::ConnectedDrivesModelv2::DeviceItem> BackupActionController::getLocalDrives(bool skipNtfs)
{
    // The engine is asked for its drives without any filter; skipNtfs takes effect while the
    // answer is parsed.
    return vl::model::ConnectedDrivesModelv2::parse_devices(fromEngine(vlBackup_GetLocalDrives()), skipNtfs);
}

QList<vl::model::ConnectedDrivesModelv2::DeviceItem> BackupActionController::refrechLocalDrivesv2(bool skipNtfs)
{
    // No poll while the engine scans the drives; a poller that was idle stays idle.
    const bool polling = m_pollerTimer.isActive();
    // The state was read beforehand, because stopping makes the timer inactive and the restart
    // below depends on it.
    m_pollerTimer.stop();
    const QString answer = fromEngine(vlBackup_RefreshLocalDrives());
    if (polling)
        m_pollerTimer.start(kPollInterval);
    // An error is cleared from the engine, but the answer still goes through parse_devices, so the
    // caller gets a list either way.
    if (RequestResult::fromXml(answer).isError())
        vlBackup_ClearLastError();
    return vl::model::ConnectedDrivesModelv2::parse_devices(answer, skipNtfs);
}

QString BackupActionController::getUserDataPath() const { return fromEngine(vlBackup_GetUserAppDataPath()); }

} // namespace vl::core
