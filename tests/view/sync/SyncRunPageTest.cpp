// The sync wizard's run page following a real synchronisation of the sync
// engine the demo runs on: one file it cannot take is that file's failure,
// shown as one, and the rest are taken; only a full drive stops the run.

#include "SyncViewFixture.h"
#include "OpenFilesExhaustion.h"

#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "model/SyncStartModel.h"
#include "view/backup/SyncLogView.h"
#include "view/backup/SyncLogWidget.h"
#include "view/shell/ViewText.h"
#include "vlSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

using vl::view::SyncLogWidget;

// Every descriptor left, taken on the engine's own thread once its pass
// holds its first folder of copies: nothing more can be opened there.
vl::test::OpenFilesExhaustion* g_exhaustion = nullptr;

void exhaustAtFirstFolder(const char* step, const char*)
{
    if (g_exhaustion && std::string(step) == "reached")
        g_exhaustion->takeAll();
}

// Closes every message that comes up while it lives, keeping what each said.
class Messages : public QObject
{
public:
    Messages()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<vl::view::MessageDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                const auto* info = dialog->findChild<QLabel*>(QStringLiteral("info"));
                texts << (info ? info->text() : QString());
                dialog->done(1);
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

class SyncRunPageTest : public vl::test::SyncViewTest
{
protected:
    void SetUp() override
    {
        SyncViewTest::SetUp();
        ASSERT_TRUE(root.isValid());
        saved = { qgetenv("HOME"), qgetenv("XDG_DATA_HOME") };
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        for (const char* folder : { "home/Documents", "data", "drive" })
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
        vlSyncControl_Restart();
        log = vl::model::ModelLazyFactory::getSyncLogModel();
        log->clear();
        log->setError(false);
    }
    void TearDown() override
    {
        panel.reset();
        log->clear();
        log->setError(false);
        SyncViewTest::TearDown();
        qputenv("HOME", saved.first);
        qputenv("XDG_DATA_HOME", saved.second);
    }

    [[nodiscard]] QString path(const char* relative) const { return root.filePath(QLatin1String(relative)); }

    static bool write(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }

    // A profile made and opened on the drive, as the wizard leaves it before its run page.
    void openProfile()
    {
        vlSync_Start(QDir::toNativeSeparators(path("drive")).toStdWString().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Travel", L"4711", L"", 1, -1);
        ASSERT_EQ(std::wstring(vlSync_GetLastAPIResult_XML()), L"");
        vlSync_SetCurentProfile_CheckValidity(L"Travel", -1);
        vlSync_LoadCurrentProfile(L"4711", -1);
        ASSERT_EQ(std::wstring(vlSync_GetLastAPIResult_XML()), L"");
    }

    // A label's text as the page shows it.
    [[nodiscard]] QString shown(const char* name) const
    {
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        // Read as a person reads it: without the marks where a long path may break.
        return label && label->isVisibleTo(panel.get()) ? QString(label->text()).remove(QChar(0x200B)) : QStringLiteral("<hidden>");
    }

    [[nodiscard]] QString copy(const char* name) const
    {
        return path("drive/VelmoraData/profiles/Travel/files/") + QLatin1String(name);
    }

    // The run page as the wizard shows it, following the synchronisation the
    // setup controller starts, polled until its end. Unseen, it follows the
    // run without painting (shown afterwards).
    bool synchronise(bool seen = true)
    {
        const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
        panel = std::make_unique<SyncLogWidget>(run, nullptr);
        panel->resize(746, 480);
        if (seen)
            panel->show();
        bool ended = false;
        QObject::connect(
            run.data(), &vl::model::SyncStartModel::signal_syncEnded, panel.get(), [&ended] { ended = true; });
        const auto controller = vl::core::SyncActionController::getInstance();
        // The page's stop reaches the engine, as the wizard wires it.
        QObject::connect(panel.get(), &SyncLogWidget::signal_stopAction, controller.data(),
            &vl::core::SyncActionController::stopSync);
        controller->startSync(run);
        QElapsedTimer clock;
        clock.start();
        while (!ended && clock.elapsed() < 120000) {
            controller->slot_pollerTimer();
            QTest::qWait(5);
        }
        return ended;
    }

    static QImage picture(const char* path) { return QPixmap(QLatin1String(path)).scaled(20, 20).toImage(); }

    // The run log's rows as "file name|action|ok" or "...|error".
    [[nodiscard]] QStringList rows() const
    {
        auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
        QStringList out;
        const QImage ok = picture(":/res/images/backup-valid.png");
        for (int row = 0; view && row < view->model()->rowCount(); ++row) {
            const QImage shown = view->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
            out << view->model()->index(row, 2).data().toString().section(QLatin1Char('/'), -1) + QLatin1Char('|')
                    + view->model()->index(row, 0).data().toString()
                    + (shown == ok ? QStringLiteral("|ok") : QStringLiteral("|error"));
        }
        out.sort();
        return out;
    }

    QTemporaryDir root;
    std::pair<QByteArray, QByteArray> saved;
    QSharedPointer<vl::model::SyncLogModel> log;
    std::unique_ptr<SyncLogWidget> panel;
};

TEST_F(SyncRunPageTest, FileThatCannotBeCopiedIsItsOwnFailureAndTheRestAreTaken)
{
    for (const char* name : { "a.txt", "b.txt", "c.txt" })
        ASSERT_TRUE(write(path("home/Documents/") + QLatin1String(name), QByteArray("text of ") + name));
    openProfile();
    // Something in the way on the drive: a folder where b.txt's copy belongs.
    ASSERT_TRUE(QDir().mkpath(copy("Documents/b.txt")));

    Messages messages;
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";
    EXPECT_EQ(messages.texts, QStringList()) << "a file in the way is no full drive";
    const QString copied = vl::view::translate("QT_SYNC_DIALOG_LOG_COPY");
    const QString failed = vl::view::translate("BCKP_BACKUP_PANEL_STATUS_ERROR");
    EXPECT_EQ(rows(),
        QStringList({ QStringLiteral("a.txt|%1|ok").arg(copied), QStringLiteral("b.txt|%1|error").arg(failed),
            QStringLiteral("c.txt|%1|ok").arg(copied) }));
    // The failed row says why, short, before the file; whole in its tooltip.
    auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
    ASSERT_NE(view, nullptr);
    const QModelIndex failedName = view->model()->index(1, 2);
    const QString why = QStringLiteral("%1: %2").arg(
        vl::view::translate("QT_SYNC_CAUSE_FOLDER_IN_THE_WAY"), path("home/Documents/b.txt"));
    EXPECT_EQ(failedName.data().toString(), why);
    EXPECT_EQ(failedName.data(Qt::ToolTipRole).toString(), why);
    for (const char* name : { "Documents/a.txt", "Documents/c.txt" })
        EXPECT_TRUE(QFileInfo(copy(name)).isFile()) << name;
    // The end says the run is over, how many files it took, and that it missed one.
    EXPECT_EQ(shown("progressLabel"), vl::view::translate("QT_SYNC_SYNC_OVER"));
    EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("2/3"));
    EXPECT_EQ(shown("ErrorLabel"), vl::view::translate("QT_SYNC_SYNC_OVER_WITH_ERROR"));
}

// A computer out of open files: each row says so, before the file, and the
// end says that nothing was synchronised, not that some files were missed.
TEST_F(SyncRunPageTest, FailedRowSaysTheComputersReasonAndARunThatTookNothingSaysSo)
{
    for (const char* name : { "a.txt", "b.txt" })
        ASSERT_TRUE(write(path("home/Documents/") + QLatin1String(name), QByteArray("text of ") + name));
    openProfile();
    // A first run with files to spare: its copies stay when the next one takes nothing.
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";
    ASSERT_EQ(shown("filesNumberLabel"), QStringLiteral("2/2"));
    const QByteArray first = [this] {
        QFile in(copy("Documents/a.txt"));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    ASSERT_FALSE(first.isEmpty());
    panel.reset();
    log->clear();
    log->setError(false);

    vl::test::OpenFilesExhaustion exhaustion;
    g_exhaustion = &exhaustion;
    const auto unhook = qScopeGuard([&exhaustion] {
        vlSyncControl_SetStepHook(nullptr);
        g_exhaustion = nullptr;
        exhaustion.giveBack();
    });
    vlSyncControl_SetStepHook(exhaustAtFirstFolder);
    Messages messages;
    // Not painted while no descriptor is left: the sanitizers' own checks
    // need one, and would take a paint for a fault of the program.
    const bool ended = synchronise(false);
    exhaustion.giveBack();
    panel->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(exhaustion.taken());

    EXPECT_EQ(messages.texts, QStringList()) << "no open files is no full drive";
    auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    QStringList names;
    for (int row = 0; row < 2; ++row) {
        const QString text = view->model()->index(row, 2).data().toString();
        const QString reason = vl::view::translate("QT_SYNC_CAUSE_TOO_MANY_OPEN_FILES");
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(text.startsWith(reason + QStringLiteral(": "))) << text.toStdString();
        EXPECT_EQ(view->model()->index(row, 2).data(Qt::ToolTipRole).toString(), text);
        names << text.section(QLatin1Char('/'), -1);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({ QStringLiteral("a.txt"), QStringLiteral("b.txt") }));
    EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("0/2"));
    EXPECT_EQ(shown("ErrorLabel"), vl::view::translate("QT_SYNC_SYNC_OVER_NOTHING_SYNCHRONISED"));
    QFile kept(copy("Documents/a.txt"));
    EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == first);
}

// A drive pulled before the pass: the page shows one row, the drive's, and
// a run that was interrupted, not files that could not be synchronised.
TEST_F(SyncRunPageTest, DriveGoneEndsTheRunEarlyWithItsOneRow)
{
    for (const char* name : { "a.txt", "b.txt" })
        ASSERT_TRUE(write(path("home/Documents/") + QLatin1String(name), QByteArray("text of ") + name));
    openProfile();
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";
    panel.reset();
    log->clear();
    log->setError(false);
    ASSERT_TRUE(QDir().rename(path("drive"), path("drive-aside")));
    ASSERT_TRUE(QDir(path("drive-aside")).removeRecursively());

    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";
    auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 1) << rows().join(QLatin1Char(' ')).toStdString();
    const QString unplugged = vl::view::translate("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE");
    EXPECT_FALSE(unplugged.isEmpty());
    EXPECT_TRUE(view->model()->index(0, 2).data().toString().startsWith(unplugged))
        << view->model()->index(0, 2).data().toString().toStdString();
    // Its end button says it was interrupted, as a stopped run's does.
    auto* open = panel->findChild<QPushButton*>(QStringLiteral("openButton"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), vl::view::translate("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED"));
    EXPECT_NE(shown("ErrorLabel"), vl::view::translate("QT_SYNC_SYNC_OVER_WITH_ERROR"));
    EXPECT_NE(shown("ErrorLabel"), vl::view::translate("QT_SYNC_SYNC_OVER_NOTHING_SYNCHRONISED"));
}

// A synchronisation the engine refuses ends the run page's please-wait with
// the engine's reason: nothing was synchronised, never "Synchronisation finished".
TEST_F(SyncRunPageTest, SynchronisationTheEngineRefusesSaysNothingWasTakenAndWhy)
{
    ASSERT_TRUE(write(path("home/Documents/a.txt"), QByteArray("text")));
    openProfile();
    const QString reason = QStringLiteral("Another action is still runing");
    vlSyncControl_QueueApiResult(
        "vlSync_StartSync", (L"<error code=\"6\" criticity=\"ERROR\">" + reason.toStdWString() + L"</error>").c_str(), 0, 0);
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    panel = std::make_unique<SyncLogWidget>(run, nullptr);
    panel->resize(746, 480);
    panel->show();
    vl::core::SyncActionController::getInstance()->startSync(run);

    const auto* wait = panel->findChild<QWidget*>(QStringLiteral("preSyncWidget"));
    EXPECT_FALSE(wait && wait->isVisible());
    const QString outcome = shown("runOutcomeLabel");
    EXPECT_TRUE(outcome.startsWith(vl::view::translate("QT_SYNC_NOTHING_SYNCHRONISED") + QLatin1Char('\n')))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(reason)) << outcome.toStdString();
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("onFinishButtonWidget"))->isVisible());
    EXPECT_NE(shown("progressLabel"), vl::view::translate("QT_SYNC_SYNC_OVER"));
    EXPECT_FALSE(QFileInfo::exists(copy("Documents/a.txt")));
}

// With no folder chosen the synchronisation takes nothing: the page's
// please-wait ends with that, not with "0/0" under a wait that never ends.
TEST_F(SyncRunPageTest, NothingChosenSaysSoAndEndsTheWait)
{
    ASSERT_TRUE(write(path("home/Documents/a.txt"), QByteArray("text")));
    openProfile();
    const std::wstring documents = QDir::toNativeSeparators(path("home/Documents")).toStdWString();
    vlSync_File_RemoveFolderToSync(documents.c_str(), -1);
    vlSync_Option_Save(-1);
    ASSERT_EQ(std::wstring(vlSync_GetLastAPIResult_XML()), L"");
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";

    const auto* wait = panel->findChild<QWidget*>(QStringLiteral("preSyncWidget"));
    EXPECT_FALSE(wait && wait->isVisible()) << "the please-wait stays";
    const QString outcome = shown("runOutcomeLabel");
    EXPECT_TRUE(outcome.startsWith(vl::view::translate("QT_SYNC_NOTHING_SYNCHRONISED") + QLatin1Char('\n')))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QLatin1String("no folder was chosen"))) << outcome.toStdString();
    EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("<hidden>"));
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("onFinishButtonWidget"))->isVisible());
    EXPECT_FALSE(QFileInfo::exists(copy("Documents/a.txt")));
}

// The end of the first synchronisation as the page shows it on the sync
// line: above the bar its part, below it the result and the count of files
// handled, then the end buttons.
TEST_F(SyncRunPageTest, EndOfTheRunSaysItIsOverAndHowManyFiles)
{
    for (const char* name : { "a.txt", "b.txt" })
        ASSERT_TRUE(write(path("home/Documents/") + QLatin1String(name), QByteArray("text of ") + name));
    openProfile();
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";

    EXPECT_EQ(shown("progressLabel"), vl::view::translate("QT_SYNC_SYNC_OVER"));
    EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("2/2"));
    QStringList captions;
    for (auto* label : panel->findChild<QWidget*>(QStringLiteral("frameLayout"))->findChildren<QLabel*>())
        if (label->isVisibleTo(panel.get()))
            captions << label->text();
    EXPECT_EQ(captions, QStringList({ vl::view::translate("QT_ITEM_FILE") }));
    EXPECT_EQ(shown("ErrorLabel"), QStringLiteral("<hidden>"));
    auto* open = panel->findChild<QPushButton*>(QStringLiteral("openButton"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisibleTo(panel.get()));
    EXPECT_EQ(open->text(), vl::view::translate("QT_SYNC_MENU_FILE_OPEN"));
}

} // namespace

namespace {

// Links and folders holding no file are not on the drive after a
// synchronisation: its page says how many of each it left out, and why,
// beside its end; a run that left nothing out says nothing of it.
TEST_F(SyncRunPageTest, EndOfTheRunNamesWhatItLeftOutAndWhy)
{
    const QString documents = path("home/Documents");
    ASSERT_TRUE(write(documents + QStringLiteral("/a.txt"), "text of a"));
    ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/Empty")));
    ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/Shortcuts")));
    ASSERT_TRUE(QFile::link(documents + QStringLiteral("/a.txt"), documents + QStringLiteral("/Shortcuts/a")));
    ASSERT_TRUE(QFile::link(documents + QStringLiteral("/a.txt"), documents + QStringLiteral("/Shortcuts/b")));
    ASSERT_TRUE(QFile::link(documents + QStringLiteral("/Empty"), documents + QStringLiteral("/empty-link")));
    openProfile();
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";

    EXPECT_EQ(shown("progressLabel"), vl::view::translate("QT_SYNC_SYNC_OVER"));
    EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("1/1"));
    const QString leftOut = shown("runLeftOutLabel");
    EXPECT_EQ(leftOut,
        vl::view::translate("QT_SYNC_LEFT_OUT_LINKS").arg(3) + QLatin1Char('\n')
            + vl::view::translate("QT_SYNC_LEFT_OUT_FOLDERS").arg(2));
    // As the person reads it: both counts, both reasons.
    EXPECT_TRUE(leftOut.contains(QStringLiteral("Links left out: 3 (a synchronisation takes files, not links)")))
        << leftOut.toStdString();
    EXPECT_TRUE(leftOut.contains(QStringLiteral("Folders left out: 2 (they hold no file the synchronisation takes)")))
        << leftOut.toStdString();
    EXPECT_EQ(shown("ErrorLabel"), QStringLiteral("<hidden>"));

    // The next run, with nothing left out, says nothing of it.
    ASSERT_TRUE(QDir(documents + QStringLiteral("/Empty")).removeRecursively());
    ASSERT_TRUE(QDir(documents + QStringLiteral("/Shortcuts")).removeRecursively());
    ASSERT_TRUE(QFile::remove(documents + QStringLiteral("/empty-link")));
    ASSERT_TRUE(synchronise()) << "waited for the synchronisation's end";
    EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("1/1"));
    EXPECT_EQ(shown("runLeftOutLabel"), QStringLiteral("<hidden>"));
}

} // namespace
