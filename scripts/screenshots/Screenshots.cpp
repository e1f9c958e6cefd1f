// Renders every window of the application that exists, offscreen, in both
// product lines, into PNG files named <Class>-<line>-<state>-<screen>.png.
//
//   vl_screenshots --screen 1280x1024 --out FOLDER
//   vl_screenshots --screen 1024x600 --check      (into a temporary folder)
//   vl_screenshots --check --line backup --scenes windows,widgets
//
// Each window is also checked the way a person would look at it: a window
// with no picture on it, a visible text that is empty, a text key or a form
// placeholder, and a text that does not fit its widget are reported, and
// the program then exits with 1.

#include "Scene.h"

#include "controller/OnlineBackupController.h"
#include "core/BrandingSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncMailOptionsModel.h"
#include "view/backup/BackupSetupWindow.h"
#include "view/online/OnlineFormWidget.h"
#include "view/online/OnlineLogOutWidget.h"
#include "view/online/OnlineLoggedWidget.h"
#include "view/online/OnlineLoginVisit.h"
#include "view/online/OnlinePanelWidget.h"
#include "view/online/OnlineRemoteWidget.h"
#include "view/online/OnlineSpaceWidget.h"
#include "view/shell/AboutWidget.h"
#include "view/shell/LoginWindow.h"
#include "view/shell/MarketingCampaign.h"
#include "view/shell/MarketingWebModule.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/SplashScreen.h"
#include "view/shell/VlWindow.h"
#include "view/sync/PinCodeDialog.h"
#include "view/sync/EmailOptionsWidget.h"
#include "view/sync/EulaDialog.h"
#include "view/sync/ExchangeSettingsWidget.h"
#include "view/sync/WelcomeTopSync.h"
#include "view/sync/WelcomeWidget.h"
#include "vlBackup.h"
#include "vlBackupControl.h"
#include "vlSyncControl.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using vl::view::MessageDialog;
using vl::view::PleaseWaitDialog;
using vl::view::VlWindow;

// The names the sync login scenes offer; the scene without profiles passes an empty list instead.
const QStringList kSyncProfiles{ QStringLiteral("Home"), QStringLiteral("Travel"), QStringLiteral("Family laptop") };

// Looks up a text key in the application's current language through the shared controller.
// message() needs it for the title, while it passes the body on as a key.
QString translate(const char* key)
{
    return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
}

// Serves the sample campaign page on the loopback interface: the popup loads
// web addresses only.
class CampaignServer : public QObject
{
public:
    // Reads the page once into memory and then serves it from there. If the file does not open,
    // the page stays empty and a request is still answered, with a length of 0.
    CampaignServer()
    {
        QFile file(QStringLiteral(VL_SCREENSHOTS_DIR "/marketing.html"));
        if (file.open(QIODevice::ReadOnly))
            m_page = file.readAll();
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The request is read and dropped without looking at it, so every path gets the
                // same page. The socket is the context object, which ends the connection to this
                // lambda together with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // The length is the page's size in bytes, not characters, as the header
                    // demands; the page is kept as a QByteArray, so the two cannot differ.
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                        + QByteArray::number(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page);
                    // Closes only after the written data has gone out, so the reply is not cut
                    // short by the early call.
                    socket->disconnectFromHost();
                });
                // The socket cannot be deleted inside its own signal; deleteLater() frees it once
                // control is back in the event loop.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is named, so the system picks a free one and runs side by side do not collide.
        // url() asks for the number afterwards.
        m_server.listen(QHostAddress::LocalHost);
    }
    static CampaignServer& instance()
    {
        // Created on first use, so a run without the campaign scene opens no port. Later calls get
        // the same server, and with it the same port. A socket server needs a running application,
        // which holds here because scenes are made after main() has built one.
        static CampaignServer server;
        return server;
    }
    [[nodiscard]] QString url() const
    {
        // The file name at the end is free to choose, as the server answers without reading the
        // path.
        return QStringLiteral("http://127.0.0.1:%1/spring.html").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QByteArray m_page;
};

// The sync engine's profiles, for the sync line's chooser: answered to every
// list the login window asks for while it is made, the rest forgotten.
void listSyncProfiles(const QStringList& names)
{
    // The names are escaped below because they become XML text; a name with an ampersand would
    // otherwise make the whole list unreadable.
    QString xml = QStringLiteral("<as_xml>");
    for (const QString& name : names)
        xml += QStringLiteral("<profile><name>%1</name><hint>%2</hint></profile>")
                   .arg(name.toHtmlEscaped(), QStringLiteral("the usual one"));
    xml += QStringLiteral("</as_xml>");
    // More answers than the window may need, four in all. That is harmless only because login()
    // clears the rest as soon as the window has started.
    for (int asked = 0; asked < 4; ++asked)
        vlSyncControl_QueueApiResult("vlSync_GetProfileList", xml.toStdWString().c_str(), 1, 0);
}

// Builds the sync line's login window. Without a wrong password the window itself is returned;
// with one, a picture of the window with its message box over it, because the box lives only while
// the chooser's slot is running and could not be grabbed later by the renderer.
std::unique_ptr<QWidget> login(const QStringList& profiles, bool wrongPassword)
{
    listSyncProfiles(profiles);
    auto window = std::make_unique<vl::view::LoginWindow>(nullptr);
    window->startLogin();
    // Has to come after startLogin(), which reads the queued lists, and before anything else is
    // made, so that leftover lists do not turn up in another scene.
    vlSyncControl_Reset();
    auto* chooser = window->findChild<QWidget*>(QStringLiteral("ChooseProfile"));
    if (!wrongPassword || !chooser)
        return window;
    // A password typed, refused by the engine: the chooser's box stands over the window.
    if (auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("password")))
        QTest::keyClicks(field, QStringLiteral("secreT12"));
    // The window must be visible and laid out before the box appears, as both go into the same
    // picture.
    window->show();
    QApplication::processEvents();
    std::unique_ptr<QWidget> picture;
    // Scheduled before the slot is invoked, because the box holds control inside that call. The
    // timer fires in the box's own event loop, takes the picture and accepts the box, which lets
    // the slot return. The captured locals are still alive at that point.
    QTimer::singleShot(0, chooser, [&picture, &window, chooser] {
        if (auto* box = chooser->findChild<MessageDialog*>()) {
            picture = dialogOver(*window, *box);
            box->accept();
        }
    });
    QMetaObject::invokeMethod(chooser, "slot_profileOpenError");
    window->hide();
    // When no box turned up, the bare window is returned, so the scene still yields something to
    // render. Both arms have to be the same pointer type, hence the explicit conversion of the
    // second.
    return picture ? std::move(picture) : std::unique_ptr<QWidget>(std::move(window));
}

// The marketing page has loaded and painted something.
bool campaignShown(QWidget* window)
{
    // A ready step for the campaign scene. A popup without a web view has nothing to wait for and
    // counts as ready at once.
    auto* view = window->findChild<QWebEngineView*>(QStringLiteral("webMarketing"));
    if (!view)
        return true;
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&loaded] { loaded = true; });
    // At most 400 rounds of 25 ms, so about ten seconds. qWait() keeps events running, without
    // which the load could not make progress. When the time runs out, the result is false and the
    // scene is reported as not ready.
    for (int i = 0; i < 400 && !loaded; ++i)
        QTest::qWait(25);
    // The first frame reaches the widget a moment after the load.
    QTest::qWait(700);
    return loaded;
}

// Builds a message box from a text key. `buttons` and `header` are the numeric values of
// VlWindow's enums; a negative `header` means no message type, and the title is then the
// translated product name.
std::unique_ptr<QWidget> message(int buttons, int header, const char* key)
{
    auto dialog = std::make_unique<MessageDialog>(nullptr);
    dialog->setOKCancelButton(VlWindow::DialogButton(buttons));
    if (header >= 0)
        dialog->setTypeTitleMessage(VlWindow::TypeMessage(header));
    else
        dialog->setTitle(translate("PRODUCTNAME"));
    // The key goes in untranslated. Should the box show it as it stands, faultsOf() reports it,
    // because a raw key matches its pattern.
    dialog->setInfo(QString::fromLatin1(key));
    return dialog;
}

// Sync mail options as the engine would load them for one mail program.
QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions(const QString& source)
{
    // A new model for each call, so the changes exchangeSettings() makes to its own do not reach
    // the other dialogs.
    auto mail = QSharedPointer<vl::model::SyncMailOptionsModel>::create();
    // The whole set-up stands between beginUpdate() and endUpdate(), as a load would; the two
    // calls must stay paired.
    mail->beginUpdate();
    for (const char* id : { "", "outlook", "exchange" })
        mail->addAvailableSource(QString::fromLatin1(id));
    // Marked as valid only when Exchange is the chosen source; the Outlook and no-source dialogs
    // get false.
    mail->setOwaConfigOk(source == QLatin1String("exchange"));
    mail->setSelectedSource(source);
    // Six item kinds as one bit mask. The loop below switches five of them on and leaves out 0x20,
    // so the dialogs have one kind that is supported but not selected here.
    mail->setSupportedItems(0x2 | 0x4 | 0x20 | 0x40 | 0x80 | 0x4000);
    for (const int kind : { 0x2, 0x4, 0x40, 0x80, 0x4000 })
        mail->syncItemType(kind, true);
    mail->setMailDateFilter(30);
    // 5 << 20 is 5 * 1048576 = 5242880.
    mail->setMailSizeFilter(5 << 20);
    mail->endUpdate();
    return mail;
}

// The dialog is filled in three steps once it is built: texts, then the model's options, then the
// default data. The filter boxes are clicked last, so that none of these steps can overwrite them.
std::unique_ptr<QWidget> emailOptions(const QString& source, bool filters)
{
    auto dialog = std::make_unique<vl::view::EmailOptionsWidget>(
        mailOptions(source), vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
    dialog->slot_localize();
    dialog->slot_setMailOptions();
    dialog->setDefaultData();
    // click() acts as a person would and also emits clicked(), which setChecked() does not. It
    // toggles, so the outcome depends on the state that the steps above left.
    if (filters)
        for (const char* name : { "dayCheckBox", "sizeCheckBox" })
            dialog->findChild<QCheckBox*>(QString::fromLatin1(name))->click();
    return dialog;
}

// Shows the same account in two ways: entered directly, with an empty password and open edit
// boxes, or taken through Outlook, with a password already there and the boxes locked.
std::unique_ptr<QWidget> exchangeSettings(bool throughOutlook)
{
    auto mail = mailOptions(QStringLiteral("exchange"));
    // A second update on the model mailOptions() has already closed. The Outlook flag is set after
    // it has ended, and the dialog is made only when the model is complete.
    mail->beginUpdate();
    mail->setOWAConfig(QStringLiteral("jo.li@co.example"), QStringLiteral("https://mail.co.example/owa/"),
        QStringLiteral("jo.li"), throughOutlook ? QStringLiteral("kept") : QString(), 443);
    mail->endUpdate();
    mail->setOWAThroughOutlook(throughOutlook);
    auto dialog = std::make_unique<vl::view::ExchangeSettingsWidget>(mail, nullptr);
    dialog->slot_localize();
    dialog->setWidgetData();
    // The reverse of `throughOutlook`: the boxes can be edited only when the account is entered by
    // hand.
    dialog->enableConfigEditBox(!throughOutlook);
    return dialog;
}

// The logged-in backup profile the online views show.
QSharedPointer<vl::model::BackupProfileModel> onlineProfile(bool logged, bool visiting, qint64 used, qint64 total)
{
    // Makes the profile and also installs it in the shared login model. Views that are handed no
    // profile depend on that second effect, so this must run before they are built.
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setProfileName(QStringLiteral("Home"));
    const QString host = vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId();
    // A visiting profile gets an id that differs from this computer's by a suffix, so the two can
    // never be equal, whatever id the machine has.
    profile->setHostId(visiting ? host + QStringLiteral("-elsewhere") : host);
    profile->setOnlineLogin(QStringLiteral("anna.berg@example.com"));
    // The stored password is the only thing that tells a logged-in profile from one that is logged
    // out here; the login address is set in both cases.
    profile->setOnlinePwd(logged ? QStringLiteral("session") : QString());
    // The model takes both sizes as text. A total of -1, used by the unlimited scene, goes in as
    // "-1".
    profile->setUsedOnlineSpace(QString::number(used));
    profile->setTotalOnlineSpace(QString::number(total));
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    return profile;
}

// An online backup event, as the engine bridge passes it on.
void onlineEvent(const QString& event)
{
    // A signal reaches only what is connected at that moment. The functions below therefore build
    // their view first and send events afterwards.
    emit vl::core::BackupActionController::getInstance()->signal_processOnlineBackup(event);
}

// The online views stand in their hosts' dark windows; alone they get the same ground.
std::unique_ptr<QWidget> onHost(std::unique_ptr<QWidget> view)
{
    // A view that has its ground already comes back unchanged. This matters for the forms, which
    // onlineForm() puts on a host and onlineScenes() passes through here a second time.
    if (view->objectName() == QLatin1String("centralWidget"))
        return view;
    // Adding the view to the host's layout makes the host its parent. The release() below hands it
    // over, so exactly one owner is left to delete it.
    auto host = std::make_unique<QWidget>();
    host->setObjectName(QStringLiteral("centralWidget"));
    (new QVBoxLayout(host.get()))->addWidget(view.release());
    return host;
}

// Builds the panel for one login state and one place, and then brings a backup into progress by
// sending two events.
std::unique_ptr<QWidget> onlinePanel(bool logged, bool visiting, vl::view::WidgetLocation location)
{
    // 512 MiB used of 10 GiB, that is 536870912 of 10737418240. The LL suffix is needed: 10 << 30
    // does not fit a 32-bit int.
    const auto profile = onlineProfile(logged, visiting, 512LL << 20, 10LL << 30);
    auto panel = std::make_unique<vl::view::OnlinePanelWidget>(profile, location);
    panel->slot_localize();
    // The main window's backup control, in the middle of a backup.
    onlineEvent(QStringLiteral("<event type=\"online_backup_begin\"/>"));
    // 300 done and 700 left make a transfer of 1000 in all. The space figures repeat those of the
    // profile, so the event does not contradict what the panel was built with.
    onlineEvent(QStringLiteral("<event type=\"online_backup_info\"><bytesCompleted>300</bytesCompleted>"
                               "<bytesToTransfer>700</bytesToTransfer><usedOnlineSpace>%1</usedOnlineSpace>"
                               "<totalOnlineSpace>%2</totalOnlineSpace></event>")
                    .arg(512LL << 20)
                    .arg(10LL << 30));
    return panel;
}

// Takes the raw sizes of its scenes: 512 MiB of 10 GiB, 2 GiB with a total of -1 for no limit, and
// 5 MiB used of 2 MiB, where the use is above the total.
std::unique_ptr<QWidget> onlineSpace(qint64 used, qint64 total)
{
    auto space = std::make_unique<vl::view::OnlineSpaceWidget>(nullptr);
    space->updateSpaceBar(used, total);
    return space;
}

// Plays the events in list order on a control that exists already. The order counts: a begin event
// comes first, and the end event is judged against the progress before it.
std::unique_ptr<QWidget> onlineRemote(const QStringList& events)
{
    auto control = std::make_unique<vl::view::OnlineRemoteWidget>(nullptr);
    for (const QString& event : events)
        onlineEvent(event);
    return control;
}

// Builds the account form on its host, types into it and has it validated. `loginMode` chooses
// between logging in and creating an account. The returned widget is the host, so callers look up
// the form and its fields as children.
std::unique_ptr<QWidget> onlineForm(bool loginMode, const QString& email, const QString& password)
{
    // Puts a logged-out profile of this computer in the login model, so a logged-in one from an
    // earlier scene does not show through.
    onlineProfile(false, false, 0, 0);
    auto form = std::make_unique<vl::view::OnlineFormWidget>(nullptr, loginMode);
    form->slot_localize();
    // Taken before the form moves into the host; the unique pointer is empty after that, but the
    // widget stays alive as the host's child.
    auto* view = form.get();
    auto host = onHost(std::move(form));
    // Shown first: showing the form empties its messages and passwords.
    host->show();
    // The same password goes into both password fields, also in login mode, so no scene of this
    // form is about two that differ.
    view->findChild<QLineEdit*>(QStringLiteral("emailLineEdit"))->setText(email);
    view->findChild<QLineEdit*>(QStringLiteral("passwordLineEdit"))->setText(password);
    view->findChild<QLineEdit*>(QStringLiteral("confirmPasswordLineEdit"))->setText(password);
    // Runs the validation at once by name, so the messages are there when the form is returned and
    // no scene has to wait for them.
    QMetaObject::invokeMethod(view, "slot_validateForm");
    return host;
}

// Lists the online views in their states. The event helpers are local lambdas, and the scenes that
// use them capture by copy, because the scenes run long after this function has returned.
QList<Scene> onlineScenes()
{
    using vl::view::WidgetLocation;
    const QString begin = QStringLiteral("<event type=\"online_backup_begin\"/>");
    // `done` and `left` are parts of a whole: info(300, 700) is 300 of 1000, and info(1000, 0) is
    // a finished transfer.
    const auto info = [](int done, int left) {
        return QStringLiteral("<event type=\"online_backup_info\"><bytesCompleted>%1</bytesCompleted>"
                              "<bytesToTransfer>%2</bytesToTransfer></event>")
            .arg(done)
            .arg(left);
    };
    const auto end = [](const char* status) {
        return QStringLiteral("<event type=\"online_backup_end\"><status>%1</status></event>")
            .arg(QLatin1String(status));
    };
    QList<Scene> scenes{
        { "OnlinePanelWidget", "creation", [] { return onlinePanel(false, false, vl::view::MAIN_WINDOW); }, {},
            "backup" },
        { "OnlinePanelWidget", "login",
            [] {
                auto panel = onlinePanel(false, false, vl::view::MAIN_WINDOW);
                // The panel opens on account creation, and this click takes it over to the login
                // form.
                panel->findChild<QCheckBox*>(QStringLiteral("logginCheckBox"))->click();
                return panel;
            },
            {}, "backup" },
        { "OnlinePanelWidget", "logged", [] { return onlinePanel(true, false, vl::view::MAIN_WINDOW); }, {}, "backup" },
        { "OnlinePanelWidget", "wizard-logged", [] { return onlinePanel(true, false, vl::view::SETUP_WIZARD); }, {},
            "backup" },
        { "OnlinePanelWidget", "visiting", [] { return onlinePanel(true, true, vl::view::MAIN_WINDOW); }, {},
            "backup" },
        { "OnlineFormWidget", "create-ready",
            [] {
                auto form = onlineForm(false, QStringLiteral("anna.berg@example.com"), QStringLiteral("secret"));
                form->findChild<QCheckBox*>(QStringLiteral("acceptEulaCheck"))->click();
                return form;
            },
            {}, "backup" },
        { "OnlineFormWidget", "bad-email",
            [] { return onlineForm(false, QStringLiteral("anna.berg@example"), QStringLiteral("secret")); }, {},
            "backup" },
        { "OnlineFormWidget", "password-spaces",
            [] { return onlineForm(false, QStringLiteral("anna.berg@example.com"), QStringLiteral("secret ")); }, {},
            "backup" },
        { "OnlineFormWidget", "login-waiting",
            [] {
                auto form = onlineForm(true, QStringLiteral("anna.berg@example.com"), QStringLiteral("secret"));
                form->findChild<QPushButton*>(QStringLiteral("createPushButton"))->click();
                return form;
            },
            {}, "backup" },
        { "OnlineFormWidget", "refused",
            [] {
                auto form = onlineForm(true, QStringLiteral("anna.berg@example.com"), QStringLiteral("secret"));
                // What comes back from onlineForm() is the host, so the form is looked up by its
                // type before its slot is called by name. The argument type is written out because
                // the meta-object matches it against the slot's signature.
                QMetaObject::invokeMethod(form->findChild<vl::view::OnlineFormWidget*>(),
                    "slot_loginCreateAccountProcessResult",
                    Q_ARG(QString, QStringLiteral("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR")));
                return form;
            },
            {}, "backup" },
        { "OnlineLogOutWidget", "wizard",
            [] {
                return std::make_unique<vl::view::OnlineLogOutWidget>(
                    onlineProfile(true, false, 0, 0), vl::view::SETUP_WIZARD, nullptr);
            },
            {}, "backup" },
        { "OnlineLogOutWidget", "main-window",
            [] {
                return std::make_unique<vl::view::OnlineLogOutWidget>(
                    onlineProfile(true, false, 0, 0), vl::view::MAIN_WINDOW, nullptr);
            },
            {}, "backup" },
        { "OnlineLoginVisit", "visiting",
            [] {
                // The returned profile is dropped on purpose: the page gets no profile in its
                // constructor, and what counts is that the login model now holds one with another
                // host id.
                onlineProfile(true, true, 0, 0);
                auto page = std::make_unique<vl::view::OnlineLoginVisit>(nullptr);
                page->slot_localize();
                return page;
            },
            {}, "backup" },
        { "OnlineLoggedWidget", "unlimited",
            [] {
                // 3 GiB used and a total of -1, the same mark for no limit as in the space bar's
                // scene.
                auto page = std::make_unique<vl::view::OnlineLoggedWidget>(
                    onlineProfile(true, false, 3LL << 30, -1), vl::view::SETUP_WIZARD, nullptr);
                page->slot_localize();
                return page;
            },
            {}, "backup" },
        { "OnlineSpaceWidget", "limited", [] { return onlineSpace(512LL << 20, 10LL << 30); }, {}, "backup" },
        { "OnlineSpaceWidget", "unlimited", [] { return onlineSpace(2LL << 30, -1); }, {}, "backup" },
        { "OnlineSpaceWidget", "full", [] { return onlineSpace(5LL << 20, 2LL << 20); }, {}, "backup" },
        { "OnlineRemoteWidget", "running",
            [=] {
                return onlineRemote({ begin, info(300, 700) });
            },
            {}, "backup" },
        { "OnlineRemoteWidget", "completed",
            [=] {
                // Completed needs both: nothing left to send and a status of 0. The next two
                // scenes each break one half: status 0 with 700 left, and status 1 with all sent.
                return onlineRemote({ begin, info(1000, 0), end("0") });
            },
            {}, "backup" },
        { "OnlineRemoteWidget", "not-complete",
            [=] {
                return onlineRemote({ begin, info(300, 700), end("0") });
            },
            {}, "backup" },
        { "OnlineRemoteWidget", "interrupted",
            [=] {
                return onlineRemote({ begin, info(1000, 0), end("1") });
            },
            {}, "backup" },
        // Two files of three sent; the third could not be.
        { "OnlineRemoteWidget", "not-all-sent",
            [=] {
                // The end event is written out because the helper carries only a status, while
                // this one also needs the file counts: 3 to send, 2 sent, 1 not sent.
                return onlineRemote({ begin, info(300, 700), info(600, 400),
                    QStringLiteral("<event type=\"online_backup_end\"><status>1</status><filesToSend>3</filesToSend>"
                                   "<filesSent>2</filesSent><filesNotSent>1</filesNotSent></event>") });
            },
            {}, "backup" },
    };
    // Wraps each scene's function so that its view gets the dark ground. The old function is
    // copied into the lambda before the assignment replaces it; a reference to the scene would
    // make the new function call itself.
    for (Scene& scene : scenes)
        scene.make = [make = scene.make] { return onHost(make()); };
    return scenes;
}

// The backup setup wizard on its pages, and the pages it shares with the sync wizard.
std::unique_ptr<QWidget> setupWizard(
    bool installed, vl::view::setupState_t page, const std::function<void(QWidget*)>& fill = {})
{
    // Makes the wizard, goes to the page and lets `fill` work on it. An empty `fill` tests as
    // false, and the wizard is then returned without having been shown.
    auto wizard = std::make_unique<BackupWizard>(installed);
    wizard->showPage(page);
    if (fill) {
        // Shown before it is filled, so the actions meet a visible page, as they would with a
        // person. The renderer shows the window again later, which changes nothing.
        wizard->show();
        fill(wizard.get());
    }
    return wizard;
}

QList<Scene> setupScenes()
{
    using vl::view::setupState_t;
    // setText() alone does not emit editingFinished(), so it is sent by hand; otherwise checks
    // that wait for a person to leave the field would not run.
    const auto typeIn = [](QWidget* window, const char* name, const QString& text) {
        auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        field->setText(text);
        emit field->editingFinished();
    };
    return {
        { "BackupSetupWindow", "welcome", [] { return setupWizard(true, vl::view::SETUP_WELCOME); }, {}, "backup" },
        { "BackupSetupWindow", "welcome-accepted",
            [] {
                return setupWizard(false, vl::view::SETUP_WELCOME,
                    [](QWidget* window) { window->findChild<QCheckBox*>(QStringLiteral("checkContrat"))->click(); });
            },
            {}, "backup" },
        { "BackupSetupWindow", "profile", [] { return setupWizard(true, vl::view::SETUP_PROFILE); }, {}, "backup" },
        { "BackupSetupWindow", "profile-encrypted-error",
            [=] {
                return setupWizard(true, vl::view::SETUP_PROFILE, [=](QWidget* window) {
                    // The box is ticked before the passwords are typed, so the fields are filled
                    // while encryption is on. The passwords differ in their last digit, 12 against
                    // 13, which is the error this scene is after.
                    window->findChild<QCheckBox*>(QStringLiteral("encryptCheckBox"))->click();
                    typeIn(window, "profileNameValue", QStringLiteral("Home"));
                    typeIn(window, "passwordValue", QStringLiteral("Secret12"));
                    typeIn(window, "passwordConfValue", QStringLiteral("Secret13"));
                    typeIn(window, "hintValue", QStringLiteral("the usual one"));
                });
            },
            {}, "backup" },
        { "BackupSetupWindow", "profile-exists",
            [] {
                return setupWizard(true, vl::view::SETUP_PROFILE, [](QWidget* window) {
                    // Calls the page's slot by name with the engine's refusal as its argument. The
                    // type in Q_ARG must be spelled as in the slot's declaration, or the call
                    // finds no match.
                    QMetaObject::invokeMethod(window->findChild<QWidget*>(QStringLiteral("BackupProfileWidget")),
                        "slot_displayProfileCreationMessage",
                        Q_ARG(vl::core::RequestResult,
                            vl::core::RequestResult::fromValue(
                                QStringLiteral("65719"), QStringLiteral("MEDIUM"), QStringLiteral("exists"))));
                });
            },
            {}, "backup" },
        { "WelcomeWidget", "sync",
            [] {
                auto* header = new vl::view::WelcomeTopSync(nullptr);
                auto page = std::make_unique<vl::view::WelcomeWidget>(header, nullptr);
                header->slot_localize();
                page->slot_localize();
                return std::unique_ptr<QWidget>(std::move(page));
            },
            {}, "sync" },
        { "EulaDialog", "online",
            [] {
                auto dialog
                    = std::make_unique<vl::view::EulaDialog>(QStringLiteral("QT_SYNC_LICENCE_AGREEMENT_1"), nullptr);
                dialog->slot_localize();
                return std::unique_ptr<QWidget>(std::move(dialog));
            } },
    };
}

// The "windows" group: message boxes, the sync login, the splash screen and other single windows,
// followed by the online views and the setup wizard. Building the list makes no window and needs
// no branding yet; both come when a scene's function runs.
QList<Scene> scenes()
{
    const QList<Scene> common{
        { "MessageDialog", "quit",
            [] {
                // The setup wizards' quit question: their own connection localises it.
                auto dialog = std::make_unique<MessageDialog>(nullptr);
                // Called by name, and only in this scene; the other message boxes get their texts
                // through message().
                QMetaObject::invokeMethod(dialog.get(), "slot_localize");
                return std::unique_ptr<QWidget>(std::move(dialog));
            } },
        { "MessageDialog", "notice", [] { return message(1, -1, "QT_BCK_ERROR_LOADING_DLL"); } },
        { "MessageDialog", "question", [] { return message(3, -1, "QT_SYNC_QUIT_APPLICATION"); } },
        { "MessageDialog", "success", [] { return message(1, 0, "QT_SYNC_SKYPE_INSTALL_DONE"); } },
        { "MessageDialog", "warning", [] { return message(1, 1, "QT_NOT_ENOUGHT_SPACE_TO_INSTALL"); } },
        { "MessageDialog", "error-support", [] { return message(1, 2, "QT_BACKUP_BCKP_G_CONTACT_SUPPORT"); } },
        { "MessageDialog", "purchase",
            [] {
                // The stand-in offers no shop of its own; a real engine answers with its page.
                vlBackupControl_QueueAnswer("vlBackup_OnlineGetPurchaseLink", L"https://shop.velmora.example/online");
                return message(1, 1, "QT_BACKUP_BCKP_ONLINE_POPUP_QUOTA_EXCEEDED");
            } },
        // The backup line's chooser has scenes of its own on richer profiles.
        { "LoginWindow", "choose", [] { return login(kSyncProfiles, false); }, {}, "sync" },
        { "LoginWindow", "wrong-password", [] { return login(kSyncProfiles, true); }, {}, "sync", true },
        { "LoginWindow", "no-profile", [] { return login({}, false); }, {}, "sync" },
        { "PinCodeDialog", "keypad", [] { return std::unique_ptr<QWidget>(new vl::view::PinCodeDialog(nullptr)); }, {},
            "sync" },
        { "SplashScreen", "start",
            [] {
                // Asks for the branding when the scene runs, by which time render() has set that
                // of its product line. So one scene gives each line its own splash picture.
                const auto branding = vl::branding::BrandingSingleton::getBranding();
                return std::unique_ptr<QWidget>(
                    new vl::view::widget::SplashScreen(QPixmap(branding->getSplashScreen())));
            },
            {}, {}, true },
        { "AboutWidget", "update",
            [] {
                return std::unique_ptr<QWidget>(
                    new vl::view::AboutWidget(QStringLiteral("3.1 (16189)"), true, nullptr));
            },
            {}, "backup" },
        { "AboutWidget", "tray-agent",
            [] {
                return std::unique_ptr<QWidget>(
                    new vl::view::AboutWidget(QStringLiteral("3.1 (16189)"), false, nullptr));
            },
            {}, "backup" },
        { "MarketingCampaign", "page",
            [] {
                auto popup = std::make_unique<vl::view::MarketingCampaign>(nullptr);
                // The event is what tells the popup which page to open, so it is loaded before
                // loadWebMarketing() starts the view. Asking for the address starts the local
                // server if it is not running yet.
                popup->load(QStringLiteral("<event type=\"marketing_campaign_check\"><id>spring</id>"
                                           "<title>Spring</title><language>EN</language><url>%1</url></event>")
                                .arg(CampaignServer::instance().url()));
                popup->loadWebMarketing();
                return std::unique_ptr<QWidget>(std::move(popup));
            },
            campaignShown, "backup" },
        { "EmailOptionsWidget", "outlook-filters", [] { return emailOptions(QStringLiteral("outlook"), true); } },
        { "EmailOptionsWidget", "no-source", [] { return emailOptions(QString(), false); } },
        { "ExchangeSettingsWidget", "direct", [] { return exchangeSettings(false); } },
        { "ExchangeSettingsWidget", "through-outlook", [] { return exchangeSettings(true); } },
        { "PleaseWaitDialog", "wait",
            [] {
                auto overlay = std::make_unique<PleaseWaitDialog>(nullptr);
                overlay->showPleaseWait(false);
                return std::unique_ptr<QWidget>(std::move(overlay));
            } },
        { "PleaseWaitDialog", "stop",
            [] {
                auto overlay = std::make_unique<PleaseWaitDialog>(nullptr);
                overlay->showPleaseWait(true);
                return std::unique_ptr<QWidget>(std::move(overlay));
            } },
    };
    // The order here is the order of rendering within the group.
    return common + onlineScenes() + setupScenes();
}

// What a person would refuse in a window: texts that are empty, keys or
// placeholders, or that do not fit.
QStringList faultsOf(const QWidget& window)
{
    // Upper-case words joined by at least one underscore. "QT_SYNC_QUIT_APPLICATION" is a key,
    // while "USB" or "OK" pass as ordinary text because they have no underscore.
    static const QRegularExpression key(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    static const QSet<QString> placeholders{ QStringLiteral("APP_NAME"), QStringLiteral("Dialog") };
    QStringList faults;
    // Adds at most one fault for a text, and an empty one is not tested further. A widget without
    // an object name is reported by its class name, so that the line still says where to look.
    const auto checkText = [&](const QWidget& widget, const QString& text) {
        const QString name = widget.objectName().isEmpty() ? widget.metaObject()->className() : widget.objectName();
        if (text.trimmed().isEmpty())
            faults << name + QStringLiteral(": empty text");
        else if (key.match(text).hasMatch() || placeholders.contains(text))
            faults << name + QStringLiteral(": placeholder or key \"") + text + QLatin1Char('"');
    };
    // Labels that only carry a style-sheet picture or a rule line.
    static const QSet<QString> decorations{ QStringLiteral("containerSideBar"), QStringLiteral("label") };
    // Covers labels at every depth. isVisibleTo() asks whether a label would show with the window,
    // so the hidden pages of a stack are not judged. Labels that carry a picture are skipped, as
    // they have no text to check.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || !label->pixmap().isNull() || decorations.contains(label->objectName())
            || label->objectName().startsWith(QLatin1String("image_step_")))
            continue;
        checkText(*label, label->text());
        // A wrapping label must be tall enough for its text at the width it has; one that does not
        // wrap must be wide enough for its single line.
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->sizeHint().width() <= label->width();
        if (!fits)
            faults << label->objectName() + QStringLiteral(": text cut off");
    }
    // Tables: a row wider than the table, and cell texts shortened with an
    // ellipsis (or, in a table that wraps them, rows too low for their
    // lines) outside the column that takes the rest of the width.
    for (const QTableView* table : window.findChildren<QTableView*>()) {
        // Qt's own tables, such as the calendar's, lay their cells out themselves.
        if (!table->isVisibleTo(&window) || !table->model() || table->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString name = table->objectName();
        if (table->horizontalScrollBar()->isVisibleTo(&window))
            faults << name + QStringLiteral(": scrolls sideways");
        const QAbstractItemModel& model = *table->model();
        const int lastColumn = model.columnCount() - 1;
        // Starts at the first row in view and stops at the first one below the viewport, so only
        // rows on the picture are judged. In an empty table rowAt() gives -1, which is raised to
        // 0, and the row count of 0 ends the loop.
        for (int row = qMax(0, table->rowAt(0)); row < model.rowCount() && table->rowViewportPosition(row) < table->viewport()->height(); ++row) {
            for (int column = 0; column <= lastColumn; ++column) {
                // Hidden and zero-width columns show nothing. A stretched last column takes
                // whatever width is left, so its texts may be shortened.
                if (table->isColumnHidden(column) || table->columnWidth(column) == 0
                    || (column == lastColumn && table->horizontalHeader()->stretchLastSection()))
                    continue;
                const QModelIndex index = model.index(row, column);
                const QString text = index.data().toString();
                const int picture = index.data(Qt::DecorationRole).isValid() ? table->iconSize().width() + 4 : 0;
                // What is left for the text after the icon, if the cell has one, and 8 pixels of
                // margin. A column of 100 with icons 16 wide leaves 100 - 20 - 8 = 72.
                const int room = table->columnWidth(column) - picture - 8;
                const int advance = table->fontMetrics().horizontalAdvance(text);
                // With a room of 72, a text 150 wide is cut when cells do not wrap. When they do,
                // it takes (150 + 71) / 72 = 3 lines; at a font height of 15 that is 45, so a row
                // of 30 is too low. The test for a room of 0 or less comes first and keeps the
                // division from a zero divisor.
                bool cut = advance > room;
                // A table that wraps its cells needs a row high enough for
                // every line the text takes at the column's width.
                if (table->wordWrap())
                    cut = room <= 0
                        || (advance + room - 1) / room * table->fontMetrics().height() > table->rowHeight(row);
                if (!text.isEmpty() && cut)
                    faults << name + QStringLiteral(": cell text cut off \"") + text + QLatin1Char('"');
            }
        }
    }
    // The header's buttons, the date field's calendar button and the choosers' picture buttons carry no text.
    static const QSet<QString> pictureButtons{ QStringLiteral("closeButton"), QStringLiteral("minimizeButton"),
        QStringLiteral("openCalButton"), QStringLiteral("newProfileButton"), QStringLiteral("deleteProfileButton"),
        QStringLiteral("flecheButton"), QStringLiteral("localBackupImg"), QStringLiteral("onlineBackupImg") };
    // The same two checks as for labels, but a button's size hint also counts its frame and
    // margins, so one that is narrower than its hint is reported.
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window) || pictureButtons.contains(button->objectName()))
            continue;
        checkText(*button, button->text());
        if (button->sizeHint().width() > button->width())
            faults << button->objectName() + QStringLiteral(": text cut off");
    }
    // Texts squeezed out of sight under a neighbour of the same layout, as
    // when a window is lower than its pages need.
    const auto hidden = [&window](const QWidget& widget) -> QString {
        // Only widgets placed directly in their parent's layout are compared; a widget positioned
        // by hand may overlap on purpose. indexOf() gives -1 for one that is not an item of that
        // layout, which includes items of a layout nested in it.
        const QWidget* parent = widget.parentWidget();
        if (!parent || !parent->layout() || parent->layout()->indexOf(const_cast<QWidget*>(&widget)) < 0)
            return {};
        // Siblings share their parent's coordinates, so the rectangles can be compared as they
        // are. The first overlap found is returned, and an empty string means none. Both widgets
        // must be in the layout and visible.
        for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != &widget && other->isVisibleTo(&window) && parent->layout()->indexOf(const_cast<QWidget*>(other)) >= 0
                && other->geometry().intersects(widget.geometry()))
                return QStringLiteral(": overlaps ") + other->objectName();
        return {};
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Labels with some text, and every kind of button, since a button has something to show
        // even without text. Widgets without an object name are passed over below, as a report
        // could not point to them.
        const bool text = (qobject_cast<const QLabel*>(widget) && !static_cast<const QLabel*>(widget)->text().isEmpty())
            || qobject_cast<const QAbstractButton*>(widget);
        if (!text || !widget->isVisibleTo(&window) || widget->objectName().isEmpty())
            continue;
        if (const QString fault = hidden(*widget); !fault.isEmpty())
            faults << widget->objectName() + fault;
    }
    // Only the application's own window class is held to having a title; plain hosts and pictures
    // made for a scene have none.
    if (window.windowTitle().isEmpty() || placeholders.contains(window.windowTitle()))
        if (qobject_cast<const VlWindow*>(&window))
            faults << QStringLiteral("window title: \"") + window.windowTitle() + QLatin1Char('"');
    return faults;
}

// Looks at every third pixel in both directions and calls the picture blank when it finds fewer
// than 8 colours. Both loops stop at the eighth, so a normal window is settled after few samples;
// only a blank one is sampled to its end. Pictures under 16 pixels on a side count as blank
// without sampling.
bool isBlank(const QImage& image)
{
    if (image.isNull() || image.width() < 16 || image.height() < 16)
        return true;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 8; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 8; x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() < 8;
}

// Compiled-in pictures that are still a flat fill (one or two colours): a
// placeholder where a picture should say what it shows.
int reportFlatPictures(QTextStream& out)
{
    int faults = 0;
    // Walks the resources under this prefix with all subfolders. They must have been registered
    // first, which main() does before anything is rendered.
    QDirIterator pictures(QStringLiteral(":/res/images"), QDir::Files, QDirIterator::Subdirectories);
    while (pictures.hasNext()) {
        const QString path = pictures.next();
        const QImage image(path);
        QSet<QRgb> colours;
        // Unlike isBlank(), this reads every pixel, so a small drawing on a flat ground is not
        // missed. It stops at the third colour, which is enough to pass.
        for (int y = 0; y < image.height() && colours.size() < 3; ++y)
            for (int x = 0; x < image.width() && colours.size() < 3; ++x)
                colours.insert(image.pixel(x, y));
        // A file that cannot be read as a picture has no size and so no colours; it lands here as
        // well and is told apart by its null image.
        if (colours.size() < 3) {
            out << path << ": " << (image.isNull() ? "not a picture" : "a flat fill") << '\n';
            ++faults;
        }
    }
    return faults;
}

// The scenes by group, so that a run can render a part of them (a test of
// its own each, which a slow machine runs side by side).
struct SceneGroup {
    // Ties the name used with --scenes to the function that lists the scenes. A function pointer,
    // so a group's list is built only when the group is chosen.
    const char* name;
    QList<Scene> (*scenes)();
};
// The single table of groups: scenesOf() takes its scenes from here and main() checks the names of
// --scenes against it. A group added here can be asked for without further changes, and the order
// is that of rendering.
const SceneGroup kSceneGroups[] = { { "windows", scenes }, { "widgets", widgetScenes },
    { "sync-setup", syncSetupScenes }, { "sync-options", syncOptionScenes },
    { "backup-options", backupOptionsScenes }, { "profiles", profileScenes }, { "logs", logScenes },
    { "main-window", mainWindowScenes } };

// The scenes of the groups named (every group when none is).
QList<Scene> scenesOf(const QStringList& groups)
{
    // Follows the order of the table, not that of the names given, so "widgets,windows" renders
    // the windows first. A name that is not in the table adds nothing; main() has refused it by
    // then.
    QList<Scene> chosen;
    for (const SceneGroup& group : kSceneGroups)
        if (groups.isEmpty() || groups.contains(QLatin1String(group.name)))
            chosen += group.scenes();
    return chosen;
}

// Renders the scenes of one product line and returns the number of problems. Each scene goes
// through the same steps: made, shown, made ready, grabbed, checked, saved and hidden. A problem
// is noted and the run goes on, so one report covers all scenes.
int render(const QString& folder, const QString& screenTag, const QString& onlyLine, const QStringList& groups,
    QTextStream& out)
{
    int faults = 0;
    // Writes a line for each problem and counts it, so the returned number equals the lines
    // printed here.
    const auto report = [&](const QString& file, const QStringList& problems) {
        for (const QString& problem : problems) {
            out << file << ": " << problem << '\n';
            ++faults;
        }
    };
    const struct {
        const char* productId;
        const char* line;
    } lines[] = { { "VELMORAONLINE", "backup" }, { "VELMORASYNC", "sync" } };
    for (const auto& line : lines) {
        if (onlyLine != QLatin1String(line.line))
            continue;
        // The branding must be in place first: the style sheet below comes from it, and so do
        // pictures that scenes fetch while they are made.
        vl::branding::BrandingSingleton::init(
            QString::fromLatin1(line.productId), QStringLiteral("/Applications/VelmoraBackup.app"));
        qApp->setStyleSheet(vl::branding::BrandingSingleton::getBranding()->getStyleSheet());
        const QString suffix = QLatin1Char('-') + QLatin1String(line.line);
        for (const Scene& scene : scenesOf(groups)) {
            // A scene without a line of its own is rendered on both lines, one that names a line
            // only there.
            if (!scene.line.isEmpty() && scene.line != QLatin1String(line.line))
                continue;
            // For the first profile scene on the default screen this gives
            // LoginWindow-backup-profiles-1280.png. Class, line, state and screen must differ in
            // at least one part between scenes, or a later picture replaces an earlier one.
            const QString file
                = scene.className + suffix + QLatin1Char('-') + scene.state + QLatin1Char('-') + screenTag + ".png";
            // Owned by this round of the loop, so the window is destroyed before the next scene is
            // made, and its connections to the shared controllers end with it.
            auto window = scene.make();
            if (auto* frame = qobject_cast<VlWindow*>(window.get()))
                frame->centerScreen();
            window->show();
            // Lets the layout and the first paint happen before the window is judged; sizes are
            // not final until then.
            QApplication::processEvents();
            QStringList problems;
            // Runs on the visible window, as some steps test for visible children or wait for
            // events. When it fails, the picture is still taken and saved, which shows the state
            // the window was stuck in.
            if (scene.ready && !scene.ready(window.get()))
                problems << QStringLiteral("not ready");
            const QImage image = window->grab().toImage();
            problems << faultsOf(*window);
            // Flat pictures are allowed for scenes marked as picture only, and these fail only
            // when there is no image at all. Other scenes must show enough colours to pass
            // isBlank().
            if (scene.pictureOnly ? image.isNull() : isBlank(image))
                problems << QStringLiteral("empty window");
            if (!image.save(QDir(folder).filePath(file)))
                problems << QStringLiteral("cannot be written");
            report(file, problems);
            window->hide();
        }
        // After the last scene of the line, when its windows are gone, so no widget is left that
        // still uses these controllers.
        vl::core::ActionControllerLazyFactory::release();
    }
    return faults;
}

} // namespace

// Each product line in a process of its own: the web view leaves widgets
// behind that a restyle for the next line would reach.
int renderEachLine(int argc, char** argv)
{
    // The arguments go on unchanged to each child process, with the line added at the end. The
    // added --line is also what stops a child from starting children of its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int status = 0;
    for (const char* line : { "backup", "sync" }) {
        // Waits for the child to end, so the two lines run one after the other and their reports
        // do not mix.
        const int code = QProcess::execute(QString::fromLocal8Bit(argv[0]),
            arguments + QStringList{ QStringLiteral("--line"), QString::fromLatin1(line) });
        // The second line runs even when the first has failed, and the later failure decides: 1
        // and then 0 gives 1, while 2 and then 1 gives 1. A negative code means that the child
        // could not be started or crashed, and becomes 2.
        if (code != 0)
            status = code < 0 ? 2 : code;
    }
    return status;
}

// Runs in two roles. Without --line it only starts a child process for each product line and
// passes on their status; with --line it sets up a private environment and renders. It returns 0
// when there was nothing to report, 1 for faults and 2 when the set-up or the arguments are wrong.
// Most of the order below is fixed by Qt reading its environment when the application object is
// built.
int main(int argc, char** argv)
{
    // Qt's runtime folder, when the session names none: one of this run's
    // own (0700), not one Qt would leave behind in the temporary folder.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Declared outside this block so that the folder lasts until main() returns. The child
        // processes inherit the variable and find it set, so they share this one folder.
        runtime = std::make_unique<QTemporaryDir>();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    bool oneLine = false;
    // Looks through the raw arguments because no application exists yet, and the process that only
    // starts children does without one.
    for (int i = 1; i < argc; ++i)
        oneLine = oneLine || qstrcmp(argv[i], "--line") == 0;
    if (!oneLine)
        return renderEachLine(argc, argv);

    // The screen must be chosen before the application exists.
    QString screen = QStringLiteral("1280x1024");
    // Stops one short of the end, so a trailing --screen without a value is not read past the
    // array. When it is given twice, the last one counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--screen") == 0)
            screen = QString::fromLatin1(argv[i + 1]);
    // Both numbers need three to five digits: 1024x600 passes, 80x24 does not. The captured parts
    // go into the screen description further down.
    static const QRegularExpression size(QStringLiteral("^(\\d{3,5})x(\\d{3,5})$"));
    const auto match = size.match(screen);
    if (!match.hasMatch()) {
        fprintf(stderr, "--screen takes WIDTHxHEIGHT, such as 1280x1024\n");
        return 2;
    }
    // Holds the engine's data, the screen description and, with --check, the pictures. It is
    // removed when main() returns, so it must outlive everything that uses those paths.
    QTemporaryDir work;
    if (!work.isValid())
        return 2;
    // The stand-in engine keeps its data under XDG_DATA_HOME: never the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
    const QString config = work.filePath(QStringLiteral("screen.json"));
    {
        // The inner block closes the file, and so writes it out in full, before Qt reads it at the
        // start of the application.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        // One screen at a fixed 96 dpi and a pixel ratio of 1, so a layout unit is one pixel and
        // the pictures have the same size on every machine.
        file.write(QStringLiteral("{ \"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": false, "
                                  "\"screens\": [ { \"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }")
                       .arg(match.captured(1), match.captured(2))
                       .toUtf8());
    }
    // Chooses the platform that draws without a display and points it to the description above. It
    // has to be set before the application object is built, as the platform is loaded there.
    qputenv("QT_QPA_PLATFORM", QFile::encodeName(QStringLiteral("offscreen:configfile=") + config));

    // The marketing page's web view, as root on a machine without graphics card.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Must come before the application object as well; the web engine relies on contexts that are
    // shared from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Resources linked in from a static library are not registered by themselves, so each
    // collection is named here. Without this, the style sheets and pictures would not be found
    // under their resource paths.
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(styleSheets);
    vl::view::MarketingWebModule::setModuleFile(QStringLiteral(VL_MARKETING_WEB_MODULE));

    // The options read by hand above are declared again, so that the parser accepts them and lists
    // them in its help; the screen found earlier serves as its default. process() ends the program
    // itself on an unknown option.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "screen", "Screen size, WIDTHxHEIGHT.", "size", screen });
    parser.addOption({ "out", "Folder of the PNG files.", "folder", "screenshots" });
    parser.addOption({ "check", "Render into a temporary folder and only report faults." });
    parser.addOption({ "line", "The product line to render, backup or sync (both when not given).", "line" });
    parser.addOption({ "scenes", "The groups of scenes to render, separated by commas (all when not given).",
        "groups" });
    parser.process(application);
    // Empty parts are dropped, so "windows,,widgets" names two groups, and no --scenes at all
    // gives an empty list, which means every group.
    const QStringList groups = parser.value("scenes").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& group : groups) {
        // An unknown name stops the run here with status 2. Further on it would just select
        // nothing, and a misspelt group would look like a run without faults.
        if (std::none_of(std::begin(kSceneGroups), std::end(kSceneGroups),
                [&group](const SceneGroup& known) { return group == QLatin1String(known.name); })) {
            fprintf(stderr, "--scenes knows no group %s\n", qPrintable(group));
            return 2;
        }
    }

    // 1280 x 1024 is named "1280"; other screens by their whole size.
    // Two profiles for the login window's chooser.
    vlBackup_CreateProfile(L"Home", L"Secret12", L"");
    // Made in this run's new data folder, so each run starts from the same two profiles. They must
    // exist before render() opens the first window that lists them.
    vlBackup_CreateProfile(L"Travel", L"", L"");

    const QString screenTag = screen == QLatin1String("1280x1024") ? QStringLiteral("1280") : screen;
    // With --check the pictures go into the temporary folder and vanish with it; otherwise they
    // stay in the folder given with --out.
    const QString folder = parser.isSet("check") ? work.filePath(QStringLiteral("shots")) : parser.value("out");
    if (!QDir().mkpath(folder))
        return 2;
    QTextStream out(stdout);
    // The pictures are the same for both lines: the backup line's windows check them.
    const bool checksPictures
        = parser.value("line") == QLatin1String("backup") && (groups.isEmpty() || groups.contains("windows"));
    // Faults of windows and of compiled-in pictures are added up, and either kind alone makes the
    // run fail.
    const int faults
        = render(folder, screenTag, parser.value("line"), groups, out) + (checksPictures ? reportFlatPictures(out) : 0);
    if (!parser.isSet("check"))
        out << "Screenshots in " << QDir(folder).absolutePath() << '\n';
    // The shared objects outlive render(), so they are let go here, while the application object
    // still exists. The controllers go before the profile and the branding.
    vl::controller::OnlineBackupController::release();
    vl::core::ActionControllerLazyFactory::release();
    // Scenes have put their own profiles into this shared model, and the last of them would
    // otherwise stay in it until the program's static objects are destroyed.
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
    vl::branding::BrandingSingleton::setBranding({});
    // The count is reduced to 1 because an exit status keeps only its low eight bits on Unix: 256
    // faults returned as they are would read as 0.
    return faults == 0 ? 0 : 1;
}
