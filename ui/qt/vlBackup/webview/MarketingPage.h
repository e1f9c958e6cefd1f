#pragma once

#include <QWebEnginePage>

namespace vl::view {

// The marketing popup's page: it follows no link itself but hands every
// clicked link on, opens no other window, and loads nothing but http(s).
class MarketingPage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY(MarketingPage)

public:
    explicit MarketingPage(QObject* parent);

signals:
    void linkClicked(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

} // namespace vl::view
