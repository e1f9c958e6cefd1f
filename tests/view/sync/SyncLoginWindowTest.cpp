// The sync line's login window on the scripted sync engine: the chooser's
// owner-details button opens the form loaded with what the engine keeps, the
// form saves and closes, and it follows the chooser's language.

#include "SyncViewFixture.h"

#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/LoginWindow.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/LostAndFoundWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using vl::view::LoginWindow;
using vl::view::LostAndFoundWidget;

class SyncLoginWindowTest : public vl::test::SyncViewTest
{
protected:
    void SetUp() override
    {
        SyncViewTest::SetUp();
        vl::core::VlApplication::commandLine.resetAutoLoginPolicy();
        // Queued before the window is built and started, so the profile list is ready when the
        // login asks for it.
        vlSyncControl_QueueApiResult("vlSync_GetProfileList",
            L"<as_xml><profile><name>Home</name><hint>the usual</hint></profile></as_xml>", 1, 0);
        window = std::make_unique<LoginWindow>(nullptr);
        window->startLogin();
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the model and the controllers it works with still exist.
        // The profile model comes from a factory and outlasts the window, so it is emptied for the
        // next test.
        window.reset();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::core::ActionControllerLazyFactory::release();
        SyncViewTest::TearDown();
    }

    // Searched anew on each call and null when the window has no such form, which is why the tests
    // assert it before use.
    [[nodiscard]] LostAndFoundWidget* form() const { return window->findChild<LostAndFoundWidget*>(); }
    [[nodiscard]] QLineEdit* formField(const char* name) const
    {
        return form()->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    static bool overlayShown()
    {
        // The overlay is looked for among the application's top-level widgets by its type, so no
        // pointer to it is needed, and one that exists but is hidden does not count.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<vl::view::PleaseWaitDialog*>(top) && top->isVisible())
                return true;
        return false;
    }

    std::unique_ptr<LoginWindow> window;
};

TEST_F(SyncLoginWindowTest, OwnerDetailsButtonOpensTheLoadedFormWhichSaves)
{
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(form()->isVisible());
    // The answer has to be waiting before the button is clicked, as the form is loaded during that
    // click.
    vlSyncControl_QueueApiResult("vlSync_GetLostAndFoundInfo",
        L"<as_xml><success><USER_FIRST_NAME>Ada</USER_FIRST_NAME><USER_CITY>Ghent</USER_CITY></success></as_xml>", 1,
        0);
    QSignalSpy loading(window.get(), &LoginWindow::signal_LostAndFoundToLoad);

    bool seen = false;
    // The overlay runs the event loop while the form loads: act once the form shows.
    QTimer poll;
    // An interval of 0 fires whenever the event loop has nothing else to do, so the form is
    // noticed soon after it shows.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        LostAndFoundWidget* shown = form();
        if (!shown || !shown->isVisible())
            return;
        // Stopped before anything else, so that the checks and the save run only once.
        poll.stop();
        EXPECT_TRUE(shown->isModal());
        // If the form never shows, none of the checks in here run. The flag makes that a failure
        // instead of a silent pass.
        seen = true;
        EXPECT_EQ(formField("firstName")->text(), QStringLiteral("Ada"));
        EXPECT_EQ(formField("city")->text(), QStringLiteral("Ghent"));
        EXPECT_FALSE(overlayShown());
        // Over the login window, not somewhere on the screen.
        EXPECT_TRUE(window->geometry().contains(shown->geometry().center()));
        // The engine's answer held no last name, so "Lovelace" among the saved arguments can only
        // come from this edit, while "Ada" and "Ghent" show that loaded values are saved back.
        formField("lastName")->setText(QStringLiteral("Lovelace"));
        shown->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    });
    poll.start();
    window->findChild<QPushButton*>(QStringLiteral("objetbutton"))->click();
    poll.stop();
    // Lets events still waiting after the click be handled before the final state is checked.
    QCoreApplication::processEvents();

    EXPECT_TRUE(seen);
    EXPECT_EQ(loading.count(), 1);
    EXPECT_FALSE(form()->isVisible());
    const auto saves = vl::sync::control::callsOf("vlSync_SetLostAnFoundInfo");
    ASSERT_EQ(saves.size(), 1u);
    // Index 4 is read below, so a shorter call must stop the test here.
    ASSERT_GE(saves.front().arguments.size(), 5u);
    EXPECT_EQ(saves.front().arguments.at(0), L"Ada");
    EXPECT_EQ(saves.front().arguments.at(1), L"Lovelace");
    EXPECT_EQ(saves.front().arguments.at(4), L"Ghent");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SyncLoginWindowTest, FormFollowsTheChoosersLanguage)
{
    ASSERT_NE(form(), nullptr);
    vlBackupControl_SetTranslation(L"QT_SYNC_IHM_CONTACT_FIRST", L"Vorname");
    QWidget* chooser = window->findChild<QWidget*>(QStringLiteral("ChooseProfile"));
    ASSERT_NE(chooser, nullptr);
    // Called by name because the chooser is known here only as a QWidget; a missing slot returns
    // false and fails. Only the chooser is told, so the new label text shows that the form was
    // told in turn.
    ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "slot_localize"));
    EXPECT_EQ(form()->findChild<QLabel*>(QStringLiteral("firstNameLabel"))->text(), QStringLiteral("Vorname"));
}

} // namespace
