#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <string>

namespace ArkelioNative {

// Form encoding, byte by byte: letters and digits kept, space, tab, vertical
// tab and form feed as "+", every other byte as "%XX" (upper-case hex).
class ARKELIO_API UrlEncode
{
public:
    static std::string Encode(const std::string& text) { return Utf8Encode(text); }
    static std::string Utf8Encode(const std::string& text);
};

} // namespace ArkelioNative
