#pragma once

#include <QString>

#include <string>

namespace vl::core {

// A QString as the NUL-terminated wide text an engine call reads; lives for
// the full expression of the call.
class EngineString
{
public:
    explicit EngineString(const QString& text)
        : m_text(text.toStdWString())
    { }
    operator const wchar_t*() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};

// Copies an engine-owned answer at once; a null answer reads as empty.
[[nodiscard]] inline QString fromEngine(const wchar_t* answer)
{
    return answer ? QString::fromWCharArray(answer) : QString();
}

} // namespace vl::core
