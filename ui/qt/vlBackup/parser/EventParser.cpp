#include "parser/EventParser.h"

#include "engine/AppActionController.h"
#include "parser/BackupStartEventParser.h"
#include "parser/EventElement.h"

#include <QRegularExpression>

#include <map>

namespace vl::parser {

using vl::model::EventLoggerItemModel;

namespace {

using Level = EventLoggerItemModel::level_t;
using Source = EventLoggerItemModel::type_t;

struct Entry {
    const char* type;
    const char* status; // null: any status
    Level level;
    Source source;
    const char* key; // null: the event gives no line
    const char* english = nullptr; // the text of a key an engine may not know
};

// Tested in order; for "sync_item" and "fs_event" the status picks the row.
const Entry kEntries[] = {
    { "sync_item", "BACKEDUP", EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM" },
    { "sync_item", "UPDATED", EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM" },
    { "sync_item", "MOVED", EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM" },
    { "sync_item", "ERROR", EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_LOCAL,
        "BCKP_BACKUP_PANEL_STATUS_ERROR" },
    { "sync_item", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL, nullptr },
    { "sync_begin", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL, nullptr },
    // The end of a backup says how it ended: only a complete one "finished".
    { "sync_end", "COMPLETE", EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END" },
    { "sync_end", "INTERRUPTED", EventLoggerItemModel::LEVEL_WARNING, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED", "Backup interrupted" },
    { "sync_end", nullptr, EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_FAILED", "Backup failed" },
    { "sys_event", nullptr, EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT" },
    { "presync_begin", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN" },
    { "online_backup_begin", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_ONLINE,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_BEGIN" },
    { "online_backup_end", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_ONLINE,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END" },
    { "replugged_device", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_SYSTEM,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_REPLUGGED_DEVICE" },
    { "unplugged_device", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_SYSTEM,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE" },
    { "copy_begin", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_BEGIN" },
    // A restore's end says how it ended, as a backup's does.
    { "copy_end", "COMPLETE", EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END" },
    { "copy_end", "INTERRUPTED", EventLoggerItemModel::LEVEL_WARNING, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED", "Restore interrupted" },
    { "copy_end", nullptr, EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_LOCAL,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_FAILED", "Restore failed" },
    { "fs_event", "COPIED", EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_SYSTEM,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_FS_EVENT" },
    { "fs_event", "FILE_NOT_FOUND", EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_SYSTEM,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED" },
    { "fs_event", "NOT_COPIED", EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_SYSTEM,
        "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED" },
    { "fs_event", nullptr, EventLoggerItemModel::LEVEL_INFO, EventLoggerItemModel::TYPE_SYSTEM, nullptr },
};

// Only the element's own text: markup nested in it (an embedded profile,
// say) never reaches a log line.
QString childText(const EventElement& event, const char* name)
{
    return EventParser::loggableText(event.childOwnText(QLatin1String(name)));
}

// What a line names: a restored file where it was written (its destination
// may be another folder than the backed-up file's), anything else its uri.
QString itemText(const EventElement& event)
{
    if (event.type() == QLatin1String("fs_event")) {
        const QString destination = childText(event, "destination");
        if (!destination.isEmpty())
            return destination;
    }
    return childText(event, "uri");
}

// The translations of the batch being read, when one is open.
struct BatchCache {
    QString language; // a change of language mid-batch starts the cache afresh
    std::map<const char*, QString> texts;
};
thread_local BatchCache* tBatch = nullptr;
thread_local int tBatchDepth = 0;

QString translate(const char* key)
{
    const auto controller = vl::core::AppActionController::getInstance();
    if (tBatch) {
        if (tBatch->language != controller->getLanguage()) {
            tBatch->texts.clear();
            tBatch->language = controller->getLanguage();
        }
        const auto found = tBatch->texts.find(key);
        if (found != tBatch->texts.end())
            return found->second;
    }
    QString text = controller->translate(QLatin1String(key));
    if (tBatch)
        tBatch->texts.emplace(key, text);
    return text;
}

QString translateOr(const char* key, const char* english)
{
    const QString text = translate(key);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

// A file the online run could not send: an error of the online log, with its reason.
QSharedPointer<EventLoggerItemModel> notSentLine(const EventElement& event)
{
    struct Reason {
        const char* cause;
        const char* key;
        const char* english;
    };
    static const Reason reasons[] = {
        { "DISK_FULL", "QT_OB_NOT_SENT_CAUSE_DISK_FULL", "the online account has no room left for it" },
        { "NOT_A_FILE", "QT_OB_NOT_SENT_CAUSE_NOT_A_FILE",
            "something that is not a file stands where its online copy goes" },
        { "GONE", "QT_OB_NOT_SENT_CAUSE_GONE", "it is no longer a file on this computer" },
        { "READ_FAILED", "QT_OB_NOT_SENT_CAUSE_READ_FAILED", "it cannot be read" },
        { "WRITE_FAILED", "QT_OB_NOT_SENT_CAUSE_WRITE_FAILED", "its online copy could not be written" },
    };
    const QString cause = event.childText(QLatin1String("cause")).trimmed();
    QString why = translateOr("QT_OB_NOT_SENT_CAUSE_UNKNOWN", "it could not be sent");
    for (const Reason& reason : reasons) {
        if (cause == QLatin1String(reason.cause))
            why = translateOr(reason.key, reason.english);
    }
    QString name = childText(event, "fileName");
    if (name.isEmpty())
        name = childText(event, "uri");
    const QString message = translateOr("QT_OB_FILE_NOT_SENT", "Not sent to the online account: %1").arg(why);
    return QSharedPointer<EventLoggerItemModel>::create(
        EventLoggerItemModel::LEVEL_ERROR, EventLoggerItemModel::TYPE_ONLINE, message, name, nullptr);
}

} // namespace

EventParser::BatchTranslations::BatchTranslations()
{
    if (tBatchDepth++ == 0)
        tBatch = new BatchCache{ vl::core::AppActionController::getInstance()->getLanguage(), {} };
}

EventParser::BatchTranslations::~BatchTranslations()
{
    if (--tBatchDepth == 0) {
        delete tBatch;
        tBatch = nullptr;
    }
}

QString EventParser::loggableText(const QString& text)
{
    // scheme://user:password@host keeps the user and drops the password.
    static const QRegularExpression credentials(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:\\s]*):[^/?#@\\s]*@"));
    if (!text.contains(QLatin1String("://")))
        return text;
    QString cleaned = text;
    return cleaned.replace(credentials, QStringLiteral("\\1@"));
}

QSharedPointer<EventLoggerItemModel> EventParser::parse(const QString& event) { return parse(EventElement(event)); }

QSharedPointer<EventLoggerItemModel> EventParser::parse(const EventElement& root)
{
    if (!root.isEvent())
        return {};
    const QString& type = root.type();

    if (type == QLatin1String("online_backup_info")) {
        if (root.childText(QLatin1String("status")) == QLatin1String("NOT_SENT"))
            return notSentLine(root);
        const QString message = childText(root, "bytesCompleted") + QLatin1Char(' ')
            + translate("QT_BACKUP_BCKP_EVENTLOGGER_FILE_BACKED_UP") + QStringLiteral(", ")
            + childText(root, "bytesToTransfer") + QLatin1Char(' ')
            + translate("QT_BACKUP_BCKP_EVENTLOGGER_FILE_REMAINING");
        return QSharedPointer<EventLoggerItemModel>::create(EventLoggerItemModel::LEVEL_INFO,
            EventLoggerItemModel::TYPE_ONLINE, message, childText(root, "fileName"), nullptr);
    }

    // What the engine tells that is no fault (a password changed on another
    // computer): an information row, never a system error.
    if (type == QLatin1String("sys_info")) {
        const QString text = translate("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_INFO");
        return QSharedPointer<EventLoggerItemModel>::create(EventLoggerItemModel::LEVEL_INFO,
            EventLoggerItemModel::TYPE_LOCAL, text.isEmpty() ? QStringLiteral("Information") : text,
            itemText(root), nullptr);
    }

    // A file's row in this log reads its status as its row in the run log does.
    const bool item = type == QLatin1String("sync_item") || type == QLatin1String("fs_event");
    const QString status
        = item ? BackupStartEventParser::itemStatus(root).value_or(QString()) : root.childText(QLatin1String("status"));
    for (const Entry& entry : kEntries) {
        if (type != QLatin1String(entry.type) || (entry.status && status != QLatin1String(entry.status)))
            continue;
        if (!entry.key)
            return {};
        const QString message = entry.english ? translateOr(entry.key, entry.english) : translate(entry.key);
        return QSharedPointer<EventLoggerItemModel>::create(
            entry.level, entry.source, message, itemText(root), nullptr);
    }
    return {};
}

EventParser::RunOutcome EventParser::runOutcome(const EventElement& event)
{
    if (!event.isEvent())
        return RunOutcome::None;
    const QString& type = event.type();
    const bool systemEvent = type == QLatin1String("sys_event");
    if (!systemEvent && type != QLatin1String("sync_end"))
        return RunOutcome::None;
    const QString status = event.childText(QLatin1String("status"));
    // A run stopped by the person ends "INTERRUPTED" too, but is no killed
    // run: only the engine's own word at opening counts as one.
    if (systemEvent)
        return status == QLatin1String("INTERRUPTED") ? RunOutcome::Interrupted : RunOutcome::None;
    return status == QLatin1String("COMPLETE") ? RunOutcome::Complete : RunOutcome::None;
}

} // namespace vl::parser
