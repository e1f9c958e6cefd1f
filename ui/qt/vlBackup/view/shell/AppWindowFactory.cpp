#include "view/shell/AppWindowFactory.h"

#include "model/DownloadUpdateModel.h"
#include "view/shell/LoginWindow.h"
#include "view/shell/QtWidgetFactory.h"
#include "view/shell/SplashScreen.h"
#include "view/shell/SysTray.h"
#include "view/shell/WindowFactory.h"
#include "controller/IMessageDialog.h"
#include "view/shell/MessageDialog.h"

#include <QMainWindow>
#include <QMessageBox>

namespace vl::view {

namespace {

// The branded message box as the controllers drive it.
class ControllerMessageDialog : public MessageDialog, public vl::controller::IMessageDialog
{
public:
    using MessageDialog::MessageDialog;

    void setTitle(const QString& title) override { MessageDialog::setTitle(title); }
    void setInfo(const QString& key) override { MessageDialog::setInfo(key); }
    void setOKCancelButton(IMessageDialog::DialogButton buttons) override
    {
        MessageDialog::setOKCancelButton(VlWindow::DialogButton(int(buttons)));
    }
    void setTypeTitleMessage(IMessageDialog::TypeMessage type) override
    {
        MessageDialog::setTypeTitleMessage(VlWindow::TypeMessage(int(type)));
    }
    int exec() override { return MessageDialog::exec(); }
};

// Windows may be released from inside their own notices.
template <class Window, class... Arguments> QSharedPointer<Window> make(Arguments&&... arguments)
{
    return QSharedPointer<Window>(new Window(std::forward<Arguments>(arguments)...), &QObject::deleteLater);
}

} // namespace

QSharedPointer<QWidget> AppWindowFactory::createSetupDialog(bool installed, bool engineStarted, QWidget* parent)
{
    return WindowFactory().createSetupDialog(installed, engineStarted, parent);
}

QSharedPointer<QWidget> AppWindowFactory::createMainWindow(bool setupJustDone)
{
    return WindowFactory().createMainWindow(setupJustDone);
}

QSharedPointer<vl::controller::ILoginWindow> AppWindowFactory::createLoginWindow(QWidget* parent)
{
    if (!parent)
        return WindowFactory().createLoginWindow();
    return make<LoginWindow>(parent);
}

QSharedPointer<QWidget> AppWindowFactory::createSplashScreen(const QPixmap& picture)
{
    return make<widget::SplashScreen>(picture);
}

QSharedPointer<vl::controller::ISysTray> AppWindowFactory::createSysTray(const QString& iconPath)
{
    return make<SysTray>(iconPath, nullptr);
}

QSharedPointer<vl::controller::IMessageDialog> AppWindowFactory::createMessageDialog(QWidget* parent)
{
    return make<ControllerMessageDialog>(parent);
}

QSharedPointer<vl::controller::IDownloadProgressDialog> AppWindowFactory::createDownloadProgressDialog(
    QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
{
    return QtWidgetFactory().createDownloadProgressDialog(std::move(model), parent);
}

void AppWindowFactory::showCriticalMessage(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vl::view
