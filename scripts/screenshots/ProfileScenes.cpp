// The profile choosers and profile dialogs, on profiles made here: plain and
// encrypted, one that cannot be opened, a very long name and an
// Arabic-language one.

#include "Scene.h"

#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "engine/RequestResult.h"
#include "model/AbstractProfileManager.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/backup/CarouselWidget.h"
#include "view/backup/BackupManagerLoginDialog.h"
#include "view/backup/BackupProfileWidget.h"
#include "view/backup/BackupSetupWindow.h"
#include "view/backup/ChangePasswordWidget.h"
#include "view/backup/DeleteProfileWidget.h"
#include "view/shell/LoginWindow.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QSharedPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace {

using vl::model::BackupProfileModel;
using vl::model::ProfileModel;

// Builds one sample profile and hands it out through the base-class pointer that the choosers and
// dialogs take. The five arguments are what tells the samples apart; the backup date, file count
// and size are the same fixed strings for each of them, so pictures do not change from run to run.
QSharedPointer<ProfileModel> profile(const QString& name, ProfileModel::platform_t platform, bool encrypted,
    const QString& hint, const QString& language)
{
    // Held as the derived type while it is filled, and converted to a ProfileModel pointer at the
    // return. The reference count carries over, so the caller's pointer keeps the object alive.
    auto made = QSharedPointer<BackupProfileModel>::create();
    made->setProfileName(name);
    made->setPlatform(platform);
    made->setEncrypted(encrypted);
    made->setProfileHint(hint);
    made->setProfileLanguageBackup(language);
    made->setLastBackupDate(QStringLiteral("20250314T153005"));
    made->setNumberOfFile(QStringLiteral("12408"));
    made->setSize(QStringLiteral("19541495808"));
    return made;
}

// Makes a fresh set of five profiles on each call, so a window that changes one of them leaves the
// next scene's set untouched. Callers also pick from it by position: changePassword() and
// deletion() take the entry at index 1.
QList<QSharedPointer<ProfileModel>> sampleProfiles()
{
    auto home = profile(QStringLiteral("Home office"), ProfileModel::PLATFORM_MAC, true, QStringLiteral("The usual one"),
        QStringLiteral("EN"));
    // The only sample marked as default. It is also encrypted and has a hint, which is what the
    // password and deletion dialogs are then given.
    home->setDefaultProfile(true);
    auto gone = profile(QStringLiteral("Old laptop"), ProfileModel::PLATFORM_LINUX, true, QStringLiteral("Attic"),
        QStringLiteral("EN"));
    // The only sample marked as not available; the other four keep the state the model starts
    // with.
    gone->setAvailable(false);
    // The order is part of the contract: Travel is 0, Home office 1, Old laptop 2, the long name 3
    // and the Arabic one 4. A profile added before Home office would silently change the subject
    // of the dialogs that use at(1).
    return { profile(QStringLiteral("Travel"), ProfileModel::PLATFORM_WIN32, false, QString(), QStringLiteral("EN")),
        home, gone,
        profile(QStringLiteral("Family photo library of the whole house, kept on the blue disk in the study "
                               "since the spring of the year the children started school"),
            ProfileModel::PLATFORM_MAC, false, QString(), QStringLiteral("EN")),
        profile(QString::fromUtf8("\u0646\u0633\u062e\u0629 \u0627\u0644\u0645\u0646\u0632\u0644"),
            ProfileModel::PLATFORM_MAC, true, QString::fromUtf8("\u0627\u0644\u0645\u0639\u062a\u0627\u062f"),
            QStringLiteral("AR")) };
}

// The engine's answer for a listed profile whose record on the drive does not read.
constexpr wchar_t kUnopened[] = L"<error code=\"65756\" criticity=\"MEDIUM\">The record of the profile "
                                L"&quot;Home&quot; in /media/anna/BACKUP/profiles/Home could not be read (it is not a "
                                L"regular file): the profile cannot be opened, and the record is left as it is</error>";

// The same answer for a record on a drive mounted deep: `length` characters
// of folders in names of up to `longestName`.
std::wstring unopenedDeep(int length, int longestName)
{
    // Eleven characters to start with, and they count towards `length`. A `length` of 11 or less
    // leaves the path as it is, because the loop below does not run.
    QString path = QStringLiteral("/media/anna");
    // Each round adds a slash and one folder named by a repeated letter, cut so that the last one
    // lands on `length`. For 200 and 40 the path grows 11, 52, 93, 134, 175, and the fifth folder
    // gets 200 - 175 - 1 = 24 letters, which makes 200. For 700 and 255 it grows 11, 267, 523, and
    // the third folder gets 176. The floor of one letter avoids an empty folder name; when just
    // one character is left, the path ends one longer than asked.
    for (char letter = 'a'; path.size() < length; ++letter)
        path += QLatin1Char('/')
            + QString(qMin(longestName, qMax(1, length - static_cast<int>(path.size()) - 1)), QLatin1Char(letter));
    // The path goes in before "/profiles/Home", so the full path in the message is 14 characters
    // longer than `length`. The quotes around the name stay as entities because the answer is XML.
    return QStringLiteral("<error code=\"65756\" criticity=\"MEDIUM\">The record of the profile &quot;Home&quot; in "
                          "%1/profiles/Home could not be read (it is not a regular file): the profile cannot be "
                          "opened, and the record is left as it is</error>")
        .arg(path)
        .toStdWString();
}

// Builds the backup line's login window and then fills its carousel by hand. What the engine
// answers during startLogin() must be queued by the scene before this call; `profiles` reaches
// only the carousel, afterwards, and replaces the list it was given until then. An empty list is
// passed on as well.
std::unique_ptr<QWidget> loginWith(const QList<QSharedPointer<ProfileModel>>& profiles, bool wrongPassword)
{
    auto window = std::make_unique<vl::view::LoginWindow>(nullptr);
    window->startLogin();
    if (auto* carousel = window->findChild<vl::view::CarouselWidget*>())
        carousel->setProfileList(profiles);
    // Comes last, so that the chooser reacts with its final list in place. The slot is called by
    // name through the meta-object and, as everything runs in one thread, has finished before the
    // window is returned.
    if (wrongPassword)
        if (auto* chooser = window->findChild<QWidget*>(QStringLiteral("ChooseProfileCarouselWidget")))
            QMetaObject::invokeMethod(chooser, "slot_profileOpenError");
    return window;
}

// The login model comes from a shared factory, so the profile set here stays in it after the
// dialog is gone, until another scene or the end of main() replaces it. It must be set before the
// dialog is made from that model.
std::unique_ptr<QWidget> changePassword(bool failed)
{
    const auto login = vl::model::ModelLazyFactory::getLoginProfileModel();
    login->setProfile(sampleProfiles().at(1));
    auto dialog = std::make_unique<vl::view::ChangePasswordWidget>(login, nullptr);
    // All three fields get the same text, so the new password and its confirmation agree and a
    // mismatch between them is not what this scene shows. The names must be those of line edits in
    // the dialog, as the lookups are used directly.
    if (failed) {
        for (const char* name : { "oldPasswordEdit", "newPasswordEdit", "newPasswordConfirmEdit" })
            dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QStringLiteral("short"));
    }
    return dialog;
}

// Both scenes use the encrypted default profile and differ only in the extra call, which takes the
// same dialog on to its second state.
std::unique_ptr<QWidget> deletion(bool confirm)
{
    auto dialog = std::make_unique<vl::view::DeleteProfileWidget>(sampleProfiles().at(1), nullptr);
    if (confirm)
        dialog->translateDeleteDialog();
    return dialog;
}

// The engine tells the tray agent's state: installed or not, with this
// computer's profiles; a failed installation follows a start without agent.
// `refills` more answers serve the default-profile choices that read the list.
void agentState(bool installed, bool failed, const QString& profiles, int refills = 0)
{
    // The bound is inclusive: `refills` of 0 queues one list and 2 would queue three, one for the
    // first reading and one for each further reading.
    for (int asked = 0; asked <= refills; ++asked)
        vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", profiles.toStdWString().c_str());
    // Queued, like the lists above, before the signal below goes out, so the answers are waiting
    // by the time its receivers ask for them.
    vlBackupControl_QueueAnswer(
        "vlAPP_IsManagerInstalled", installed ? L"<manager installed=\"true\"/>" : L"<manager installed=\"false\"/>");
    // Emitted on the shared controller from outside, as the engine start would do it. The failed
    // installation must follow, because it is reported on top of a state that is already known.
    emit vl::core::BackupActionController::getInstance()->signal_engineStarted();
    if (failed)
        emit vl::core::AppActionController::getInstance()->signal_applicationInstallerEnd(false, QString());
}

// Three profiles, of which exactly one is the default. Kept as a QString because agentState()
// takes one; the scene that queues it directly converts it to a wide string itself.
const QString kOtherProfiles = QStringLiteral(
    "<profiles><profile name=\"Home office\" isDefault=\"true\"/><profile name=\"Travel\" isDefault=\"false\"/>"
    "<profile name=\"Family photo library of the whole house, kept on the blue disk in the study\" "
    "isDefault=\"false\"/></profiles>");

// Builds the wizard with `installed` true and moves it to `page` through its controller. The scene
// that needs it false makes its own BackupWizard.
std::unique_ptr<QWidget> wizardOn(vl::view::setupState_t page)
{
    auto wizard = std::make_unique<BackupWizard>(true);
    // Changes the page before the tab is chosen below, so the tab is set on the page that ends up
    // showing. Tabs count from 0, so index 1 is the second one; other pages keep whatever tab they
    // have.
    wizard->showPage(page);
    // The agent's panels sit on the options editor's settings tab.
    if (auto* tabs = wizard->findChild<QTabWidget*>(QStringLiteral("tabWidget")); tabs && page == vl::view::SETUP_OPTIONS)
        tabs->setCurrentIndex(1);
    return wizard;
}

// The tray agent's password prompt for its default profile, as its
// controller shows it: first asked, or again after a refused password.
std::unique_ptr<QWidget> trayAgentPrompt(bool refused)
{
    // The profile name is given twice, to the constructor and to setProfileManager(), which adds
    // the hint. Both must name the same profile for the prompt to be consistent.
    auto dialog = std::make_unique<vl::view::BackupManagerLoginDialog>(QStringLiteral("Home office"), nullptr);
    dialog->setProfileManager(QStringLiteral("Home office"), QStringLiteral("The usual one"));
    // Called for the first prompt too, with false, so both states take the same path and differ
    // only in this flag.
    dialog->setBadPassword(refused);
    return dialog;
}

} // namespace

// Returns recipes, not windows: a make function runs when the renderer reaches its scene. Engine
// answers are therefore queued inside the functions, right before the window that reads them is
// built. Queued while this list is put together, they would all be waiting at once and an earlier
// scene could use up those of a later one.
QList<Scene> profileScenes()
{
    return {
        { "LoginWindow", "profiles", [] { return loginWith(sampleProfiles(), false); }, {}, "backup" },
        { "LoginWindow", "profile-error", [] { return loginWith(sampleProfiles(), true); }, {}, "backup" },
        { "LoginWindow", "no-profile",
            [] {
                // An empty list for the window's own reading; the empty list given to loginWith()
                // then says the same to the carousel.
                vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<profiles/>");
                return loginWith({}, false);
            },
            {}, "backup" },
        { "LoginWindow", "unopened-profile",
            [] {
                vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<profiles><name>Home</name></profiles>");
                // One name in the list, so one record answer. The two calls belong together: a
                // name added to the list needs its own answer here.
                vlBackupControl_QueueAnswer("vlBackup_ReadProfile", kUnopened);
                return loginWith({}, false);
            },
            {}, "backup" },
        // "Log in" with only that profile: the notice adds why nothing opened.
        { "LoginWindow", "unopened-profile-log-in",
            [] {
                vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<profiles><name>Home</name></profiles>");
                vlBackupControl_QueueAnswer("vlBackup_ReadProfile", kUnopened);
                // The carousel stays empty, so the call to the chooser's error slot happens with
                // no profile to choose from.
                return loginWith({}, true);
            },
            {}, "backup" },
        { "LoginWindow", "profiles-and-unopened-profile",
            [] {
                // Two names need two record answers, queued in the same order: a readable record
                // for Travel, then the error for Home.
                vlBackupControl_QueueAnswer(
                    "vlBackup_ListProfiles", L"<profiles><name>Travel</name><name>Home</name></profiles>");
                vlBackupControl_QueueAnswer(
                    "vlBackup_ReadProfile", L"<profile><profileinfo><login name=\"Travel\"/></profileinfo></profile>");
                vlBackupControl_QueueAnswer("vlBackup_ReadProfile", kUnopened);
                // The sample profiles go into the carousel after the window has asked for its
                // list, so the cards come from the samples while the answers above serve the
                // window's own reading.
                return loginWith(sampleProfiles(), false);
            },
            {}, "backup" },
        // The record on a drive mounted 200 characters deep, then 700 deep in names of 255.
        { "LoginWindow", "profiles-and-unopened-profile-deep-drive",
            [] {
                vlBackupControl_QueueAnswer(
                    "vlBackup_ListProfiles", L"<profiles><name>Travel</name><name>Home</name></profiles>");
                vlBackupControl_QueueAnswer(
                    "vlBackup_ReadProfile", L"<profile><profileinfo><login name=\"Travel\"/></profileinfo></profile>");
                // Folders of 40 letters give the long path many slashes. The scene with names of
                // 255 gives a text with long stretches that have none.
                vlBackupControl_QueueAnswer("vlBackup_ReadProfile", unopenedDeep(200, 40).c_str());
                return loginWith(sampleProfiles(), true);
            },
            {}, "backup" },
        { "LoginWindow", "unopened-profile-names-of-255",
            [] {
                vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<profiles><name>Home</name></profiles>");
                vlBackupControl_QueueAnswer("vlBackup_ReadProfile", unopenedDeep(700, 255).c_str());
                return loginWith({}, true);
            },
            {}, "backup" },
        { "BackupManagerLoginDialog", "ask", [] { return trayAgentPrompt(false); }, {}, "backup" },
        { "BackupManagerLoginDialog", "wrong-password", [] { return trayAgentPrompt(true); }, {}, "backup" },
        { "ChangePasswordWidget", "open", [] { return changePassword(false); }, {}, "backup" },
        { "ChangePasswordWidget", "invalid", [] { return changePassword(true); }, {}, "backup" },
        { "DeleteProfileWidget", "question", [] { return deletion(false); } },
        { "DeleteProfileWidget", "confirm", [] { return deletion(true); } },
        { "BackupSetupWindow", "drive",
            [] {
                // One drive: a folder of the renderer's own data folder.
                const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/KEY");
                QDir().mkpath(folder);
                // The path is escaped because it stands inside a quoted XML attribute, where an
                // ampersand or a quote in a folder name would break the answer. The folder has
                // been created first, so the path named here exists when the wizard reads it.
                vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives",
                    QStringLiteral("<drives><drive name=\"VELMORA KEY\" description=\"USB flash drive\" "
                                   "capacity=\"15258\" free=\"700\" isSystemDisk=\"false\" fileSystem=\"vfat\" "
                                   "path=\"%1\" driveType=\"REMOVABLE\"/></drives>")
                        .arg(folder.toHtmlEscaped())
                        .toStdWString()
                        .c_str());
                // Made by hand because wizardOn() passes true for `installed`, and this page is
                // shown for a wizard built with false.
                auto wizard = std::make_unique<BackupWizard>(false);
                wizard->showPage(vl::view::SETUP_INSTALL);
                return std::unique_ptr<QWidget>(std::move(wizard));
            },
            {}, "backup" },
        { "BackupSetupWindow", "online", [] { return wizardOn(vl::view::SETUP_ONLINE_OR_SERVICES); }, {}, "backup" },
        { "BackupSetupWindow", "profile-name-of-unopened-profile",
            [] {
                auto wizard = wizardOn(vl::view::SETUP_PROFILE);
                auto* page = wizard->findChild<vl::view::BackupProfileWidget*>();
                // The same name as in the list queued by the ready step below; the refusal is
                // about this name, so the two must stay equal.
                page->findChild<QLineEdit*>(QStringLiteral("profileNameValue"))->setText(QStringLiteral("Home"));
                return wizard;
            },
            // The refusal comes once the page has checked its fields, as after Next.
            [](QWidget* wizard) {
                auto* page = wizard->findChild<vl::view::BackupProfileWidget*>();
                auto* error = page->findChild<QLabel*>(QStringLiteral("errorTxt"));
                const auto* check = page->findChild<QTimer*>(QStringLiteral("validationTimer"));
                // Waits for the page's validation timer to stop, at most 100 rounds of 20 ms, so
                // about two seconds. The bound keeps a timer that goes on restarting from hanging
                // the run.
                for (int waited = 0; check->isActive() && waited < 100; ++waited) {
                    // A nested event loop, not a plain sleep: the validation timer can fire only
                    // while events are processed.
                    QEventLoop pause;
                    QTimer::singleShot(20, &pause, &QEventLoop::quit);
                    pause.exec();
                }
                // Queued after the wait, so that the checks running meanwhile cannot take these
                // answers, and before the slot that brings the refusal.
                vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<profiles><name>Home</name></profiles>");
                vlBackupControl_QueueAnswer("vlBackup_ReadProfile", kUnopened);
                page->slot_displayProfileCreationMessage(vl::core::RequestResult::fromValue(
                    QStringLiteral("65719"), QStringLiteral("MEDIUM"), QStringLiteral("Profile already exist")));
                // A label counts as visible only when its window is shown too. The renderer shows
                // the window before it calls this step; if the label stays hidden, the scene is
                // reported as not ready.
                return error->isVisible();
            },
            "backup" },
        // The tray agent's panels follow one process-wide manager: these go last, in state order.
        { "BackupSetupWindow", "profile-agent-offer",
            [] {
                agentState(false, false, QStringLiteral("<profiles/>"));
                return wizardOn(vl::view::SETUP_PROFILE);
            },
            {}, "backup" },
        { "BackupSetupWindow", "profile-agent-failed",
            [] {
                agentState(false, true, QStringLiteral("<profiles/>"));
                return wizardOn(vl::view::SETUP_PROFILE);
            },
            {}, "backup" },
        { "BackupSetupWindow", "options-agent-install", [] { return wizardOn(vl::view::SETUP_OPTIONS); }, {},
            "backup" },
        { "BackupSetupWindow", "profile-agent-installed",
            [] {
                agentState(true, false, QStringLiteral("<profiles/>"));
                return wizardOn(vl::view::SETUP_PROFILE);
            },
            {}, "backup" },
        { "BackupSetupWindow", "profile-agent-default",
            [] {
                agentState(true, false, kOtherProfiles);
                return wizardOn(vl::view::SETUP_PROFILE);
            },
            {}, "backup" },
        { "BackupSetupWindow", "options-agent-default",
            [] {
                // Read once more by the options page's default-profile choice.
                vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", kOtherProfiles.toStdWString().c_str());
                // Makes no agentState() call of its own: the agent is still installed with the
                // default profile set by the scene before it, so the two must stay next to each
                // other.
                return wizardOn(vl::view::SETUP_OPTIONS);
            },
            {}, "backup" },
    };
}
