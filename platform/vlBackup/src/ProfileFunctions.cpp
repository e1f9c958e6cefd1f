// Profiles (vlBackup_ and vlBackupDesktop_): kept as files under the data
// folder and on their drive by the profile store; opening, deleting and
// logging off report their outcome as events.

#include "Engine.h"

#include "BackupRun.h"
#include "DesktopProfiles.h"
#include "DriveCopy.h"
#include "RunJobs.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QScopeGuard>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

using namespace vl::engine;
using vl::scripting::wide;
using vl::scripting::xmlEscape;

namespace {

std::wstring nameAttribute(const std::wstring& name) { return L" name=\"" + xmlEscape(name) + L"\""; }

// Reads the profiles again, here and on the drive, and says in the event log
// what is wrong with records that cannot be opened.
ProfileStore& freshProfiles(Emitter& events)
{
    ProfileStore& store = Engine::instance().profiles();
    store.refresh();
    for (const auto& text : store.takeNotices({}))
        events.event(L"<event type=\"sys_event\"><uri>" + xmlEscape(text) + L"</uri></event>");
    return store;
}

// A profile whose records do not read is listed too: reading it answers why
// it cannot be opened, so the person learns it is there and what is wrong.
std::wstring nameList(Emitter& events)
{
    std::wstring xml = L"<profiles>";
    const ProfileStore& store = freshProfiles(events);
    for (const auto& name : store.names())
        xml += L"<name>" + xmlEscape(name) + L"</name>";
    for (const auto& [name, why] : store.unopenable())
        if (record::carriable(QString::fromStdWString(name))) // else no name to read it by
            xml += L"<name>" + xmlEscape(name) + L"</name>";
    return xml + L"</profiles>";
}

// A profile is the default of the drive that holds its backups: started on
// another drive (the tray agent on a plugged one), the engine does not offer it.
bool onStartDrive(const Engine& engine, const std::wstring& name)
{
    return engine.startDrive.empty() || QFileInfo(desktop::backupFolder(engine, QString::fromStdWString(name))).isDir();
}

// The profiles of this computer: those only on a drive are not. Whether one
// has a password is in its record: nothing is hashed to list them.
std::wstring computerList(Emitter& events)
{
    Engine& engine = Engine::instance();
    ProfileStore& store = freshProfiles(events);
    std::wstring xml = L"<profiles>";
    for (const auto& name : store.names()) {
        if (!store.isOnThisComputer(name))
            continue;
        const auto* profile = store.find(name);
        const bool isDefault = profile->isDefault && onStartDrive(engine, name);
        xml += L"<profile" + nameAttribute(name) + L" recovery=\"" + xmlEscape(profile->hint) + L"\" isDefault=\""
            + (isDefault ? L"true" : L"false") + L"\" doCrypt=\"" + (profile->hasPassword ? L"true" : L"false")
            + L"\"/>";
    }
    return xml + L"</profiles>";
}

// The profile, read again from here and the drive when it is not known yet.
const ProfileStore::Profile* findProfile(const std::wstring& name)
{
    ProfileStore& store = Engine::instance().profiles();
    if (!store.find(name))
        store.refresh();
    return store.find(name);
}

// Not found, or found with records that do not read: then why.
std::wstring noSuchProfile(const std::wstring& name)
{
    const auto& unopenable = Engine::instance().profiles().unopenable();
    if (const auto it = unopenable.find(name); it != unopenable.end())
        return Engine::instance().fail(L"65756", L"MEDIUM", it->second);
    return Engine::instance().fail(L"65738", L"MEDIUM", L"Profile not found: " + name);
}

// The profile's XML as the login window reads it. Settings that are damaged
// keep no figures: those of its copies on the drive are given, and none when
// the drive is not there to count (then they are not known, not zero).
std::wstring readableXml(const std::wstring& name)
{
    Engine& engine = Engine::instance();
    ProfileStore& store = engine.profiles();
    const std::wstring xml = store.profileXml(name);
    if (!store.isDamaged(name))
        return xml;
    QDomDocument document;
    if (!document.setContent(QString::fromStdWString(xml)))
        return xml;
    QDomElement stats = document.documentElement()
                            .firstChildElement(QStringLiteral("profileinfo"))
                            .firstChildElement(QStringLiteral("stats"));
    const QString copies = desktop::backupFolder(engine, QString::fromStdWString(name));
    const std::atomic_bool noStop{ false };
    const ProfileStore::Profile* profile = store.find(name);
    const auto held = QFileInfo(copies).isDir() ? run::heldOnDrive(copies, profile && profile->hasPassword, noStop)
                                                : std::nullopt;
    if (held) {
        stats.setAttribute(QStringLiteral("fileCount"), QString::number(held->files));
        stats.setAttribute(QStringLiteral("dataSize"), QString::number(held->bytes));
    } else {
        stats.removeAttribute(QStringLiteral("fileCount"));
        stats.removeAttribute(QStringLiteral("dataSize"));
    }
    return record::serialized(document.documentElement()).toStdWString();
}

// The drive folders of the profile's backed-up data: its own, and the data
// moved elsewhere (only what the engine put there). Only under the state lock.
QStringList dataFolders(Engine& engine, const std::wstring& name)
{
    const QString profile = QString::fromStdWString(name);
    const QString own = desktop::driveFolder(engine) + QStringLiteral("/profiles/")
        + QString::fromStdString(ProfileStore::folderName(name));
    QStringList folders{ own };
    if (const QString moved = desktop::backupFolder(engine, profile); moved != own)
        folders << moved + QStringLiteral("/files") << moved + QStringLiteral("/versions");
    return folders;
}

// Deletes the profile's backed-up data, then the profile, from `store`; what
// went wrong, empty when all is gone. A profile whose data is not all gone
// stays. A job cut off at teardown stops removing, its profile left.
std::wstring deleteProfile(
    ProfileStore& store, const QStringList& folders, const std::wstring& name, const Worker& worker)
{
    const auto notAllGone = [&name](const QString& folder) {
        return L"The profile \"" + name + L"\" was not deleted completely: " + folder.toStdWString()
            + L" could not be removed";
    };
    {
        // A save another engine on this computer has under way ends first:
        // nothing goes from under it.
        const ProfileStore::Lock lock(store, false);
    }
    drive::reachedPoint("profile-delete");
    // The copies go outside the lock of this computer's engines: their lists
    // and logins do not wait for the disk meanwhile. The records stay until
    // the last step, so a profile stopped half-way is still there.
    const std::vector<std::string> records{ record::kAccountFile, record::kProfileFile };
    for (const QString& folder : folders)
        if (!drive::emptyFolderBut(folder, records, [&worker] { return worker.cutOff(); }))
            return notAllGone(folder);
    // What is left goes with the records under the lock, also what was
    // written meanwhile: another engine holding the profile open never writes
    // it back between the two.
    const ProfileStore::Lock lock(store, false);
    drive::reachedPoint("profile-delete-records");
    for (const QString& folder : folders) {
        if (!drive::removeFolder(folder))
            return notAllGone(folder);
    }
    if (!store.remove(name))
        return L"The profile \"" + name + L"\" was not deleted completely: its settings could not be removed";
    return {};
}

// Says how the deletion went, in `said`. Only under the state lock.
void deleted(Engine& engine, const std::wstring& name, const std::wstring& refused, std::vector<std::wstring>& said)
{
    desktop::watchDrive(engine);
    if (!refused.empty()) {
        said.push_back(L"<event type=\"sys_event\"><uri>" + xmlEscape(refused) + L"</uri></event>");
        said.push_back(L"<event type=\"deleteprofile_error\"" + nameAttribute(name) + L"/>");
        engine.fail(L"65754", L"MEDIUM", refused);
        return;
    }
    // A later profile of the same name has no interrupted run of its own.
    RunJobs::markRunEnded(engine.dataFolder(), name);
    // Nor its copies whose flush failed: that drive folder is gone with it.
    ::unlink(RunJobs::unconfirmedRecord(engine.dataFolder(), name).c_str());
    said.push_back(L"<event type=\"deleteprofile_end\"" + nameAttribute(name) + L"/>");
}

// Refused at once: said as the deletion's end, and the answer.
std::wstring deletionRefused(Emitter& events, const std::wstring& name, const std::wstring& why)
{
    const std::wstring refused = L"The profile \"" + name + L"\" was not deleted: " + why;
    events.event(L"<event type=\"sys_event\"><uri>" + xmlEscape(refused) + L"</uri></event>");
    events.event(L"<event type=\"deleteprofile_error\"" + nameAttribute(name) + L"/>");
    return Engine::instance().fail(L"65754", L"MEDIUM", refused);
}

// Counts a deletion until it has said its end, or, stopped before, until it
// goes; in the count of the engine it began in. Made under the state lock.
class CountedDeletion
{
public:
    CountedDeletion()
        : m_count(RunJobs::instance().deletions)
    {
        ++*m_count;
    }
    ~CountedDeletion() { end(); }
    CountedDeletion(const CountedDeletion&) = delete;
    CountedDeletion& operator=(const CountedDeletion&) = delete;
    void end()
    {
        if (m_counted.exchange(false))
            --*m_count;
    }

private:
    const std::shared_ptr<std::atomic_int> m_count;
    std::atomic_bool m_counted{ true };
};

// The deletion as a job of the engine's order, on `owner`: behind a stopped
// run or restore there, it begins once that one has ended. Decided under the
// state lock, it removes the folders outside it, the records under the
// profiles lock alone, as a run writes its records: no call of the window
// waits for the disk meanwhile. Its end is said at its turn.
void queueDeletion(Worker& owner, bool behind, const std::wstring& name)
{
    const std::wstring stopped = L"The profile \"" + name + L"\" was not deleted: "
        + (behind ? L"it was stopped before the run or restore before it ended" : L"it was stopped before it began");
    const std::vector<std::wstring> notDeleted{ L"<event type=\"sys_event\"><uri>" + xmlEscape(stopped) + L"</uri></event>",
        L"<event type=\"deleteprofile_error\"" + nameAttribute(name) + L"/>" };
    RunJobs& jobs = RunJobs::instance();
    // Queued behind one of them, the other may still run.
    Worker* other = &owner == &jobs.run ? &jobs.restore : &jobs.run;
    const auto counted = std::make_shared<CountedDeletion>();
    owner.start(
        [name, notDeleted, other, counted](Worker& worker) {
            while (other->busy() && worker.pause(20)) { }
            worker.ending();
            std::optional<ProfileStore> store;
            QStringList folders;
            std::vector<std::wstring> said;
            if (const auto lock = RunJobs::lockUnlessStopped(worker); !lock.owns_lock()) {
                worker.post(notDeleted);
                return;
            } else if (Engine& engine = Engine::instance(); !engine.profiles().find(name)) {
                said.push_back(L"<event type=\"deleteprofile_error\"" + nameAttribute(name) + L"/>");
                noSuchProfile(name);
                counted->end();
                worker.post(std::move(said));
                return;
            } else {
                store.emplace(engine.profiles().detached(name));
                folders = dataFolders(engine, name);
            }
            const std::wstring refused = deleteProfile(*store, folders, name, worker);
            const auto lock = RunJobs::lockUnlessStopped(worker);
            if (lock.owns_lock()) {
                ProfileStore& profiles = Engine::instance().profiles();
                if (refused.empty())
                    profiles.forgetRemoved(name);
                else
                    profiles.rejoin(*store, name);
                deleted(Engine::instance(), name, refused, said);
            } else {
                // Stopped meanwhile (the engine ends): what was done is said all the same.
                said.push_back(L"<event type=\"deleteprofile_" + std::wstring(refused.empty() ? L"end" : L"error")
                    + L"\"" + nameAttribute(name) + L"/>");
            }
            // Nothing new is refused for it once its end is there to read.
            counted->end();
            worker.post(std::move(said));
        },
        notDeleted);
}

std::wstring noCurrentProfile() { return Engine::instance().fail(L"65739", L"MEDIUM", L"No profile is open"); }

std::vector<std::wstring> logOffEvents(const std::wstring& profile)
{
    return { L"<event type=\"logoff_begin_event\"" + nameAttribute(profile) + L"/>",
        L"<event type=\"logoff_end_event\"" + nameAttribute(profile) + L"/>" };
}

// Closes the open profile and forgets its key. Only under the state lock.
void logOffNow(Engine& engine)
{
    ProfileStore& store = engine.profiles();
    store.current.clear();
    store.forgetKey();
    desktop::watchDrive(engine);
}

// Why the open profile is not logged off now, empty when it may be: a run
// or restore the person started is theirs to stop or let end. It is never
// cut off, nor given the profile's key after it is gone. Only under the state lock.
std::wstring logOffRefusal(const std::wstring& name)
{
    RunJobs& jobs = RunJobs::instance();
    const std::wstring notLoggedOff = L"The profile \"" + name + L"\" was not logged off: ";
    if (jobs.restore.working())
        return notLoggedOff + L"a restore is in progress. Stop it or let it end, then change profile.";
    if (jobs.run.working() && !jobs.liveRun)
        return notLoggedOff + L"a backup is in progress. Stop it or let it end, then change profile.";
    return {};
}

// The log off as one job in the engine's order: it waits for the runs and
// restores asked before it, then closes the profile and says so. Nothing of
// the profile starts meanwhile (RunJobs::closing); what is asked after it
// once the profile is opened again follows it.
void queueLogOff(const std::wstring& asked)
{
    RunJobs& jobs = RunJobs::instance();
    jobs.logOffAsked = true;
    jobs.logOff.start([asked, runs = jobs.run.mark(), restores = jobs.restore.mark()](Worker& worker) {
        RunJobs& jobs = RunJobs::instance();
        while (!(jobs.run.ended(runs) && jobs.restore.ended(restores)) && worker.pause(20))
            jobs.run.stopWatching(); // a pass stopped meanwhile that took up watching again
        const auto lock = RunJobs::lockUnlessStopped(worker);
        if (!lock.owns_lock())
            return;
        jobs.logOffAsked = false;
        Engine& engine = Engine::instance();
        // Opened again since, and not logged off again: it stays open, and the log off asked is said all the same.
        const bool close = std::exchange(jobs.closingSession, 0) == jobs.session;
        const std::wstring name = close ? engine.profiles().current : asked;
        if (close)
            logOffNow(engine);
        worker.post(logOffEvents(name));
    });
}

} // namespace

extern "C" {

const wchar_t* vlBackup_ListProfiles(void)
{
    return Engine::instance().call("vlBackup_ListProfiles", {}, [](Emitter& events) { return nameList(events); });
}

const wchar_t* vlBackup_ListProfilesExt(const wchar_t* computer)
{
    return Engine::instance().call(
        "vlBackup_ListProfilesExt", { text(computer) }, [](Emitter& events) { return computerList(events); });
}

const wchar_t* vlBackup_ReadProfile(const wchar_t* profileName)
{
    return Engine::instance().call("vlBackup_ReadProfile", { text(profileName) }, [&](Emitter&) {
        const std::wstring name = wide(profileName);
        return findProfile(name) ? readableXml(name) : noSuchProfile(name);
    });
}

const wchar_t* vlBackup_CreateProfile(const wchar_t* profileName, const wchar_t* password, const wchar_t* hint)
{
    return Engine::instance().call(
        "vlBackup_CreateProfile", { text(profileName), secret(password), text(hint) }, [&](Emitter& events) {
            Engine& engine = Engine::instance();
            const std::wstring localRoot = engine.localRoot().toStdWString();
            switch (
                engine.profiles().create(wide(profileName), wide(password), wide(hint), Engine::hostId(), localRoot)) {
            case ProfileStore::CreateResult::Created:
                desktop::prepareOnDrive(engine, QString::fromStdWString(wide(profileName)));
                return std::wstring(L"SUCCESS");
            case ProfileStore::CreateResult::Existing: return std::wstring(L"EXISTING");
            case ProfileStore::CreateResult::Invalid: return std::wstring(L"INVALID_NAME");
            case ProfileStore::CreateResult::Failed: break;
            }
            // The answer is one word: the reason goes to the last error and the event log.
            const std::wstring why = L"The profile \"" + wide(profileName) + L"\" could not be made: "
                + engine.profiles().lastFailure();
            engine.fail(L"65737", L"MEDIUM", why);
            events.event(L"<event type=\"sys_event\"><uri>" + xmlEscape(why) + L"</uri></event>");
            return std::wstring(L"FAILED");
        });
}

const wchar_t* vlBackup_DeleteProfile(const wchar_t* profileName)
{
    return Engine::instance().call("vlBackup_DeleteProfile", { text(profileName) }, [&](Emitter& events) {
        const std::wstring name = wide(profileName);
        Engine& engine = Engine::instance();
        if (!engine.profiles().find(name)) {
            events.event(L"<event type=\"deleteprofile_error\"" + nameAttribute(name) + L"/>");
            return noSuchProfile(name);
        }
        RunJobs& jobs = RunJobs::instance();
        if (jobs.run.working() || jobs.restore.working())
            return deletionRefused(events, name, L"a backup run or a restore is in progress");
        // A deletion asked after it would stop it at its turn (one worker's jobs follow the last asked).
        if (*jobs.deletions > 0)
            return deletionRefused(events, name, L"a profile is being deleted. Delete it once that has ended.");
        // The deletion follows a stopped run or restore that may still write;
        // whatever it follows, the disk's work is the job's, not the call's.
        const bool behindRestore = !jobs.run.writing() && jobs.restore.writing();
        queueDeletion(behindRestore ? jobs.restore : jobs.run, jobs.run.writing() || behindRestore, name);
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_SetCurrentProfile(const wchar_t* profileName, const wchar_t* password)
{
    return Engine::instance().call(
        "vlBackup_SetCurrentProfile", { text(profileName), secret(password) }, [&](Emitter& events) {
            const std::wstring name = wide(profileName);
            ProfileStore& store = Engine::instance().profiles();
            // Its two records as they are now (a drive may have come since the
            // list, another engine may have written), decided on and written
            // again under the one lock of this computer's engines.
            std::optional<ProfileStore::Lock> lock(std::in_place, store);
            if (!store.reload(name))
                return noSuchProfile(name);
            if (!store.checkPassword(name, wide(password))) {
                events.event(L"<event type=\"wrong_password\"" + nameAttribute(name) + L"/>");
                return std::wstring(kSuccess);
            }
            // The copies' key opens with the password now: the password itself is not kept.
            if (!store.unlock(name, wide(password))) {
                store.current.clear();
                desktop::watchDrive(Engine::instance());
                return Engine::instance().fail(L"65753", L"MEDIUM", L"The key of the profile could not be read");
            }
            store.current = name;
            ++RunJobs::instance().session;
            desktop::watchDrive(Engine::instance());
            const bool damaged = store.isDamaged(name);
            if (damaged) {
                // Told in the event log: the person sees why the settings are new.
                const auto kept = store.keepDamaged(name);
                const std::wstring where = kept
                    ? L"the damaged file is kept as " + vl::scripting::wideFromUtf8(kept->string())
                    : L"the damaged file could not be set aside and is left as it was";
                events.event(L"<event type=\"sys_event\"><uri>"
                    + xmlEscape(L"The settings file of the profile \"" + name
                        + L"\" was damaged: the profile opens with new settings, and " + where)
                    + L"</uri></event>");
            }
            // Its record on this computer and on its drive, each healed from the other.
            store.settle(name);
            lock.reset();
            if (damaged) {
                // The settings are new, the copies are not: the figures say what the drive holds.
                // Counted without the lock, which the other engine would wait for as long as the
                // count takes; their record is read and written again under it.
                const std::atomic_bool noStop{ false };
                const QString copies = desktop::backupFolder(Engine::instance(), QString::fromStdWString(name));
                if (const auto held = run::heldOnDrive(copies, bool(store.fileKey(name)), noStop))
                    store.recordBackup(name, {}, held->files, held->bytes);
            }
            // The list of the copies made before the password, owed here, is
            // made as soon as the drive is there: from then on every computer
            // reads those copies with the drive alone. Reading every plain
            // copy holds no other engine up.
            if (const std::wstring problem = desktop::listPlainCopies(Engine::instance(), name); !problem.empty())
                events.event(L"<event type=\"sys_event\"><uri>"
                    + xmlEscape(L"The profile \"" + name + L"\" was opened, but " + problem) + L"</uri></event>");
            store.checkSignIn(name);
            for (const auto& text : store.takeNotices(name))
                events.event(L"<event type=\"sys_event\"><uri>" + xmlEscape(text) + L"</uri></event>");
            for (const auto& text : store.takeInformation(name))
                events.event(L"<event type=\"sys_info\"><uri>" + xmlEscape(text) + L"</uri></event>");
            const std::wstring interrupted
                = RunJobs::instance().interruptedRunEvent(Engine::instance().dataFolder(), name);
            if (!interrupted.empty())
                events.event(interrupted);
            events.event(L"<event type=\"profile_loaded\">" + store.profileXml(name) + L"</event>");
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_ChangeCurrentProfilePassword(const wchar_t* newPassword, const wchar_t* newHint)
{
    return Engine::instance().call(
        "vlBackup_ChangeCurrentProfilePassword", { secret(newPassword), text(newHint) }, [&](Emitter& events) {
            ProfileStore& store = Engine::instance().profiles();
            if (store.current.empty())
                return noCurrentProfile();
            // A run of this profile or a restore, even one stopped, may still write
            // under the key it began with. Live backup between its passes is
            // stopped, and watches again with the new key.
            RunJobs& jobs = RunJobs::instance();
            if (jobs.closing())
                return Engine::instance().fail(L"65740", L"MEDIUM",
                    L"The password was not changed: the profile is being logged off. Open it again to change it.");
            bool liveAgain = false;
            if (jobs.run.writing() && jobs.runProfile == store.current) {
                liveAgain = jobs.liveRun && jobs.run.stopWatching();
                if (!liveAgain)
                    return Engine::instance().fail(L"65740", L"MEDIUM",
                        L"The password was not changed: a backup of this profile is still in progress. Change it "
                        L"once it has ended.");
            }
            if (jobs.restore.writing())
                return Engine::instance().fail(L"65740", L"MEDIUM",
                    L"The password was not changed: a restore is still in progress. Change it once it has ended.");
            const auto watchAgain = qScopeGuard([&] {
                if (liveAgain)
                    startLocalRun(Engine::instance(), L"live");
            });
            const bool hadKey = bool(store.fileKey(store.current));
            if (!store.changePassword(store.current, wide(newPassword), wide(newHint)))
                return Engine::instance().fail(L"65740", L"MEDIUM",
                    store.lastFailure().empty() ? std::wstring(L"Password not changed")
                                                : L"The password was not changed: " + store.lastFailure());
            // The copies made before the first key are recorded, and sealed, the
            // moment the key exists: none can be slipped in before the next backup.
            // The password stays changed either way; the next backup tries again.
            // Given its first key here: whenever the list is not on the drive
            // now (the drive away, or refusing it), this computer owes it and
            // the next backup with the drive there makes it.
            const bool keyedHere = !hadKey && store.fileKey(store.current) && store.hasPlainCopies(store.current);
            std::wstring problem = desktop::listPlainCopies(Engine::instance(), store.current, keyedHere);
            if (keyedHere && !store.plainListMade(store.current)) {
                const std::wstring owed = desktop::notePlainListOwed(Engine::instance(), store.current);
                if (problem.empty())
                    problem = owed;
                else if (owed.empty())
                    problem += L"; the next backup with the drive there makes it";
                else
                    problem += L"; and " + owed;
            }
            if (!problem.empty())
                events.event(L"<event type=\"sys_event\"><uri>"
                    + xmlEscape(L"The password of the profile \"" + store.current + L"\" was changed, but " + problem)
                    + L"</uri></event>");
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_UpdateCurrentProfile(const wchar_t* profileXml)
{
    return Engine::instance().call("vlBackup_UpdateCurrentProfile", { text(profileXml) }, [&](Emitter&) {
        ProfileStore& store = Engine::instance().profiles();
        if (store.current.empty())
            return noCurrentProfile();
        if (!store.update(store.current, wide(profileXml)))
            return Engine::instance().fail(L"65741", L"MEDIUM",
                store.lastFailure().empty() ? std::wstring(L"Profile not stored")
                                            : L"The settings of the profile were not stored: " + store.lastFailure());
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_IsConfigFound(const wchar_t* folderPath)
{
    return Engine::instance().call("vlBackup_IsConfigFound", { text(folderPath) }, [&](Emitter&) {
        const std::string folder = vl::scripting::utf8FromWide(wide(folderPath));
        Engine& engine = Engine::instance();
        // A drive holding a profile's record is configured (on a computer
        // that never saw it too), and so is one holding the backup folder of
        // a profile of this computer: the next start opens the login window
        // instead of the setup wizard. The program's own drive (its install
        // path) counts the engine's drive folder, where the stand-in copies
        // when none was chosen.
        std::vector<std::filesystem::path> drives;
        if (!folder.empty())
            drives.emplace_back(folder);
        if (!folder.empty() && !engine.installPath.empty()
            && QDir::cleanPath(QString::fromStdString(folder))
                == QDir::cleanPath(QString::fromStdWString(engine.installPath)))
            drives.emplace_back(desktop::driveFolder(engine).toStdString());
        bool found = !folder.empty() && ProfileStore::holdsProfiles(folder);
        for (const auto& name : engine.profiles().names()) {
            // A profile whose data was moved to a drive lives there now: the
            // next start must open it, not set the program up again.
            found = found || desktop::isMovedAndPresent(engine, QString::fromStdWString(name));
            for (const auto& drive : drives) {
                std::error_code error;
                found = found
                    || std::filesystem::is_directory(drive / "profiles" / ProfileStore::folderName(name), error);
            }
        }
        return std::wstring(found ? L"true" : L"false");
    });
}

const wchar_t* vlBackup_LogOffCurrentProfile(void)
{
    return Engine::instance().call("vlBackup_LogOffCurrentProfile", {}, [](Emitter& events) {
        Engine& engine = Engine::instance();
        ProfileStore& store = engine.profiles();
        if (store.current.empty())
            return noCurrentProfile();
        RunJobs& jobs = RunJobs::instance();
        const std::wstring name = store.current;
        if (jobs.closing())
            return engine.fail(L"65759", L"MEDIUM", L"The profile \"" + name + L"\" is already being logged off");
        if (const std::wstring refused = logOffRefusal(name); !refused.empty())
            return engine.fail(L"65759", L"MEDIUM", refused);
        // Live backup only watching between its passes ends with the profile;
        // copying changes (its first pass, the backup at login, or a later one) it writes like any backup.
        if (jobs.run.working()) {
            if (!jobs.run.stopWatching())
                return engine.fail(L"65759", L"MEDIUM",
                    L"The profile \"" + name
                        + L"\" was not logged off: live backup is copying changes. Stop it or let it end, then "
                          L"change profile.");
            jobs.liveEnds = true;
        }
        if (!jobs.run.writing() && !jobs.restore.writing() && !jobs.logOffWaits()) {
            for (auto& event : logOffEvents(name))
                events.event(std::move(event));
            logOffNow(engine);
            return std::wstring(kSuccess);
        }
        // A stopped run or restore still writes with the profile's key: the
        // log off takes effect, and is said, once they have ended. Opened
        // again while a log off waits: that one closes this session too.
        const bool waiting = jobs.logOffWaits();
        jobs.closingSession = jobs.session.load();
        if (!waiting)
            queueLogOff(name);
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_SetDefaultProfile(const wchar_t* profileName)
{
    return Engine::instance().call("vlBackup_SetDefaultProfile", { text(profileName) }, [&](Emitter&) {
        Engine::instance().profiles().setDefault(wide(profileName));
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_GetUserAppDataPath(void)
{
    return Engine::instance().call("vlBackup_GetUserAppDataPath", {},
        [](Emitter&) { return vl::scripting::wideFromUtf8(Engine::instance().dataFolder().string()); });
}

const wchar_t* vlBackup_GetComputerName(void)
{
    return Engine::instance().call("vlBackup_GetComputerName", {}, [](Emitter&) {
        char name[256] = {};
        return gethostname(name, sizeof(name) - 1) == 0 ? vl::scripting::wideFromUtf8(name) : std::wstring();
    });
}

const wchar_t* vlBackup_GetLogonUserName(void)
{
    return Engine::instance().call("vlBackup_GetLogonUserName", {}, [](Emitter&) {
        if (const passwd* user = getpwuid(getuid()); user && user->pw_name)
            return vl::scripting::wideFromUtf8(user->pw_name);
        const char* name = std::getenv("USER");
        return vl::scripting::wideFromUtf8(name ? name : "");
    });
}

const wchar_t* vlBackupDesktop_ListProfiles(void)
{
    return Engine::instance().call("vlBackupDesktop_ListProfiles", {}, [](Emitter& events) {
        std::wstring xml = L"<profiles>";
        Engine& engine = Engine::instance();
        for (const auto& name : freshProfiles(events).names()) {
            const bool available = desktop::isAvailable(engine, QString::fromStdWString(name));
            xml += std::wstring(L"<name available=\"") + (available ? L"true" : L"false") + L"\">" + xmlEscape(name)
                + L"</name>";
        }
        return xml + L"</profiles>";
    });
}

const wchar_t* vlBackupDesktop_ListProfilesExt(const wchar_t* computer)
{
    return Engine::instance().call(
        "vlBackupDesktop_ListProfilesExt", { text(computer) }, [](Emitter& events) { return computerList(events); });
}

const wchar_t* vlBackupDesktop_MoveCurrentProfile(const wchar_t* destinationFolder)
{
    return Engine::instance().call("vlBackupDesktop_MoveCurrentProfile", { text(destinationFolder) }, [&](Emitter&) {
        if (Engine::instance().profiles().current.empty())
            return noCurrentProfile();
        Engine& engine = Engine::instance();
        if (wide(destinationFolder).empty())
            return engine.fail(L"65742", L"MEDIUM", L"No destination folder");
        const QString refused = desktop::move(engine, QString::fromStdWString(engine.profiles().current),
            QString::fromStdWString(wide(destinationFolder)));
        if (!refused.isEmpty())
            return engine.fail(L"65752", L"MEDIUM", refused.toStdWString());
        return std::wstring(kSuccess);
    });
}

} // extern "C"
