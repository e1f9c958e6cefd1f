// Main of the view tests: one QApplication on an offscreen 1280 x 1024
// screen, unless the caller chose another platform.
#include "OwnTestFolders.h"
#include "view/shell/MarketingWebModule.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + VL_TEST_SCREEN_CONFIG);
    // The marketing page's web view: Chromium runs without its sandbox and
    // graphics card here, as tests run as root on machines without either.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    const vl::test::OwnTestFolders folders;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
#ifdef VL_MARKETING_WEB_MODULE
    // Outside a bundle: the web view's module from the build.
    vl::view::MarketingWebModule::setModuleFile(QStringLiteral(VL_MARKETING_WEB_MODULE));
#endif
    return RUN_ALL_TESTS();
}
