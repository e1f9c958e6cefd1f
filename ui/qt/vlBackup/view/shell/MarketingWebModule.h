#pragma once

#include <QString>

class QWidget;

namespace vl::view {

// The marketing page's web view lives in a module of its own
// (Contents/PlugIns/libvlmarketingweb.so in the bundle), loaded the first
// time a campaign page is shown, so that a start never pays for the web
// engine. GUI thread only.
class MarketingWebModule
{
public:
    MarketingWebModule() = delete;

    // A new web view under `parent`, with a sandboxed page whose clicked
    // links come out of its `linkClicked(QUrl)` signal; null when the module
    // cannot be loaded.
    [[nodiscard]] static QWidget* createView(QWidget* parent);
    // The module file to load instead of the bundle's, for programs that
    // run outside a bundle (tests, the screenshot renderer).
    static void setModuleFile(const QString& path);
};

} // namespace vl::view
