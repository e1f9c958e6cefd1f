#include "parser/BackupStartEventParser.h"

#include "core/XmlDocument.h"
#include "parser/EventElement.h"

#include <QDomElement>

namespace vl::parser {

using vl::model::SSEP_syncType_t;
using vl::model::SyncedItem;

namespace {

constexpr int kNotLogged = -1;
constexpr int kDiskFullCode = 28;
constexpr int kItemErrorCode = 456;
constexpr int kFileErrorCode = 123;

const QLatin1String kDiskFullCause("DISK_FULL");

// Why a restore did not write a file. A failed copy names its cause; an
// engine that names none means a full destination, the only failure it
// used to report, and a file it cannot find is not on the drive.
QString failureCause(const EventElement& root, const QString& status)
{
    const QString cause = root.childText(QLatin1String("cause")).trimmed();
    if (!cause.isEmpty())
        return cause;
    return status == QLatin1String("FILE_NOT_FOUND") ? QStringLiteral("NOT_FOUND") : QString(kDiskFullCause);
}

int decimalOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString escaped(const QString& id) { return id.toHtmlEscaped(); }

} // namespace

SyncedItem BackupStartEventParser::prevItem_;
SSEP_syncType_t BackupStartEventParser::syncType_ = SSEP_syncType_t(0);
int BackupStartEventParser::numItemToBackup_ = 1;
int BackupStartEventParser::numbersFilesFull_ = 0;
int BackupStartEventParser::restoreExceptionNotified_ = 0;

int BackupStartEventParser::getEventType(const QString& event) { return getEventType(EventElement(event)); }

int BackupStartEventParser::getEventType(const EventElement& root)
{
    struct Kind {
        const char* word;
        int kind;
    };
    static const Kind kinds[] = {
        { "presync_begin", 1 },
        { "presync_end", 2 },
        { "presync_info", 3 },
        { "sync_begin", 4 },
        { "sync_item", 5 },
        { "sync_end", 6 },
        { "copy_begin", 7 },
        { "copy_info", 10 },
        { "fs_event", 8 },
        { "copy_end", 9 },
    };
    if (!root.isEvent() || !root.hasType())
        return 0;
    const QString& type = root.type();
    for (const Kind& entry : kinds) {
        if (type == QLatin1String(entry.word))
            return entry.kind;
    }
    return 0;
}

void BackupStartEventParser::parseEvent(Model model, const QString& event)
{
    if (model)
        parseEvent(std::move(model), EventElement(event));
}

void BackupStartEventParser::parseEvent(Model model, const EventElement& event)
{
    if (!model)
        return;
    switch (getEventType(event)) {
    case 1:
    case 2: parsePreSyncStatus(model, event); break;
    case 3: parsePreSyncInfo(model, event); break;
    case 4:
    case 6: parseBackupStatus(model, event); break;
    case 5: parseBackupInfo(model, event); break;
    case 7: parseRestoreBegin(model, event.text()); break;
    case 8: parseRestoreFile(model, event); break;
    case 9: parseRestoreEnd(model, event); break;
    case 10: parseRestoreInfo(model, event); break;
    default: break;
    }
}

void BackupStartEventParser::parsePreSyncStatus(Model model, const QString& event)
{
    parsePreSyncStatus(std::move(model), EventElement(event));
}

void BackupStartEventParser::parsePreSyncStatus(Model model, const EventElement& root)
{
    const QString& event = root.text();
    if (event.contains(QLatin1String("presync_begin"))) {
        syncType_ = vl::model::SSEP_FILES;
        model->startSync(vl::model::SSEP_FILES);
    } else if (event.contains(QLatin1String("presync_end"))) {
        model->setMaxItem(numItemToBackup_, syncType_);
        model->sendPreSyncEnd();
    }
}

void BackupStartEventParser::parsePreSyncInfo(Model model, const QString& event)
{
    parsePreSyncInfo(std::move(model), EventElement(event));
}

void BackupStartEventParser::parsePreSyncInfo(Model, const EventElement& root)
{
    const QString& event = root.text();
    if (!event.contains(QLatin1String("presync_info")))
        return;
    if (root.isEvent())
        numItemToBackup_ = decimalOrZero(root.childText(QLatin1String("count")));
}

void BackupStartEventParser::parseBackupStatus(Model model, const QString& event)
{
    parseBackupStatus(std::move(model), EventElement(event));
}

void BackupStartEventParser::parseBackupStatus(Model model, const EventElement& root)
{
    const QString& event = root.text();
    if (!event.contains(QLatin1String("sync_end")))
        return;
    if (root.isEvent())
        model->endSync(root.childText(QLatin1String("status")));
}

void BackupStartEventParser::parseBackupInfo(Model model, const QString& event)
{
    parseBackupInfo(std::move(model), EventElement(event));
}

void BackupStartEventParser::parseBackupInfo(Model model, const EventElement& root)
{
    const QString& event = root.text();
    if (!event.contains(QLatin1String("sync_item")))
        return;
    SyncedItem item;
    if (QString uri; root.singleDescendantText(QLatin1String("uri"), uri))
        item.setName(uri);
    if (const auto status = itemStatus(root)) {
        const QString& word = *status;
        item.setActionType(getActionFromItemBackupStatus(word));
        if (word == QLatin1String("ERROR_DISK_FULL")) {
            // Every such item means a full destination; the count is kept apart from the code.
            item.setErrorCode(kDiskFullCode);
            ++numbersFilesFull_;
        } else if (word == QLatin1String("ERROR")) {
            item.setErrorCode(kItemErrorCode);
        }
    }
    item.setType(QStringLiteral("ITEM_FILE"));

    if (item.getActionType() == kNotLogged) {
        model->setNewProgession(1, syncType_);
        return;
    }
    // The end of a file said under way before, other items since (its batch
    // made durable meanwhile): its row says so now, and the file was counted
    // when it was under way. The same item twice in a row is the previous row's.
    if (!item.isUnderWay() && item.getDiplayName() != prevItem_.getDiplayName() && model->settleItem(item)) {
        prevItem_ = item;
        model->setNewProgession(0, syncType_);
        return;
    }
    // Said under way again (copied once more), other items since: its row
    // under way stays the one its end settles, and no second row is left
    // under way once the run has ended.
    if (item.isUnderWay() && item.getDiplayName() != prevItem_.getDiplayName()
        && model->isUnderWay(item.getDiplayName())) {
        model->setNewProgession(0, syncType_);
        return;
    }
    int increment = 0;
    logItem(model, item, syncType_, increment);
    model->setNewProgession(increment, syncType_);
}

void BackupStartEventParser::parseRestoreBegin(Model model, const QString&) { model->sendPreSyncEnd(); }

void BackupStartEventParser::parseRestoreInfo(Model model, const QString& event)
{
    parseRestoreInfo(std::move(model), EventElement(event));
}

void BackupStartEventParser::parseRestoreInfo(Model model, const EventElement& root)
{
    const QString& event = root.text();
    if (!event.contains(QLatin1String("copy_info")))
        return;
    QString count;
    if (!root.singleDescendantText(QLatin1String("count"), count))
        return;
    model->startSync(vl::model::SSEP_FILES);
    model->setMaxItem(decimalOrZero(count), vl::model::SSEP_FILES);
}

void BackupStartEventParser::parseRestoreFile(Model model, const QString& event)
{
    parseRestoreFile(std::move(model), EventElement(event));
}

void BackupStartEventParser::parseRestoreFile(Model model, const EventElement& root)
{
    const QString& event = root.text();
    if (!event.contains(QLatin1String("fs_event")))
        return;
    SyncedItem item;
    const auto status = itemStatus(root);
    const QString word = status.value_or(QString());
    if (QString uri; root.singleDescendantText(QLatin1String("uri"), uri))
        item.setName(uri);
    // A restore into another folder names where the file went, not the backed-up file it came from.
    if (QString destination;
        root.singleDescendantText(QLatin1String("destination"), destination) && !destination.isEmpty())
        item.setName(destination);
    if (status) {
        item.setActionType(getActionFromItemBackupStatus(word));
        if (word == QLatin1String("FILE_NOT_FOUND")) {
            item.setErrorCode(kFileErrorCode);
            item.setFailureCause(failureCause(root, word));
        } else if (word == QLatin1String("NOT_COPIED")) {
            item.setFailureCause(failureCause(root, word));
            if (item.getFailureCause() == kDiskFullCause) {
                // The first file the destination had no room for raises the destination-full notice.
                item.setErrorCode(restoreExceptionNotified_ == 0 ? kDiskFullCode : kFileErrorCode);
                restoreExceptionNotified_ = 1;
            } else {
                // A file in the way or a refused copy is that file's failure alone: the restore goes on.
                item.setErrorCode(kFileErrorCode);
            }
        }
    }
    item.setType(QStringLiteral("ITEM_FILE"));

    int increment = 1;
    if (item.getActionType() != kNotLogged)
        logItem(model, item, vl::model::SSEP_FILES, increment);
    if (word == QLatin1String("COPIED") || word == QLatin1String("FOLDER_NOP"))
        model->setNewProgession(increment, vl::model::SSEP_FILES);
}

void BackupStartEventParser::parseRestoreEnd(Model model, const QString& event)
{
    parseRestoreEnd(std::move(model), EventElement(event));
}

void BackupStartEventParser::parseRestoreEnd(Model model, const EventElement& root)
{
    const QString& event = root.text();
    if (!event.contains(QLatin1String("copy_end")))
        return;
    if (root.isEvent())
        model->endSync(root.childText(QLatin1String("status")));
    restoreExceptionNotified_ = 0;
    prevItem_ = SyncedItem();
}

void BackupStartEventParser::logItem(Model model, const SyncedItem& item, SSEP_syncType_t part, int& increment)
{
    if (item.getDiplayName() == prevItem_.getDiplayName()) {
        model->replacePrevItem(item, part);
        increment = 0;
    } else {
        model->addItemSynced(item, part);
        increment = 1;
    }
    prevItem_ = item;
}

std::optional<QString> BackupStartEventParser::itemStatus(const EventElement& event)
{
    QString word;
    if (!event.singleDescendantText(QLatin1String("status"), word))
        return std::nullopt;
    return word;
}

int BackupStartEventParser::getActionFromItemBackupStatus(const QString& status)
{
    struct Action {
        const char* word;
        int code;
    };
    static const Action actions[] = {
        { "BACKINGUP", 0x100 },
        { "BACKEDUP", 0x101 },
        { "UPDATED", 0x102 },
        { "UPDATING", 0x103 },
        { "DELETING", 0x104 },
        { "DELETED", 0x105 },
        { "MOVING", 0x106 },
        { "MOVED", 0x107 },
        { "COPIED", 0x1 },
        { "FILE_NOT_FOUND", 0x1 },
        { "NOT_COPIED", 0x1 },
        { "ERROR_DISK_FULL", 0x109 },
        { "ERROR", 0x108 },
    };
    for (const Action& entry : actions) {
        if (status == QLatin1String(entry.word))
            return entry.code;
    }
    return kNotLogged;
}

QString BackupStartEventParser::serializeReadItemRequest(const QStringList& ids)
{
    QString request = QStringLiteral("<children>");
    for (const QString& id : ids)
        request += QStringLiteral("<id>") + escaped(id) + QStringLiteral("</id>");
    return request + QStringLiteral("</children>");
}

QString BackupStartEventParser::serializeReadItemRequestAndGetStatus(const QString& event, QString& status)
{
    return serializeReadItemRequestAndGetStatus(EventElement(event), status);
}

QString BackupStartEventParser::serializeReadItemRequestAndGetStatus(const EventElement& root, QString& status)
{
    if (!root.isEvent())
        return serializeReadItemRequest({ QString() });
    status = root.childText(QLatin1String("status"));
    return serializeReadItemRequest({ root.childText(QLatin1String("id")) });
}

QString BackupStartEventParser::extractVersionnedId(const QString& answer)
{
    const QDomDocument document = vl::core::parseXmlOrEmpty(answer);
    const QDomElement root = document.documentElement();
    QStringList ids;
    if (root.tagName() == QLatin1String("items")) {
        const QDomElement versions
            = root.firstChildElement(QStringLiteral("item")).firstChildElement(QStringLiteral("versions"));
        for (QDomNode node = versions.firstChild(); !node.isNull(); node = node.nextSibling())
            ids << node.toElement().text();
    }
    return serializeReadItemRequest(ids);
}

} // namespace vl::parser
