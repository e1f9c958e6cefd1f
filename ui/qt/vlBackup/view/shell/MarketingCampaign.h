#pragma once

#include "view/shell/VlWindow.h"

#include <QString>
#include <QUrl>

namespace Ui {
class MarketingCampaign;
}

namespace vl::view {

// A marketing campaign that the application engine announces: its web page in
// the branded frame, OK and a do-not-show-again box. Links in the page open in
// the user's browser. OK with the box ticked keeps the campaign out of the
// logged-in profile from then on.
class MarketingCampaign : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MarketingCampaign)

public:
    explicit MarketingCampaign(QWidget* parent);
    ~MarketingCampaign() override;

    // Reads the engine's "marketing_campaign_check" answer; any other answer
    // changes nothing.
    void load(const QString& answer);
    // Loads the campaign's page, the web view first if this is the first
    // page. A campaign without an identifier or with an address that is not
    // http(s), or without a web view to show it in, loads nothing, returns
    // false and is never shown.
    bool loadWebMarketing();
    [[nodiscard]] bool hasCampaign() const;

    [[nodiscard]] const QString& getCampaignId() const { return m_campaignId; }
    [[nodiscard]] const QString& getTitle() const { return m_title; }
    [[nodiscard]] const QString& getLanguage() const { return m_language; }
    [[nodiscard]] const QString& getUrl() const { return m_url; }

    void setVisible(bool visible) override;
    // Without a campaign to show, answers rejected at once instead of waiting
    // on a window that never opens.
    int exec() override;

signals:
    void signal_languageChanged();

public slots:
    void slot_okMarketing();
    void slot_localize();
    void slot_linkClicked(const QUrl& url);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the popup back above the windows it blocks.
    void keepOnTop();
    // Puts the web view from the web module in its place in the form, once.
    bool makeWebView();

    Ui::MarketingCampaign* m_ui = nullptr;
    bool m_hasWebView = false;
    QString m_campaignId;
    QString m_title;
    QString m_language;
    QString m_url;
};

} // namespace vl::view
