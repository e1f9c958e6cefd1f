/*
 * Builds the top-level windows for the product line that the branding names at the moment of the
 * call. They all go through make(), so they are released in one way, and isBackupLine() is the
 * test that picks between the two lines. Without a branding the answer is "not backup": no main
 * window, and the sync wizard for the setup.
 */
#include "view/shell/WindowFactory.h"

#include "core/BrandingSingleton.h"
#include "view/backup/BackupSetupWindow.h"
#include "view/shell/LoginWindow.h"
#include "view/backup/MainWindowBackup.h"
#include "view/sync/SyncSetupWindow.h"

namespace vl::view {

namespace {

template <class Window, class... Arguments> QSharedPointer<Window> make(Arguments&&... arguments)
{
    // Converting the result to a base pointer, as createMainWindow() and createSetupDialog() do,
    // keeps this deleter.
    return QSharedPointer<Window>(new Window(std::forward<Arguments>(arguments)...), &QObject::deleteLater);
}

bool isBackupLine()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP;
}

} // namespace

QSharedPointer<QMainWindow> WindowFactory::createMainWindow(bool setupJustDone)
{
    if (!isBackupLine())
        return {};
    return make<MainWindowBackup>(setupJustDone);
}

// Both wizards begin on their first page.
QSharedPointer<QWidget> WindowFactory::createSetupDialog(bool installed, bool engineStarted, QWidget* parent)
{
    if (isBackupLine())
        return make<BackupSetupWindow>(installed, engineStarted, false, parent);
    return make<SyncSetupWindow>(installed, engineStarted, parent);
}

QSharedPointer<LoginWindow> WindowFactory::createLoginWindow() { return make<LoginWindow>(nullptr); }

} // namespace vl::view
