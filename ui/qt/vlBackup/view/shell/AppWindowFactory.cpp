#include "view/shell/AppWindowFactory.h"

#include "controller/IMarketingCampaign.h"
#include "controller/IMessageDialog.h"
#include "model/DownloadUpdateModel.h"
#include "view/shell/LoginWindow.h"
#include "view/shell/MarketingCampaign.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/QtWidgetFactory.h"
#include "view/shell/SplashScreen.h"
#include "view/shell/SysTray.h"
#include "view/shell/WindowFactory.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace vl::controller {
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
}

namespace vl::view {

namespace {

// The branded message box as the controllers drive it.
class ControllerMessageDialog : public MessageDialog, public vl::controller::IMessageDialog
{
public:
    using MessageDialog::MessageDialog;

    void setTitle(const QString& title) override { MessageDialog::setTitle(title); }
    void setInfo(const QString& key) override { MessageDialog::setInfo(key); }
    void setInfoText(const QString& text) override { MessageDialog::setInfoText(text); }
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

// The campaign window as the main window's controller drives it.
class ControllerMarketingCampaign : public MarketingCampaign, public vl::controller::IMarketingCampaign
{
public:
    using MarketingCampaign::MarketingCampaign;

    void load(const QString& answer) override { MarketingCampaign::load(answer); }
    const QString& getCampaignId() const override { return MarketingCampaign::getCampaignId(); }
    bool loadWebMarketing() override { return MarketingCampaign::loadWebMarketing(); }
    void setVisible(bool visible) override { MarketingCampaign::setVisible(visible); }
};

// The page a wizard's stack shows: its own class, not the scroll area it may sit in.
const char* pageName(QWidget* shown)
{
    if (auto* scroll = qobject_cast<QScrollArea*>(shown); scroll && scroll->widget())
        shown = scroll->widget();
    return shown ? shown->metaObject()->className() : "none";
}

// Each page the wizard shows is reported like the windows are, so that a
// person's script (or a test) driving the program knows where it stands.
void reportPages(QWidget* wizard)
{
    for (auto* stack : wizard->findChildren<QStackedWidget*>(QStringLiteral("layoutWidget_"))) {
        auto reported = QSharedPointer<QByteArray>::create();
        const auto report = [stack, reported] {
            const QByteArray page = pageName(stack->currentWidget());
            if (page == *reported)
                return;
            *reported = page;
            qCInfo(vl::controller::lcWindows, "page shown: %s", page.constData());
        };
        // The first page is in place before the window shows.
        report();
        QObject::connect(stack, &QStackedWidget::currentChanged, stack, report);
    }
}

// Windows may be released from inside their own notices.
template <class Window, class... Arguments> QSharedPointer<Window> make(Arguments&&... arguments)
{
    return QSharedPointer<Window>(new Window(std::forward<Arguments>(arguments)...), &QObject::deleteLater);
}

} // namespace

QSharedPointer<QWidget> AppWindowFactory::createSetupDialog(bool installed, bool engineStarted, QWidget* parent)
{
    QSharedPointer<QWidget> wizard = WindowFactory().createSetupDialog(installed, engineStarted, parent);
    if (wizard)
        reportPages(wizard.data());
    return wizard;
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

QSharedPointer<vl::controller::IMarketingCampaign> AppWindowFactory::createMarketingCampaign()
{
    return make<ControllerMarketingCampaign>(nullptr);
}

namespace {

// A message box on the screen, waiting for its answer; null when there is none.
QWidget* openMessage()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (qobject_cast<QMessageBox*>(window) || qobject_cast<MessageDialog*>(window)))
            return window;
    return nullptr;
}

} // namespace

void AppWindowFactory::showCriticalMessage(const QString& title, const QString& text)
{
    // One message at a time: one already open is answered first, and this
    // one follows it, never on top of it.
    if (openMessage()) {
        QEventLoop waiting;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &waiting, [&waiting] {
            if (!openMessage())
                waiting.quit();
        });
        look.start(50);
        waiting.exec();
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vl::view
