/*
 * Looks up text keys and kind bits for an item's type word and action code in two fixed tables.
 * Type words are searched for as substrings and action codes compared whole, and the first hit
 * ends the scan. Both key lookups fall back to one unknown key, so a miss still yields a key to
 * show.
 */
#include "model/SyncedItem.h"

namespace vl::model {

namespace {

const char* const kUnknownKey = "QT_SYNC_OS_UNKNOWN_ERROR";

struct TypeWord {
    const char* word;
    const char* key;
    int bit;
};
// Tested in this order and as substrings: "ITEM_FILE" wins over "ITEM_FOLDER".
const TypeWord kTypeWords[] = {
    { "ITEM_BOOKMARK", "QT_ITEM_BOOKMARK", 0x400 },
    { "ITEM_CALENDAR", "QT_ITEM_CALENDAR", 0x40 },
    { "ITEM_CONTACT", "QT_ITEM_CONTACT", 0x4 },
    { "ITEM_FILE", "QT_ITEM_FILE", 0x200 },
    { "ITEM_FOLDER", "QT_ITEM_FOLDER", 0x8 },
    { "ITEM_MAIL", "QT_ITEM_MAIL", 0x2 },
    { "ITEM_NOTES", "QT_ITEM_NOTE", 0x20 },
    { "ITEM_POST", "QT_ITEM_POST", 0x4000 },
    { "ITEM_TASK", "QT_ITEM_TASK", 0x80 },
};

// Null when the type contains none of the words, as an empty type does; the callers turn that into
// 0 or the unknown key. The result points into the static table and must not be freed.
const TypeWord* findTypeWord(const QString& type)
{
    for (const TypeWord& entry : kTypeWords) {
        if (type.contains(QLatin1String(entry.word)))
            return &entry;
    }
    return nullptr;
}

struct ActionKey {
    int code;
    const char* key;
};
const ActionKey kActionKeys[] = {
    { 0x1, "QT_SYNC_DIALOG_LOG_COPY" },
    { 0x2, "QT_SYNC_DIALOG_LOG_UPDATE" },
    { 0x4, "QT_SYNC_DIALOG_LOG_REMOVE" },
    { 0x10, "QT_SYNC_BUTTON_FIND" },
    { 0x20, "QT_SYNC_DIALOG_LOG_MOVE" },
    { 0x40, "menus.menuPrincipal.download" },
    { 0x80, "QT_SYNC_ACTION_INSTALL" },
    { 0x100, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKINGUP" },
    { 0x101, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP" },
    { 0x102, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_UPDATED" },
    { 0x103, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_UPDATING" },
    { 0x104, "QT_BCKP_ACTION_DELETING" },
    { 0x105, "QT_BCKP_ACTION_DELETED" },
    { 0x106, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_MOVING" },
    { 0x107, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_MOVED" },
    { 0x108, "BCKP_BACKUP_PANEL_STATUS_ERROR" },
    { 0x109, "BCKP_BACKUP_PANEL_STATUS_ERROR_DISK_FULL" },
};

} // namespace

int SyncedItem::getType() const
{
    const TypeWord* entry = findTypeWord(m_type);
    return entry ? entry->bit : 0;
}

QString SyncedItem::translateTypeToTranslatebleTag(QString type) const
{
    const TypeWord* entry = findTypeWord(type);
    return QLatin1String(entry ? entry->key : kUnknownKey);
}

// Codes are whole values, not flags to combine: 0x101 finds the backed-up key, while 0x3 or an
// item's initial 0 matches no row and gives the unknown key.
QString SyncedItem::translateActionToTranslatebleTag(int code) const
{
    for (const ActionKey& entry : kActionKeys) {
        if (entry.code == code)
            return QLatin1String(entry.key);
    }
    return QLatin1String(kUnknownKey);
}

QStringList SyncedItem::actionTextKeys()
{
    // Added by hand because the table does not hold it, yet an unmatched code shows it.
    QStringList keys { QLatin1String(kUnknownKey) };
    for (const ActionKey& entry : kActionKeys)
        keys << QLatin1String(entry.key);
    return keys;
}

} // namespace vl::model
