#pragma once

#include <QSharedPointer>

class QIcon;
class QPixmap;
class QString;
class QWidget;

namespace vl::model {
class DownloadUpdateModel;
}

namespace vl::controller {

class IDownloadProgressDialog;
class ILoginWindow;
class IMarketingCampaign;
class IMessageDialog;
class ISysTray;

// The windows the application controllers open. The views implement it and
// the program installs that implementation before start-up; the controllers
// only see these interfaces, so they build and test without the views.
// Windows come back without a Qt parent unless one is given, and their
// shared pointers release them with deleteLater(): a window may be released
// from inside one of its own notices.
class IWindowFactory
{
public:
    virtual ~IWindowFactory() = default;

    // The setup wizard of the branding's product line.
    virtual QSharedPointer<QWidget> createSetupDialog(bool installed, bool engineStarted, QWidget* parent) = 0;
    // The backup main window; null on other lines.
    virtual QSharedPointer<QWidget> createMainWindow(bool setupJustDone) = 0;
    // The login window with its login controller made and wired, not started.
    virtual QSharedPointer<ILoginWindow> createLoginWindow(QWidget* parent) = 0;
    virtual QSharedPointer<QWidget> createSplashScreen(const QPixmap& picture) = 0;
    virtual QSharedPointer<ISysTray> createSysTray(const QIcon& icon) = 0;
    virtual QSharedPointer<IMessageDialog> createMessageDialog(QWidget* parent) = 0;
    virtual QSharedPointer<IDownloadProgressDialog> createDownloadProgressDialog(
        QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
        = 0;
    // A plain modal critical message box with one OK button and no parent.
    virtual void showCriticalMessage(const QString& title, const QString& text) = 0;
    // The marketing campaign window, hidden; null where the views offer none.
    virtual QSharedPointer<IMarketingCampaign> createMarketingCampaign();
    // A modal folder choice (folders only, no caption, no start folder);
    // empty when the user cancelled.
    virtual QString getExistingDirectory(QWidget* parent);

    // The factory the controllers use; null until one is installed.
    [[nodiscard]] static QSharedPointer<IWindowFactory> getInstance();
    static void setInstance(QSharedPointer<IWindowFactory> factory);

private:
    static QSharedPointer<IWindowFactory> instance_;
};

} // namespace vl::controller
