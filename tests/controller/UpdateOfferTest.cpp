// Update offers: the application engine's update events, the dialogs they
// open, the download and the launch.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/AppController.h"
#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"
#include "vlBackup.h"

namespace {

using vl::controller::AppController;
using vl::controller::IMessageDialog;

// Feeds update events written as XML into the engine's control interface and checks what the
// application controller does with them: which message boxes it shows, whether a download starts
// or is stopped, and what the launch call receives. The fixture builds the controller on a test
// install path and connects the engine's event callback, so an event raised by a test travels
// through the action controller to the dialogs. Answers for those dialogs have to be set before
// the event is raised, because the dialogs run while it is being handled. Results are read
// afterwards from the recorded windows and the journal of engine calls.
QString translated(const char* key)
{
    // The temporary wide string lives until the end of the full expression, so the pointer passed
    // to the engine stays valid throughout the call.
    return QString::fromWCharArray(vlAPP_Translate(QString::fromLatin1(key).toStdWString().c_str()));
}

class UpdateOffer : public vl::test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        vl::test::installTestBranding();
        installPath = makeDrive(QStringLiteral("drive"), false);
        vl::core::InstallPathSingleton::setInstallPath(installPath, false);
        controller = std::make_unique<AppController>();
        // Without this registration, delivered events would not reach the action controller.
        vlAPP_SetEventCallBack(&vl::core::AppActionController::eventCallback, nullptr);
    }

    // The engine raises `event`; its handling runs from the event loop.
    void raise(const wchar_t* event)
    {
        // Queueing alone hands nothing over; delivery follows, and then the wait lets the posted
        // handling finish before the test looks at results. A failed wait ends only this helper,
        // not the calling test.
        vlBackupControl_QueueAppEvent(event);
        vlBackupControl_DeliverAppEvents();
        ASSERT_TRUE(postedBeforeRan()) << "waited for the queued handling of the update event";
    }

    // First argument of the earliest recorded launch, or an empty string when nothing was
    // launched; later launches are not looked at.
    QString launchedFor() const
    {
        const auto launches = vl::engine::control::callsOf("vlAPP_LaunchUpdate");
        return launches.empty() ? QString() : journalArgument(launches.front(), 0);
    }

    QString installPath;
    std::unique_ptr<AppController> controller;
};

TEST_F(UpdateOffer, NoticesTellTheirTextWithOkOnly)
{
    struct Case {
        const char* name;
        const wchar_t* event;
        const char* key; // "" when nothing is shown
    };
    const Case cases[] = {
        { "up to date", L"<event type=\"update_noupdate\"/>", "BCKP_UPDATE_LATEST_VERSION" },
        { "server unreachable", L"<event type=\"update_check_error\">cannot connect to update server</event>",
            "QT_SYNC_ERROR_CONNECT" },
        { "other check error", L"<event type=\"update_check_error\">bad answer</event>", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so a message left by the first would make the second count
        // 2 instead of 1.
        windows->messages.clear();
        raise(c.event);
        if (!*c.key) {
            EXPECT_TRUE(windows->messages.isEmpty());
            continue;
        }
        ASSERT_EQ(windows->messages.size(), 1);
        EXPECT_EQ(windows->messages.first().key, QLatin1String(c.key));
        EXPECT_EQ(windows->messages.first().title, translated("BCKP_UPDATE_UPDATE"));
        EXPECT_EQ(windows->messages.first().buttons, IMessageDialog::OK_BUTTON);
    }
}

// No answer is queued for the question, and the test expects that to count as a refusal.
TEST_F(UpdateOffer, DeclinedDownloadStartsNothing)
{
    raise(L"<event type=\"update_proposedownload\"/>");
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.first().key, QStringLiteral("QT_SYNC_SHOULD_UPDATE"));
    EXPECT_EQ(windows->messages.first().title, translated("PRODUCTNAME"));
    EXPECT_EQ(windows->messages.first().buttons, IMessageDialog::OK_CANCEL_BUTTON);
    EXPECT_EQ(windows->downloadsShown, 0);
    EXPECT_EQ(calls("vlAPP_StartUpdateDownload"), 0u);
}

TEST_F(UpdateOffer, CancelledDownloadIsStoppedAndLaunchesNothing)
{
    // The 1 accepts the offer; the 0 below then ends the download dialog as cancelled.
    windows->messageAnswers.enqueue(1);
    windows->downloadAnswer = 0;
    raise(L"<event type=\"update_proposedownload\"/>");
    EXPECT_EQ(windows->progressMessage, translated("BCKP_UPDATE_DOWNLOADING"));
    const auto downloads = vl::engine::control::callsOf("vlAPP_StartUpdateDownload");
    // Stops the test here if there was no download, since front() on an empty list is undefined.
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(journalArgument(downloads.front(), 0), vl::core::InstallPathSingleton::getTemporaryUpdatePath());
    EXPECT_EQ(calls("vlAPP_StopDownload"), 1u);
    EXPECT_EQ(calls("vlAPP_LaunchUpdate"), 0u);
}

TEST_F(UpdateOffer, CompletedDownloadLaunchesTheUpdateForThisApplication)
{
    windows->messageAnswers.enqueue(1);
    windows->downloadAnswer = 1;
    // The engine reports the downloaded file while the dialog runs.
    windows->duringDownload = [this] {
        // This raise is nested: it runs inside the outer raise's wait, while the download dialog
        // is open.
        raise(L"<event type=\"update_download_end\"><filepath>/tmp/update/VelmoraBackup.app</filepath></event>");
    };
    raise(L"<event type=\"update_proposedownload\"/>");
    EXPECT_EQ(calls("vlAPP_StopDownload"), 0u);
    // The launch names the application on the install path, not the downloaded file under
    // /tmp/update.
    EXPECT_EQ(launchedFor(), installPath + QStringLiteral("/VelmoraBackup.app"));
}

TEST_F(UpdateOffer, InstallOfferLaunchesOnlyWhenAccepted)
{
    raise(L"<event type=\"update_proposeinstall\"><filepath>/tmp/update/VelmoraBackup.app</filepath></event>");
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.first().key, QStringLiteral("BCKP_UPDATE_ASK_FOR_UPDATE"));
    EXPECT_EQ(calls("vlAPP_LaunchUpdate"), 0u);

    // The first offer launched nothing, so the launch found below can only come from this accepted
    // one.
    windows->messageAnswers.enqueue(1);
    raise(L"<event type=\"update_proposeinstall\"><filepath>/tmp/update/VelmoraBackup.app</filepath></event>");
    EXPECT_EQ(launchedFor(), installPath + QStringLiteral("/VelmoraBackup.app"));
}

TEST_F(UpdateOffer, InstallPathEndingInASeparatorGetsNoSecond)
{
    // Plain joining would turn "/" and "/VelmoraBackup.app" into "//VelmoraBackup.app"; one
    // separator is expected. The launch is called directly, without event or dialog.
    vl::core::InstallPathSingleton::setInstallPath(QStringLiteral("/"), false);
    controller->executeUpdate();
    EXPECT_EQ(launchedFor(), QStringLiteral("/VelmoraBackup.app"));
}

} // namespace
