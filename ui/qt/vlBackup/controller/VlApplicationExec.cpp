// Start-up of the program: the part of VlApplication that needs the
// application controllers and the window factory.

#include "core/VlApplication.h"

#include "controller/AbstractAppController.h"
#include "controller/ControllerFactory.h"
#include "controller/IWindowFactory.h"
#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "core/LanguageUtils.h"
#include "core/MigrationDataBase.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "engine/EngineString.h"
#include "platform/macos/ProcessControl.h"
#include "platform/macos/SystemLocale.h"
#include "vlBackup.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QVector>

#include <memory>
#include <unistd.h>

namespace vl::controller {
// The window log: the request that ends them all is said there too.
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
} // namespace vl::controller

namespace vl::core {

namespace {

// The application controller, kept for the lifetime of the event loop.
QSharedPointer<vl::controller::AbstractAppController> appCtrl;

const char kContactLink[] = "http://support.velmora.example/client/contact.jsp";

// The program path cut after the ".app" of its first ".app/Contents/MacOS/";
// a program outside a bundle stands for itself.
QString bundlePathOf(const char* program)
{
    const QString path = QString::fromLocal8Bit(program);
    const int at = path.indexOf(QLatin1String(".app/Contents/MacOS/"), 0, Qt::CaseInsensitive);
    return at >= 0 ? path.left(at + 4) : QFileInfo(path).absoluteFilePath();
}

// True when the install path lies on a listed NTFS drive.
bool installedOnNtfs(const QString& installPath)
{
    const auto drives = BackupActionController::getInstance()->getLocalDrives(false);
    for (const auto& drive : drives) {
        const QString root = QFileInfo(drive.path).canonicalFilePath();
        if (!root.isEmpty() && installPath.startsWith(root, Qt::CaseInsensitive)
            && drive.fileSystem.compare(QLatin1String("ntfs"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A stop request from the system (SIGTERM, SIGINT) ends the program through
// the ordinary quit, from the event loop.
std::unique_ptr<QSocketNotifier> watchQuitRequests()
{
    const int descriptor = vlmac::quitRequestDescriptor();
    if (descriptor < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [descriptor] {
        char bytes[16];
        while (::read(descriptor, bytes, sizeof bytes) > 0) { }
        if (!VlApplication::isQuitRequested()) {
            qCInfo(vl::controller::lcWindows, "quit asked by the system");
            VlApplication::quit(false);
        }
    });
    return notifier;
}

} // namespace

int VlApplication::exec(const QString& productId, const QString& version, const QString& build, int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    const int code = startUp(productId, version, build, argc, argv);
    // Released while the application object still stands: it owns windows.
    appCtrl.reset();
    return code;
}

int VlApplication::startUp(
    const QString& productId, const QString& version, const QString& build, int argc, char** argv)
{
    if (!vl::controller::IWindowFactory::getInstance()) {
        qCritical("start-up: no window factory installed");
        return 1;
    }
    const auto quitRequests = watchQuitRequests();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    vl::branding::BrandingSingleton::init(productId, argc > 0 ? bundlePathOf(argv[0]) : QString());
    commandLine.parse(arguments);
    // Only from a pipe or a file, and not for long: a start from a terminal still opens its window.
    if (commandLine.isPasswordOnInput())
        (void)commandLine.readPasswordFromDescriptor(STDIN_FILENO);
    setVersionNumber(version, build);

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    branding->setIsU3(commandLine.isU3());
    if (branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_SYNC) {
        QString oldFolder;
        if (MigrationDataBase::shouldIMigrateDataBase(oldFolder))
            MigrationDataBase::migrateDataBase(oldFolder);
        MigrationDataBase::deleteOldExecutable();
    }

    const auto setMetaTag = [](const QString& name, const QString& value) {
        vlAPP_SetMetaTag(EngineString(name), EngineString(value));
    };
    setMetaTag(QStringLiteral("CUSTOMERNAME"), QStringLiteral(" "));
    setMetaTag(QStringLiteral("DATASOURCE"), QStringLiteral("Outlook"));
    setMetaTag(QStringLiteral("VELMORA_CONTACT_LINK"), QString::fromLatin1(kContactLink));
    setMetaTag(QStringLiteral("PRODUCTLINE"), branding->getProductLineStr());

    const QString installPath = InstallPathSingleton::getInstallPath();
    if (installedOnNtfs(installPath)) {
        const QString prefix = QString::fromStdString(vlmac::systemLocaleName()).section(QLatin1Char('_'), 0, 0);
        vlAPP_SetLanguage(EngineString(LanguageUtils::langueToString(LanguageUtils::stringToLangue(prefix))));
        vl::controller::IWindowFactory::getInstance()->showCriticalMessage(branding->getApplicationName(),
            AppActionController::getInstance()->translate(QStringLiteral("QT_BACKUP_BCKP_STARTUP_MAC_ON_NTFS")));
        return 1;
    }

    const QString setUp = fromEngine(vlAPP_Setup(EngineString(installPath),
        EngineString(branding->getApplicationName()), argc, argv, EngineString(branding->getBrandingName())));
    if (!setUp.contains(QLatin1String("started=\"true\"")))
        return 1;
    vlAPP_SetEventCallBack(&AppActionController::eventCallback, nullptr);

    appCtrl = vl::controller::ControllerFactory().createAppController();
    if (!appCtrl) {
        qCritical("start-up: this build has no application controller for the branding's personality");
        return 1;
    }
    vlAPP_Start(EngineString(installPath), EngineString(branding->getBrandingName()),
        EngineString(QString::number(static_cast<unsigned long>(branding->getProductID()))),
        EngineString(getVersionNumber()));

    if (isQuitRequested())
        return 1;
    QCoreApplication::exec();
    appCtrl.reset();
    return 0;
}

} // namespace vl::core
