#pragma once

#include <list>
#include <memory>
#include <string>

namespace ArkelioNative {

enum MessageType : int { MessageTypeStatus = 0, MessageTypeProgress = 1, MessageTypeText = 2, MessageTypeResource = 3 };

// One line of the log the controller keeps for the host.
class ArkelioLogMessage
{
public:
    ArkelioLogMessage(std::string text, std::string status, MessageType type);
    ArkelioLogMessage(std::string status, MessageType type);

    // The line as shown: text, status and percentage as far as they are set.
    std::string FormatMessage() const;
    std::string GetStatusOrProgress() const;
    static bool IsProgressValid(double progress);

    std::string text;
    std::string status;
    float progress = 0;
    int accountState = -1;
    MessageType messageType;
};

using LogMessagesContainer = std::list<std::shared_ptr<ArkelioLogMessage>>;

} // namespace ArkelioNative
