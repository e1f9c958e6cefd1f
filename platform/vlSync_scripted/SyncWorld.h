#pragma once

#include "SyncCrypto.h"
#include "SyncProfileFile.h"
#include "SyncSelection.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vl::sync {

// What a sync engine finds on the machine when nobody scripts the twin: the
// person's home (what it synchronises: $HOME, or the "home" of the engines'
// settings file $XDG_DATA_HOME/VelmoraEngine/engine.ini), the drive it is
// started on (where it keeps its configuration and profiles, in the product's
// data folder "VelmoraData"), and a synchronisation that copies the home's
// files onto that drive, encrypted under the profile's PIN, and reports its
// progress and end as events; a restore gives them back.
class SyncWorld
{
public:
    // What a call leaves for vlSync_GetLastAPIResult_XML, _BOOL and _LONG.
    struct Answer {
        std::wstring xml;
        int boolValue = 1;
        std::int64_t longValue = 0;
    };
    using EventSink = std::function<void(std::vector<std::wstring>)>;

    explicit SyncWorld(EventSink events);
    ~SyncWorld();

    SyncWorld(const SyncWorld&) = delete;
    SyncWorld& operator=(const SyncWorld&) = delete;

    // The engine starts on the drive the program runs from or was installed to.
    Answer start(const std::wstring& installPath);
    Answer isConfigFound(const std::wstring& folder) const;
    Answer createProfile(
        const std::wstring& name, const std::wstring& password, const std::wstring& hint, int language);
    Answer setCurrentProfile(const std::wstring& name);
    Answer loadCurrentProfile(const std::wstring& password);
    // Taken or refused at once; the profile's folder goes on the engine's
    // own thread once the run or restore under way has ended, its begin and
    // end told as events of "vlSync_DeleteProfile". Runs, restores and the
    // profile's opening wait for no disk meanwhile: they are refused.
    Answer deleteProfile(const std::wstring& name);
    Answer profileList() const;
    Answer changePassword(const std::wstring& oldPassword, const std::wstring& newPassword);
    Answer startSync();
    Answer stopSync();
    // A restore of the open profile's copies: the folders of the home that
    // were chosen (all of it when none), into `destination` at their paths in
    // the home, or back in their places when it is empty. As a run, it
    // reports each file and its end as events.
    Answer addRestoreFolder(const std::wstring& folder);
    Answer removeRestoreFolder(const std::wstring& folder);
    Answer startRestore(const std::wstring& destination);
    // Ends a run still going and forgets the drive and the open profile.
    // The owner details kept with the drive's configuration for whoever finds
    // the drive: ten texts, first name to reward, in the interface's order.
    Answer lostAndFound() const;
    Answer setLostAndFound(const std::vector<std::wstring>& fields);
    // Sizes a file rule's selection of the home in the background and reports
    // it as events; a new estimate replaces one still going.
    Answer startEstimate(const std::wstring& ruleXml);
    Answer stopEstimate();
    // The file types a profile synchronises (the engine's bit mask): changes
    // stay pending until the options are saved, which keeps them with the
    // profile on the drive, or cancelled.
    Answer fileTypes() const;
    Answer setFileTypes(std::uint32_t mask, bool add);
    // The folders of the home a profile synchronises, told one at a time as
    // the person checks them: pending, like the file types, until saved. A
    // folder removed inside a chosen one is left out of it.
    Answer addFolder(const std::wstring& folder);
    Answer removeFolder(const std::wstring& folder);
    // The home's folder tree as the program's folder page shows it: the
    // home is its root, every folder's id is its path. A folder is chosen
    // as the run takes it: when the nearest folder at or above it that was
    // told is an added one. A folder has chosen ones below when a folder
    // below it was told otherwise than itself (added below one not taken,
    // removed below one taken).
    Answer rootId(const std::wstring& source) const;
    Answer children(const std::wstring& parentId, const std::wstring& source) const;
    Answer isFolderChosen(const std::wstring& folder) const;
    Answer hasChosenFolderBelow(const std::wstring& folder) const;
    Answer saveOptions();
    Answer cancelOptions();
    void shutDown();

private:
    std::wstring configFolder() const;
    std::wstring profileFolder(const std::wstring& name) const;
    std::filesystem::path profileFile(const std::wstring& name) const;
    // Synchronises the files of the chosen types of the home into the
    // profile's folder on the drive.
    // `saved` is the profile's record as last read or written by this engine:
    // the run reads only the person's home from the disk, on its own thread.
    void run(ProfileFile saved, std::wstring drive, std::wstring profile, crypto::Key key);
    // `files` is the profile's copies folder below `drive`.
    void restore(QString drive, QString files, QString destination, QStringList chosen, crypto::Key key);
    static std::optional<std::pair<QString, QStringList>> restoreTargets(
        const QString& destination, const QStringList& chosen, std::wstring& refusal);
    void joinRun();
    // A run or restore under way, its end not said yet.
    [[nodiscard]] bool busy() const;
    // The deletions' thread: each asked one in turn, each after the run or
    // restore going on.
    void deleteAsked();
    void endDeletions();
    // Only under m_mutex.
    [[nodiscard]] bool isBeingDeleted(const std::wstring& name) const;
    void forgetOpenProfile();
    // Only under m_mutex, by the thread that ends a run or restore.
    void endJob();
    // Opens the data key of the current profile with its PIN; a profile made
    // before its copies were encrypted is brought up to date on the way.
    std::optional<crypto::Key> openKey(const QString& pin);

    std::uint32_t storedFileTypes() const;
    // The open profile's record as this engine last read or wrote it, else as on the drive.
    ProfileFile savedProfile() const;
    // The chosen and left-out folders as saved; a profile that never recorded
    // any has the program's first choice, the home's Documents.
    FolderChoice storedFolders(const QString& home) const;
    // The choice as the options stand now, saved or not.
    FolderChoice currentFolders() const;

    void estimate(std::wstring ruleXml, std::wstring home, std::wstring drive);
    void endEstimate(int why);
    EventSink m_events;
    mutable std::mutex m_mutex;
    std::wstring m_drive;
    std::wstring m_current;
    bool m_open = false;
    // The open profile's data key, while it is open.
    crypto::Key m_key;
    QStringList m_restoreFolders;
    std::optional<std::uint32_t> m_pendingFileTypes;
    std::optional<FolderChoice> m_pendingFolders;
    // The open profile's record as this engine last read or wrote it.
    std::optional<ProfileFile> m_saved;
    std::thread m_run;
    std::atomic<bool> m_stop{ false };
    // Set under m_mutex (read without it only to refuse at once).
    std::atomic<bool> m_running{ false };
    // Deletions asked and not ended, in their order: drive and profile.
    std::deque<std::pair<std::wstring, std::wstring>> m_deletions;
    std::thread m_deleter;
    bool m_deleterEnds = false;
    // A run's or restore's end, a deletion asked, the deleter's end.
    std::condition_variable m_jobsChanged;
    std::thread m_estimate;
    // Why an estimate ends early: 0 it does not, 1 asked to stop, 2 the
    // engine goes away, 3 another estimate replaces it.
    std::atomic<int> m_estimateEnd{ 0 };
};

} // namespace vl::sync
