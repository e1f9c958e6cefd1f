// The tray agent's panels: the install offer on the wizard's profile page,
// and the default-profile choice and install button of the options editor,
// following the process-wide profile manager through the stand-in engine.

#include "online/OnlineFixture.h"

#include "model/AbstractProfileManager.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/BackupManagerPanels.h"
#include "view/backup/BackupProfileWidget.h"
#include "view/shell/ViewText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace vl::test {
namespace {

using Manager = vl::model::AbstractProfileManager;
using vl::view::BackupManagerInstallationPanel;
using vl::view::BackupManagerOptionInstall;
using vl::view::SelectDefaultProfileWidget;

// A branding that offers the agent and may install it without asking.
class AgentBranding : public ViewBranding
{
public:
    // Off at first, so the panels ask before installing. Tests switch it through agent before they
    // build a panel or change the state.
    bool autoInstall = false;
    bool autoInstallBackupManager() const override { return autoInstall; }
};

// Keeps the branding and the profile manager at hand and moves the manager between its states with
// engine signals, so the panels are tested against the real path of news and not against values
// set directly.
class TrayAgentPanelsTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        OnlineViewTest::SetUp();
        agent = QSharedPointer<AgentBranding>::create();
        // Both pointers hold the same object: branding is the fixture's general one, agent the
        // typed one through which tests reach autoInstall.
        branding = agent;
        vl::branding::BrandingSingleton::setBranding(agent);
        useBackupLine();
        agent->manager = true;
        // The branding chooses the kind of manager: one made before it goes.
        vl::model::ModelLazyFactory::releaseProfileManager();
        // Fetched only after the branding is set and the earlier manager released, so this one is
        // made under AgentBranding.
        manager = vl::model::ModelLazyFactory::getProfileManager();
        ASSERT_TRUE(manager);
    }
    void TearDown() override
    {
        // Gives up the test's share before the base fixture tears down, so this pointer does not
        // keep the manager alive beyond it.
        manager.reset();
        OnlineViewTest::TearDown();
    }

    // Brings the manager to `state` the way the engine does. `profiles` is
    // the engine's list of this computer's profiles, asked once by the
    // manager and once more by each default-profile choice that refills.
    void reach(int state, const QString& profiles = QStringLiteral("<profiles/>"), int refills = 0)
    {
        // Fetched anew on each call, so that reach still talks to the current controllers after a
        // test has renewed them.
        const auto app = vl::core::AppActionController::getInstance();
        const auto engineStarts = [&](bool installed) {
            for (int asked = 0; asked <= refills; ++asked)
                vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", wide(profiles).c_str());
            // Answers must be queued before the signal below is emitted, as that signal sets off
            // the questions. The loop above queues refills + 1 lists: one with refills 0, two with
            // refills 1.
            vlBackupControl_QueueAnswer("vlAPP_IsManagerInstalled",
                installed ? L"<manager installed=\"true\"/>" : L"<manager installed=\"false\"/>");
            emit vl::core::BackupActionController::getInstance()->signal_engineStarted();
        };
        switch (state) {
        case Manager::PROFILE_MANAGER_NOT_INSTALLED:
            engineStarts(false);
            break;
        case Manager::PROFILE_MANAGER_INSTALL_FAILED:
            // A failure can only follow a missing agent, so the manager is first told that none is
            // installed and then that the installer ended without success.
            engineStarts(false);
            emit app->signal_applicationInstallerEnd(false, QString());
            break;
        case Manager::PROFILE_MANAGER_INSTALLED_NO_PROFILE:
        // Both installed states share one engine start; the list in profiles decides between them.
        // An empty list leads to NO_PROFILE, a list with at least one name to WITH_PROFILES.
        case Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES:
            engineStarts(true);
            break;
        // Nothing is sent for PROFILE_MANAGER_NOT_USED, the state of a new manager. It can be
        // asked for only before another state has been reached.
        default:
            break;
        }
        // Stops with a clear message when the manager did not follow. The ASSERT leaves only
        // reach, so the calling test goes on.
        ASSERT_EQ(manager->getState(), state);
    }

    // Writes the profile list as the engine would. With the names Home and Work and index 0, Home
    // gets isDefault true and Work false; index -1 flags none. Names are escaped so that special
    // characters cannot break the XML.
    static QString list(const QStringList& names, int defaultIndex)
    {
        QString xml = QStringLiteral("<profiles>");
        for (int i = 0; i < names.size(); ++i)
            xml += QStringLiteral("<profile name=\"%1\" isDefault=\"%2\"/>")
                       .arg(names[i].toHtmlEscaped(), i == defaultIndex ? "true" : "false");
        return xml + QStringLiteral("</profiles>");
    }

    // What a panel shows, control by control.
    struct Look {
        // When set, the wording of the error label is checked too, not only that it shows.
        bool error;
        // Stands for the check box and its sentence together; one without the other fails.
        bool installRow;
        const char* replacement; // the text key of the replacement sentence; null when none shows
        bool defaultBox;
    };
    // Panels are not shown on screen in these tests, so isVisibleTo asks whether a control would
    // appear if its panel did. A control that does not exist counts as not shown.
    static void expectLook(BackupManagerInstallationPanel& panel, const Look& look)
    {
        const auto shown = [&panel](const char* name) {
            auto* widget = panel.findChild<QWidget*>(QString::fromLatin1(name));
            return widget && widget->isVisibleTo(&panel);
        };
        EXPECT_EQ(shown("bmErrorLabel"), look.error);
        EXPECT_EQ(shown("installBmCheckBox"), look.installRow);
        EXPECT_EQ(shown("installBmLabel"), look.installRow);
        EXPECT_EQ(shown("bmCheckBox"), look.defaultBox);
        EXPECT_EQ(shown("replacementLabel"), look.replacement != nullptr);
        // The replacement sentence is made on first need: a panel that never
        // needed it has none to read.
        if (look.replacement) {
            const auto* replacement = panel.findChild<QLabel*>(QStringLiteral("replacementLabel"));
            // The text is read through this pointer next, so a missing label has to end the
            // function here.
            ASSERT_NE(replacement, nullptr);
            EXPECT_EQ(replacement->text(), vl::view::translate(look.replacement));
        }
        if (look.error) {
            const auto* error = panel.findChild<QLabel*>(QStringLiteral("bmErrorLabel"));
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->text(), vl::view::translate("QT_BACKUP_BACKUPMANAGER_INSTALL_FAILED"));
        }
    }

    QSharedPointer<AgentBranding> agent;
    // A shared reference that does not follow a renewal: after releaseControllers a test must
    // fetch the manager again.
    QSharedPointer<Manager> manager;
};

// Walks one table of states and checks each twice, because a panel can be right when built in a
// state and still miss the change into it, or the other way round.
TEST_F(TrayAgentPanelsTest, InstallPanelShowsWhatEachStateNeeds)
{
    const char* const offer = "QT_BACKUP_BACKUPMANAGER_INSTALL_SPEACH";
    const char* const done = "QT_BACKUP_BACKUPMANAGER_INSTALL_DONE_SPEACH";
    struct Case {
        const char* name;
        int state;
        bool autoInstall;
        Look look;
    };
    // The order is part of the test: the state with nothing known has to come first, since reach
    // cannot return to it, and lasting passes through the rows in turn.
    const Case cases[] = {
        { "nothing known", Manager::PROFILE_MANAGER_NOT_USED, false, { false, false, nullptr, false } },
        { "not installed", Manager::PROFILE_MANAGER_NOT_INSTALLED, false, { false, true, nullptr, false } },
        { "not installed, installs by itself", Manager::PROFILE_MANAGER_NOT_INSTALLED, true,
            { false, false, offer, false } },
        { "failed", Manager::PROFILE_MANAGER_INSTALL_FAILED, false, { true, true, nullptr, false } },
        { "failed, installs by itself", Manager::PROFILE_MANAGER_INSTALL_FAILED, true, { true, false, offer, false } },
        { "installed, first profile", Manager::PROFILE_MANAGER_INSTALLED_NO_PROFILE, false,
            { false, false, done, false } },
        { "installed, other profiles", Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES, false,
            { false, false, nullptr, true } },
    };
    // One panel lives through every state; each state also gets a new panel.
    BackupManagerInstallationPanel lasting(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the state changes, so that both the panel being updated and the new one see
        // the value of this case.
        agent->autoInstall = c.autoInstall;
        // Only the state with other profiles needs a name in the list; an empty list would lead
        // the manager to NO_PROFILE instead.
        const QString profiles = c.state == Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES
            ? list({ QStringLiteral("Work") }, 0)
            : QStringLiteral("<profiles/>");
        reach(c.state, profiles);
        // Built after the state was reached, so it gets its look from the manager's present state,
        // while lasting has to get it from the change.
        BackupManagerInstallationPanel fresh(nullptr);
        {
            SCOPED_TRACE("new panel");
            expectLook(fresh, c.look);
        }
        {
            SCOPED_TRACE("panel following the manager");
            expectLook(lasting, c.look);
        }
        // The engine's list flags Work as the default, yet the box of a new panel must start
        // unticked.
        if (c.look.defaultBox) {
            EXPECT_FALSE(fresh.findChild<QCheckBox*>(QStringLiteral("bmCheckBox"))->isChecked());
        }
    }
    // Installed without other profiles after the sentence was taken out: it comes back.
    reach(Manager::PROFILE_MANAGER_INSTALLED_NO_PROFILE);
    // The last row left the panel with the default box and no sentence, so this step shows that a
    // sentence once hidden can appear again.
    expectLook(lasting, { false, false, done, false });
}

// Tests renew the engine controllers; a manager kept from before would keep
// its state and never hear the new engine start.
TEST_F(TrayAgentPanelsTest, RenewedControllersComeWithAManagerThatHearsThem)
{
    reach(Manager::PROFILE_MANAGER_INSTALLED_NO_PROFILE);
    releaseControllers();
    manager = vl::model::ModelLazyFactory::getProfileManager();
    ASSERT_TRUE(manager);
    // Proves that this is a new manager: the old one had already reached NO_PROFILE.
    EXPECT_EQ(manager->getState(), Manager::PROFILE_MANAGER_NOT_USED);
    // Besides setting the state, this is the actual check: reach asserts that the new manager
    // heard the new controller's signal.
    reach(Manager::PROFILE_MANAGER_NOT_INSTALLED);
    BackupManagerInstallationPanel panel(nullptr);
    expectLook(panel, { false, true, nullptr, false });
}

TEST_F(TrayAgentPanelsTest, EveryNewInstallPanelOffersTheInstallationAndTheSentenceTicksTheBox)
{
    reach(Manager::PROFILE_MANAGER_NOT_INSTALLED);
    // Set to false on purpose: the panel's construction has to turn it back to true, which a value
    // already true could not show.
    manager->setInstallAsked(false);
    BackupManagerInstallationPanel panel(nullptr);
    auto* box = panel.findChild<QCheckBox*>(QStringLiteral("installBmCheckBox"));
    auto* sentence = panel.findChild<QLabel*>(QStringLiteral("installBmLabel"));
    EXPECT_TRUE(manager->installAsked());
    EXPECT_TRUE(box->isChecked());
    // The box starts ticked, so the first click on the sentence clears it and the second ticks it
    // again. Box and manager must agree after each.
    for (const bool expected : { false, true }) {
        emit sentence->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(box->isChecked(), expected);
        EXPECT_EQ(manager->installAsked(), expected);
    }
    // The loop ended with the box ticked, so a direct click on it has to withdraw the request.
    box->click();
    EXPECT_FALSE(manager->installAsked());
    emit sentence->linkHovered(QStringLiteral("#"));
    EXPECT_EQ(sentence->cursor().shape(), Qt::ArrowCursor);
    // The sentence is a link to click, and its text is shown as text.
    setText("QT_BACKUP_BACKUPMANAGER_INSTALL_SPEACH", QStringLiteral("Install <b>it</b>"));
    panel.slot_localize();
    // The sentence is rich text because of its link, so markup in a translation has to be escaped
    // or it would be taken as formatting.
    EXPECT_TRUE(sentence->text().contains(QStringLiteral("Install &lt;b&gt;it&lt;/b&gt;")));
}

TEST_F(TrayAgentPanelsTest, TickingTheDefaultBoxSetsTheFlagAndChangesNothingElse)
{
    reach(Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES, list({ QStringLiteral("Work") }, 0));
    BackupManagerInstallationPanel panel(nullptr);
    EXPECT_FALSE(manager->isDefaultProfile());
    // Watches from after the panel was built, so the single change counted below is the one made
    // by the click.
    QSignalSpy changed(manager.data(), &Manager::dataChanged);
    panel.findChild<QCheckBox*>(QStringLiteral("bmCheckBox"))->click();
    EXPECT_TRUE(manager->isDefaultProfile());
    EXPECT_EQ(changed.count(), 1);
    // The manager's news reaches this very panel too; it must look the same afterwards.
    expectLook(panel, { false, false, nullptr, true });
}

TEST_F(TrayAgentPanelsTest, LanguageChangeRetranslatesTheStateTexts)
{
    // With automatic installation and a failed attempt the panel shows the error and the
    // replacement sentence together, so one panel covers both texts.
    agent->autoInstall = true;
    reach(Manager::PROFILE_MANAGER_INSTALL_FAILED);
    BackupManagerInstallationPanel panel(nullptr);
    setText("QT_BACKUP_BACKUPMANAGER_INSTALL_FAILED", QStringLiteral("Échec"));
    setText("QT_BACKUP_BACKUPMANAGER_INSTALL_SPEACH", QStringLiteral("Sera installé"));
    // The texts were changed after the panel was built; this call is what has to bring them in.
    panel.slot_localize();
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("bmErrorLabel"))->text(), QStringLiteral("Échec"));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("replacementLabel"))->text(), QStringLiteral("Sera installé"));
}

TEST_F(TrayAgentPanelsTest, DefaultProfileChoiceFollowsTheEnginesList)
{
    // 200 wide letters would need far more than the 310 pixels allowed below, so a choice that
    // grew with its content would fail.
    const QString longName = QString(200, QLatin1Char('L'));
    struct Case {
        const char* name;
        QStringList names;
        // Also the index passed to list, which matches no name when it is -1.
        int flagged; // -1: none
        QString expected;
        int state;
    };
    const int others = Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES;
    // Covers the three ways to a default: the flagged profile wins, without a flag the first name
    // is taken, and an empty list gives an empty name.
    const Case cases[] = {
        { "several, second flagged", { "Home", longName, "Work" }, 1, longName, others },
        { "none flagged", { "Home", "Work" }, -1, "Home", others },
        { "empty list", {}, -1, QString(), Manager::PROFILE_MANAGER_INSTALLED_NO_PROFILE },
    };
    // The widget is built while no agent is installed, so its first appearance has to come from
    // the manager's later news.
    reach(Manager::PROFILE_MANAGER_NOT_INSTALLED);
    QWidget host;
    host.resize(310, 200);
    // Owned by host, which lives on the stack, so it needs no delete.
    auto* choice = new SelectDefaultProfileWidget(&host);
    host.show();
    // Not installed: nothing to choose.
    EXPECT_FALSE(choice->isVisible());
    auto* box = choice->findChild<QComboBox*>(QStringLiteral("combobox"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One refill is announced because the choice asks for the list again after the manager
        // did. Each pass thus queues two equal answers.
        reach(c.state, list(c.names, c.flagged), 1);
        EXPECT_TRUE(choice->isVisible());
        ASSERT_EQ(box->count(), c.names.size());
        EXPECT_EQ(box->currentText(), c.expected);
        // Box and manager are compared with the same value, since the manager could hold another
        // default than the one displayed.
        EXPECT_EQ(manager->getDefaultProfile(), c.expected);
        // A long name does not widen the options editor.
        EXPECT_LE(choice->sizeHint().width(), 310);
    }
    // The last case emptied the list, so two names are needed again before the second can be
    // chosen.
    reach(Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES, list({ "Home", "Work" }, 0), 1);
    box->setCurrentIndex(1);
    EXPECT_EQ(manager->getDefaultProfile(), QStringLiteral("Work"));
}

TEST_F(TrayAgentPanelsTest, InstallButtonStartsOneInstallationUntilTheNextNews)
{
    reach(Manager::PROFILE_MANAGER_NOT_INSTALLED);
    QWidget host;
    auto* option = new BackupManagerOptionInstall(&host);
    host.show();
    auto* button = option->findChild<QPushButton*>(QStringLiteral("installButton"));
    EXPECT_EQ(button->text(), vl::view::translate("QT_BACKUP_BACKUPMANAGER_INSTALL_BUTTON"));
    EXPECT_FALSE(option->findChild<QLabel*>(QStringLiteral("image"))->pixmap().isNull());
    // Forgets the calls made so far, so the counts below start at zero.
    vlBackupControl_ClearJournal();
    button->click();
    // The first click disables the button, and Qt ignores a click on a disabled one; the count
    // must therefore stay at one.
    button->click();
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_XstallSoftware"), 1u);
    EXPECT_FALSE(button->isEnabled());

    const auto app = vl::core::AppActionController::getInstance();
    // A failed installation enables the button again, so the person can retry. The widget stays on
    // view for that.
    emit app->signal_applicationInstallerEnd(false, QString());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(option->isVisible());
    button->click();
    // The journal was not cleared in between, so the total is two: one call before the failure and
    // one after it.
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_XstallSoftware"), 2u);
    emit app->signal_applicationInstallerEnd(true, QString());
    EXPECT_FALSE(option->isVisible());
    // Once installed it stays away, whatever follows.
    reach(Manager::PROFILE_MANAGER_NOT_INSTALLED);
    // The manager reports a missing agent once more, which showed the option at the start of the
    // test but must not bring it back now.
    EXPECT_FALSE(option->isVisible());
}

TEST_F(TrayAgentPanelsTest, PagesHostThePanelsExceptOnAU3Drive)
{
    reach(Manager::PROFILE_MANAGER_NOT_INSTALLED);
    for (const bool u3 : { false, true }) {
        SCOPED_TRACE(u3 ? "U3" : "not U3");
        // Set before the page and the editor are built, and both are made anew in each pass, so
        // each is built under the value being tested.
        agent->setIsU3(u3);
        vl::view::BackupProfileWidget page(profile, nullptr);
        auto* area = page.findChild<QWidget*>(QStringLiteral("backupManagerLayout"));
        // Searched below the layout area and not the whole page, so a panel put in the wrong place
        // fails too.
        const auto installPanels = area->findChildren<BackupManagerInstallationPanel*>();
        EXPECT_EQ(installPanels.size(), u3 ? 0 : 1);
        if (!u3) {
            // The page's language change reaches the panel.
            setText("QT_BACKUP_BACKUPMANAGER_DEFAULT_USE_DEFAULT_PROFILE", QStringLiteral("Back it up"));
            page.slot_localize();
            EXPECT_EQ(installPanels[0]->findChild<QCheckBox*>(QStringLiteral("bmCheckBox"))->text(),
                QStringLiteral("Back it up"));
        }

        vl::view::AdvancedSettingsWidget editor(profile, nullptr, true);
        auto* frame = editor.findChild<QWidget*>(QStringLiteral("backupManagerFrame"));
        EXPECT_EQ(frame->findChildren<SelectDefaultProfileWidget*>().size(), u3 ? 0 : 1);
        EXPECT_EQ(frame->findChildren<BackupManagerOptionInstall*>().size(), u3 ? 0 : 1);
        // The editor is not shown, so isHidden is the right question: for a child widget it tells
        // whether it was hidden explicitly, not whether it is on screen.
        EXPECT_EQ(editor.findChild<QWidget*>(QStringLiteral("backupManagerFrame_2"))->isHidden(), u3);
    }
}

} // namespace
} // namespace vl::test
