#pragma once

// Reads a stand-in engine's journal through its C control functions into
// values; shared by the control headers of both stand-ins (header only).

#include <cstddef>
#include <string>
#include <vector>

namespace vl::scripting {

struct JournalCall {
    std::string function;
    std::vector<std::wstring> arguments;
};

// The four journal functions of one control interface.
struct JournalAccess {
    std::size_t (*size)();
    const char* (*function)(std::size_t index);
    std::size_t (*argumentCount)(std::size_t index);
    const wchar_t* (*argument)(std::size_t index, std::size_t argument);
};

// Every entry, oldest first; with a function name, only that function's calls.
inline std::vector<JournalCall> readJournal(const JournalAccess& access, const std::string& only = {})
{
    std::vector<JournalCall> calls;
    const std::size_t count = access.size();
    for (std::size_t i = 0; i < count; ++i) {
        JournalCall call { access.function(i), {} };
        if (!only.empty() && call.function != only)
            continue;
        for (std::size_t a = 0; a < access.argumentCount(i); ++a)
            call.arguments.emplace_back(access.argument(i, a));
        calls.push_back(std::move(call));
    }
    return calls;
}

} // namespace vl::scripting
