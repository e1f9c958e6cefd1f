// The web service's answers: the key table every caller reads, and the
// masking applied before an answer reaches a log line.
#include "ArkelioModel/Framework/Strings.h"
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const ArkelioNative::Model::ResponseTable table = ArkelioNative::Model::ResponseParser::ParseResponse(answer);
    for (const auto& [key, value] : table) {
        if (key < 0 || key >= ArkelioNative::Model::ServerResponseParameterCount)
            __builtin_trap();
        (void)value;
    }
    const std::string masked = Solvik::Strings::MaskSecrets(answer);
    if (masked.find("pw=") != std::string::npos && Solvik::Strings::MaskSecrets(masked) != masked)
        __builtin_trap(); // masking twice changes nothing
    return 0;
}
