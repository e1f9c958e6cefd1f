/*
 * Drives the sync engine through its C functions and turns the answers into model updates and Qt
 * signals. A call that waits leaves its outcome in the engine's last-result slot, so methods make
 * the call and read that slot straight after. Longer work, such as a run or a Skype download,
 * reports through the engine's event queue: a timer polls it, the text is cut into single events,
 * and eventCallback classes each by the caller it names and passes it to every live controller's
 * dispatch. The run, Skype and size-estimate models are remembered when the work starts, because
 * later events name no model.
 */
#include "engine/SyncActionController.h"

#include "model/SyncStartModel.h"

#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "core/XmlDocument.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/EngineString.h"
#include "model/LoginProfileModel.h"
#include "model/LostAndFoundModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SkypeModel.h"
#include "model/SyncRule.h"
#include "model/SyncStartModel.h"
#include "model/TreeItem.h"
#include "parser/GetChildrenParser.h"
#include "parser/LostAndFoundParser.h"
#include "parser/OptionAnswerReader.h"
#include "parser/ProfileParser.h"
#include "parser/SizeEstimatorParser.h"
#include "parser/SyncMailOptionsParser.h"
#include "parser/SyncOtherOptionsParser.h"
#include "parser/SyncStartEventParser.h"

#include "vlBackup.h"
#include "vlSync.h"

#include <QDir>
#include <QDomDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace vl::core {

namespace {

// At 50 ms the timer fires at most about twenty times a second. The tick does its work on the
// controller's own thread, so slow handling of one batch delays the next poll.
constexpr int kPollIntervalMs = 50;
constexpr int kEventsPerPoll = 10;
// Passed as the last argument where the result is read right after the call. Its counterpart
// kNoWait is passed for a run or a Skype download, whose progress comes back as polled events.
constexpr int kWait = -1;
constexpr int kNoWait = 0;

const QRegularExpression& xmlDeclaration()
{
    // Greedy and across line breaks: one match reaches from the first "<?" to the last "?>", so
    // the pattern fits a text with a single declaration at its front.
    static const QRegularExpression declaration(
        QStringLiteral("<\\?.*\\?>"), QRegularExpression::DotMatchesEverythingOption);
    return declaration;
}

// Makes no request itself, so it must directly follow the call it judges. An empty slot counts as
// success, because fromErrorCode returns its default result for empty text.
RequestResult lastXmlResult() { return RequestResult::fromXml(fromEngine(vlSync_GetLastAPIResult_XML())); }

// Any non-zero answer is true. The slot is shared by all yes-or-no questions, so it has to be read
// before the next one is asked.
bool lastBoolResult() { return vlSync_GetLastAPIResult_BOOL() != 0; }

const QString kFolderFilter = QStringLiteral("<items><item>ITEM_FOLDER</item></items>");

// A busy engine is asked again a few times, then given up on, so that a tree
// never hangs the interface.
constexpr int kBusyTries = 5;
// The pause falls only between tries: five tries make four pauses, about 160 ms of sleep in the
// worst case, on top of the calls themselves.
constexpr unsigned long kBusyPauseMs = 40;

// Answered says only that the text was neither fatal nor busy. The callers still test the last XML
// result for an error before they use it.
enum class TreeAnswer { Answered, Fatal, StillBusy };

// The direct answer of a tree query, asked again while the engine is busy.
TreeAnswer askTree(const std::function<QString()>& query, QString& answer)
{
    // The loop has no condition of its own and ends through one of the returns. The answer of the
    // latest try stays in the caller's string, so it can be logged after a failure.
    for (int attempt = 1;; ++attempt) {
        answer = query();
        // Tested before the busy text, so an answer holding both is not asked again. The match is
        // case-sensitive and may hit anywhere in the answer.
        if (answer.contains(QLatin1String("fatal")))
            return TreeAnswer::Fatal;
        // Compared letter by letter, spelling included: if this text differed from the engine's, a
        // busy answer would pass as Answered.
        if (!answer.contains(QLatin1String("Another action is still runing")))
            return TreeAnswer::Answered;
        // Checked before the pause, so the fifth busy answer returns at once instead of sleeping
        // for a try that will not come.
        if (attempt == kBusyTries)
            return TreeAnswer::StillBusy;
        QThread::msleep(kBusyPauseMs);
    }
}

// Chooses the family of engine calls in folderCall: mail calls take a folder and its parent, file
// calls the folder alone, and any other source makes no call.
enum class Source { Mail, File, Other };

Source sourceKind(const QString& source)
{
    // Names are compared exactly, case included: "outlook" is a mail source, while "Outlook" would
    // fall through to Other.
    static const QLatin1String mailers[] = { QLatin1String("outlook"), QLatin1String("exchange"),
        QLatin1String("outlook_express"), QLatin1String("windows_mail") };
    for (const auto& mailer : mailers) {
        if (source == mailer)
            return Source::Mail;
    }
    return source == QLatin1String("file") ? Source::File : Source::Other;
}

using MailFolderCall = const wchar_t* (*)(const wchar_t*, const wchar_t*, int);
using FileFolderCall = const wchar_t* (*)(const wchar_t*, int);

// One folder question or change, by source; other sources ask nothing.
void folderCall(
    const QString& source, const QString& id, const QString& parentId, MailFolderCall mail, FileFolderCall file)
{
    vlSync_ClearLastError();
    switch (sourceKind(source)) {
    // The EngineString temporaries live until the end of the statement, which covers the whole
    // waited call. Keeping their pointers in variables beyond it would leave them dangling.
    case Source::Mail: mail(EngineString(id), EngineString(parentId), kWait); break;
    case Source::File: file(EngineString(id), kWait); break;
    case Source::Other: break;
    }
}

// A deletion's event that says its begin ("<delete state="start"/>").
bool isDeletionBegin(const QString& payload)
{
    // Anchored at both ends, so the payload must be this one tag and nothing else but spaces. A
    // state other than "start", or any further text, makes the event count as the deletion's end
    // in dispatch.
    static const QRegularExpression begin(QStringLiteral("^\\s*<delete\\s+state=\"start\"\\s*/>\\s*$"));
    return begin.match(payload).hasMatch();
}

// The text between the first and the second double quote.
QString callerOf(const QString& event)
{
    // The attribute's name is not looked at, so the caller must be the first quoted value of the
    // event. In <event a="xy"> the quotes stand at 9 and 12, and the text taken is the 12 - 9 - 1
    // = 2 characters from position 10, "xy". Without a quote the result is empty and maps to
    // REQUEST_UNKNOWN.
    const int open = event.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const int close = event.indexOf(QLatin1Char('"'), open + 1);
    // With no closing quote the rest of the text is returned, which then matches no known caller.
    return close < 0 ? event.mid(open + 1) : event.mid(open + 1, close - open - 1);
}

// The controllers alive now. Every one polls the engine's single queue, so
// an event one of them reads is told to all: each window hears its own
// controller, whichever poll read it. Never destroyed: a controller may end
// after the other static objects at exit.
struct LiveControllers {
    // Guards the list, not the lives of the controllers in it. Code that works on them takes the
    // guarded copies from liveControllers.
    QMutex lock;
    QList<SyncActionController*> controllers;
};

LiveControllers& live()
{
    static auto* const controllers = new LiveControllers;
    return *controllers;
}

// Guarded, so that a controller ended by one of them is skipped, not reached.
QList<QPointer<SyncActionController>> liveControllers()
{
    // The lock is held only while the list is copied. Handlers run later on the copy and may
    // create or end a controller, whose constructor and destructor take this same non-recursive
    // lock; holding it during delivery would deadlock.
    LiveControllers& all = live();
    const QMutexLocker locker(&all.lock);
    QList<QPointer<SyncActionController>> controllers;
    controllers.reserve(all.controllers.size());
    for (SyncActionController* controller : std::as_const(all.controllers))
        controllers.append(controller);
    return controllers;
}

} // namespace

SyncActionController::SyncActionController()
    : m_brandingName(QStringLiteral("velmora"))
{
    // Comes before the timer is started, so that no poll reaches an engine that has not been set
    // up.
    setupEngine();
    m_pollTimer = QSharedPointer<QTimer>(new QTimer);
    connect(m_pollTimer.data(), &QTimer::timeout, this, &SyncActionController::slot_pollerTimer);
    {
        // The block ends the lock before the timer starts. The raw pointer stored here stays valid
        // because the destructor takes it out again.
        LiveControllers& all = live();
        const QMutexLocker locker(&all.lock);
        all.controllers.append(this);
    }
    // Ticks are delivered by the event loop of the creating thread, so none can arrive before the
    // constructor has returned, and none arrive at all without a running loop.
    m_pollTimer->start(kPollIntervalMs);
}

// Leaves the list first, so no later copy contains this controller; copies already made see their
// guarded pointer turn null when the QObject part ends. The engine is not torn down here, since
// other controllers may still be using it.
SyncActionController::~SyncActionController()
{
    LiveControllers& all = live();
    const QMutexLocker locker(&all.lock);
    all.controllers.removeOne(this);
}

// The cast gives null when the factory holds no controller for the sync line or one of another
// class, so callers should test the pointer.
QSharedPointer<SyncActionController> SyncActionController::getInstance()
{
    return ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_SYNC)
        .objectCast<SyncActionController>();
}

void SyncActionController::setupEngine() { vlSync_Setup(kWait); }

void SyncActionController::startEngine()
{
    vlSync_ClearLastError();
    // Uses the name held at this moment; setBranding has to be called earlier to have an effect on
    // the start.
    vlSync_Start(EngineString(InstallPathSingleton::getInstallPath()), EngineString(m_brandingName), kWait);
    const RequestResult result = lastXmlResult();
    // On success two signals go out, first the one for the started engine and then the general
    // one. On failure only the general one is sent, with the error in its result.
    if (!result.isError())
        emit signal_engineStarted();
    emit signal_requestProcessed(REQUEST_ENGINE_STARTED, result);
}

void SyncActionController::stopEngine() { vlSync_Stop(kWait); }

bool SyncActionController::isConfigFound(const QString& path)
{
    QString dataFolder;
    if (const auto branding = vl::branding::BrandingSingleton::getBranding())
        dataFolder = branding->getDataFolderName();
    vlSync_ClearLastError();
    // The platform's separator: a hard-coded backslash names no folder here.
    vlSync_IsConfigFound(EngineString(QDir(path).filePath(dataFolder)), kWait);
    return lastBoolResult();
}

void SyncActionController::tearDownEngine() { vlSync_TearDown(kWait); }

void SyncActionController::setBranding(QString branding) { m_brandingName = std::move(branding); }

void SyncActionController::setProductID(QString productId) { }

// A chain of three requests: create, make current, load. Each runs only when the one before it
// succeeded, so the result holds the first failure or the load's outcome. Every way out sends
// exactly one REQUEST_CREATE_PROFILE signal.
void SyncActionController::createProfile(QSharedPointer<vl::model::ProfileModel> profile)
{
    if (!profile) {
        // Whoever waits for the creation learns that there was none.
        emit signal_requestProcessed(REQUEST_CREATE_PROFILE,
            RequestResult::fromValue(
                QString::number(REQUEST_CREATE_PROFILE), QStringLiteral("ERROR"), QStringLiteral("no profile")));
        return;
    }
    const QString name = profile->getProfileName();
    const QString password = profile->getProfilePassword1();
    vlSync_ClearLastError();
    vlSync_CreateProfile(EngineString(name), EngineString(password), EngineString(profile->getProfileHint()),
        static_cast<int>(profile->getProfileLanguage()), kWait);
    RequestResult result = lastXmlResult();
    if (!result.isError()) {
        // Loading takes only a password, no name, so the new profile must be named to the engine
        // first.
        vlSync_SetCurentProfile_CheckValidity(EngineString(name), kWait);
        result = lastXmlResult();
        if (!result.isError()) {
            vlSync_LoadCurrentProfile(EngineString(password), kWait);
            // Read before the options are saved, so that the signal tells how the load went and
            // not how the save did.
            result = lastXmlResult();
            vlSync_Option_Save(kWait);
        }
    }
    emit signal_requestProcessed(REQUEST_CREATE_PROFILE, result);
}

bool SyncActionController::deleteProfile(QSharedPointer<vl::model::ProfileModel> profile)
{
    if (!profile)
        return false;
    vlSync_ClearLastError();
    vlSync_DeleteProfile(EngineString(profile->getProfileName()), kWait);
    // Taken or refused: the engine removes the profile's folder after its
    // answer and says the end as its event, which signal_profileDeleted follows.
    return !lastXmlResult().isError();
}

void SyncActionController::loadLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model)
{
    if (!model)
        return;
    vlSync_ClearLastError();
    vlSync_GetLostAndFoundInfo(kWait);
    const QString answer = fromEngine(vlSync_GetLastAPIResult_XML());
    // A failure is silent: the model keeps what it held and no signal is sent. The raw answer is
    // kept in a variable because it is first judged here and then parsed.
    if (RequestResult::fromXml(answer).isError())
        return;
    vl::parser::LostAndFoundParser::load(answer, model);
    emit signal_loadLostAndFoundResult();
}

void SyncActionController::saveLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model)
{
    if (!model)
        return;
    vlSync_ClearLastError();
    vlSync_SetLostAnFoundInfo(EngineString(model->getFirstName()), EngineString(model->getLastName()),
        EngineString(model->getStreet()), EngineString(model->getZipCode()), EngineString(model->getCity()),
        EngineString(model->getCountry()), EngineString(model->getState()), EngineString(model->getEmail()),
        EngineString(model->getPhoneNumbers()), EngineString(model->getReward()), kWait);
    // Only success is signalled; a refused save sends nothing.
    if (!lastXmlResult().isError())
        emit signal_saveLostAndFoundResult();
}

void SyncActionController::listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles)
{
    vlSync_ClearLastError();
    vlSync_GetProfileList(kWait);
    // The envelope is already gone when fromXml removes it again, which changes nothing. The bare
    // text is what the list parser is given.
    const QString text = retrieveSimplifiedXmlResult();
    const RequestResult result = RequestResult::fromXml(text);
    // On an error the caller's list stays as it was and nothing is emitted. On success the list is
    // filled before the signal, so a listener already finds the profiles in it.
    if (result.isError())
        return;
    vl::parser::ProfileParser::loadListPIM(text, profiles);
    emit signal_requestProcessed(REQUEST_LIST_PROFILES, result);
}

// The password is read from the model, not passed as an argument, so the caller must put it there
// first; changeProfilePassword relies on this. Nothing is written back to the model. False stands
// alike for a refused name and a refused password.
bool SyncActionController::readProfile(const QString& name, vl::model::ProfileModel& profile, bool)
{
    vlSync_ClearLastError();
    vlSync_SetCurentProfile_CheckValidity(EngineString(name), kWait);
    if (lastXmlResult().isError())
        return false;
    vlSync_LoadCurrentProfile(EngineString(profile.getProfilePassword1()), kWait);
    return !lastXmlResult().isError();
}

// This and the next four methods share one shape: ask with kWait, then hand the last XML answer,
// envelope included, to the parser function that fills the model. Each parser call must directly
// follow its own question, since all of them read the same slot.
void SyncActionController::retrieveAvailableMailer(vl::model::SyncMailOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Mailer_GetAvailableMailers(kWait);
    vl::parser::SyncMailOptionsParser::parseGetAvailableSources(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::retrieveSelectedMailer(vl::model::SyncMailOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Mailer_GetSelectedSource(kWait);
    vl::parser::SyncMailOptionsParser::parseGetSource(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::retrieveSupportedItemsMailer(vl::model::SyncMailOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Mailer_GetMailerSupportedItems(kWait);
    vl::parser::SyncMailOptionsParser::parseGetSupportedItems(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::retrieveSelectedItemsMailer(vl::model::SyncMailOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Mailer_GetMailerSelectedItems(kWait);
    vl::parser::SyncMailOptionsParser::parseGetSelectedItems(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::retrieveOWAConf(vl::model::SyncMailOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Mailer_GetWebMailerConf(kWait);
    vl::parser::SyncMailOptionsParser::parseOWAConfiguration(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

// The mask is a set of bits, not a number: an answer of 0xFFFFFFFF is stored as -1 with all 32
// bits kept. Code that uses it should test bits and not the sign.
void SyncActionController::retrieveSelectedFileTypes(vl::model::SyncFileOptionModel* model)
{
    if (!model)
        return;
    vlSync_File_GetFileTypeToSync(kWait);
    model->beginUpdate();
    // The engine answers 64 bits; the mask is the low 32.
    model->setFileType(static_cast<int>(static_cast<quint32>(vlSync_GetLastAPIResult_LONG())));
    model->endUpdate();
}

void SyncActionController::retrieveSelectedBrowser(vl::model::SyncOtherOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Browser_GetSelectedSource(kWait);
    vl::parser::SyncOtherOptionsParser::parseGetBrowser(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::retrieveMisceleniousOptions(vl::model::SyncOtherOptionsModel* model)
{
    if (!model)
        return;
    model->beginUpdate();
    // The three questions share one boolean slot, so each is followed at once by its read. Asking
    // all three first would leave only one answer to be read.
    vlSync_Browser_IsSecureBrowsingActivatedAtStartup(kWait);
    model->setSecureBrowsing(lastBoolResult());
    vlSync_Other_GetWallpaperToSync(kWait);
    model->setWallpaperSelected(lastBoolResult());
    vlSync_Other_GetStartSyncOnStartup(kWait);
    model->setAutoSyncSelected(lastBoolResult());
    model->endUpdate();
}

void SyncActionController::retrieveAvailableBrowsers(vl::model::SyncOtherOptionsModel* model)
{
    if (!model)
        return;
    vlSync_Browser_GetAvailableSources(kWait);
    vl::parser::SyncOtherOptionsParser::parseGetAvailableBrowsers(model, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::startSync(QSharedPointer<vl::model::SyncStartModel> model)
{
    // Stored before the engine is asked, because the poll and processStartEvent find the run's
    // model only through this member. A null model is accepted and simply leaves no run page to
    // inform.
    m_runModel = std::move(model);
    // Takes away the refusal of an earlier attempt, so that the page does not show an old reason
    // while this one starts.
    if (m_runModel)
        m_runModel->clearRefusal();
    // A refusal can show in two places: in the text the call returns or in the last-result slot.
    // The slot is read only when the direct answer holds no error, so the direct one wins.
    RequestResult result = RequestResult::fromXml(fromEngine(vlSync_StartSync(kNoWait)));
    if (!result.isError())
        result = lastXmlResult();
    // An accepted start sends no signal from here; what follows comes as REQUEST_SYNC_RUN events.
    if (!result.isError())
        return;
    // Nothing of a refused start will come: the run page says why instead of waiting.
    if (m_runModel)
        m_runModel->refuseRun(result.getMessage());
    emit signal_requestProcessed(REQUEST_SYNC_RUN, result);
}

void SyncActionController::startLiveSync(QSharedPointer<vl::model::SyncStartModel> model) { }

void SyncActionController::stopSync() { vlSync_StopSync(); }

void SyncActionController::saveOptions(QSharedPointer<vl::model::ProfileModel>, bool)
{
    vlSync_ClearLastError();
    vlSync_Option_Save(kWait);
}

void SyncActionController::cancelModifications()
{
    vlSync_ClearLastError();
    vlSync_Option_CancelModifications(kWait);
}

QString SyncActionController::getRootId(QString source, int type)
{
    vlSync_ClearLastError();
    QString answer;
    // The direct answer serves only to recognise a fatal or busy engine. The identifier itself is
    // read from the last-result slot below.
    const auto outcome
        = askTree([&] { return fromEngine(vlSync_GetRootID(EngineString(source), type, kWait)); }, answer);
    // Fatal and StillBusy end alike, in an empty string, which is also the answer for an error in
    // the last result. A caller cannot tell these cases apart except by the log.
    if (outcome != TreeAnswer::Answered) {
        qCritical().noquote() << "SyncActionController::getRootId Error for" << source << ":" << type;
        return {};
    }
    const QString result = retrieveSimplifiedXmlResult();
    return RequestResult::fromXml(result).isError() ? QString() : result;
}

// The parent gets children only after both checks have passed: the direct answer was neither fatal
// nor busy, and the last XML result is no error. On any failure the tree item is left unchanged.
void SyncActionController::getChildren(vl::model::TreeItem* parent, QString source, int type, QString id, int, int, int)
{
    vlSync_ClearLastError();
    QString answer;
    const auto outcome = askTree(
        [&] {
            return fromEngine(
                vlSync_GetChildren(EngineString(id), EngineString(source), type, EngineString(kFolderFilter), kWait));
        },
        answer);
    if (outcome != TreeAnswer::Answered) {
        qCritical().noquote() << "SyncActionController::getChildren Error for" << id << ":" << answer;
        return;
    }
    const QString xml = fromEngine(vlSync_GetLastAPIResult_XML());
    if (RequestResult::fromXml(xml).isError()) {
        qCritical().noquote() << "SyncActionController::getChildren Error for" << id << ":" << xml;
        return;
    }
    // Only mail and file sources have their answer turned into tree items; for another source the
    // engine is asked but the parent stays as it is.
    if (sourceKind(source) != Source::Other)
        vl::parser::GetChildrenParser::parseFile(parent, xml);
}

QString SyncActionController::readItems(QString, int, QString request)
{
    vlSync_ClearLastError();
    vlSync_ReadItems(EngineString(request), kNoWait);
    return {};
}

bool SyncActionController::isFolderInTargets(QString source, QString id, QString parentId)
{
    // The same helper serves the question and the change, with only the two engine functions
    // differing. For a file source parentId has no influence, since the file call takes the
    // identifier alone.
    folderCall(source, id, parentId, vlSync_Mailer_IsFolderToSync, vlSync_File_IsFolderToSync);
    return lastBoolResult();
}

void SyncActionController::getUriInclusionState(QString, QString, QString) { }

bool SyncActionController::hasChidlrenIncluded(QString source, QString id, QString parentId)
{
    folderCall(source, id, parentId, vlSync_Mailer_HasChildrenIncludedToSync, vlSync_File_HasChildrenIncludedToSync);
    return lastBoolResult();
}

void SyncActionController::excludeTargetFolder(QString source, QString id, QString parentId, bool)
{
    folderCall(source, id, parentId, vlSync_Mailer_RemoveFolderToSync, vlSync_File_RemoveFolderToSync);
}

void SyncActionController::includeTargetFolder(QString source, QString id, QString parentId, bool)
{
    folderCall(source, id, parentId, vlSync_Mailer_AddFolderToSync, vlSync_File_AddFolderToSync);
}

void SyncActionController::includeTargetFolder(
    QString source, QString id, QString parentId, QSharedPointer<vl::model::SyncRule> rule, bool)
{
    // A folder choice lives in two places, the rule's target list and the engine's own folder
    // list. Both are changed here so that they agree; the four-argument call below reaches the
    // overload without a rule, so nothing recurses.
    changeTargets(true, id, rule);
    includeTargetFolder(source, id, parentId, false);
}

void SyncActionController::excludeTargetFolder(
    QString source, QString id, QString parentId, QSharedPointer<vl::model::SyncRule> rule, bool)
{
    changeTargets(false, id, rule);
    excludeTargetFolder(source, id, parentId, false);
}

// Has the backup engine work out the new target list: the rule's targets go in as one document
// together with the folder, and the returned list replaces them. Without a rule an empty list is
// sent and the answer is dropped.
void SyncActionController::changeTargets(
    bool include, const QString& id, const QSharedPointer<vl::model::SyncRule>& rule)
{
    QDomDocument document;
    QDomElement targets = document.createElement(QStringLiteral("targets"));
    document.appendChild(targets);
    if (rule) {
        const QDomNodeList nodes = rule->getTargets();
        // importNode makes a deep copy that belongs to the new document. Appending the rule's own
        // node would move it out of the rule, and the loop would be walking a list it is changing.
        for (int i = 0; i < nodes.size(); ++i)
            targets.appendChild(document.importNode(nodes.item(i), true));
    }
    QString text;
    QTextStream stream(&text);
    document.save(stream, 2);

    // The backup engine computes target lists with "/" whatever the platform.
    const EngineString uri(QDir::fromNativeSeparators(id));
    const QString answer = fromEngine(include ? vlBackup_IncludeTargetUri(EngineString(text), uri)
                                              : vlBackup_ExcludeTargetUri(EngineString(text), uri));
    const QDomElement changed = vl::core::parseXmlOrEmpty(answer).firstChildElement();
    // Replaced only when the answer's root really is a target list. An unreadable answer or one
    // with another root leaves the rule's targets untouched.
    if (rule && changed.tagName() == QLatin1String("targets"))
        rule->setTargets(changed.childNodes());
}

bool SyncActionController::setCurrentProfile(const QString& name, const QString& password) { return false; }

void SyncActionController::checkForUpdate(QString productId, QString version, QString vendorId,
    QString productIdOfDrive, QString serialNumber, unsigned long first, unsigned long second, QString extra,
    QString folder, QString reason)
{ }

void SyncActionController::startUpdateDownload(QString folder) { }

void SyncActionController::stopDownload() { }

bool SyncActionController::addItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

bool SyncActionController::removeItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

void SyncActionController::clearItemToRestoreOnFile(QSharedPointer<vl::model::RestoreModel> restore) { }

bool SyncActionController::startRestoreOnFile(
    QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

void SyncActionController::stopRestore() { }

void SyncActionController::onlineCreateAccount(QString login, QString password, QString email, QString extra) { }

void SyncActionController::onlineLogin(QString login, QString password) { }

void SyncActionController::startOnlineBackup() { }

void SyncActionController::stopOnlineBackup() { }

void SyncActionController::rescanDevice() { }

// Swaps the password in the login model around two engine requests. The model's first password
// field is both the input of readProfile and the place of the new password, so the order of the
// steps matters.
bool SyncActionController::changeProfilePassword()
{
    const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile();
    if (!profile)
        return false;
    // Both texts are taken out before the model is changed, because the next step overwrites the
    // field that holds the new password.
    const QString oldPassword = profile->getProfilePasswordOld();
    const QString newPassword = profile->getProfilePassword1();
    // The profile is reopened with the old password before the engine is asked to change it.
    profile->setProfilePassword1(oldPassword);
    // Proves the old password and makes the profile the loaded one. If it is refused, the engine
    // is never asked for the change and the model goes on holding the old password.
    if (!readProfile(profile->getProfileName(), *profile, false))
        return false;
    vlSync_ClearLastError();
    vlSync_ChangePasswordProfile(EngineString(oldPassword), EngineString(newPassword), EngineString(QString()), kWait);
    if (lastXmlResult().isError())
        return false;
    // From now on the profile opens with the new password only.
    profile->setProfilePassword1(newPassword);
    return true;
}

QString SyncActionController::onlineGetPurchaseLink() { return {}; }

void SyncActionController::slot_pollerTimer()
{
    // Takes a batch from the one queue all controllers share, so events read here are gone for the
    // other pollers. That is why eventCallback delivers to every live controller and not just to
    // this one.
    QString answer = fromEngine(vlSync_GetEvents(kEventsPerPoll));
    // Removes the two characters backslash and "a", not the bell character.
    answer.remove(QStringLiteral("\\a"));
    // Judges the batch as a whole. A well-formed batch with an error inside one event still has
    // "events" as its root and passes; that error is found later, when eventCallback reads the
    // event alone.
    if (RequestResult::fromXml(answer).isError()) {
        emit signal_requestProcessed(REQUEST_EVENT_QUEUE_ERROR,
            RequestResult::fromValue(
                QStringLiteral("0"), QStringLiteral("FATAL"), QStringLiteral("vlSync_GetEvents return error")));
        return;
    }
    // The declaration and the outer frame must go before the split: "<events>" also begins with
    // "<event" and would otherwise be cut as if it were an event.
    answer.remove(xmlDeclaration());
    answer.remove(QStringLiteral("<events />"));
    answer.remove(QStringLiteral("<events>"));
    answer.remove(QStringLiteral("</events>"));
    const QString separator = QStringLiteral("<event");
    // The split eats the separator. From <event a="1">x</event><event a="2">y</event> come an
    // empty piece, then the two events without their "<event", which the loop below puts back.
    const QStringList pieces = answer.trimmed().split(separator);
    // A poll may bring thousands of a run's items: each run log takes them in one batch.
    QList<QSharedPointer<vl::model::SyncStartModel>> runs;
    // Controllers may share a run model, so each model is listed once and held once. The shared
    // pointers also keep the models alive if a controller ends during delivery.
    for (const auto& controller : liveControllers()) {
        if (controller && controller->m_runModel && !runs.contains(controller->m_runModel))
            runs.append(controller->m_runModel);
    }
    for (const auto& run : std::as_const(runs))
        run->holdItems();
    // Releases on every way out of the slot, an exception included. It works on the same list that
    // was held, so a controller that takes another model meanwhile does not leave the old one on
    // hold.
    const auto release = qScopeGuard([&runs] {
        for (const auto& run : std::as_const(runs))
            run->releaseItems();
    });
    for (int i = 0; i < pieces.size(); ++i) {
        // A batch that begins with an event leaves an empty first piece, and an empty queue leaves
        // nothing but that piece, so an idle poll delivers nothing.
        if (pieces.at(i).isEmpty())
            continue;
        // Text before the first separator is an event of its own, without the prefix.
        const QString event = (i == 0 ? pieces.at(i) : separator + pieces.at(i)).simplified();
        if (!event.isEmpty())
            eventCallback(EngineString(event));
    }
}

void SyncActionController::eventCallback(const wchar_t* event)
{
    // Minimal, so a match stops at the first ">" and takes only the tag. A greedy one would run to
    // the last ">" and swallow the payload as well.
    static const QRegularExpression eventTag(
        QStringLiteral("<event.*?>"), QRegularExpression::DotMatchesEverythingOption);
    // Taken once before any handler runs, so a controller created by a handler does not hear the
    // event that was already being delivered.
    const QList<QPointer<SyncActionController>> receivers = liveControllers();
    if (receivers.isEmpty())
        return;

    QString text = fromEngine(event);
    text.remove(xmlDeclaration());
    // The caller stands inside the event tag, so it has to be read before the tag is cut away to
    // get the payload.
    const lastRequestType_t type = mapCallerToRequestType(callerOf(text));
    QString payload = text;
    payload.remove(eventTag);
    payload.remove(QStringLiteral("</event>"));
    // Parsed once and shared by all receivers. Only the payload is judged, with its event wrapper
    // already removed.
    const RequestResult result = RequestResult::fromXml(payload);
    // The engine is asked once what follows a change of mail program, however many listen.
    if (type == REQUEST_SELECT_MAILER && !result.isError() && receivers.first())
        receivers.first()->processNewSelectedMailerResult(payload);
    for (const QPointer<SyncActionController>& receiver : receivers) {
        // Tested right before each call, since a slot run by an earlier receiver may have ended
        // this one.
        if (receiver)
            receiver->dispatch(type, payload, result);
    }
}

void SyncActionController::dispatch(lastRequestType_t type, const QString& payload, const RequestResult& result)
{
    // A failed event is reported, never handed to its handler.
    if (result.isError()) {
        // Sent before the follow-ups, so listeners have the error in hand when the Skype model is
        // told or the profile list is read again.
        emit signal_requestProcessed(type, result);
        if (type == REQUEST_DOWNLOAD_SKYPE || type == REQUEST_INSTALL_SKYPE)
            failSkype(type);
        // A failed deletion has ended too: whoever waits reads the list again.
        if (type == REQUEST_DELETE_PROFILE)
            emit signal_profileDeleted();
        return;
    }
    // Only events without an error arrive here. Run, size and Skype events go to their models and
    // send no general signal from here, while the remaining types are announced with
    // signal_requestProcessed.
    switch (type) {
    case REQUEST_SELECT_MAILER: emit signal_requestProcessed(type, result); break;
    case REQUEST_DOWNLOAD_SKYPE:
    case REQUEST_INSTALL_SKYPE: processSkypeResult(payload); break;
    case REQUEST_SYNC_RUN: processStartEvent(payload); break;
    case REQUEST_SIZE_ESTIMATE: processSizeEstimator(payload); break;
    // Dropped on purpose: the code that asks for the total size waits for it and reads it from the
    // last-result slot.
    case REQUEST_SIZE_END: break;
    case REQUEST_DELETE_PROFILE:
        // Only the end is told: the begin says the deletion had its turn.
        if (isDeletionBegin(payload))
            break;
        emit signal_requestProcessed(type, result);
        emit signal_profileDeleted();
        break;
    // Also takes REQUEST_UNKNOWN, so an event from an unlisted caller is still announced.
    // Listeners get the type and the result but not the payload.
    default: emit signal_requestProcessed(type, result); break;
    }
}

lastRequestType_t SyncActionController::mapCallerToRequestType(const QString& caller)
{
    // The names must equal what the engine writes into its events, case included. A further
    // asynchronous call needs a row here before dispatch can give it a handler of its own.
    static const std::pair<QLatin1String, lastRequestType_t> producers[] = {
        { QLatin1String("vlSync_DeleteProfile"), REQUEST_DELETE_PROFILE },
        { QLatin1String("vlSync_Mailer_GetAvailableMailers"), REQUEST_AVAILABLE_MAILERS },
        { QLatin1String("vlSync_Mailer_SetSelectedSource"), REQUEST_SELECT_MAILER },
        { QLatin1String("vlSync_StartSync"), REQUEST_SYNC_RUN },
        { QLatin1String("vlSync_DownloadSkype"), REQUEST_DOWNLOAD_SKYPE },
        { QLatin1String("vlSync_InstallSkype"), REQUEST_INSTALL_SKYPE },
        { QLatin1String("vlSync_StartSizeEstimator"), REQUEST_SIZE_ESTIMATE },
        { QLatin1String("vlSync_GetTotalSizeNeed"), REQUEST_SIZE_END },
    };
    for (const auto& [name, type] : producers) {
        if (caller == name)
            return type;
    }
    return REQUEST_UNKNOWN;
}

// The run-progress reader takes these payloads once it exists; until then they are dropped.
void SyncActionController::processStartEvent(QString payload)
{
    vl::parser::SyncStartEventParser::parseEvent(m_runModel, payload);
}

void SyncActionController::startSizeEstimator(QSharedPointer<vl::model::SizeEstimatorModel> model)
{
    // Remembered for the events of a background estimate, which processSizeEstimator fills into
    // this member.
    m_sizeEstimatorModel = std::move(model);
    if (!m_sizeEstimatorModel)
        return;
    const auto rule = m_sizeEstimatorModel->getActualRunningEstimationSyncRule();
    if (!rule)
        return;
    // For a mail rule the total is asked for and waited on, so the model is complete and marked
    // finished here. Any other rule is sent as XML to a background estimate, whose figures arrive
    // as events.
    if (rule->getType() == vl::model::SyncRuleType::MAILER) {
        vlSync_GetTotalSizeNeed(kWait);
        vl::parser::SizeEstimatorParser::parseSync(m_sizeEstimatorModel, fromEngine(vlSync_GetLastAPIResult_XML()));
        m_sizeEstimatorModel->setFinish(true);
        return;
    }
    QString text;
    QTextStream stream(&text);
    rule->toXML().save(stream, 2);
    vlSync_StartSizeEstimator(EngineString(text));
}

void SyncActionController::updateSizeEstimator(QSharedPointer<vl::model::SizeEstimatorModel> model)
{
    // Fills the model passed in, which need not be the one startSizeEstimator remembered. The
    // engine is asked even when there is no model to fill.
    vlSync_GetTotalSizeNeed(kWait);
    const QString answer = fromEngine(vlSync_GetLastAPIResult_XML());
    if (model)
        vl::parser::SizeEstimatorParser::parseSync(model, answer);
}

void SyncActionController::stopSizeEstimator() { vlSync_StopSizeEstimator(); }

void SyncActionController::processSizeEstimator(QString payload)
{
    vl::parser::SizeEstimatorParser::parseSync(m_sizeEstimatorModel, payload);
}

void SyncActionController::downloadSkype(QSharedPointer<vl::model::SkypeModel> model, QString path)
{
    // Stored before the request, because both progress and failure reach the model only through
    // this member.
    m_skypeModel = std::move(model);
    vlSync_ClearLastError();
    vlSync_DownloadSkype(EngineString(path), kNoWait);
}

void SyncActionController::installSkype(QSharedPointer<vl::model::SkypeModel> model, QString path)
{
    // The same member serves download and installation, so from here on Skype events of either
    // kind go to this model.
    m_skypeModel = std::move(model);
    vlSync_ClearLastError();
    vlSync_InstallSkype(EngineString(path), kNoWait);
}

// A direct answer of any text is a failure; the verdict is the boolean result.
bool SyncActionController::isSkypeInstalled(QString path)
{
    vlSync_ClearLastError();
    // The order of the operands matters: the left one makes the call, and the boolean is read only
    // if that call returned no text. Swapped, it would read the result of an earlier question.
    return fromEngine(vlSync_IsSkypeInstalled(EngineString(path), kWait)).isEmpty() && lastBoolResult();
}

bool SyncActionController::isSkypeDownloaded(QString path)
{
    vlSync_ClearLastError();
    return fromEngine(vlSync_IsSkypeDownloaded(EngineString(path), kWait)).isEmpty() && lastBoolResult();
}

void SyncActionController::failSkype(lastRequestType_t type)
{
    if (!m_skypeModel)
        return;
    // Told as the model's own failure step, so that the run-log row and the
    // failure key are those of a failure the engine reports as a step.
    m_skypeModel->processInfo(
        type == REQUEST_DOWNLOAD_SKYPE ? QStringLiteral("download_error") : QStringLiteral("install_error"));
}

void SyncActionController::processSkypeResult(QString payload)
{
    // The payload counts as progress only while the engine's last error text is empty. The
    // download and the installation clear that text before they start, so an old error does not
    // hide their steps.
    if (fromEngine(vlSync_GetLastError()).isEmpty() && m_skypeModel)
        m_skypeModel->processInfo(payload);
}

void SyncActionController::processNewSelectedMailerResult(QString) { vlSync_Mailer_GetMailerSupportedItems(kNoWait); }

QString SyncActionController::retrieveSimplifiedXmlResult()
{
    // Reads the slot without asking anything, so it belongs directly after the request whose
    // answer is wanted.
    return vl::parser::stripAsXmlEnvelope(fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::slot_saveMailOptions(vl::model::SMOM_changed_t kind)
{
    // sender() is set only while a signal is being delivered to this slot. Called as a plain
    // function, the slot finds no model and does nothing.
    auto* model = qobject_cast<vl::model::SyncMailOptionsModel*>(sender());
    if (!model)
        return;
    // Only the group named by the kind is sent to the engine. Writing the options and saving them
    // are separate requests: the save is made when the model announces SMOM_SAVE.
    switch (kind) {
    case vl::model::SMOM_SOURCE:
        vlSync_Mailer_SetSelectedSource(EngineString(model->getSelectedSource()), kWait);
        if (model->getSelectedSource() == QLatin1String("exchange"))
            vlSync_Mailer_UseOWAThroughOutlook(model->isOWAThroughOutlook(), kWait);
        break;
    case vl::model::SMOM_MAIL:
        vlSync_Mailer_SetMailOpt(model->isMailToSync(), kWait);
        // A filter that is switched off is sent as 0 whatever value the model still holds: with 30
        // stored and the filter off the engine gets 0, and the 30 stays in the model for when it
        // is switched on again.
        vlSync_Mailer_SetMailFilterByAgeOpt(model->isMailDateFiltered() ? model->getMailDateFilter() : 0, kWait);
        vlSync_Mailer_SetMailFilterBySizeOpt(model->isMailSizeFiltered() ? model->getMailSizeFilter() : 0, kWait);
        break;
    case vl::model::SMOM_CONTACT: vlSync_Mailer_SetContactOpt(model->isContactToSync(), kWait); break;
    case vl::model::SMOM_CALENDAR:
        vlSync_Mailer_SetCalendarOpt(model->isCalendarToSync(), kWait);
        vlSync_Mailer_SetCalendarFilterByAgeOpt(
            model->isCalendarDateFiltered() ? model->getCalendarDateFilter() : 0, kWait);
        break;
    case vl::model::SMOM_TASK: vlSync_Mailer_SetTaskOpt(model->isTaskToSync(), kWait); break;
    case vl::model::SMOM_NOTE: vlSync_Mailer_SetNoteOpt(model->isNoteToSync(), kWait); break;
    case vl::model::SMOM_POST: vlSync_Mailer_SetPostOpt(model->isPostToSync(), kWait); break;
    case vl::model::SMOM_OWA:
        // The order is address, server, password, login, port. All five are strings to the engine,
        // so a swap would compile without a warning.
        vlSync_Mailer_SetWebMailerConf(EngineString(model->getOWAMail()), EngineString(model->getOWAServer()),
            EngineString(model->getOWAPass()), EngineString(model->getOWALogin()),
            EngineString(QString::number(model->getOWAPort())), kWait);
        // Reports the engine's verdict on these settings back to the model that sent the signal;
        // it must be read before any other boolean question.
        model->setOwaConfigOk(lastBoolResult());
        break;
    case vl::model::SMOM_CANCEL: vlSync_Option_CancelModifications(kWait); break;
    case vl::model::SMOM_SAVE: vlSync_Option_Save(kWait); break;
    default: break;
    }
}

void SyncActionController::slot_saveFileOptions(vl::model::SFOM_changed_t kind)
{
    auto* model = qobject_cast<vl::model::SyncFileOptionModel*>(sender());
    if (!model)
        return;
    switch (kind) {
    case vl::model::SFOM_FILE_TYPE:
        // Every type outside the mask off first, then every type in it on.
        vlSync_File_SetFileTypeToSync(~model->getFileType(), false, kWait);
        // Together the two calls make the engine's choice equal to the mask. With a mask of 5, the
        // first passes ~5, that is -6, and turns off all but bits 0 and 2, and this one turns
        // those two on. Without the first, types chosen earlier would stay on.
        vlSync_File_SetFileTypeToSync(model->getFileType(), true, kWait);
        break;
    case vl::model::SFOM_SAVE: vlSync_Option_Save(kWait); break;
    case vl::model::SFOM_CANCEL: vlSync_Option_CancelModifications(kWait); break;
    default: break;
    }
}

void SyncActionController::slot_saveOtherOptions(vl::model::SOOM_changed_t kind)
{
    auto* model = qobject_cast<vl::model::SyncOtherOptionsModel*>(sender());
    if (!model)
        return;
    // Built before the switch because two cases use it, and because C++ does not let a jump to a
    // later case label pass over its initialisation.
    const EngineString browser(model->getSelectedBrowser());
    switch (kind) {
    case vl::model::SOOM_BROWSER:
        vlSync_Browser_SetSelectedSource(browser, true, kWait);
        // The engine refuses the browser while it runs.
        if (RequestResult::fromXml(retrieveSimplifiedXmlResult()).isError())
            emit signal_warningBrowserOpened();
        break;
    case vl::model::SOOM_SECURE_BROWSING:
        vlSync_Browser_ActivateSecureBrowsingAtStartup(model->isSecureBrowsing(), kWait);
        break;
    case vl::model::SOOM_WALLPAPER: vlSync_Other_SetWallpaperToSync(model->isWallpaperSelected(), kWait); break;
    case vl::model::SOOM_AUTO_SYNC: vlSync_Other_SetStartSyncOnStartup(model->isAutoSyncSelected(), kWait); break;
    case vl::model::SOOM_CANCEL: vlSync_Option_CancelModifications(kWait); break;
    // Sends all four options again before saving, so what is saved is the model's present state
    // even if a single change was never announced. The save has to come last.
    case vl::model::SOOM_SAVE:
        vlSync_Other_SetStartSyncOnStartup(model->isAutoSyncSelected(), kWait);
        vlSync_Browser_SetSelectedSource(browser, true, kWait);
        vlSync_Browser_ActivateSecureBrowsingAtStartup(model->isSecureBrowsing(), kWait);
        vlSync_Other_SetWallpaperToSync(model->isWallpaperSelected(), kWait);
        vlSync_Option_Save(kWait);
        break;
    default: break;
    }
}

// The folders go back through the reference, so the signal must be connected directly; the caller
// reads the list as soon as the emit returns.
void SyncActionController::slot_getMailerFolders(QList<vl::model::MailerFolderItem>& folders)
{
    vlSync_GetChildren(EngineString(QString()), EngineString(QString()), 1, EngineString(kFolderFilter), kWait);
    vl::parser::SyncMailOptionsParser::parseFolders(folders, fromEngine(vlSync_GetLastAPIResult_XML()));
}

void SyncActionController::slot_isFolderSelected(QString id, QString parentId, bool& selected)
{
    vlSync_Mailer_IsFolderToSync(EngineString(id), EngineString(parentId), kWait);
    // Written before the slot returns, for the same direct use as the folder list. The question
    // always goes to the mail calls, as no source is passed.
    selected = lastBoolResult();
}

// The state wanted is passed, not a toggle, so the caller decides and the engine's present choice
// is not asked for first.
void SyncActionController::slot_setFolderSelected(QString id, QString parentId, bool selected)
{
    if (selected)
        vlSync_Mailer_AddFolderToSync(EngineString(id), EngineString(parentId), kWait);
    else
        vlSync_Mailer_RemoveFolderToSync(EngineString(id), EngineString(parentId), kWait);
}

} // namespace vl::core
