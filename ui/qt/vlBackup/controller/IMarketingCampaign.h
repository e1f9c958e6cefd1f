#pragma once

class QString;

namespace vl::controller {

// The marketing campaign window as the main window's controller drives it.
// Its do-not-show-again box adds the campaign to the logged-in profile's
// exclusion list by itself.
class IMarketingCampaign
{
public:
    virtual ~IMarketingCampaign() = default;

    // Keeps id, title, language and url of the answer's campaign event.
    virtual void load(const QString& answer) = 0;
    // The campaign id that load() kept.
    [[nodiscard]] virtual QString getCampaignId() const = 0;
    // Loads the kept url into the web view.
    virtual void loadWebMarketing() = 0;
    virtual void setVisible(bool visible) = 0;
};

} // namespace vl::controller
