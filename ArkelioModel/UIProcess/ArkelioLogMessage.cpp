/*
 * Builds log lines and turns them into display text, showing a percentage only while a transfer is
 * part of the way through.
 */
#include "ArkelioModel/UIProcess/ArkelioLogMessage.h"

#include <cstdio>

namespace ArkelioNative {

namespace {
std::string Percentage(float progress)
{
    char text[32];
    // The progress is a fraction, so 0.256 gives "25.6%".
    std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(progress) * 100);
    return text;
}
} // namespace

ArkelioLogMessage::ArkelioLogMessage(std::string text, std::string status, MessageType type)
    : text(std::move(text))
    , status(std::move(status))
    , messageType(type)
{ }

ArkelioLogMessage::ArkelioLogMessage(std::string status, MessageType type)
    : status(std::move(status))
    , messageType(type)
{ }

// Exactly 0 and 1 count as nothing to show: not begun, or finished, where the status says more.
bool ArkelioLogMessage::IsProgressValid(double progress) { return progress > 0 && progress != 1.0; }

std::string ArkelioLogMessage::FormatMessage() const
{
    if (text.empty())
        return status;
    if (!IsProgressValid(progress))
        return text + " [" + status + "]";
    if (status.empty())
        return text + " - " + Percentage(progress);
    // A line "a.txt" with status "Transferring" and progress 0.25 gives "a.txt [Transferring] -
    // 25.0%".
    return text + " [" + status + "] - " + Percentage(progress);
}

std::string ArkelioLogMessage::GetStatusOrProgress() const
{
    return IsProgressValid(progress) ? Percentage(progress) : status;
}

} // namespace ArkelioNative
