#pragma once

#include <QString>
#include <QUrl>

namespace vl::view {

// The only addresses the marketing popup loads or hands to the browser.
[[nodiscard]] inline bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace vl::view
