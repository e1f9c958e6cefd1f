#include "MarketingWebView.h"

#include "MarketingPage.h"

namespace vl::view {

MarketingWebView::MarketingWebView(QWidget* parent)
    : QWebEngineView(parent)
{
    auto* page = new MarketingPage(this);
    setPage(page);
    connect(page, &MarketingPage::linkClicked, this, &MarketingWebView::linkClicked);
}

} // namespace vl::view

// The module's one entry, looked up by name when a campaign page is first shown.
extern "C" Q_DECL_EXPORT QWidget* vlMarketingWeb_createView(QWidget* parent)
{
    return new vl::view::MarketingWebView(parent);
}
