/*
 * Holds one log line and turns its level and type into translated text and an icon. Both texts go
 * from value to key to the controller's translation on each call, and nothing is cached. The key
 * functions are static, so that the export in EventLoggerModel can translate each distinct value
 * once. The message, data and date setters return the line itself and can be chained.
 */
#include "model/EventLoggerItemModel.h"

#include "core/LocalTime.h"
#include "engine/AppActionController.h"

namespace vl::model {

EventLoggerItemModel::EventLoggerItemModel(
    level_t level, type_t type, const QString& message, const QString& data, QObject* parent)
    : QObject(parent)
    , m_level(level)
    , m_dateTime(vl::core::LocalTime::now())
    , m_type(type)
    , m_message(message)
    , m_data(data)
{ }

// Sets no time: the date stays invalid, the level error and the type online until the setters are
// called.
EventLoggerItemModel::EventLoggerItemModel(QObject* parent)
    : QObject(parent)
{ }

EventLoggerItemModel& EventLoggerItemModel::setMessage(const QString& message)
{
    m_message = message;
    return *this;
}

EventLoggerItemModel& EventLoggerItemModel::setData(const QString& data)
{
    m_data = data;
    return *this;
}

EventLoggerItemModel& EventLoggerItemModel::setDateTime(const QDateTime& dateTime)
{
    m_dateTime = dateTime;
    return *this;
}

QString EventLoggerItemModel::levelKey(level_t level)
{
    switch (level) {
    case LEVEL_ERROR: return QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_LEVEL");
    case LEVEL_WARNING: return QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_WARNING_LEVEL");
    default: return QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_INFO_LEVEL");
    }
}

QString EventLoggerItemModel::typeKey(type_t type)
{
    switch (type) {
    case TYPE_ONLINE: return QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_ONLINE_TYPE");
    case TYPE_LOCAL: return QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_LOCAL_TYPE");
    case TYPE_SYSTEM: return QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_SYSTEM_TYPE");
    default: return QString();
    }
}

QString EventLoggerItemModel::level() const
{
    return vl::core::AppActionController::getInstance()->translate(levelKey(m_level));
}

QString EventLoggerItemModel::type() const
{
    const QString key = typeKey(m_type);
    // A type outside the enumeration, such as 5, has no key, so the translator is not asked and
    // the text is empty.
    return key.isEmpty() ? QString() : vl::core::AppActionController::getInstance()->translate(key);
}

// Falls back to information just as levelKey does, so icon and text agree; a new level needs a
// case in both.
QString EventLoggerItemModel::levelIcon() const
{
    switch (m_level) {
    case LEVEL_ERROR: return QStringLiteral(":res/images/icon_error.png");
    case LEVEL_WARNING: return QStringLiteral(":res/images/icon_warning.png");
    default: return QStringLiteral(":res/images/icon_info.png");
    }
}

} // namespace vl::model
