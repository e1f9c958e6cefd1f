/*
 * Turns the application engine's XML events into Qt signals and wraps its vlAPP_ calls. An event
 * enters through eventCallback, loses its XML declaration and is sent on by routeEvent according
 * to its root's type. Because the callback may run on another thread, update texts, quit requests
 * and found installations pass through queued signals to slots on the controller's own thread.
 * Update texts reach the download model through UpdateParser, and the model's signals come back
 * here to be relayed or to record the downloaded path that executeUpdate needs. Many wrappers
 * clear the engine's last error after their call, so it does not linger for the next one.
 */
#include "engine/AppActionController.h"

#include "core/BrandingSingleton.h"
#include "core/DetachedProcess.h"
#include "core/InstallPathSingleton.h"
#include "core/LanguageUtils.h"
#include "core/VlApplication.h"
#include "engine/EngineString.h"
#include "model/DownloadUpdateModel.h"
#include "parser/UpdateParser.h"
#include "vlBackup.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThread>
#include <QXmlStreamReader>

namespace vl::core {

QSharedPointer<AppActionController> AppActionController::instance_;

namespace {

// The "type" attribute of the event's root element; empty when the text
// does not reach a start element.
QString eventType(const QString& text)
{
    // Reading stops at the first start element, so the type is found even when the text after the
    // root tag is malformed.
    QXmlStreamReader reader(text);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    return reader.isStartElement() ? reader.attributes().value(QLatin1String("type")).toString() : QString();
}

// Compares the running thread with the thread the object lives in, where its queued slots run.
bool isOwnerThread(const QObject* object) { return QThread::currentThread() == object->thread(); }

} // namespace

int getNumberOfProcess(const QString& xml)
{
    QDomDocument document;
    if (!document.setContent(xml))
        return -1;
    // A root process element with count 3 gives 3; a text that does not parse or has another root
    // gives -1, which callers must tell apart from 0 running processes.
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("process") || !root.hasAttribute(QStringLiteral("count")))
        return -1;
    return root.attribute(QStringLiteral("count")).toInt();
}

AppActionController::AppActionController()
    : m_downloadUpdateModel(new vl::model::DownloadUpdateModel)
{
    auto* model = m_downloadUpdateModel.data();
    // Three of the model's signals are relayed unchanged; the other two go to slots, since the
    // path they carry has to be stored for executeUpdate.
    connect(model, &vl::model::DownloadUpdateModel::signal_updateAvailableToDownload, this,
        &AppActionController::signal_proposeUpdateDownload);
    connect(model, &vl::model::DownloadUpdateModel::signal_proposeInstall, this,
        &AppActionController::slot_ProposeDirectInstall);
    connect(model, &vl::model::DownloadUpdateModel::signal_downloadDone, this, &AppActionController::slot_downloadDone);
    connect(model, &vl::model::DownloadUpdateModel::signal_noUpdateAvailable, this,
        &AppActionController::signal_noUpdateAvailable);
    connect(model, &vl::model::DownloadUpdateModel::signal_updateConnectionFailed, this,
        &AppActionController::signal_updateConnectionFailed);
    // Queued although sender and receiver are the same object: the signal can be emitted on the
    // engine's callback thread, and the slot must run from the event loop of the controller's
    // thread.
    connect(this, &AppActionController::signal_processUpdateEvent, this, &AppActionController::slot_processUpdateEvent,
        Qt::QueuedConnection);
    connect(this, &AppActionController::signal_processInstallFoundResult, this,
        &AppActionController::slot_processInstallFoundResult, Qt::QueuedConnection);
    // Queued, so the quit starts after the engine's callback has returned and does not tear the
    // engine down from inside its own call.
    connect(this, &AppActionController::signal_quitNeeded, this, &AppActionController::slot_quit, Qt::QueuedConnection);
}

AppActionController::~AppActionController() = default;

QSharedPointer<AppActionController> AppActionController::getInstance()
{
    if (!instance_) {
        instance_ = QSharedPointer<AppActionController>(new AppActionController);
        // Made off the GUI thread (an early engine callback): its queued
        // hand-overs must still run there.
        if (auto* application = QCoreApplication::instance(); application && !isOwnerThread(application))
            instance_->moveToThread(application->thread());
    }
    return instance_;
}

void AppActionController::eventCallback(const wchar_t* xml, void*)
{
    // The match is greedy and the dot also takes line breaks, so everything from the first opening
    // mark to the last closing mark goes, even across lines.
    static const QRegularExpression declaration(
        QStringLiteral("<\\?.*\\?>"), QRegularExpression::DotMatchesEverythingOption);
    QString text = fromEngine(xml);
    text.remove(declaration);
    getInstance()->routeEvent(text);
}

// Runs on the thread of the engine's callback, so the branches mostly emit signals. The order of
// the tests matters: the four special update types must come before the general test for "update",
// which would otherwise swallow them. A type that matches no branch is ignored.
void AppActionController::routeEvent(const QString& text)
{
    // Routed by the event's type, never by words of its payload: a path or
    // drive name holding "update" must not quit the program or divert a result.
    const QString type = eventType(text);
    if (type == QLatin1String("update_launched")) {
        emit signal_quitNeeded();
    } else if (type == QLatin1String("update_launchfailed")) {
        // The current version keeps running.
    } else if (type == QLatin1String("engine_started")) {
        processEngineStarted();
    } else if (type == QLatin1String("update_parseerror")) {
        // A complaint about an unknown option lets the program go on; any other parse error ends
        // it.
        if (!text.contains(QLatin1String("unknown option")))
            emit signal_quitNeeded();
    } else if (type == QLatin1String("update_copyerror")) {
        emit signal_quitNeeded();
    } else if (type.contains(QLatin1String("update"))) {
        // Takes every type that holds "update" and was not caught above.
        processUpdateResult(text);
    } else if (type == QLatin1String("marketing_campaign_check")) {
        processMarketingResult(text);
    } else if (type == QLatin1String("application_installer_begin")
        || type == QLatin1String("application_installer_end")) {
        processInstallEventResult(text);
    } else if (type == QLatin1String("backup_installation_found")) {
        processInstallationFound(text);
    } else if (type == QLatin1String("backup_installation_device_unplugged")) {
        // Emitted straight from the callback's thread, so a receiver that touches widgets needs an
        // automatic or queued connection to an object of the GUI thread.
        emit signal_installDeviceUnplugged(text);
    } else if (type == QLatin1String("button_pushed")) {
        emit signal_buttonPushed();
    }
}

// The answer is trimmed, so a translation made of blanks counts as empty and translateOr falls
// back to the English text.
QString AppActionController::translate(const QString& key)
{
    return fromEngine(vlAPP_Translate(EngineString(key))).trimmed();
}

QString AppActionController::translateOr(const QString& key, const QString& english)
{
    const QString text = translate(key);
    return text.isEmpty() ? english : text;
}

// English is the fallback for a language the branding does not list. With no branding, or an empty
// list, any code is accepted. With a list of English and French, for example, a request for German
// ends as English.
void AppActionController::setLanguage(const QString& code)
{
    QString chosen = LanguageUtils::langueToString(LANG_EN);
    QMap<int, QString> supported;
    if (const auto branding = vl::branding::BrandingSingleton::getBranding())
        supported = branding->supportedLanguage();
    if (supported.isEmpty() || supported.contains(LanguageUtils::stringToLangue(code)))
        chosen = code;
    m_language = chosen;
    vlAPP_SetLanguage(EngineString(m_language));
    // The comparison is exact and case-sensitive: just the code "AR" switches the layout to
    // right-to-left.
    QGuiApplication::setLayoutDirection(m_language == QLatin1String("AR") ? Qt::RightToLeft : Qt::LeftToRight);
    vlAPP_ClearLastError();
}

const QString& AppActionController::getLanguage() const { return m_language; }

const QString& AppActionController::getMarketingCampainResponse() const { return m_marketingResponse; }

// On the controller's own thread the text is stored at once, so a getter called right after sees
// it; from another thread it is stored when the event loop gets to it.
void AppActionController::processMarketingResult(const QString& text)
{
    if (isOwnerThread(this)) {
        m_marketingResponse = text;
        return;
    }
    // The lambda holds its own copy of the text, as the caller's may be gone by the time it runs.
    // With this object as context, the call is dropped if the controller is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, text] { m_marketingResponse = text; }, Qt::QueuedConnection);
}

void AppActionController::processEngineStarted()
{
    // Raised before the signal, so installation events that follow are let through by
    // processInstallationFound.
    m_engineAppStarted = true;
    emit signal_engineAppStarted();
}

// Does no parsing here: the queued connection made in the constructor carries the text to
// slot_processUpdateEvent, which changes the model on the controller's thread.
void AppActionController::processUpdateResult(const QString& text) { emit signal_processUpdateEvent(text); }

void AppActionController::scanDevices()
{
    vlAPP_ScanDevices();
    vlAPP_ClearLastError();
}

void AppActionController::setupEngine() { }

void AppActionController::startEngine() { }

// Not forced, since the drive is still present: the line's engine is stopped in the normal way.
void AppActionController::slot_quit() { VlApplication::quit(false); }

// ---- Updates -----------------------------------------------------------------

void AppActionController::checkForUpdate(QString productId, QString version, QString vendorId, QString deviceProductId,
    QString serialNumber, unsigned long first, unsigned long second, QString extra, QString folder, QString reason)
{
    // The answer is not handed to the caller, who learns of the outcome through this object's
    // signals. A non-empty answer just leads to the last error being cleared.
    const QString answer = fromEngine(vlAPP_CheckForUpdate(EngineString(productId), EngineString(version),
        EngineString(vendorId), EngineString(deviceProductId), EngineString(serialNumber), first, second,
        EngineString(extra), EngineString(folder), EngineString(reason)));
    if (!answer.isEmpty())
        vlAPP_ClearLastError();
}

void AppActionController::startUpdateDownload(QString folder)
{
    if (!fromEngine(vlAPP_StartUpdateDownload(EngineString(folder))).isEmpty())
        vlAPP_ClearLastError();
}

void AppActionController::stopDownload()
{
    if (!fromEngine(vlAPP_StopDownload()).isEmpty())
        vlAPP_ClearLastError();
}

// Needs m_downloadedPath, which slot_downloadDone or slot_ProposeDirectInstall sets beforehand.
void AppActionController::executeUpdate(const QString& source, bool flag)
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (branding && branding->isU3()) {
        // The detached launcher receives this program's path as the process to wait for and the
        // downloaded path as the one to use, so the program quits right after starting it. The
        // source and flag arguments play no part on this branch.
        DetachedProcess::start(QStringLiteral("vlLauncher.exe"),
            { QStringLiteral("--delay"), QStringLiteral("30000"), QStringLiteral("--wait-process"),
                InstallPathSingleton::getCurrentExecutablePath(), QStringLiteral("--app-path"), m_downloadedPath });
        VlApplication::quit(false);
        return;
    }

    // The new bundle's executable is taken to have the same file name as the running one. With a
    // running file named vlBackup, the downloaded paths /tmp/New, /tmp/New.app and /tmp/New.app/
    // all become /tmp/New.app/Contents/MacOS/vlBackup.
    const QString fileName = QCoreApplication::applicationFilePath().split(QLatin1Char('/')).last();
    QString target = m_downloadedPath;
    if (target.endsWith(QLatin1String(".app/")))
        target += QLatin1String("Contents/MacOS/");
    else if (target.endsWith(QLatin1String(".app")))
        target += QLatin1String("/Contents/MacOS/");
    else
        target += QLatin1String(".app/Contents/MacOS/");
    target += fileName;
    // The program keeps running after this call: the engine's update_launched event brings the
    // quit, and update_launchfailed leaves the current version in use.
    vlAPP_LaunchUpdate(EngineString(source), EngineString(target), flag ? 1 : 0);
}

QSharedPointer<vl::model::DownloadUpdateModel> AppActionController::getDownloadUpdateModel() const
{
    return m_downloadUpdateModel;
}

void AppActionController::slot_processUpdateEvent(const QString& text)
{
    vl::parser::UpdateParser::parse(m_downloadUpdateModel, text);
}

void AppActionController::slot_downloadDone(QString pDownloadPath) { m_downloadedPath = pDownloadPath; }

void AppActionController::slot_ProposeDirectInstall(QString pDownloadPath)
{
    // Stored before the signal, because a receiver may call executeUpdate directly from it.
    m_downloadedPath = pDownloadPath;
    emit signal_proposeInstall();
}

// ---- Companion tray program ----------------------------------------------------

void AppActionController::installManagerSoftware()
{
    // The second argument selects the action: 1 installs, 0 uninstalls.
    vlAPP_XstallSoftware(L"MANAGER", 1);
    vlAPP_ClearLastError();
}

void AppActionController::uninstallManagerSoftware()
{
    vlAPP_XstallSoftware(L"MANAGER", 0);
    vlAPP_ClearLastError();
}

bool AppActionController::isManagerInstalled()
{
    const QString answer = fromEngine(vlAPP_IsManagerInstalled());
    vlAPP_ClearLastError();
    // A plain text search, so the attribute has to appear in exactly this spelling and quoting; an
    // empty answer counts as not installed.
    return answer.contains(QLatin1String("installed=\"true\""));
}

void AppActionController::processInstallEventResult(const QString& text)
{
    // routeEvent sends both the begin and the end event here, and the begin event is dropped
    // because just the end has a result to tell.
    if (text.contains(QLatin1String("installer_begin")) || !text.contains(QLatin1String("installer_end")))
        return;
    const bool success = text.contains(QLatin1String("status=\"SUCCESS\""));
    QString path;
    // The path is read for a success alone. If the text does not parse, or its root is not an
    // event element, the signal still reports success but with an empty path.
    if (success) {
        QDomDocument document;
        if (document.setContent(text)) {
            const QDomElement root = document.documentElement();
            if (root.tagName() == QLatin1String("event"))
                path = root.attribute(QStringLiteral("path"));
        }
    }
    emit signal_applicationInstallerEnd(success, path);
}

void AppActionController::processInstallationFound(const QString& text)
{
    // An installation found before the engine's started event is dropped, not kept for later.
    if (m_engineAppStarted)
        emit signal_processInstallFoundResult(text);
}

void AppActionController::slot_processInstallFoundResult(const QString& text)
{
    QXmlStreamReader reader(text);
    // The first read gives the start of the document and the second its root element. Anything
    // else ahead of the root, such as a comment, makes the check below fail and the event is
    // ignored.
    reader.readNext();
    reader.readNext();
    if (reader.isStartElement()
        && reader.attributes().value(QLatin1String("type")) == QLatin1String("backup_installation_found")) {
        emit signal_installationFound(reader.attributes().value(QLatin1String("installationPath")).toString());
    }
}

// ---- Process and application facts ---------------------------------------------

bool AppActionController::isProcessRunning(const QString& name)
{
    const QString answer = fromEngine(vlAPP_IsProcessRunning(EngineString(name)));
    vlAPP_ClearLastError();
    return answer.contains(QLatin1String("running=\"true\""));
}

int AppActionController::getNumberOfProcessRunning(const QString& name)
{
    // Asks the same question as isProcessRunning but reads the count, so -1 here means the answer
    // could not be read.
    const QString answer = fromEngine(vlAPP_IsProcessRunning(EngineString(name)));
    vlAPP_ClearLastError();
    return getNumberOfProcess(answer);
}

void AppActionController::getApplicationInfo(const QString& name, QString& alias, QString& branding)
{
    // Both outputs are emptied first, so a failed query does not leave the caller's old values
    // looking like an answer.
    alias.clear();
    branding.clear();
    QDomDocument document;
    if (document.setContent(fromEngine(vlAPP_GetAppInfo(EngineString(name))))) {
        const QDomElement root = document.documentElement();
        if (root.tagName() == QLatin1String("appInfo")) {
            alias = root.attribute(QStringLiteral("alias"));
            branding = root.attribute(QStringLiteral("branding"));
        }
    }
    vlAPP_ClearLastError();
}

} // namespace vl::core
