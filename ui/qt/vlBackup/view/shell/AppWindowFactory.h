#pragma once

#include "controller/IWindowFactory.h"

namespace vl::view {

// The views behind the application controllers' window factory: the product
// line's windows from WindowFactory and QtWidgetFactory, and the shell's
// tray icon, splash screen, message box and marketing campaign window.
class AppWindowFactory : public vl::controller::IWindowFactory
{
public:
    QSharedPointer<QWidget> createSetupDialog(bool installed, bool engineStarted, QWidget* parent) override;
    QSharedPointer<QWidget> createMainWindow(bool setupJustDone) override;
    QSharedPointer<vl::controller::ILoginWindow> createLoginWindow(QWidget* parent) override;
    QSharedPointer<QWidget> createSplashScreen(const QPixmap& picture) override;
    QSharedPointer<vl::controller::ISysTray> createSysTray(const QString& iconPath) override;
    QSharedPointer<vl::controller::IMessageDialog> createMessageDialog(QWidget* parent) override;
    QSharedPointer<vl::controller::IDownloadProgressDialog> createDownloadProgressDialog(
        QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent) override;
    void showCriticalMessage(const QString& title, const QString& text) override;
    QSharedPointer<vl::controller::IMarketingCampaign> createMarketingCampaign() override;
};

} // namespace vl::view
