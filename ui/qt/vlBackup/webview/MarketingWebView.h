#pragma once

#include <QWebEngineView>

namespace vl::view {

// The marketing popup's web view, built in the web module: a sandboxed page
// whose clicked links come out of `linkClicked`, for the popup to open.
class MarketingWebView : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY(MarketingWebView)

public:
    explicit MarketingWebView(QWidget* parent);

signals:
    void linkClicked(const QUrl& url);
};

} // namespace vl::view
