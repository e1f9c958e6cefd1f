/*
 * Keeps the one shared object in a function-local static, so even concurrent first calls construct
 * it once.
 */
#include "ArkelioModel/Utility/InactiveTimer.h"

namespace ArkelioNative::Utility {

InactiveTimer* InactiveTimer::Instance()
{
    static InactiveTimer instance;
    return &instance;
}

} // namespace ArkelioNative::Utility
