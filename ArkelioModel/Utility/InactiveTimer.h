#pragma once

namespace ArkelioNative::Utility {

// Stateless; made on first use and kept for the life of the process (the web
// client asks for it before adding its "its" parameter).
class InactiveTimer
{
public:
    static InactiveTimer* Instance();
};

} // namespace ArkelioNative::Utility
