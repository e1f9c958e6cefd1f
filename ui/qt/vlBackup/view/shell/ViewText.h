#pragma once

#include "engine/AppActionController.h"

#include <QString>

namespace vl::view {

// The engine's text for a key, as every view shows it.
inline QString translate(const char* key)
{
    return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
}

} // namespace vl::view
