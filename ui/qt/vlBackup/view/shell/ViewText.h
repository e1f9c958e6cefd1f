#pragma once

#include "engine/AppActionController.h"

#include <QString>

namespace vl::view {

// The engine's text for a key, as every view shows it.
inline QString translate(const char* key)
{
    return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
}

// The engine's text for a key of the program's own, or its English text
// when the engine does not know the key.
inline QString translate(const char* key, const char* english)
{
    return vl::core::AppActionController::getInstance()->translateOr(
        QString::fromLatin1(key), QString::fromUtf8(english));
}

// A rich tool tip (it wraps) showing the text as it is: engine text is no markup.
inline QString richToolTip(const QString& text) { return QStringLiteral("<html>%1</html>").arg(text.toHtmlEscaped()); }

// The engine's text for a key as a rich tool tip.
inline QString richToolTip(const char* key) { return richToolTip(translate(key)); }

} // namespace vl::view
