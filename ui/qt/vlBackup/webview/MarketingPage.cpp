/*
 * Sets what outside pages may do, then judges their navigation: a clicked link is emitted and
 * refused here, so the page on show stays, while other requests pass only for web addresses and
 * the blank page.
 */
#include "MarketingPage.h"

#include "WebAddress.h"

#include <QWebEngineSettings>

namespace vl::view {

MarketingPage::MarketingPage(QObject* parent)
    : QWebEnginePage(parent)
{
    // Outside content: scripts for its layout, but no plug-ins, no clipboard
    // and no windows of its own.
    QWebEngineSettings* web = settings();
    web->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    web->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

bool MarketingPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    if (type == NavigationTypeLinkClicked) {
        emit linkClicked(url);
        return false;
    }
    // The blank page has the scheme "about", so it needs its own test; a "file" address fails
    // both.
    return isWebAddress(url) || url == QUrl(QStringLiteral("about:blank"));
}

QWebEnginePage* MarketingPage::createWindow(WebWindowType) { return nullptr; }

} // namespace vl::view
