// The sync setup wizard as its controller leaves it on each step: the page,
// the marked step and the footer's buttons.

#include "Scene.h"

#include "controller/SyncSetupController.h"
#include "model/LostAndFoundModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"
#include "model/SyncStartModel.h"
#include "model/SyncedItem.h"
#include "view/shell/SetupTypes.h"
#include "view/sync/FileOptionsWidget.h"
#include "view/sync/LostAndFoundWidget.h"
#include "view/sync/InstallWidgetv2.h"
#include "view/sync/SyncSetupWindow.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using namespace vl::view;

// Demo drives as folders of their own: a key, a disk, a share and a player.
void queueDemoDrives()
{
    // Static, so the folders outlive this call: the queued answer holds only paths, and the page
    // may look at them much later. The directory is removed when the program ends. Later calls
    // reuse the same root, and mkpath also succeeds on a folder that already exists.
    static QTemporaryDir root;
    // All fields are text because they go straight into XML attributes. They are inserted without
    // escaping, so an entry must not contain a quote, an ampersand or an angle bracket.
    const struct {
        const char* name;
        const char* type;
        const char* description;
        const char* capacity;
        const char* free;
    } drives[] = {
        { "VELMORA KEY", "REMOVABLE", "USB flash drive", "15258", "700" },
        { "Backup disk", "FIXED", "External hard drive, USB 3", "953869", "412330" },
        { "Family share", "REMOTE", "Network share on the home server", "1907729", "1204021" },
        { "Walk player", "MP3", "Media player", "7629", "2110" },
    };
    QString xml = QStringLiteral("<drives>");
    for (const auto& drive : drives) {
        const QString path = root.filePath(QString::fromLatin1(drive.name));
        QDir().mkpath(path);
        // Only the path is escaped, as it comes from the system's temporary location. The
        // arguments go in by position, so path is %5 and type %6, although the table lists the
        // type second. One arg call with all six replaces them in a single pass, so a percent sign
        // in a path is not taken for a placeholder.
        xml += QStringLiteral("<drive name=\"%1\" description=\"%2\" capacity=\"%3\" free=\"%4\" "
                              "isSystemDisk=\"false\" fileSystem=\"vfat\" path=\"%5\" driveType=\"%6\"/>")
                   .arg(QString::fromLatin1(drive.name), QString::fromLatin1(drive.description),
                       QString::fromLatin1(drive.capacity), QString::fromLatin1(drive.free), path.toHtmlEscaped(),
                       QString::fromLatin1(drive.type));
    }
    xml += QStringLiteral("</drives>");
    vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", xml.toStdWString().c_str());
}

// A well-formed list with no entries, so the page gets an answer and finds no drive in it.
void queueNoDrive() { vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", L"<drives />"); }

// Fills a field through key events, as a user would, so the field's own input handling runs. The
// field argument is the object name of a QLineEdit somewhere below window; it must exist, since
// the result of the search is used unchecked.
void typeIn(QWidget* window, const char* field, const QString& text)
{
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(field));
    // With everything selected, the first key replaces the old text instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The wizard with its controller in reach, to give the options what the
// engine would have loaded.
class Wizard : public SyncSetupWindow
{
public:
    // The using line below makes controller public here, which lets the free functions in this
    // file drive the wizard.
    Wizard()
        : SyncSetupWindow(false, true, nullptr)
    {
    }
    using SyncSetupWindow::controller;
};

// Fills the three option models, each between its own beginUpdate and endUpdate. wizardOn calls
// this before it changes the step, so the values are in place when the options page comes up.
void loadOptions(vl::controller::SyncSetupController* controller)
{
    const auto mail = controller->getMailOptionModel();
    mail->beginUpdate();
    // Cleared first, so the list holds just the entries added here; the selection follows once its
    // entry exists.
    mail->clearAvailableSource();
    for (const char* id : { "", "outlook", "windows_mail" })
        mail->addAvailableSource(QString::fromLatin1(id));
    mail->setSelectedSource(QStringLiteral("outlook"));
    mail->endUpdate();
    const auto files = controller->getFileOptionModel();
    files->beginUpdate();
    // Documents and spreadsheets, and pictures: both groups in part.
    files->setFileType(0xB);
    files->endUpdate();
    const auto others = controller->getOtherOptionsModel();
    others->beginUpdate();
    others->clearSupportedBrowsers();
    others->addSupportedBrowser(QStringLiteral("IE"));
    others->addSupportedBrowser(QStringLiteral("firefox"));
    // Has to be one of the browsers added above.
    others->setSelectedBrowser(QStringLiteral("firefox"));
    others->setSecureBrowsing(true);
    others->setWallpaperSelected(true);
    others->setAutoSyncSelected(false);
    others->endUpdate();
}

// The first synchronisation half done, played into the run model that the
// run page follows: the files part, its first items handled; or ended, with
// one file the engine could not take (something in the way on the drive).
void playFirstRun(bool ended)
{
    // Taken from the factory, not from the window: the page sees these events because it follows
    // the same model.
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    const char* const files[] = { "Documents/Letters/landlord.odt", "Documents/Recipes/apple-pie.txt",
        "Pictures/Holidays/Lisbon/tram.jpg", "Music/Jazz/take-five.mp3" };
    run->startSync(vl::model::SSEP_FILES);
    // Only four files are handled below, so against a maximum of 10 the part stays visibly
    // unfinished.
    run->setMaxItem(10, vl::model::SSEP_FILES);
    run->sendPreSyncEnd();
    for (const char* file : files) {
        vl::model::SyncedItem handled;
        handled.setName(QStringLiteral("/Users/ann/") + QLatin1String(file));
        handled.setActionType(0x1);
        handled.setType(QStringLiteral("ITEM_FILE"));
        run->addItemSynced(handled, vl::model::SSEP_FILES);
        run->setNewProgession(1, vl::model::SSEP_FILES);
    }
    // The half-done scene stops here without endSync, which leaves the run open.
    if (!ended)
        return;
    vl::model::SyncedItem failed;
    failed.setName(QStringLiteral("/Users/ann/Documents/Letters/2024/From the bank/Statements/blocked.doc"));
    failed.setActionType(0x108);
    failed.setType(QStringLiteral("ITEM_FILE"));
    failed.setErrorCode(20);
    failed.setFailureCause(QStringLiteral("FOLDER_IN_THE_WAY"));
    run->addItemSynced(failed, vl::model::SSEP_FILES);
    // The maximum drops from 10 to 5 to match what was played: four files handled plus one failed.
    // Progress 5 of 5 then fills the part before the run is ended.
    run->setMaxItem(5, vl::model::SSEP_FILES);
    run->setNewProgession(5, vl::model::SSEP_FILES);
    run->endSync(QString());
}

// The page as its controller shows it: its step marked, Back and Next as
// the controller sets them there.
std::unique_ptr<QWidget> wizardOn(setupState_t state, bool skypeOffered,
    const std::function<void(QWidget*)>& prepare = {}, bool drives = true, bool runEnded = false)
{
    // The drive page asks for the drives when it is shown; no other page does.
    if (state == SETUP_INSTALL && drives)
        queueDemoDrives();
    else if (state == SETUP_INSTALL)
        queueNoDrive();
    // Created only after the drive answer is queued, so the answer is waiting whenever the page
    // asks.
    auto window = std::make_unique<Wizard>();
    if (state == SETUP_OPTIONS)
        loadOptions(window->controller());
    // The slot is looked up by name at run time, so a changed name or parameter list still
    // compiles and the call merely returns false, which is not checked here. On the same thread it
    // runs at once, thus before the step changes.
    QMetaObject::invokeMethod(window.get(), "slot_initServicesToInstall", Q_ARG(bool, skypeOffered),
        Q_ARG(bool, false), Q_ARG(bool, true));
    window->controller()->changeStep(state);
    // Runs after the step change, so it acts on the page being shown. The default is an empty
    // function, which tests as false.
    if (prepare)
        prepare(window.get());
    // Played last, when the run page is already there to follow the events.
    if (state == SETUP_RUN)
        playFirstRun(runEnded);
    return window;
}

} // namespace

QList<Scene> syncSetupScenes()
{
    const struct {
        const char* name;
        setupState_t step;
        bool skypeOffered;
    } states[] = {
        { "welcome", SETUP_WELCOME, true },
        { "install", SETUP_INSTALL, true },
        { "profile", SETUP_PROFILE, true },
        { "options", SETUP_OPTIONS, true },
        { "services", SETUP_ONLINE_OR_SERVICES, true },
        { "services-skype-installed", SETUP_ONLINE_OR_SERVICES, false },
        { "run", SETUP_RUN, true },
    };
    QList<Scene> scenes;
    for (const auto& state : states) {
        // Copied out because the scene's function runs after this loop and the local table are
        // gone; capturing state by reference would leave it dangling.
        const setupState_t step = state.step;
        const bool skype = state.skypeOffered;
        scenes.append({ QStringLiteral("SyncSetupWindow"), QString::fromLatin1(state.name),
            [step, skype] { return wizardOn(step, skype); }, {}, QStringLiteral("sync") });
    }
    // Kept out of the table, which has no column for the drives flag.
    scenes.append({ QStringLiteral("SyncSetupWindow"), QStringLiteral("install-no-drive"),
        [] {
            return wizardOn(SETUP_INSTALL, true, {}, false);
        },
        {}, QStringLiteral("sync") });
    scenes.append({ QStringLiteral("SyncSetupWindow"), QStringLiteral("run-ended-with-errors"),
        [] {
            return wizardOn(SETUP_RUN, true, {}, true, true);
        },
        {}, QStringLiteral("sync") });
    scenes.append({ QStringLiteral("SyncSetupWindow"), QStringLiteral("profile-errors"),
        [] {
            return wizardOn(SETUP_PROFILE, true, [](QWidget* window) {
                typeIn(window, "name", QStringLiteral("a.b"));
                typeIn(window, "password_1", QStringLiteral("secret"));
                // Differs from the first password only in the case of its last letter, so the two
                // match only if case is ignored.
                typeIn(window, "password_2", QStringLiteral("secreT"));
            });
        },
        {}, QStringLiteral("sync") });
    // The same page in the backup line's wizard: wider side spaces and drive buttons.
    scenes.append({ QStringLiteral("InstallWidgetv2"), QStringLiteral("backup"),
        [] {
            // This page is built without wizardOn, so its drive answer must be queued here, before
            // the page exists.
            queueDemoDrives();
            auto page = std::make_unique<InstallWidgetv2>(nullptr);
            page->slot_localize();
            page->resize(955, 486);
            return std::unique_ptr<QWidget>(std::move(page));
        },
        {}, QStringLiteral("backup") });
    return scenes;
}

QList<Scene> syncOptionScenes()
{
    QList<Scene> scenes;
    scenes.append({ QStringLiteral("LostAndFoundWidget"), QStringLiteral("filled"),
        [] {
            auto form = std::make_unique<LostAndFoundWidget>(nullptr);
            // The form's own record, filled in place.
            const auto record = form->record();
            record->setFirstName(QStringLiteral("Anna"));
            record->setLastName(QStringLiteral("Lindqvist"));
            record->setStreet(QStringLiteral("12 Harbour Street"));
            record->setZipCode(QStringLiteral("41103"));
            record->setCity(QStringLiteral("Gothenburg"));
            record->setEmail(QStringLiteral("anna@example.org"));
            record->setPhoneNumbers(QStringLiteral("+46 31 555 0100"));
            record->setCountry(QStringLiteral("Sweden"));
            // The returned model is dropped; the call is made for its effect on the form, and so
            // comes after the record is filled.
            form->getModel();
            return form;
        },
        {}, QStringLiteral("sync") });
    scenes.append({ QStringLiteral("FileOptionsWidget"), QStringLiteral("some-kinds"),
        [] {
            auto model = QSharedPointer<vl::model::SyncFileOptionModel>::create();
            auto dialog = std::make_unique<FileOptionsWidget>(
                model, vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
            dialog->slot_localize();
            // Set once the dialog exists, so the choice reaches it as a model update and not as a
            // starting value.
            model->beginUpdate();
            model->setFileType(0x19);
            model->endUpdate();
            return dialog;
        },
        {}, QStringLiteral("sync") });
    return scenes;
}
