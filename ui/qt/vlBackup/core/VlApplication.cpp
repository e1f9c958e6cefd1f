#include "core/VlApplication.h"

#include "engine/ActionControllerLazyFactory.h"
#include "vlBackup.h"
#include "vlSync.h"

#include <QCoreApplication>

#include <atomic>

namespace vl::core {

namespace {

std::atomic<int> gquit{ 0 };

} // namespace

QString VlApplication::versionNumber;

const QString& VlApplication::getVersionNumber() { return versionNumber; }

void VlApplication::setVersionNumber(const QString& version, const QString& build)
{
    versionNumber = version + QLatin1Char('.') + build;
}

void VlApplication::quit(bool force)
{
    if (!force) {
        if (const auto controller
            = ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT))
            controller->stopEngine();
    }
    vlBackup_TearDown();
    vlSync_TearDown(-1);
    vlAPP_TearDown();
    QCoreApplication::quit();
    gquit = 1;
}

bool VlApplication::isQuitRequested() { return gquit != 0; }

} // namespace vl::core
