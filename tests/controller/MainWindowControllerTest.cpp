// The backup main window's controller against the stand-in engine: runs,
// the open and restore actions of View Files, the start-up warning, the
// campaign, the automatic backup, the drive plugged in again and the results.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/MainControllerBackup.h"
#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/TreeItem.h"
#include "platform/macos/Workspace.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

using vl::controller::IMessageDialog;
using vl::controller::MainControllerBackup;
using vl::core::VlApplication;

// Stands in for the desktop's open-file service while it lives and records
// the paths handed to it, from whichever thread opens them.
class OpenedFiles
{
public:
    // The handler keeps a pointer to this object, which is why copying is deleted and why the
    // destructor has to take the handler away.
    OpenedFiles()
    {
        vlmac::setOpenFileHandler([this](const std::string& path) {
            // Opens run on pool threads while the test reads the list on its own, so both sides
            // take the lock.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_paths << QByteArray::fromStdString(path);
            return true;
        });
    }
    ~OpenedFiles()
    {
        // An open still under way would call into a destroyed object, so the pool is drained
        // before the handler is removed.
        QThreadPool::globalInstance()->waitForDone();
        vlmac::setOpenFileHandler({});
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    // The paths opened, once every open under way has been handed over.
    QList<QByteArray> paths()
    {
        // Waits before taking the lock. The other way round would hang, since a pending open needs
        // the same lock to finish.
        QThreadPool::globalInstance()->waitForDone();
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_paths;
    }
    void clear()
    {
        // Lets late opens land first. Otherwise one from the case before could arrive after the
        // clear and be counted for the next.
        QThreadPool::globalInstance()->waitForDone();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.clear();
    }

private:
    std::mutex m_mutex;
    // Kept as bytes, because a file name need not be valid UTF-8 and a QString could not hold such
    // a name unchanged.
    QList<QByteArray> m_paths;
};

// Gives the controller a computer "pc-1", a profile that belongs to it, a folder of originals and
// a drive folder. Tests set options first, then call makeController(), and read results from the
// engine's call journal, the runs spy, the fake windows and the desktop record.
class MainWindowController : public vl::test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        vl::test::installTestBranding();
        vl::core::ActionControllerLazyFactory::release();
        engine = vl::core::BackupActionController::getInstance();
        original = folder.filePath(QStringLiteral("home"));
        drive = folder.filePath(QStringLiteral("drive"));
        QDir().mkpath(original);
        QDir().mkpath(drive + QStringLiteral("/files"));
        vlBackupControl_SetTreeFolders(wide(folder.path()).c_str(), wide(drive).c_str());
        // The engine's computer; profiles name theirs.
        vl::model::ModelLazyFactory::getHostInfoModel()->loadInfo(QStringLiteral(
            "<event type=\"engine_started\"><start><roots/><host><property>pc-1</property></host></start></event>"));
        profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        // The host id matches the computer loaded above. Changing it to "pc-2" turns the profile
        // into another computer's, which must not be backed up here.
        profile->setProfileName(QStringLiteral("Home"));
        profile->setHostId(QStringLiteral("pc-1"));
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
        // Queues the answer for a coming start of a run. AutomaticBackupAtStart, which starts
        // several, queues it again after each case.
        vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    }

    void TearDown() override
    {
        // The controller goes first, while the profile it works on is still set. The login profile
        // and the campaign answer live in shared objects and would reach the next test if left
        // there.
        controller.reset();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::core::AppActionController::getInstance()->processMarketingResult(QString());
        ControllerFixture::TearDown();
    }

    void makeController()
    {
        // On a second call the new controller is built before the old one is destroyed. Once both
        // lines have run, only the new one reacts to the engine, and the run count starts at zero.
        controller = std::make_unique<MainControllerBackup>(profile);
        runs = std::make_unique<QSignalSpy>(controller.get(), &MainControllerBackup::signal_openSyncLogWidget);
    }

    // A backed-up file on the drive with its original beside, selected in View Files.
    vl::model::TreeItem* selectFile(const QString& name, const QByteArray& content, bool withParent = true)
    {
        write(drive + QStringLiteral("/files") + original + QLatin1Char('/') + name, content);
        // The original differs from the copy, so a test that compares content can tell which of
        // the two it got.
        write(original + QLatin1Char('/') + name, "original");
        item = std::make_unique<vl::model::TreeItem>(name, false);
        item->setId(QStringLiteral("device:") + original + QLatin1Char('/') + name);
        // An item without a parent id counts as top level, and opening it leads to the revisions
        // hint instead of a file.
        if (withParent)
            item->setIdParent(QStringLiteral("device:") + original);
        item->setName(name);
        item->setIsFile(true);
        // The fixture owns the item and hands the controller a bare pointer, so the item has to
        // outlive its use as the selection.
        controller->slot_saveLastSelectedItem(item.get());
        return item.get();
    }

    // Returns nothing because ASSERT_TRUE can only be used in a void function. A failure leaves
    // this helper but not the test that called it.
    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // The marker keeps a missing file apart from an empty one, which a plain empty result
        // would hide.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The first argument of each journaled start tells the kind of run, "sync" or "live". The list
    // grows until the journal is cleared.
    QStringList runKinds() const
    {
        QStringList kinds;
        for (const auto& call : vl::engine::control::callsOf("vlBackup_StartSync"))
            kinds << journalArgument(call, 0);
        return kinds;
    }

    QSharedPointer<vl::core::BackupActionController> engine;
    QSharedPointer<vl::model::BackupProfileModel> profile;
    std::unique_ptr<MainControllerBackup> controller;
    std::unique_ptr<QSignalSpy> runs;
    std::unique_ptr<vl::model::TreeItem> item;
    // The files handed to the desktop.
    OpenedFiles desktop;
    QString original;
    QString drive;
};

TEST_F(MainWindowController, AutomaticBackupAtStart)
{
    struct Case {
        const char* name;
        bool forceBackup;
        bool live;
        bool autoStart;
        const char* host;
        bool afterSetup;
        QStringList kinds;
    };
    // Either the switch or the automatic start option gives a "sync" run, and live backup gives a
    // "live" one. The last two rows ask for everything and still get nothing: the wizard has just
    // finished, or the profile belongs to another computer.
    const Case cases[] = {
        { "nothing asked", false, false, false, "pc-1", false, {} },
        { "--force-backup", true, false, false, "pc-1", false, { "sync" } },
        { "automatic start", false, false, true, "pc-1", false, { "sync" } },
        { "live backup", false, true, false, "pc-1", false, { "live" } },
        { "right after the wizard", true, true, true, "pc-1", true, {} },
        { "another computer's profile", true, true, true, "pc-2", false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the journal so that runKinds() lists this case's runs alone.
        vlBackupControl_ClearJournal();
        windows->messages.clear();
        QStringList arguments { QStringLiteral("VelmoraBackup") };
        if (c.forceBackup)
            arguments << QStringLiteral("--force-backup");
        VlApplication::commandLine.parse(arguments);
        profile->setHostId(QString::fromLatin1(c.host));
        profile->getOptionModel()->setLiveBackup(c.live);
        profile->getOptionModel()->setAutoStartBackup(c.autoStart);
        makeController();
        controller->start(c.afterSetup);
        EXPECT_EQ(runKinds(), c.kinds);
        // The log widget is asked for once per run started, and not at all when nothing runs.
        EXPECT_EQ(runs->count(), c.kinds.size());
        const bool visiting = QLatin1String(c.host) != QLatin1String("pc-1");
        EXPECT_EQ(controller->visitPc, visiting);
        // Another computer's profile is announced first.
        ASSERT_EQ(windows->messages.size(), visiting ? 1 : 0);
        if (visiting) {
            EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN_VISIT"));
            EXPECT_EQ(windows->messages.at(0).type, IMessageDialog::WARNING_MESSAGE);
            EXPECT_EQ(windows->messages.at(0).buttons, IMessageDialog::OK_BUTTON);
        }
        // The case may have used up the queued answer, so another is ready for the next one.
        vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    }
}

TEST_F(MainWindowController, DrivePluggedInAgainBacksUpOnlyOnItsOwnComputer)
{
    makeController();
    // The flag says whether the drive went away: false is plugged in, true is unplugged.
    emit engine->signal_devicePlugged(false);
    EXPECT_TRUE(runKinds().isEmpty()); // queued: runs from the event loop
    EXPECT_TRUE(waitUntil([&] { return !runKinds().isEmpty(); })) << "waited for the run of the plugged drive";
    EXPECT_EQ(runKinds(), QStringList { "sync" });
    emit engine->signal_devicePlugged(true);
    // That nothing happened can only be checked after the queued notice has been handled. Without
    // this wait the next line would pass too early.
    ASSERT_TRUE(postedBeforeRan()) << "waited for the queued unplug notice to run";
    EXPECT_EQ(runKinds().size(), 1);

    profile->setHostId(QStringLiteral("pc-2"));
    makeController();
    emit engine->signal_devicePlugged(false);
    ASSERT_TRUE(postedBeforeRan()) << "waited for the queued plug notice to run";
    // The journal is not cleared in this test, so 1 is still the first run: the profile of pc-2
    // has added none.
    EXPECT_EQ(runKinds().size(), 1);
}

TEST_F(MainWindowController, CampaignShownUnlessExcluded)
{
    struct Case {
        const char* name;
        QString answer;
        bool excluded;
        bool loaded;
        bool shown;
        bool pageLoads = true; // false: the web module cannot be loaded
    };
    // The id c7 is the one the exclusion list below names.
    const QString answer = QStringLiteral("<event type=\"marketing_campaign_check\"><id>c7</id><title>t</title>"
                                          "<language>EN</language><url>https://example.org/c7</url></event>");
    const Case cases[] = {
        { "no campaign", QString(), false, false, false },
        { "a campaign", answer, false, true, true },
        { "an excluded campaign", answer, true, true, false },
        { "a page that cannot be shown", answer, false, true, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is stored in the shared controller before start(), which takes the campaign
        // from there.
        vl::core::AppActionController::getInstance()->processMarketingResult(c.answer);
        // A fresh profile, so that the exclusion set in one case does not carry over to the next.
        profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setHostId(QStringLiteral("pc-1"));
        if (c.excluded) {
            QDomDocument marketing;
            marketing.setContent(QStringLiteral("<marketing><blacklist><campaign>c7</campaign></blacklist></marketing>"));
            profile->getOptionModel()->setMarketingOptions(marketing.documentElement());
        }
        // Set before the controller exists, so that it applies whenever the campaign window is
        // made.
        windows->campaignPagesLoad = c.pageLoads;
        makeController();
        controller->start(false);
        // A campaign window is made even without a campaign; its loaded text then stays empty.
        const auto& campaign = windows->campaigns.last();
        EXPECT_EQ(!campaign->loaded.isEmpty(), c.loaded);
        EXPECT_EQ(campaign->visible, c.shown);
        // An excluded campaign is still loaded, but its page is never requested. A page that fails
        // to load has been requested once and stays hidden.
        EXPECT_EQ(campaign->webLoads, c.loaded && !c.excluded ? 1 : 0);
    }
}

TEST_F(MainWindowController, OpenActionsResolveTheSelectedItem)
{
    struct Case {
        const char* name;
        void (MainControllerBackup::*action)();
        QString expected; // relative to the test folder; empty: nothing opens
    };
    // The %1 stands for the folder of originals, an absolute path. On the drive it follows "files"
    // directly, without a further slash.
    const Case cases[] = {
        { "file on the drive", &MainControllerBackup::slot_actionOpenFileOnDevice, "drive/files%1/a b#1.txt" },
        { "its folder on the drive", &MainControllerBackup::slot_actionOpenFolderOnDevice, "drive/files%1" },
        { "file on this computer", &MainControllerBackup::slot_actionOpenFileOnPC, "%1/a b#1.txt" },
        { "its folder on this computer", &MainControllerBackup::slot_actionOpenFolderOnPC, "%1" },
    };
    makeController();
    // A space and a "#" are legal in file names but have a meaning in URLs. Treated as one, the
    // name would be cut at the "#" or escaped.
    selectFile(QStringLiteral("a b#1.txt"), "copy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clear();
        (controller.get()->*c.action)();
        // Expected drive paths are relative to the test folder and are completed here; those on
        // the computer are absolute once %1 is filled in.
        const QString path = c.expected.contains(QLatin1String("drive/"))
            ? folder.filePath(c.expected.arg(original))
            : c.expected.arg(original);
        // The path itself: "#" and spaces belong to it.
        EXPECT_EQ(desktop.paths(), QList<QByteArray>{ QFile::encodeName(path) });
    }
    EXPECT_TRUE(windows->messages.isEmpty());
}

// Uses the system calls directly, so the bytes of the name reach the disk as given, without Qt's
// conversion from text.
bool writeRaw(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure. The result is kept until after the close, so the
    // descriptor is released either way.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// The id of a folder's item as the engine lists it, found by its shown name.
QString listedId(const QString& folderId, const QString& name)
{
    const QString children = QString::fromStdWString(vlBackup_GetChildren(folderId.toStdWString().c_str(), 0x208));
    // The engine answers in two steps: the first call gives a list of children, and the second
    // turns that list into readable items.
    QXmlStreamReader reader(QString::fromStdWString(vlBackup_ReadItems(children.toStdWString().c_str(), 0)));
    QString id;
    // A broken answer also ends the loop, since the reader reports its end after an error. The
    // result is then empty and the caller's check fails.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The id is forgotten at every new item, and the first one inside it is kept. This relies
        // on the id coming before the name within an item.
        if (reader.name() == QLatin1String("item"))
            id.clear();
        else if (reader.name() == QLatin1String("id") && id.isEmpty())
            id = reader.readElementText();
        else if (reader.name() == QLatin1String("name") && reader.readElementText() == name)
            return id;
    }
    return {};
}

TEST_F(MainWindowController, OpenActionsReachAFileWhoseNameIsNotUtf8)
{
    makeController();
    // A Latin-1 name from an old archive: Qt cannot spell it, the engine lists it escaped.
    const QByteArray name = "caf\xE9.txt";
    const QByteArray home = QFile::encodeName(original);
    const QByteArray copies = QFile::encodeName(drive) + "/files" + home;
    QDir().mkpath(drive + QStringLiteral("/files") + original);
    // Qt cannot remove names it cannot spell: the test takes them away itself.
    struct RawNames {
        // Declared before the files are written, so both are unlinked even if an assertion ends
        // the test early. Unlinking a name that was never created just fails.
        QList<QByteArray> paths;
        ~RawNames()
        {
            for (const QByteArray& path : paths)
                ::unlink(path.constData());
        }
    } raw{ { copies + '/' + name, home + '/' + name } };
    ASSERT_TRUE(writeRaw(copies + '/' + name, "copy"));
    ASSERT_TRUE(writeRaw(home + '/' + name, "original"));
    const QString id = listedId(QStringLiteral("device:") + original, QStringLiteral("caf\uFFFD.txt"));
    // The leading slash comes escaped as %2F, which sets this id apart from the plain
    // "device:/..." form that selectFile() builds.
    ASSERT_TRUE(id.startsWith(QLatin1String("device:%2F"))) << id.toStdString();
    item = std::make_unique<vl::model::TreeItem>(QStringLiteral("caf\uFFFD.txt"), false);
    item->setId(id);
    // The folder's own name can be spelled, so the parent id stays in the plain form.
    item->setIdParent(QStringLiteral("device:") + original);
    item->setName(QStringLiteral("caf\uFFFD.txt"));
    item->setIsFile(true);
    controller->slot_saveLastSelectedItem(item.get());

    struct Case {
        const char* name;
        void (MainControllerBackup::*action)();
        QByteArray expected;
    };
    // The expected paths hold the raw byte E9. A path built from the shown name would carry the
    // replacement character and point to no file.
    const Case cases[] = {
        { "file on this computer", &MainControllerBackup::slot_actionOpenFileOnPC, home + '/' + name },
        { "its folder on this computer", &MainControllerBackup::slot_actionOpenFolderOnPC, home },
        { "file on the drive", &MainControllerBackup::slot_actionOpenFileOnDevice, copies + '/' + name },
        { "its folder on the drive", &MainControllerBackup::slot_actionOpenFolderOnDevice, copies },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clear();
        (controller.get()->*c.action)();
        EXPECT_EQ(desktop.paths(), QList<QByteArray>{ c.expected });
    }
    EXPECT_TRUE(windows->messages.isEmpty());
}

// Three reasons for not opening a file, each with its own answer: silence, an error or a hint. The
// message list is checked together with the desktop record to tell them apart.
TEST_F(MainWindowController, OpenActionsThatOpenNothing)
{
    makeController();
    selectFile(QStringLiteral("a.txt"), "copy");

    // An encrypted profile: the drive side stays shut, without a word.
    profile->setEncrypted(true);
    controller->slot_actionOpenFileOnDevice();
    controller->slot_actionOpenFolderOnDevice();
    controller->slot_actionOpenCurrentFolderOnDevice();
    EXPECT_TRUE(desktop.paths().isEmpty());
    EXPECT_TRUE(windows->messages.isEmpty());
    // Encryption closes just the drive side; the original on the computer still opens.
    controller->slot_actionOpenFileOnPC();
    EXPECT_EQ(desktop.paths().size(), 1);
    profile->setEncrypted(false);
    desktop.clear();

    // The copy has gone from the drive: no URL, an error.
    QFile::remove(drive + QStringLiteral("/files") + original + QStringLiteral("/a.txt"));
    // The item is still selected but its copy is gone. The controller has to notice this before it
    // hands a path to the desktop.
    controller->slot_actionOpenFileOnDevice();
    EXPECT_TRUE(desktop.paths().isEmpty());
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_G_TARGET_NOT_FOUND"));
    EXPECT_EQ(windows->messages.at(0).type, IMessageDialog::ERROR_MESSAGE);

    // A top-level item has versions, not one file: the revisions hint.
    windows->messages.clear();
    // Selected without a parent id, which makes it a top-level item although its copy exists on
    // the drive.
    selectFile(QStringLiteral("top.txt"), "copy", false);
    controller->slot_actionOpenFileOnDevice();
    EXPECT_TRUE(desktop.paths().isEmpty());
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_LH_REVISIONS"));
    EXPECT_EQ(windows->messages.at(0).title,
        vl::core::AppActionController::getInstance()->translate(QStringLiteral("PRODUCTNAME")));
}

// Nothing selected (a new window, or after the tree was rebuilt): the actions
// on the selected item do nothing.
TEST_F(MainWindowController, ActionsWithoutSelectionDoNothing)
{
    makeController();
    using Action = void (MainControllerBackup::*)();
    // The actions that work on the selection, run once on a new controller and once after the tree
    // was rebuilt.
    const Action actions[] = { &MainControllerBackup::slot_actionOpenFileOnDevice,
        &MainControllerBackup::slot_actionOpenFolderOnDevice,
        &MainControllerBackup::slot_actionOpenCurrentFolderOnDevice, &MainControllerBackup::slot_actionOpenFileOnPC,
        &MainControllerBackup::slot_actionOpenFolderOnPC, &MainControllerBackup::slot_actionOpenCurrentFolderOnPC,
        &MainControllerBackup::slot_actionRightClickRestore };
    for (const Action action : actions)
        (controller.get()->*action)();
    EXPECT_TRUE(controller->getSelectedFileName().isEmpty());
    EXPECT_FALSE(controller->isSelectedFileIsAFile());

    selectFile(QStringLiteral("a.txt"), "copy");
    EXPECT_EQ(controller->getSelectedFileName(), QLatin1String("a.txt"));
    // Rebuilding the tree must drop the selection. The item itself is still alive here, so an
    // action that kept the old pointer would open a file and be caught.
    controller->reInitTree();
    for (const Action action : actions)
        (controller.get()->*action)();
    EXPECT_TRUE(desktop.paths().isEmpty());
    EXPECT_TRUE(windows->messages.isEmpty());
    // The restore has to stop before it asks for a folder, not after.
    EXPECT_EQ(windows->directoriesAsked, 0);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartRestore"), 0u);
}

TEST_F(MainWindowController, RightClickRestoreBringsTheFileBackByteForByte)
{
    // The restore's result comes from the engine's worker and is waited for below, so the engine
    // has to be set up first.
    engine->setupEngine();
    makeController();
    QByteArray content;
    // Only the low byte of i * 7 is kept. As 7 and 256 share no factor, all 256 byte values occur,
    // zero and line ends included, so a text conversion on the way would show.
    for (int i = 0; i < 70000; ++i)
        content.append(char(i * 7));
    selectFile(QStringLiteral("photo.raw"), content);
    const QString target = folder.filePath(QStringLiteral("restored"));
    QDir().mkpath(target);
    // Queued before the action, which asks for the folder while it runs.
    windows->directoryAnswers.enqueue(target);
    QSignalSpy results(engine.data(), &vl::core::IActionController::signal_requestProcessed);

    controller->slot_actionRightClickRestore();
    ASSERT_EQ(runs->count(), 1);
    // The signal's argument tells the kind of run: 1 for a restore, 0 for a backup, as the stop
    // test further down shows.
    EXPECT_EQ(runs->at(0).at(0).toInt(), 1);
    // The engine restores on its worker: the file is back once the result came.
    ASSERT_TRUE(waitUntil([&] {
        // Other results may arrive as well, so the whole list is searched for the restore's.
        for (const auto& result : results)
            if (result.at(0).value<vl::core::lastRequestType_t>() == vl::core::REQUEST_RESTORE)
                return true;
        return false;
    }));
    // The file lands directly in the chosen folder under its own name, not below its original
    // path. The content is that of the drive's copy, as the original holds other bytes.
    EXPECT_EQ(read(target + QStringLiteral("/photo.raw")), content);
    EXPECT_TRUE(windows->messages.isEmpty()); // a complete restore is not announced
}

TEST_F(MainWindowController, RightClickRestoreThatCannotStart)
{
    struct Case {
        const char* name;
        QString answer; // the folder the user chooses; empty: cancelled
        bool asksDestinationAgain;
    };
    const Case cases[] = {
        { "cancelled", QString(), false },
        { "folder gone since it was chosen", QStringLiteral("gone"), true },
    };
    makeController();
    selectFile(QStringLiteral("a.txt"), "copy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows->messages.clear();
        // A cancelled choice is passed on as an empty string. Joined to the test folder, an empty
        // name would give that folder itself, a valid destination.
        windows->directoryAnswers.enqueue(c.answer.isEmpty() ? QString() : folder.filePath(c.answer));
        controller->slot_actionRightClickRestore();
        EXPECT_EQ(runs->count(), 0);
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartRestore"), 0u);
        // The missing folder must not be created on the way to finding out that it is gone.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("gone"))));
        // Cancelling is the user's decision and stays silent; a vanished folder is reported, so
        // that another can be chosen.
        ASSERT_EQ(windows->messages.size(), c.asksDestinationAgain ? 1 : 0);
        if (c.asksDestinationAgain) {
            EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_RESTORE_DESTINATION_ERROR"));
            EXPECT_EQ(windows->messages.at(0).title,
                vl::core::AppActionController::getInstance()->translate(
                    QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE")));
        }
    }
}

TEST_F(MainWindowController, EngineResults)
{
    struct Case {
        const char* name;
        vl::core::lastRequestType_t type;
        bool error;
        const char* key; // null: no message
        bool quits;
    };
    // The type and the error flag decide together: the same type without an error says nothing. A
    // type this window does not handle stays silent even with an error.
    const Case cases[] = {
        { "event queue unreadable", vl::core::REQUEST_EVENT_QUEUE_ERROR, true, "QT_BACKUP_BCKP_G_CONTACT_SUPPORT", true },
        { "event queue without error", vl::core::REQUEST_EVENT_QUEUE_ERROR, false, nullptr, false },
        { "restore with errors", vl::core::REQUEST_RESTORE, true,
            "QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE_WITH_ERROR", false },
        { "restore complete", vl::core::REQUEST_RESTORE, false, nullptr, false },
        { "another type", vl::core::REQUEST_LOAD_PROFILE, true, nullptr, false },
    };
    makeController();
    // The quitting case last: the quit cannot be undone.
    for (const auto& c : { cases[1], cases[2], cases[3], cases[4], cases[0] }) {
        SCOPED_TRACE(c.name);
        windows->messages.clear();
        // A default result stands for success, while one built from a code, a severity and a text
        // counts as an error.
        const auto result = c.error
            ? vl::core::RequestResult::fromValue(QStringLiteral("1"), QStringLiteral("HIGH"), QStringLiteral("x"))
            : vl::core::RequestResult();
        emit engine->signal_requestProcessed(c.type, result);
        ASSERT_EQ(windows->messages.size(), c.key ? 1 : 0);
        if (c.key)
            EXPECT_EQ(windows->messages.at(0).key, QLatin1String(c.key));
        EXPECT_EQ(VlApplication::isQuitRequested(), c.quits);
    }
}

// A restore from which no file came back is not said as one that missed "some" files.
TEST_F(MainWindowController, RestoreThatBroughtNothingBackSaysSo)
{
    makeController();
    emit engine->signal_requestProcessed(vl::core::REQUEST_RESTORE,
        vl::core::RequestResult::fromValue(
            QStringLiteral("29"), QStringLiteral("MEDIUM"), QStringLiteral("NONE_COPIED")));
    ASSERT_EQ(windows->messages.size(), 1);
    // The notice is set as finished text, not as a key, so the key stays empty.
    EXPECT_TRUE(windows->messages.at(0).key.isEmpty());
    EXPECT_EQ(windows->messages.at(0).text,
        vl::core::AppActionController::getInstance()->translate(
            QStringLiteral("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_NOTHING_RESTORED")));
    // Without this, the comparison above would also pass if the translation were missing and both
    // sides were empty.
    EXPECT_FALSE(windows->messages.at(0).text.isEmpty());
}

TEST_F(MainWindowController, StopCoversRunAndRestoreAndRestoreActionOpensTheDialog)
{
    makeController();
    QSignalSpy restoreDialog(controller.get(), &MainControllerBackup::signal_openRestoreWidget);
    // Nothing is running here and both stops are still sent: the controller does not work out
    // first which of the two is under way.
    controller->slot_stopAction();
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StopSync"), 1u);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StopRestore"), 1u);
    // This action only asks for the restore dialog; no run is started by it, so the count checked
    // below comes from slot_actionSync() alone.
    controller->slot_actionRestoreFile();
    EXPECT_EQ(restoreDialog.count(), 1);
    controller->slot_actionSync();
    EXPECT_EQ(runs->count(), 1);
    EXPECT_EQ(runs->at(0).at(0).toInt(), 0);
}

} // namespace

namespace {

// The main window may close while a message or the folder choice runs the
// event loop; nothing touches its controller afterwards.
TEST_F(MainWindowController, WindowClosedDuringItsDialogs)
{
    // Another computer's profile makes start() show its warning, which gives the test a message to
    // close the window in.
    profile->setHostId(QStringLiteral("pc-2"));
    VlApplication::commandLine.parse({ QStringLiteral("VelmoraBackup"), QStringLiteral("--force-backup") });
    makeController();
    // Destroys the controller while its own start() is still on the stack, as closing the window
    // from the nested event loop would. The spy that watches it goes first.
    windows->duringMessage = [this] {
        runs.reset();
        controller.reset();
    };
    // When the message returns, start() must leave without using any member, since its object no
    // longer exists.
    controller->start(false);
    EXPECT_EQ(windows->messages.size(), 1);
    EXPECT_TRUE(runKinds().isEmpty());
    // Removed before the second half, so that no later message destroys the new controller.
    windows->duringMessage = {};

    profile->setHostId(QStringLiteral("pc-1"));
    makeController();
    selectFile(QStringLiteral("a.txt"), "copy");
    // A valid folder is chosen, so the destroyed controller is what must keep the restore from
    // starting.
    windows->directoryAnswers.enqueue(folder.path());
    windows->duringDirectoryChoice = [this] {
        runs.reset();
        controller.reset();
    };
    controller->slot_actionRightClickRestore();
    // Checked in the engine's journal, because the controller and its spy are gone by now.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartRestore"), 0u);
}

} // namespace
