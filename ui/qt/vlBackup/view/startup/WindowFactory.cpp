/*
 * Creates the windows the controllers ask for and returns them as shared pointers to interfaces or
 * QWidget. The branding's product line decides between the backup and the sync setup window, and
 * whether there is a main window at all. Everything except the critical message goes through
 * make(), so those objects share one way of being deleted.
 */
#include "WindowFactory.h"

#include "BackupSetupWindow.h"
#include "DownloadProgressDialog.h"
#include "LoginWindow.h"
#include "MainWindowBackup.h"
#include "SplashScreen.h"
#include "StartupMessageBox.h"
#include "SyncSetupWindow.h"
#include "SysTray.h"
#include "core/BrandingSingleton.h"
#include "model/DownloadUpdateModel.h"

#include <QMessageBox>

namespace vl::view {

namespace {

// Windows may be released from inside their own notices.
template <class Window, class... Arguments> QSharedPointer<Window> make(Arguments&&... arguments)
{
    // deleteLater puts the destruction off until control is back in the event loop, which requires
    // Window to derive from QObject.
    return QSharedPointer<Window>(new Window(std::forward<Arguments>(arguments)...), &QObject::deleteLater);
}

bool isBackupLine()
{
    // Without a branding the answer is false, so the sync setup is chosen and no main window is
    // created.
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP;
}

} // namespace

QSharedPointer<QWidget> WindowFactory::createSetupDialog(bool installed, bool engineStarted, QWidget* parent)
{
    if (isBackupLine())
        return make<BackupSetupWindow>(installed, engineStarted, parent);
    return make<SyncSetupWindow>(installed, engineStarted, parent);
}

QSharedPointer<QWidget> WindowFactory::createMainWindow(bool setupJustDone)
{
    // Callers get a null pointer outside the backup line and must check for it.
    if (!isBackupLine())
        return {};
    return make<MainWindowBackup>(setupJustDone);
}

QSharedPointer<vl::controller::ILoginWindow> WindowFactory::createLoginWindow(QWidget* parent)
{
    return make<LoginWindow>(parent);
}

QSharedPointer<QWidget> WindowFactory::createSplashScreen(const QPixmap& picture)
{
    return make<widget::SplashScreen>(picture);
}

QSharedPointer<vl::controller::ISysTray> WindowFactory::createSysTray(const QIcon& icon)
{
    return make<SysTray>(icon, nullptr);
}

QSharedPointer<vl::controller::IMessageDialog> WindowFactory::createMessageDialog(QWidget* parent)
{
    return make<StartupMessageBox>(parent);
}

QSharedPointer<vl::controller::IDownloadProgressDialog> WindowFactory::createDownloadProgressDialog(
    QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
{
    return make<DownloadProgressDialog>(std::move(model), parent);
}

void WindowFactory::showCriticalMessage(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    // Plain text keeps markup characters in the message from being interpreted as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vl::view
