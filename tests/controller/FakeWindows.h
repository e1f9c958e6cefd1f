#pragma once

// Test doubles of the windows the application controllers open: they record
// what the controllers ask of them and carry the notices real windows raise.

#include "controller/IDownloadProgressDialog.h"
#include "controller/ILoginWindow.h"
#include "controller/IMarketingCampaign.h"
#include "controller/IMessageDialog.h"
#include "controller/ISysTray.h"
#include "controller/IWindowFactory.h"
#include "controller/LoginController.h"

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace vl::test {

// A window with every notice the controllers wire; closing it, as a user
// or the controller does, raises signal_windowClosed() as real windows do.
class FakeWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FakeWindow(QString kind);

    QString kind;
    bool installed = false;
    bool engineStarted = false;
    bool setupJustDone = false;
    int timesShown = 0;
    int timesPainted = 0;
    // How often the engine had listed this computer's profiles at the first paint.
    std::size_t computerListingsAtFirstPaint = 0;
    int timesClosed = 0;
    int chooserOpened = 0;

signals:
    void signal_windowClosed();
    void signal_setupDone();
    void signal_languageChanged();
    void signal_hideSystemTray();
    void signal_changeProfile();
    void signal_newProfile();
    void signal_loginDone();
    void signal_showLoginWindow();

public slots:
    void slot_showActiveWindow() { }
    void slot_hideChildrenWindows() { }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The login window double runs a real login controller, wired as the login
// window wires it.
class FakeLoginWindow : public FakeWindow, public vl::controller::ILoginWindow
{
    Q_OBJECT

public:
    FakeLoginWindow();

    QWidget* widget() override { return this; }
    void startLogin() override { controller->intialize(); }
    bool isSilentMode() const override { return controller->isSilentMode(); }
    void slot_openChooseProfile() override { ++chooserOpened; }

    std::unique_ptr<vl::controller::LoginController> controller;
};

class FakeSysTray : public QObject, public vl::controller::ISysTray
{
    Q_OBJECT

public:
    QObject* object() override { return this; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void setActiveWinwdow(QWidget* window) override { active = window; }

    bool visible = false;
    QPointer<QWidget> active;
    int localized = 0;
    int hiddenToTray = 0;

signals:
    void signal_showActiveWindow();
    void signal_hideActiveWindow();

public slots:
    void slot_localize() { ++localized; }
    void slot_hideToSysTray() { ++hiddenToTray; }
};

// What a message dialog was asked to show.
struct MessageRecord {
    QString title;
    QString key;
    QString text; // a text shown as it is, in place of a key
    int buttons = vl::controller::IMessageDialog::OK_CANCEL_BUTTON;
    int type = -1;
};

class FakeWindowFactory;

class FakeMessageDialog : public vl::controller::IMessageDialog
{
public:
    explicit FakeMessageDialog(FakeWindowFactory& factory)
        : m_factory(factory)
    { }
    void setTitle(const QString& title) override { record.title = title; }
    void setInfo(const QString& key) override { record.key = key; }
    void setInfoText(const QString& text) override { record.text = text; }
    void setOKCancelButton(DialogButton buttons) override { record.buttons = buttons; }
    void setTypeTitleMessage(TypeMessage type) override { record.type = type; }
    int exec() override;

    MessageRecord record;

private:
    FakeWindowFactory& m_factory;
};

class FakeDownloadDialog : public vl::controller::IDownloadProgressDialog
{
public:
    explicit FakeDownloadDialog(FakeWindowFactory& factory)
        : m_factory(factory)
    { }
    void setProgressMessage(const QString& message) override;
    int exec() override;

private:
    FakeWindowFactory& m_factory;
};

// The campaign window double: what it loaded and whether it was shown.
class FakeMarketingCampaign : public vl::controller::IMarketingCampaign
{
public:
    void load(const QString& answer) override;
    const QString& getCampaignId() const override { return id; }
    bool loadWebMarketing() override
    {
        ++webLoads;
        return pageLoads;
    }
    void setVisible(bool shown) override { visible = shown; }

    QString loaded;
    QString id;
    int webLoads = 0;
    bool visible = false;
    bool pageLoads = true; // false: no web view to show the page in
};

class FakeWindowFactory : public vl::controller::IWindowFactory
{
public:
    QSharedPointer<vl::controller::IMarketingCampaign> createMarketingCampaign() override;
    QString getExistingDirectory(QWidget* parent) override;

    QSharedPointer<QWidget> createSetupDialog(bool installed, bool engineStarted, QWidget* parent) override;
    QSharedPointer<QWidget> createMainWindow(bool setupJustDone) override;
    QSharedPointer<vl::controller::ILoginWindow> createLoginWindow(QWidget* parent) override;
    QSharedPointer<QWidget> createSplashScreen(const QPixmap& picture) override;
    QSharedPointer<vl::controller::ISysTray> createSysTray(const QString& iconPath) override;
    QSharedPointer<vl::controller::IMessageDialog> createMessageDialog(QWidget* parent) override;
    QSharedPointer<vl::controller::IDownloadProgressDialog> createDownloadProgressDialog(
        QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent) override;
    void showCriticalMessage(const QString& title, const QString& text) override;

    // Every window made, oldest first; null once released and deleted.
    QList<QPointer<FakeWindow>> windows;
    // The kinds of the windows made, in order ("setup", "login", "main").
    QStringList made;
    QPointer<FakeWindow> splash;
    QPointer<FakeSysTray> tray;
    // The kinds of the windows already painted when the tray icon was made.
    QStringList paintedBeforeTray;
    QList<MessageRecord> messages;
    QList<QPair<QString, QString>> criticals;
    // Answers of the message dialogs' exec(), in order; then 0.
    QQueue<int> messageAnswers;
    QString progressMessage;
    int downloadsShown = 0;
    int downloadAnswer = 0;
    // Runs inside the download dialog's exec(), as the engine's events would.
    std::function<void()> duringDownload;
    // Runs inside each message dialog's exec(), as the nested event loop would.
    std::function<void()> duringMessage;
    // Campaign windows made, oldest first.
    QList<QSharedPointer<FakeMarketingCampaign>> campaigns;
    bool campaignPagesLoad = true;
    // Answers of the folder choices, in order; then empty (cancelled).
    QQueue<QString> directoryAnswers;
    int directoriesAsked = 0;
    // Runs inside each folder choice, as its nested event loop would.
    std::function<void()> duringDirectoryChoice;

    [[nodiscard]] FakeWindow* last(const QString& kind) const;
    [[nodiscard]] int count(const QString& kind) const;
};

// Installs a fresh fake factory as the controllers' window factory.
QSharedPointer<FakeWindowFactory> installFakeWindows();

// Runs deferred deletions, as the event loop would.
void flushDeletions();

} // namespace vl::test
