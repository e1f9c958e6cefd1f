#include "controller/IWindowFactory.h"
#include "core/VlApplication.h"
#include "view/backup/AdvancedOptionsWidgetWindow.h"
#include "view/shell/AppWindowFactory.h"
#include "view/startup/TrayAgentWindows.h"

#include <QSharedPointer>
#include <QString>

int main(int argc, char** argv)
{
    // No shared graphics context is made at start (Qt::AA_ShareOpenGLContexts
    // would cost every start its time and memory): the marketing page's web
    // view comes from its own module, which makes the one the web engine
    // needs before its first page.
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(styleSheets);
    vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
    vl::controller::ITrayAgentWindows::setInstance(QSharedPointer<vl::view::TrayAgentWindows>::create());
    vl::view::AdvancedOptionsWidgetWindow::registerAsOnlineOptionsPopup();
    return vl::core::VlApplication::exec(QStringLiteral(VL_PRODUCT_ID), QString::number(VL_VERSION, 'f', 1),
        QStringLiteral("%1").arg(VL_BUILD, 5, 10, QLatin1Char('0')), argc, argv);
}
