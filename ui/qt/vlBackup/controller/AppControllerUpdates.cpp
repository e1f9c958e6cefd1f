// Update offers: the answers of the application engine's update check, the
// download in its progress dialog and the launch of the update.

#include "controller/AppController.h"

#include "controller/IDownloadProgressDialog.h"
#include "controller/IMessageDialog.h"
#include "controller/IWindowFactory.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"

#include <QDir>

namespace vl::controller {

using vl::core::InstallPathSingleton;
using vl::core::VlApplication;

namespace {

// The same value as QDialog::Accepted; the offers below treat every other result of exec() as a
// refusal.
constexpr int kAccepted = 1;

} // namespace

// Only the title is translated here: the dialog receives the text as its bare key.
void AppController::showUpdateNotice(const QString& key)
{
    const auto dialog = windows->createMessageDialog(nullptr);
    dialog->setTitle(appActionController->translate(QStringLiteral("BCKP_UPDATE_UPDATE")));
    dialog->setInfo(key);
    dialog->setOKCancelButton(IMessageDialog::OK_BUTTON);
    dialog->exec();
}

void AppController::slot_updateConnectionFailed() { showUpdateNotice(QStringLiteral("QT_SYNC_ERROR_CONNECT")); }

void AppController::slot_noUpdateAvailable() { showUpdateNotice(QStringLiteral("BCKP_UPDATE_LATEST_VERSION")); }

// Starts no download: accepting goes straight to executeUpdate().
void AppController::slot_ProposeDirectInstall()
{
    const auto dialog = windows->createMessageDialog(nullptr);
    dialog->setTitle(appActionController->translate(QStringLiteral("BCKP_UPDATE_UPDATE")));
    dialog->setInfo(QStringLiteral("BCKP_UPDATE_ASK_FOR_UPDATE"));
    // A quit asked for while the box was open wins over its answer.
    if (dialog->exec() == kAccepted && !VlApplication::isQuitRequested())
        executeUpdate();
}

void AppController::slot_proposeUpdateDownloadDialog()
{
    const auto offer = windows->createMessageDialog(nullptr);
    offer->setTitle(appActionController->translate(QStringLiteral("PRODUCTNAME")));
    offer->setInfo(QStringLiteral("QT_SYNC_SHOULD_UPDATE"));
    // A quit requested while the offer was open counts as a refusal, so no download begins.
    if (offer->exec() != kAccepted || VlApplication::isQuitRequested())
        return;

    const auto progress = windows->createDownloadProgressDialog(appActionController->getDownloadUpdateModel(), nullptr);
    progress->setProgressMessage(appActionController->translate(QStringLiteral("BCKP_UPDATE_DOWNLOADING")));
    // Must come before exec(), which returns only once the dialog has ended. The dialog already
    // holds the download model by then.
    appActionController->startUpdateDownload(InstallPathSingleton::getTemporaryUpdatePath());
    if (progress->exec() == kAccepted) {
        // An accepted dialog never reaches stopDownload(), even when a quit keeps the update from
        // being launched.
        if (!VlApplication::isQuitRequested())
            executeUpdate();
    } else {
        // Without this the engine would be left with a download whose dialog has ended.
        appActionController->stopDownload();
    }
}

void AppController::executeUpdate()
{
    // The separator is added only where the path lacks one, so "/Volumes/Key" and "/Volumes/Key/"
    // both give "/Volumes/Key/App" for an application named "App".
    QString path = InstallPathSingleton::getInstallPath();
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    appActionController->executeUpdate(path + branding->getApplicationName(), true);
}

} // namespace vl::controller
