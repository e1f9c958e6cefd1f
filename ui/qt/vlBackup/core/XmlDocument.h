#pragma once

#include <QDomDocument>
#include <QString>

namespace vl::core {

// The document of `text`, or an empty document when it is not well formed:
// readers that ignore parse errors must not see half a document.
[[nodiscard]] inline QDomDocument parseXmlOrEmpty(const QString& text)
{
    QDomDocument document;
    if (!document.setContent(text))
        return QDomDocument();
    return document;
}

} // namespace vl::core
