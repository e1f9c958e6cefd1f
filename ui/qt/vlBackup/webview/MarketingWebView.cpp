#include "MarketingWebView.h"

#include "MarketingPage.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace vl::view {

MarketingWebView::MarketingWebView(QWidget* parent)
    : QWebEngineView(parent)
{
    auto* page = new MarketingPage(this);
    setPage(page);
    connect(page, &MarketingPage::linkClicked, this, &MarketingWebView::linkClicked);
}

} // namespace vl::view

namespace {

Q_LOGGING_CATEGORY(lcMarketingWeb, "vl.marketing")

// Chromium refuses to run as root inside its sandbox and ends the whole
// process; the program never turns the sandbox off itself.
bool sandboxCanStart()
{
    if (::geteuid() != 0)
        return true;
    const auto given = [](const char* name) { return !qEnvironmentVariableIsEmpty(name); };
    return given("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
               .split(QLatin1Char(' '))
               .contains(QLatin1String("--no-sandbox"));
}

// The web engine draws through a graphics context shared with the program's
// windows. The program does not make one at start, where it would cost every
// start its time and memory; it is made here, before the first view needs it.
bool sharedContextReady()
{
    if (!QOpenGLContext::globalShareContext())
        QtWebEngineQuick::initialize();
    return QOpenGLContext::globalShareContext() != nullptr;
}

} // namespace

// The module's one entry, looked up by name when a campaign page is first
// shown; null when the web engine cannot run here.
extern "C" Q_DECL_EXPORT QWidget* vlMarketingWeb_createView(QWidget* parent)
{
    if (!sandboxCanStart()) {
        qCWarning(lcMarketingWeb, "no web view: the web engine does not run as root in its sandbox");
        return nullptr;
    }
    if (!sharedContextReady()) {
        qCWarning(lcMarketingWeb, "no web view: no shared graphics context");
        return nullptr;
    }
    return new vl::view::MarketingWebView(parent);
}
