#pragma once

#include "engine/AppActionController.h"

#include <QString>

namespace vl::view {

// The engine's text for a key, as every view shows it.
inline QString translate(const char* key)
{
    return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
}

// A rich tool tip (it wraps) showing the text as it is: engine text is no markup.
inline QString richToolTip(const QString& text) { return QStringLiteral("<html>%1</html>").arg(text.toHtmlEscaped()); }

// The engine's text for a key as a rich tool tip.
inline QString richToolTip(const char* key) { return richToolTip(translate(key)); }

} // namespace vl::view
