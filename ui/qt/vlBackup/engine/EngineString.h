#pragma once

#include <QString>

#include <cstdint>
#include <cwchar>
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
// Answers are mostly text of the basic plane, copied here unit by unit; the
// general conversion handles the rest.
[[nodiscard]] inline QString fromEngine(const wchar_t* answer)
{
    if (!answer)
        return QString();
    const std::size_t length = std::wcslen(answer);
    QString text(qsizetype(length), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    bool basic = true;
    for (std::size_t i = 0; i < length; ++i) {
        const auto unit = static_cast<std::uint32_t>(answer[i]);
        basic &= unit < 0xD800 || (unit >= 0xE000 && unit < 0x10000);
        out[i] = static_cast<char16_t>(unit);
    }
    return basic ? text : QString::fromWCharArray(answer, qsizetype(length));
}

} // namespace vl::core
