/*
 * Declares the factory through which controllers obtain windows without knowing their classes. The
 * create methods return shared pointers that own the new object, while showCriticalMessage blocks
 * until the user has closed its box.
 */
#pragma once

#include "controller/IWindowFactory.h"

namespace vl::view {

// The windows of this build behind the controllers' window factory.
class WindowFactory : public vl::controller::IWindowFactory
{
public:
    QSharedPointer<QWidget> createSetupDialog(bool installed, bool engineStarted, QWidget* parent) override;
    // Returns a null pointer when the product line is not backup, whatever setupJustDone says.
    QSharedPointer<QWidget> createMainWindow(bool setupJustDone) override;
    QSharedPointer<vl::controller::ILoginWindow> createLoginWindow(QWidget* parent) override;
    QSharedPointer<QWidget> createSplashScreen(const QPixmap& picture) override;
    QSharedPointer<vl::controller::ISysTray> createSysTray(const QIcon& icon) override;
    QSharedPointer<vl::controller::IMessageDialog> createMessageDialog(QWidget* parent) override;
    QSharedPointer<vl::controller::IDownloadProgressDialog> createDownloadProgressDialog(
        QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent) override;
    void showCriticalMessage(const QString& title, const QString& text) override;
};

} // namespace vl::view
