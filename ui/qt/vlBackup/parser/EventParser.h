#pragma once

#include "model/EventLoggerItemModel.h"

#include <QSharedPointer>
#include <QString>

namespace vl::parser {

class EventElement;

// Turns one backup-engine event into at most one event-log line, its message
// translated in the language active when the event is read.
class EventParser
{
public:
    EventParser() = delete;

    // Null when the event is not worth a line.
    [[nodiscard]] static QSharedPointer<vl::model::EventLoggerItemModel> parse(const QString& event);
    // The same for an event already read.
    [[nodiscard]] static QSharedPointer<vl::model::EventLoggerItemModel> parse(const EventElement& event);

    // While one lives, each message key is translated once: the engine's
    // text for a key does not change within one poll's batch of events.
    class BatchTranslations
    {
    public:
        BatchTranslations();
        ~BatchTranslations();
        Q_DISABLE_COPY(BatchTranslations)
    };

    // What an event says of the profile's last backup run: the engine's word
    // that a run was interrupted (told when the profile opens after the
    // program was killed), a run that ended complete, or neither.
    enum class RunOutcome { None, Interrupted, Complete };
    [[nodiscard]] static RunOutcome runOutcome(const EventElement& event);

    // Text of an event's payload as a log line may show it: the element's own
    // text without markup nested in it, with any password of a URL removed.
    [[nodiscard]] static QString loggableText(const QString& text);
};

} // namespace vl::parser
