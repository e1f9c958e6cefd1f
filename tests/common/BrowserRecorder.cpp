/*
 * Registers the object's open slot as Qt's handler for each given scheme, and unregisters it on
 * destruction so no handler outlives the object.
 */
#include "BrowserRecorder.h"

#include <QDesktopServices>

namespace vl::test {

BrowserRecorder::BrowserRecorder(const QStringList& schemes)
    : m_schemes(schemes)
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

BrowserRecorder::~BrowserRecorder()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void BrowserRecorder::open(const QUrl& url) { opened.append(url); }

} // namespace vl::test
