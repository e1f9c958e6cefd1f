// The sync setup wizard as its controller leaves it on each step: the page,
// the marked step and the footer's buttons.

#include "Scene.h"

#include "view/shell/SetupTypes.h"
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
    static QTemporaryDir root;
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
        xml += QStringLiteral("<drive name=\"%1\" description=\"%2\" capacity=\"%3\" free=\"%4\" "
                              "isSystemDisk=\"false\" fileSystem=\"vfat\" path=\"%5\" driveType=\"%6\"/>")
                   .arg(QString::fromLatin1(drive.name), QString::fromLatin1(drive.description),
                       QString::fromLatin1(drive.capacity), QString::fromLatin1(drive.free), path.toHtmlEscaped(),
                       QString::fromLatin1(drive.type));
    }
    xml += QStringLiteral("</drives>");
    vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", xml.toStdWString().c_str());
}

void queueNoDrive() { vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", L"<drives />"); }

void typeIn(QWidget* window, const char* field, const QString& text)
{
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(field));
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

struct Step {
    setupState_t state;
    setupStep_t step;
    bool showBack;
    bool enableNext;
};

std::unique_ptr<QWidget> wizardOn(
    const Step& step, bool skypeOffered, const std::function<void(QWidget*)>& prepare = {}, bool drives = true)
{
    // The drive page asks for the drives when it is shown; no other page does.
    if (step.state == SETUP_INSTALL && drives)
        queueDemoDrives();
    else if (step.state == SETUP_INSTALL)
        queueNoDrive();
    auto window = std::make_unique<SyncSetupWindow>(false, true, nullptr);
    QMetaObject::invokeMethod(window.get(), "slot_initServicesToInstall", Q_ARG(bool, skypeOffered),
        Q_ARG(bool, false), Q_ARG(bool, true));
    window->slot_showBack(step.showBack);
    window->slot_enableBack(step.showBack);
    window->slot_showNext(step.state != SETUP_RUN);
    window->slot_enableNext(step.enableNext);
    window->slot_changeStep(step.step);
    window->slot_changeWidget(step.state);
    if (prepare)
        prepare(window.get());
    return window;
}

} // namespace

QList<Scene> syncSetupScenes()
{
    const struct {
        const char* name;
        Step step;
        bool skypeOffered;
    } states[] = {
        { "welcome", { SETUP_WELCOME, 1, false, false }, true },
        { "install", { SETUP_INSTALL, 2, true, true }, true },
        { "profile", { SETUP_PROFILE, 3, true, false }, true },
        { "options", { SETUP_OPTIONS, 4, true, true }, true },
        { "services", { SETUP_ONLINE_OR_SERVICES, 5, true, true }, true },
        { "services-skype-installed", { SETUP_ONLINE_OR_SERVICES, 5, true, true }, false },
        { "run", { SETUP_RUN, 6, false, false }, true },
    };
    QList<Scene> scenes;
    for (const auto& state : states) {
        const Step step = state.step;
        const bool skype = state.skypeOffered;
        scenes.append({ QStringLiteral("SyncSetupWindow"), QString::fromLatin1(state.name),
            [step, skype] { return wizardOn(step, skype); }, {}, QStringLiteral("sync") });
    }
    scenes.append({ QStringLiteral("SyncSetupWindow"), QStringLiteral("install-no-drive"),
        [] {
            return wizardOn({ SETUP_INSTALL, 2, true, false }, true, {}, false);
        },
        {}, QStringLiteral("sync") });
    scenes.append({ QStringLiteral("SyncSetupWindow"), QStringLiteral("profile-errors"),
        [] {
            return wizardOn({ SETUP_PROFILE, 3, true, false }, true, [](QWidget* window) {
                typeIn(window, "name", QStringLiteral("a.b"));
                typeIn(window, "password_1", QStringLiteral("secret"));
                typeIn(window, "password_2", QStringLiteral("secreT"));
            });
        },
        {}, QStringLiteral("sync") });
    // The same page in the backup line's wizard: wider side spaces and drive buttons.
    scenes.append({ QStringLiteral("InstallWidgetv2"), QStringLiteral("backup"),
        [] {
            queueDemoDrives();
            auto page = std::make_unique<InstallWidgetv2>(nullptr);
            page->slot_localize();
            page->resize(955, 486);
            return std::unique_ptr<QWidget>(std::move(page));
        },
        {}, QStringLiteral("backup") });
    return scenes;
}
