/*
 * Checks a web address and hands it to the desktop's browser.
 */
#include "view/online/OnlineLink.h"

#include <QDesktopServices>
#include <QUrl>

namespace vl::view {

bool openOnlineLink(const QString& address)
{
    // StrictMode makes malformed text invalid instead of repairing it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty())
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace vl::view
