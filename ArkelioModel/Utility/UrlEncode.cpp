/*
 * Form-encodes a string in one pass over its bytes without decoding UTF-8, so é (bytes C3 A9)
 * becomes %C3%A9.
 */
#include "ArkelioModel/Utility/UrlEncode.h"

namespace ArkelioNative {

std::string UrlEncode::Utf8Encode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Where plain char is signed, bytes from 0x80 up would be negative and index outside the
        // digits table.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            encoded.push_back(c);
        } else if (byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 15]);
        }
    }
    return encoded;
}

} // namespace ArkelioNative
