// Backup, live and online runs, size estimates and the online account
// (vlBackup_). Runs, estimates, sign-ins and account creations take what they
// need from the engine's state and do their work on the engine's worker threads
// (RunJobs.h); their progress reaches the application through the event
// queue only.

#include "Engine.h"

#include "BackupRun.h"
#include "DesktopProfiles.h"
#include "DriveCopy.h"
#include "GuardedFolder.h"
#include "OnlineAccounts.h"
#include "PasswordHash.h"
#include "ProfileRecord.h"
#include "RunJobs.h"
#include "platform/macos/ProcessControl.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace vl::engine;
using vl::scripting::wide;
using vl::scripting::xmlEscape;

namespace {

QString qt(const std::wstring& text) { return QString::fromStdWString(text); }
QString qt(const std::filesystem::path& path) { return QDir::cleanPath(QString::fromStdString(path.string())); }

std::wstring statusEvent(const wchar_t* type, const std::wstring& status, const std::wstring& rest = {})
{
    return std::wstring(L"<event type=\"") + type + L"\"><status>" + status + L"</status>" + rest + L"</event>";
}

// A refused account request: the code as "errorCode" (what the account form
// reads) and inside "error".
std::wstring refusal(const wchar_t* type, int code, const std::wstring& message)
{
    const std::wstring number = std::to_wstring(code);
    return statusEvent(type, L"FAILED",
        L"<errorCode>" + number + L"</errorCode><error><code>" + number + L"</code><message>" + xmlEscape(message)
            + L"</message></error>");
}

constexpr wchar_t kSignInRefused[] = L"The online service no longer accepts this sign-in: sign in again";

std::wstring failedResult(const std::wstring& code, const std::wstring& message)
{
    return L"<result><status>FAILED</status><errorCode>" + code + L"</errorCode><errorMessage>" + xmlEscape(message)
        + L"</errorMessage></result>";
}

// Only under the state lock.
selection::Walk walkOf(const Engine& engine, const QStringList& keepOut)
{
    selection::Walk walk;
    walk.localRoot = engine.localRoot();
    walk.keepOut = keepOut;
    walk.keepOut << qt(engine.dataFolder());
    // The program's single-copy lock may lie in the home: copying it would
    // open and close it here, and closing any descriptor drops the lock.
    for (const std::string& file : vlmac::singleCopyLockFiles(vl::scripting::utf8FromWide(engine.applicationName)))
        walk.keepOut << selection::fromNative(file);
    return walk;
}

// Why a run from the local root would back up nothing because of how the
// machine is set up, as far as the engine's memory tells, in English; empty
// when it may run. Only under the state lock.
std::wstring setupProblem(const Engine& engine, const selection::Walk& walk)
{
    if (engine.treeLocalRoot.empty() && !engine.homeProblem.empty())
        return engine.homeProblem + L".";
    if (walk.localRoot.isEmpty())
        return L"There is no home folder to back up.";
    return {};
}

// The home lying in a folder a backup keeps out, as the disk tells now;
// empty when it does not. Reads the disk: on the run's own thread.
std::wstring homeKeptOut(const selection::Walk& walk)
{
    const QString home = selection::realPath(walk.localRoot);
    for (const QString& folder : walk.keepOut) {
        const QString kept = selection::realPath(folder);
        if (!home.isEmpty() && !kept.isEmpty() && selection::isUnder(home, kept))
            return L"The home folder (" + walk.localRoot.toStdWString() + L") lies in " + folder.toStdWString()
                + L", which a backup keeps out: the backup drive or the engine's own folder.";
    }
    return {};
}

// Null when the profile's choice of files is beyond what is read: a run
// then says so rather than take it for a choice of nothing.
std::optional<std::vector<selection::Rule>> rulesAt(const QString& profileXml, bool online)
{
    std::optional<std::vector<selection::Rule>> all = selection::readRules(run::rulesOf(profileXml));
    if (!all)
        return std::nullopt;
    std::vector<selection::Rule> rules;
    for (auto& rule : *all)
        if (rule.online == online)
            rules.push_back(std::move(rule));
    return rules;
}

const wchar_t kRulesUnread[] = L"The profile's choice of files holds more rules, or is larger or nested deeper, than "
                               L"a profile may: it is not read.";

// Stores the figures of the profile's last backup; the summary event for the
// application when that profile is still open.
std::wstring recordLastBackup(Worker& worker, const std::wstring& profile, qint64 files, qint64 bytes)
{
    Engine& engine = Engine::instance();
    std::optional<ProfileStore> store;
    if (const auto lock = RunJobs::lockUnlessStopped(worker); lock.owns_lock())
        store.emplace(engine.profiles().detached(profile));
    else
        return {};
    // Read, decided and written under the profiles lock alone: no call of
    // the window waits for this disk behind the state lock.
    const std::wstring date = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'hhmmss")).toStdWString();
    const bool recorded = store->recordBackup(profile, date, files, bytes);
    const auto lock = RunJobs::lockUnlessStopped(worker);
    if (!lock.owns_lock())
        return {}; // on disk; the session reads it at its next save or list
    drive::reachedPoint("record-rejoin");
    engine.profiles().rejoin(*store, profile);
    if (!recorded) {
        // Said when the profile's session ended with it (deleted meanwhile).
        if (engine.profiles().current.empty() && !engine.profiles().lastFailure().empty())
            return L"<event type=\"sys_event\"><uri>"
                + xmlEscape(L"The figures of this backup were not stored: " + engine.profiles().lastFailure())
                + L"</uri></event>";
        return {};
    }
    if (engine.profiles().current != profile)
        return {};
    return L"<event type=\"profile_last_backup_summary\"><date>" + date + L"</date><fileCount>" + std::to_wstring(files)
        + L"</fileCount><dataSize>" + std::to_wstring(bytes) + L"</dataSize></event>";
}

// The first link on the way down from the drive's folder to `folder`, if
// one stands there now.
QString linkOnTheWay(const QString& drive, const QString& folder)
{
    const QString root = QDir::cleanPath(drive);
    const QString target = QDir::cleanPath(folder);
    if (root.isEmpty() || !target.startsWith(root + QLatin1Char('/')))
        return {};
    QString path = root;
    for (const QString& part : target.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            return path;
        if (!info.exists())
            return {};
    }
    return {};
}

// Why a run takes nothing with the profile's folder out of reach: a link on
// its way (`link`, found by linkOnTheWay), which the engine never follows, or
// else the drive away, in the words the person is shown when the drive goes.
// Only under the state lock (the catalogue).
QString driveAway(Engine& engine, const QString& folder, const QString& link)
{
    if (!link.isEmpty())
        return QStringLiteral("The folder of this profile's backups, %1, is reached through a link at %2, and "
                              "nothing is read or written through a link on the drive. Put the folder it leads to "
                              "in its place.")
            .arg(folder, link);
    engine.catalogue().ensureLoaded();
    QString unplugged = qt(engine.catalogue().text(L"QT_MANAGER_DRIVE_UNPLUGGED_BALOON"));
    if (unplugged.isEmpty())
        unplugged = QStringLiteral("Your backup drive was unplugged.");
    return unplugged + QStringLiteral(" The folder of this profile's backups, %1, is not there.").arg(folder);
}

// What a run reads of the disk before it copies, in the order a refusal is
// said: the home against what is kept out, the profile's folder on the drive
// (and the links on the way in), the drive's record of the profile.
struct DiskChecks {
    std::wstring homeKeptOut;
    QString link;
    bool onDrive = true;
    bool another = false;
};

DiskChecks readDisk(const run::Plan& plan, const QString& drive, const ProfileStore& store, const std::wstring& name)
{
    drive::reachedPoint("run-disk");
    DiskChecks checks;
    checks.homeKeptOut = homeKeptOut(plan.walk);
    checks.link = linkOnTheWay(drive, plan.driveFolder);
    // Its folder is never made here: without it the drive is away, or another folder stands at its place.
    // Live backup says so from its pass and watches for the drive's return.
    checks.onDrive = plan.live || drive::isThere(plan.driveFolder);
    checks.another = store.driveHoldsAnother(name);
    return checks;
}

// Why the run would copy nothing, from what the call found (`early`) and what
// the disk told; empty when it runs.
std::wstring runProblem(const std::wstring& early, bool rulesRead, const DiskChecks& disk, const run::Plan& plan,
    const std::wstring& name)
{
    if (!early.empty())
        return early;
    if (!disk.homeKeptOut.empty())
        return disk.homeKeptOut;
    if (!rulesRead)
        return kRulesUnread;
    if (!disk.onDrive)
        return plan.driveAway.toStdWString();
    // Another person's drive at the same place: their copies are not mixed with this profile's.
    if (disk.another)
        return L"The drive holds the record of another profile named \"" + name + L"\" in "
            + plan.driveFolder.toStdWString() + L": this profile's copies are not put beside it.";
    return {};
}

// The profile's folder, where the locations the engine keeps put it, kept
// out of the walk; a live run reads at each pass whether another profile's
// record took its place. Reads the disk: on the run's own thread.
void findFolder(run::Plan& plan, const std::filesystem::path& data, const QString& drive, const std::wstring& name,
    const std::string& profileId)
{
    plan.driveFolder = desktop::backupFolder(data, drive, qt(name));
    plan.walk.keepOut.prepend(plan.driveFolder);
    if (profileId.empty())
        return;
    // The files only, never the store; asked of the folder the copier holds
    // open too, so that what it writes through is the one that was checked.
    plan.takenAt = [id = profileId](const vl::guarded::Folder& open) {
        const record::Read read = record::read(open);
        return read.state == record::Read::State::Good && !read.account.id.empty() && read.account.id != id;
    };
    plan.driveTaken = [folder = plan.driveFolder, takenAt = plan.takenAt] {
        const QByteArray native = QFile::encodeName(folder);
        return takenAt(vl::guarded::Folder::reach(
            QFile::encodeName(drive::ownRoot(folder)).toStdString(), native.toStdString()));
    };
}

// A profile whose drive was away when it got its key has its plain copies
// listed at its next run, once: decided under the state lock, the copies
// read and the list and record written under the profiles lock alone, as
// the run's figures are.
void listPlainCopiesOwed(Worker& worker, const std::wstring& name, run::Plan& plan)
{
    Engine& engine = Engine::instance();
    std::optional<desktop::PlainListing> listing;
    std::optional<ProfileStore> store;
    if (const auto lock = RunJobs::lockUnlessStopped(worker); !lock.owns_lock()) {
        return;
    } else if (listing = desktop::plainListingOwed(engine, name, false, plan.driveFolder); listing) {
        store.emplace(engine.profiles().detached(name));
    } else {
        plan.plainListMade = desktop::plainListSettled(engine, name);
        return;
    }
    const std::wstring problem = desktop::makePlainList(*listing, *store, name);
    if (!problem.empty())
        worker.post({ L"<event type=\"sys_event\"><uri>" + xmlEscape(L"Before the backup, " + problem)
            + L"</uri></event>" });
    if (const auto lock = RunJobs::lockUnlessStopped(worker); lock.owns_lock()) {
        engine.profiles().rejoin(*store, name);
        plan.plainListMade = desktop::plainListSettled(engine, name);
    }
}

} // namespace

std::wstring vl::engine::startLocalRun(Engine& engine, const std::wstring& kind)
{
    RunJobs& jobs = RunJobs::instance();
    // A backup asked for while a live run goes on follows it, as a live run
    // too: the live pass is told to stop, and the run asked for makes its
    // own pass once that one has ended, then watches again. One asked for
    // after a stop follows the stopped run once it has ended. Nothing waits
    // for either here.
    const bool live = jobs.run.working() && jobs.liveRun;
    if (jobs.run.working() && !live)
        return engine.fail(L"65750", L"MEDIUM", L"A backup run or a restore is in progress");
    if (jobs.closing())
        return engine.fail(L"65750", L"MEDIUM",
            L"No backup was started: the profile is being logged off, once the run or restore before has ended");
    if (*jobs.deletions > 0)
        return engine.fail(L"65750", L"MEDIUM",
            L"No backup was started: a profile is being deleted. Start it once that has ended.");
    const QString profile = qt(engine.profiles().current);
    const QString profileXml = qt(engine.profiles().profileXml(engine.profiles().current));
    run::Plan plan;
    plan.key = engine.profiles().fileKey(engine.profiles().current);
    plan.plainCopies = engine.profiles().hasPlainCopies(engine.profiles().current);
    // The profile's own folder, which the locations may have moved, is read and kept out by the run.
    plan.walk = walkOf(engine, { desktop::driveFolder(engine) });
    const auto rules = rulesAt(profileXml, false);
    plan.rules = rules.value_or(std::vector<selection::Rule>());
    plan.revisions = run::revisionsOf(profileXml);
    plan.freeSpaceLimit = jobs.freeSpaceLimit;
    plan.itemDelayMs = jobs.itemDelayMs;
    plan.holdAfterItems = jobs.holdAfterItems;
    plan.liveIntervalMs = std::max(1, jobs.liveIntervalMs.load());
    plan.live = kind == L"live" || live;
    plan.kind = kind;
    plan.unconfirmedRecord = RunJobs::unconfirmedRecord(engine.dataFolder(), engine.profiles().current);
    plan.restoreMark = [] { return RunJobs::instance().restoreMark.load(); };
    // Asked for during live backup: stopped, its pass leaves live backup watching as before.
    if (live)
        plan.watchAgain = [] { return !RunJobs::instance().liveEnds && RunJobs::instance().run.takeUp(); };
    std::string profileId;
    if (const auto* stored = engine.profiles().find(engine.profiles().current); stored)
        profileId = stored->id;
    const std::filesystem::path data = engine.dataFolder();
    plan.completed = [profile = engine.profiles().current, data](Worker& worker, qint64 files, qint64 bytes) {
        // A live run that made its pass only watches from now on.
        RunJobs::markRunEnded(data, profile);
        return recordLastBackup(worker, profile, files, bytes);
    };
    const std::wstring begin = L"<event type=\"presync_begin\" kind=\"" + kind + L"\"/>";
    // A restore writing, even one stopped, ends before the run begins, and so
    // does a log off asked before (the profile was opened again since).
    const auto afterOthers = [] { return RunJobs::instance().restore.busy() || RunJobs::instance().logOff.busy(); };
    const std::wstring name = engine.profiles().current;
    const QString drive = desktop::driveFolder(engine);
    // A run that could copy nothing tells the event log why and ends
    // unfinished; a live run going on is left as it is. What needs no disk
    // is found here; the disk is read by the run at its turn, so that this
    // call answers at once on a busy disk.
    const std::wstring early = setupProblem(engine, plan.walk);
    // Asked during a live pass: what needs no disk is the call's answer, and
    // the pass goes on; what the disk tells is said by this run at its turn.
    if (live && (!early.empty() || !rules))
        return engine.fail(L"65758", L"MEDIUM", L"Nothing was backed up. " + (early.empty() ? kRulesUnread : early));
    if (plan.watchAgain)
        ++jobs.liveFollowers;
    jobs.liveRun = plan.live;
    jobs.runProfile = name;
    jobs.stopAsked = false;
    jobs.liveEnds = false;
    // Begun once the run before has ended, so that nothing of that one comes after its opening.
    jobs.run.start(
        [plan, data, name, drive, early, profileId, rulesRead = rules.has_value()](Worker& worker) mutable {
            if (plan.watchAgain)
                --RunJobs::instance().liveFollowers;
            findFolder(plan, data, drive, name, profileId);
            // The disk read with no lock the window's calls need; the
            // profile's record from a copy of the store.
            std::optional<ProfileStore> store;
            if (const auto lock = RunJobs::lockUnlessStopped(worker); lock.owns_lock())
                store.emplace(Engine::instance().profiles().detached(name));
            else
                return;
            const DiskChecks disk = readDisk(plan, drive, *store, name);
            if (const auto lock = RunJobs::lockUnlessStopped(worker); lock.owns_lock())
                plan.driveAway = driveAway(Engine::instance(), plan.driveFolder, disk.link);
            else
                return;
            if (std::wstring problem = runProblem(early, rulesRead, disk, plan, name); !problem.empty()) {
                // Asked during live backup, which watches on while its drive
                // holds another profile's record: it copies nothing there.
                const bool watchOn = plan.watchAgain && disk.homeKeptOut.empty() && disk.another;
                if (plan.live && !watchOn)
                    problem += L" Live backup is not watching for changes: it starts again with the next backup.";
                if (watchOn)
                    worker.watch();
                worker.postEnd({ L"<event type=\"sys_event\"><uri>" + xmlEscape(L"Nothing was backed up. " + problem)
                        + L"</uri></event>",
                    run::interruptedEnd() });
                // Stopped meanwhile, it watches on as a stopped pass would.
                if (watchOn && (!worker.stopFlag().load() || plan.watchAgain()))
                    run::watchAfterRefusal(plan, worker);
                return;
            }
            listPlainCopiesOwed(worker, name, plan);
            RunJobs::markRunStarted(data, name);
            run::backup(plan, worker);
            RunJobs::markRunEnded(data, name);
            // Live backup ended by Stop: the window says that changes are no
            // longer copied, unless a Backup asked during it watches on after it.
            if (plan.live && worker.stopFlag().load() && RunJobs::instance().stopAsked
                && RunJobs::instance().liveFollowers == 0)
                worker.post({ L"<event type=\"sys_event\"><uri>"
                    + xmlEscape(std::wstring(L"Live backup was stopped: changes are not backed up until the next "
                                             L"backup."))
                    + L"</uri></event>" });
        },
        // A Backup asked during live backup and stopped before its turn still
        // takes it: it ends as stopped, and live backup watches on after it.
        { run::interruptedEnd() }, { begin }, afterOthers, bool(plan.watchAgain));
    return std::wstring(kSuccess);
}

namespace {

std::wstring startOnlineRun(Engine& engine)
{
    RunJobs& jobs = RunJobs::instance();
    if (!jobs.onlineSupported)
        return engine.fail(L"65744", L"MEDIUM", L"Online backup is not supported");
    if (jobs.onlineKey.empty()) {
        RunJobs::post({ online::errorEvent(1, L"Not logged in to an online account") });
        return engine.fail(L"65751", L"MEDIUM", L"Not logged in to an online account");
    }
    // One that has said its end is over for the window, which may ask again
    // at once: the new run takes its turn after it.
    if (jobs.online.working())
        return engine.fail(L"65750", L"MEDIUM", L"An online run is in progress");
    online::Plan plan;
    const std::filesystem::path data = engine.dataFolder();
    const QString email = qt(jobs.onlineEmail);
    plan.accountFolder = online::OnlineAccounts(data).folder(email);
    plan.walk = walkOf(engine, { qt(data) });
    const auto rules = rulesAt(qt(engine.profiles().profileXml(engine.profiles().current)), true);
    if (!rules)
        return engine.fail(L"65757", L"MEDIUM", kRulesUnread);
    plan.rules = *rules;
    plan.itemDelayMs = jobs.itemDelayMs;
    // The account, and whether the service still takes the sign-in, is read
    // by the run at its turn: a refusal is said after its begin, as its end.
    jobs.online.start(
        [plan, email, data, token = jobs.onlineKey](Worker& worker) mutable {
            const online::OnlineAccounts accounts(data);
            const auto account = accounts.find(email);
            // The service may have ended the sign-in since.
            const bool accepted = account && online::OnlineAccounts::acceptsToken(*account, vl::scripting::wideFromUtf8(token));
            if (!accepted) {
                if (account) {
                    // Unless the person signed in again meanwhile.
                    if (const auto lock = RunJobs::lockUnlessStopped(worker);
                        lock.owns_lock() && RunJobs::instance().onlineKey == token)
                        RunJobs::instance().onlineKey.clear();
                }
                worker.ending(); // the error is its end
                worker.post({ account ? online::errorEvent(3, kSignInRefused)
                                      : online::errorEvent(1, L"Not logged in to an online account") });
                return;
            }
            plan.quota = account->quota;
            plan.expired = account->expired;
            plan.used = accounts.usedBytes(account->email);
            online::backup(plan, worker, worker.poster());
        },
        { L"<event type=\"online_backup_end\"><status>1</status></event>" }, { online::beginEvent(plan) });
    return std::wstring(kSuccess);
}

// The online element and rule the application reads after a login; the
// sign-in token stands in for the password.
std::wstring onlineInfo(
    const online::OnlineAccounts& accounts, const online::Account& account, const std::string& token)
{
    return L"<online login=\"" + xmlEscape(account.email.toStdWString()) + L"\" password=\""
        + vl::scripting::wideFromUtf8(token)
        + L"\" onlineBackupAuto=\"false\" providerID=\"velmora\" usedOnlineSpace=\""
        + std::to_wstring(accounts.usedBytes(account.email)) + L"\" totalOnlineSpace=\""
        + std::to_wstring(account.quota)
        + L"\"/><syncRule type=\"FILE\" location=\"ONLINE\"><targets/><filters/></syncRule>";
}

// The profile's online login and sign-in token (or password), from its XML.
std::pair<QString, std::wstring> profileCredentials(Engine& engine)
{
    QDomDocument document;
    document.setContent(qt(engine.profiles().profileXml(engine.profiles().current)));
    const QDomNodeList online = document.elementsByTagName(QStringLiteral("online"));
    if (online.isEmpty())
        return {};
    const QDomElement element = online.at(0).toElement();
    return { element.attribute(QStringLiteral("login")), element.attribute(QStringLiteral("password")).toStdWString() };
}

constexpr wchar_t kSignInEnd[] = L"online_set_credential_end_event";
constexpr wchar_t kCreateEnd[] = L"create_online_account_end_event";

// A sign-in at its turn on the account worker: its end event. The password
// is hashed unlocked; the token and the session change only under the state lock.
std::wstring signIn(Worker& worker, const std::filesystem::path& data, bool supported, const QString& email,
    const std::wstring& password)
{
    if (!supported)
        return refusal(kSignInEnd, 1, L"No online service");
    const online::OnlineAccounts accounts(data);
    const auto checked = accounts.find(email);
    if (!checked || !accounts.checkPassword(*checked, password))
        return refusal(kSignInEnd, 3, L"Wrong e-mail address or password");
    // The token joins the account as it stands now, under the state lock as
    // every other change of the accounts file: a sign-in ended meanwhile is
    // never written back.
    const auto lock = RunJobs::lockUnlessStopped(worker);
    if (!lock.owns_lock())
        return refusal(kSignInEnd, 3, L"The sign-in was stopped before it was done");
    auto account = accounts.find(email);
    if (!account || account->salt != checked->salt || account->hash != checked->hash)
        return refusal(kSignInEnd, 3, L"Wrong e-mail address or password");
    if (account->expired)
        return statusEvent(kSignInEnd, L"ACCOUNT_EXPIRED");
    const std::string token = accounts.signIn(*account);
    if (token.empty())
        return refusal(kSignInEnd, 3, L"The sign-in could not be stored");
    RunJobs::instance().onlineEmail = account->email.toStdWString();
    RunJobs::instance().onlineKey = token;
    return statusEvent(kSignInEnd, L"SUCCESS", onlineInfo(accounts, *account, token));
}

std::wstring createAccount(
    const std::filesystem::path& data, bool supported, const QString& email, const std::wstring& password)
{
    if (!supported)
        return refusal(kCreateEnd, 1, L"No online service");
    online::OnlineAccounts accounts(data);
    switch (accounts.create(email, password)) {
    case online::OnlineAccounts::Created::Created: return statusEvent(kCreateEnd, L"SUCCESS");
    case online::OnlineAccounts::Created::Existing:
        return refusal(kCreateEnd, 6, L"The e-mail address already has an account");
    case online::OnlineAccounts::Created::Invalid:
        return refusal(kCreateEnd, 2, L"An e-mail address and a password are needed");
    case online::OnlineAccounts::Created::Failed: break;
    }
    return refusal(kCreateEnd, 3, L"The account could not be stored");
}

} // namespace

extern "C" {

const wchar_t* vlBackup_StartSync(const wchar_t* runKind)
{
    return Engine::instance().call("vlBackup_StartSync", { text(runKind) }, [&](Emitter&) {
        Engine& engine = Engine::instance();
        const std::wstring kind = wide(runKind);
        if (kind != L"sync" && kind != L"live" && kind != L"online")
            return engine.fail(L"65748", L"MEDIUM", L"Unknown run kind: " + kind);
        if (engine.profiles().current.empty())
            return engine.fail(L"65739", L"MEDIUM", L"No profile is open");
        return kind == L"online" ? startOnlineRun(engine) : startLocalRun(engine, kind);
    });
}

const wchar_t* vlBackup_StopSync(const wchar_t* runKind)
{
    // The workers are told without the state lock, which a job writing a record holds.
    return Engine::instance().callUnlocked("vlBackup_StopSync", { text(runKind) }, [&](Emitter&) {
        RunJobs& jobs = RunJobs::instance();
        // Not waited for: a run making its copies durable ends on its own and says so.
        // The window's Stop ("sync") stops the pass it shows; "live" ends live backup as well.
        if (wide(runKind) == L"live")
            jobs.liveEnds = true;
        if (wide(runKind) != L"online")
            jobs.stopAsked = true;
        (wide(runKind) == L"online" ? jobs.online : jobs.run).stop();
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_EngineCapabilities(void)
{
    return Engine::instance().call("vlBackup_EngineCapabilities", {}, [](Emitter&) {
        return std::wstring(L"<capabilities><supportOnline>") + (RunJobs::instance().onlineSupported ? L"1" : L"0")
            + L"</supportOnline></capabilities>";
    });
}

const wchar_t* vlBackup_StartSizeEstimator(const wchar_t* syncRulesXml)
{
    return Engine::instance().call("vlBackup_StartSizeEstimator", { text(syncRulesXml) }, [&](Emitter&) {
        Engine& engine = Engine::instance();
        const std::optional<std::vector<selection::Rule>> read = selection::readRules(qt(wide(syncRulesXml)));
        if (!read)
            return engine.fail(L"65757", L"MEDIUM",
                L"The selection rules are more, larger or nested deeper than a profile holds: they were not read");
        const std::vector<selection::Rule>& rules = *read;
        const QString drive = desktop::driveFolder(engine);
        selection::Walk walk = walkOf(engine, { drive });
        // A new estimate replaces the running one, which then reports nothing.
        RunJobs::instance().estimate.drop();
        // One that stops short says only its end.
        RunJobs::instance().estimate.start(
            [rules, walk, drive, data = engine.dataFolder(), profile = qt(engine.profiles().current)](
                Worker& worker) mutable {
                // The open profile's folder, which the locations may have moved, is kept out too.
                if (!profile.isEmpty())
                    walk.keepOut.prepend(desktop::backupFolder(data, drive, profile));
                qint64 bytes = 0;
                const bool whole = selection::walk(walk, rules, worker.stopFlag(), [&](const selection::File& file) {
                    bytes += file.size;
                    return true;
                });
                if (whole)
                    worker.postEnd({ L"<event type=\"size_estimate\"><size>" + std::to_wstring(bytes)
                            + L"</size></event>",
                        L"<event type=\"size_end\"/>" });
            },
            { L"<event type=\"size_end\"/>" });
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_StopSizeEstimator(void)
{
    return Engine::instance().call("vlBackup_StopSizeEstimator", {}, [](Emitter& events) {
        // Given up at once: what it would still say goes nowhere, and its end is said here.
        if (RunJobs::instance().estimate.drop())
            events.event(L"<event type=\"size_end\"/>");
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_OnlineSetCredential(const wchar_t* email, const wchar_t* password)
{
    return Engine::instance().call(
        "vlBackup_OnlineSetCredential", { text(email), secret(password) }, [&](Emitter&) {
            RunJobs& jobs = RunJobs::instance();
            // The account is read and the password hashed at the job's turn, off
            // the caller's thread; a sign-in asked before it still takes its own.
            jobs.account.queue(
                [data = Engine::instance().dataFolder(), supported = bool(jobs.onlineSupported),
                    email = qt(wide(email)), password = wide(password)](Worker& worker) {
                    worker.postEnd({ signIn(worker, data, supported, email, password) });
                },
                { refusal(kSignInEnd, 3, L"The sign-in was stopped before it was done") },
                { L"<event type=\"online_set_credential_begin_event\"/>" });
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_OnlineCreateAccount(
    const wchar_t* email, const wchar_t* password, const wchar_t* third, const wchar_t* locale)
{
    return Engine::instance().call("vlBackup_OnlineCreateAccount",
        { text(email), secret(password), text(third), text(locale) }, [&](Emitter&) {
            RunJobs& jobs = RunJobs::instance();
            jobs.account.queue(
                [data = Engine::instance().dataFolder(), supported = bool(jobs.onlineSupported),
                    email = qt(wide(email)), password = wide(password)](Worker& worker) {
                    worker.postEnd({ createAccount(data, supported, email, password) });
                },
                { refusal(kCreateEnd, 3, L"The account creation was stopped before it was done") },
                { L"<event type=\"create_online_account_begin_event\"/>" });
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_OnlineGetPurchaseLink(void)
{
    return Engine::instance().call("vlBackup_OnlineGetPurchaseLink", {}, [](Emitter&) { return std::wstring(); });
}

const wchar_t* vlBackup_OnlineGetSearchLink(void)
{
    return Engine::instance().call("vlBackup_OnlineGetSearchLink", {}, [](Emitter&) { return std::wstring(); });
}

const wchar_t* vlBackup_OnlineSetInfo(void)
{
    return Engine::instance().call("vlBackup_OnlineSetInfo", {}, [](Emitter&) {
        Engine& engine = Engine::instance();
        RunJobs& jobs = RunJobs::instance();
        if (!jobs.onlineSupported)
            return failedResult(L"1", L"No online service");
        if (engine.profiles().current.empty())
            return failedResult(L"65739", L"No profile is open");
        // The profile carries the token of its sign-in, kept from an earlier
        // session; a profile written by hand may carry the password itself.
        const auto [login, password] = profileCredentials(engine);
        if (login.isEmpty() || password.empty())
            return failedResult(L"3", L"The profile is not signed in to an online account");
        const online::OnlineAccounts accounts(engine.dataFolder());
        auto account = accounts.find(login);
        std::string token;
        if (account && online::OnlineAccounts::acceptsToken(*account, password))
            token = QString::fromStdWString(password).toStdString();
        else if (account && accounts.checkPassword(*account, password))
            token = accounts.signIn(*account);
        if (token.empty()) {
            // Said to the person, who signs in again.
            RunJobs::post({ online::errorEvent(3, kSignInRefused) });
            return failedResult(L"3", kSignInRefused);
        }
        jobs.onlineEmail = account->email.toStdWString();
        jobs.onlineKey = token;
        return std::wstring(kSuccess);
    });
}

} // extern "C"
