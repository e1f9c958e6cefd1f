/*
 * Plays the program's windows: the factory hands out windows that record how they were shown,
 * painted and closed, and dialogs that return at once with an answer the test prepared. Dialogs
 * write their records into the factory, so these can be read after the dialog is gone. Optional
 * hooks run while a dialog counts as open, for what happens behind a user's back.
 */
#include "FakeWindows.h"

#include "vlBackupControl.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace vl::test {

namespace {

// Releasing the last pointer only schedules the deletion, so a window may be released from within
// its own signal; it goes when the event loop or flushDeletions runs.
template <class Window, class... Arguments> QSharedPointer<Window> make(Arguments&&... arguments)
{
    return QSharedPointer<Window>(new Window(std::forward<Arguments>(arguments)...), &QObject::deleteLater);
}

} // namespace

FakeWindow::FakeWindow(QString windowKind)
    : kind(std::move(windowKind))
{ }

void FakeWindow::showEvent(QShowEvent* event)
{
    ++timesShown;
    QWidget::showEvent(event);
}

void FakeWindow::paintEvent(QPaintEvent* event)
{
    // Only the first paint takes the count, which tells how many profile listings the engine had
    // been asked for before the user saw anything.
    if (++timesPainted == 1)
        computerListingsAtFirstPaint = vlBackupControl_CallCount("vlBackup_ListProfilesExt");
    QWidget::paintEvent(event);
}

void FakeWindow::closeEvent(QCloseEvent* event)
{
    ++timesClosed;
    QWidget::closeEvent(event);
    // Sent last, when the close has been counted and handled.
    emit signal_windowClosed();
}

FakeLoginWindow::FakeLoginWindow()
    : FakeWindow(QStringLiteral("login"))
    , controller(std::make_unique<vl::controller::LoginController>())
{
    using vl::controller::LoginController;
    // The controller is the real one: its request for the chooser is only counted, the other two
    // signals are passed on as the window's own.
    connect(controller.get(), &LoginController::signal_openChooseProfile, this, [this] { ++chooserOpened; });
    connect(controller.get(), &LoginController::signal_openMainScreen, this, &FakeWindow::signal_loginDone);
    connect(controller.get(), &LoginController::signal_showLoginWindow, this, &FakeWindow::signal_showLoginWindow);
}

void FakeMarketingCampaign::load(const QString& answer)
{
    loaded = answer;
    // The campaign id, as the real window reads it from the engine's answer.
    const int start = answer.indexOf(QLatin1String("<id>"));
    const int end = answer.indexOf(QLatin1String("</id>"));
    // The 4 is the length of the opening tag. In "<a><id>42</id></a>" start is 3 and end is 9, so
    // 2 characters are taken from position 7: "42". Missing tags, or tags in the wrong order, give
    // an empty id.
    id = start >= 0 && end > start ? answer.mid(start + 4, end - start - 4) : QString();
}

QSharedPointer<vl::controller::IMarketingCampaign> FakeWindowFactory::createMarketingCampaign()
{
    auto campaign = QSharedPointer<FakeMarketingCampaign>::create();
    // Copied now, so a later change of the setting reaches only campaigns made after it.
    campaign->pageLoads = campaignPagesLoad;
    campaigns.append(campaign);
    return campaign;
}

QString FakeWindowFactory::getExistingDirectory(QWidget*)
{
    ++directoriesAsked;
    // Runs before an answer is taken, so the hook may still queue one. An empty queue gives an
    // empty path, as when the user cancels.
    if (duringDirectoryChoice)
        duringDirectoryChoice();
    return directoryAnswers.isEmpty() ? QString() : directoryAnswers.dequeue();
}

int FakeMessageDialog::exec()
{
    // Recorded before the hook runs, so the hook can already see which message is open.
    m_factory.messages.append(record);
    if (m_factory.duringMessage)
        m_factory.duringMessage();
    return m_factory.messageAnswers.isEmpty() ? 0 : m_factory.messageAnswers.dequeue();
}

void FakeDownloadDialog::setProgressMessage(const QString& message) { m_factory.progressMessage = message; }

int FakeDownloadDialog::exec()
{
    ++m_factory.downloadsShown;
    if (m_factory.duringDownload)
        m_factory.duringDownload();
    // Read after the hook, which may therefore still change the answer.
    return m_factory.downloadAnswer;
}

QSharedPointer<QWidget> FakeWindowFactory::createSetupDialog(bool installed, bool engineStarted, QWidget*)
{
    auto window = make<FakeWindow>(QStringLiteral("setup"));
    window->installed = installed;
    window->engineStarted = engineStarted;
    // The window list does not keep windows alive, and its entries become null when they go; the
    // list of kinds remains complete.
    windows.append(window.data());
    made.append(window->kind);
    return window;
}

QSharedPointer<QWidget> FakeWindowFactory::createMainWindow(bool setupJustDone)
{
    auto window = make<FakeWindow>(QStringLiteral("main"));
    window->setupJustDone = setupJustDone;
    windows.append(window.data());
    made.append(window->kind);
    return window;
}

QSharedPointer<vl::controller::ILoginWindow> FakeWindowFactory::createLoginWindow(QWidget*)
{
    auto window = make<FakeLoginWindow>();
    windows.append(window.data());
    made.append(window->kind);
    return window;
}

QSharedPointer<QWidget> FakeWindowFactory::createSplashScreen(const QPixmap&)
{
    auto window = make<FakeWindow>(QStringLiteral("splash"));
    // Kept apart from the other windows, so a splash screen does not appear in the list of kinds
    // made.
    splash = window.data();
    return window;
}

QSharedPointer<vl::controller::ISysTray> FakeWindowFactory::createSysTray(const QString&)
{
    auto created = make<FakeSysTray>();
    tray = created.data();
    // Notes which windows had already been painted when the tray icon was asked for, so a test can
    // check that order.
    for (const QPointer<FakeWindow>& window : std::as_const(windows)) {
        if (window && window->timesPainted > 0)
            paintedBeforeTray.append(window->kind);
    }
    return created;
}

QSharedPointer<vl::controller::IMessageDialog> FakeWindowFactory::createMessageDialog(QWidget*)
{
    return QSharedPointer<FakeMessageDialog>::create(*this);
}

QSharedPointer<vl::controller::IDownloadProgressDialog> FakeWindowFactory::createDownloadProgressDialog(
    QSharedPointer<vl::model::DownloadUpdateModel>, QWidget*)
{
    return QSharedPointer<FakeDownloadDialog>::create(*this);
}

void FakeWindowFactory::showCriticalMessage(const QString& title, const QString& text)
{
    criticals.append({ title, text });
}

FakeWindow* FakeWindowFactory::last(const QString& kind) const
{
    // Searches from the newest and skips windows already deleted; null means that none of this
    // kind is left.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (*it && (*it)->kind == kind)
            return *it;
    }
    return nullptr;
}

// Counts deleted windows too, unlike last().
int FakeWindowFactory::count(const QString& kind) const { return int(made.count(kind)); }

QSharedPointer<FakeWindowFactory> installFakeWindows()
{
    auto factory = QSharedPointer<FakeWindowFactory>::create();
    vl::controller::IWindowFactory::setInstance(factory);
    return factory;
}

// Deferred deletions otherwise wait for control to return to the event loop, which may not happen
// before a test ends.
void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace vl::test
