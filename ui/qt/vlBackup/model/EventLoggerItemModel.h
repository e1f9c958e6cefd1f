#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace vl::model {

// One line of an event log: a level, a time, a source, a message already
// translated by whoever made the line, and details.
class EventLoggerItemModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLoggerItemModel)

public:
    enum level_t : int {
        LEVEL_ERROR = 0,
        LEVEL_WARNING = 1,
        LEVEL_INFO = 2,
    };

    enum type_t : int {
        TYPE_ONLINE = 0,
        TYPE_LOCAL = 1,
        TYPE_SYSTEM = 2,
    };

    // Stamped with the current local time.
    EventLoggerItemModel(
        level_t level, type_t type, const QString& message, const QString& data, QObject* parent = nullptr);
    explicit EventLoggerItemModel(QObject* parent = nullptr);

    void setLevel(level_t level) { m_level = level; }
    void setType(type_t type) { m_type = type; }
    EventLoggerItemModel& setMessage(const QString& message);
    EventLoggerItemModel& setData(const QString& data);
    EventLoggerItemModel& setDateTime(const QDateTime& dateTime);

    [[nodiscard]] const QDateTime& dateTime() const { return m_dateTime; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QString& data() const { return m_data; }
    [[nodiscard]] const type_t& getType() const { return m_type; }
    [[nodiscard]] level_t getLevel() const { return m_level; }

    // Translated texts; an unknown level reads as information, an unknown type as nothing.
    [[nodiscard]] QString level() const;
    [[nodiscard]] QString type() const;
    [[nodiscard]] QString levelIcon() const;

    // The text keys behind level() and type(); empty for a type outside the known ones.
    [[nodiscard]] static QString levelKey(level_t level);
    [[nodiscard]] static QString typeKey(type_t type);

private:
    level_t m_level = LEVEL_ERROR;
    QDateTime m_dateTime;
    type_t m_type = TYPE_ONLINE;
    QString m_message;
    QString m_data;
};

} // namespace vl::model
