#include "model/SyncLogModel.h"

#include "engine/AppActionController.h"
#include "model/SyncStartModel.h"

#include <QPixmap>
#include <QPixmapCache>

namespace vl::model {

namespace {

// Error codes with which the engine says the destination is full.
bool isDiskFull(int errorCode) { return errorCode == 5 || errorCode == 28; }

// The 20 x 20 picture, scaled once: a view asks for it on every repaint of every row.
QPixmap picture(const QString& path)
{
    const QString key = QStringLiteral("vl-runlog-20:") + path;
    QPixmap scaled;
    if (!QPixmapCache::find(key, &scaled)) {
        scaled = QPixmap(path).scaled(20, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPixmapCache::insert(key, scaled);
    }
    return scaled;
}

QString translateOr(const char* key, const char* english)
{
    return vl::core::AppActionController::getInstance()->translateOr(QLatin1String(key), QString::fromUtf8(english));
}

// Why a run did not write a file, from the engine's word for it.
QString notRestoredReason(const QString& cause)
{
    struct Reason {
        const char* cause;
        const char* key;
        const char* english;
    };
    static const Reason reasons[] = {
        { "DISK_FULL", "QT_BACKUP_BCKP_RESTORE_CAUSE_DISK_FULL", "No room left" },
        { "DAMAGED", "QT_BACKUP_BCKP_RESTORE_CAUSE_DAMAGED", "Damaged copy" },
        { "ENCRYPTED", "QT_BACKUP_BCKP_RESTORE_CAUSE_ENCRYPTED",
            "Encrypted, and the profile has no password for it" },
        { "NOT_A_FILE", "QT_BACKUP_BCKP_RESTORE_CAUSE_NOT_A_FILE", "Not a file on the drive" },
        { "READ_FAILED", "QT_BACKUP_BCKP_RESTORE_CAUSE_READ_FAILED", "Unreadable copy" },
        { "WRITE_FAILED", "QT_BACKUP_BCKP_RESTORE_CAUSE_WRITE_FAILED", "Could not be written" },
        { "NOT_FOUND", "QT_BACKUP_BCKP_RESTORE_CAUSE_NOT_FOUND", "Not on the drive" },
        { "VANISHED", "QT_SYNC_CAUSE_VANISHED", "Deleted before it was copied" },
        { "FOLDER_IN_THE_WAY", "QT_SYNC_CAUSE_FOLDER_IN_THE_WAY", "A folder in its place on the drive" },
        { "FILE_IN_THE_WAY", "QT_SYNC_CAUSE_FILE_IN_THE_WAY", "A file in its folder's place on the drive" },
        { "ACCESS_REFUSED", "QT_SYNC_CAUSE_ACCESS_REFUSED", "Access refused" },
        { "TOO_MANY_OPEN_FILES", "QT_SYNC_CAUSE_TOO_MANY_OPEN_FILES", "This computer has too many files open" },
        { "OUT_OF_MEMORY", "QT_SYNC_CAUSE_OUT_OF_MEMORY", "This computer is out of memory" },
        { "READ_ONLY", "QT_SYNC_CAUSE_READ_ONLY", "The place it goes cannot be written" },
        { "INPUT_OUTPUT", "QT_SYNC_CAUSE_INPUT_OUTPUT", "The disk could not be read or written" },
        // Said once for the drive's folder when the drive went, not for each file.
        { "DRIVE_UNPLUGGED", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE", "Device unplugged" },
        { SyncStartModel::kStoppedCause, "QT_BACKUP_BCKP_BACKUP_CAUSE_RUN_STOPPED", "The run was stopped" },
        { SyncStartModel::kEndedCause, "QT_BACKUP_BCKP_BACKUP_CAUSE_RUN_ENDED", "The run ended before it was copied" },
    };
    for (const Reason& reason : reasons) {
        if (cause == QLatin1String(reason.cause))
            return translateOr(reason.key, reason.english);
    }
    return translateOr("QT_BACKUP_BCKP_RESTORE_CAUSE_UNKNOWN", "Not copied");
}

// Action codes that already say an item failed: a synchronisation's.
bool actionSaysFailed(int action) { return action == 0x108 || action == 0x109; }

// A file under way when its run ended: the engine never said it failed.
bool endedWithItsRun(const SyncedItem& item)
{
    return item.getFailureCause() == QLatin1String(SyncStartModel::kStoppedCause)
        || item.getFailureCause() == QLatin1String(SyncStartModel::kEndedCause);
}

// A file a run did not write reads with its reason. One a restore did not
// write reads as not restored: the action code the engine's status gives it
// would read "Copied". The reason, short, comes first: a long row is cut in
// its middle, which keeps the reason and the file's own name.
QVariant failedRowText(const SyncedItem& item, int column)
{
    switch (column) {
    case 0:
        if (endedWithItsRun(item))
            return SyncLogModel::notCopiedText();
        return actionSaysFailed(item.getActionType())
            ? vl::core::AppActionController::getInstance()->translate(item.getTranslatableActionType())
            : SyncLogModel::notRestoredText();
    case 2: return notRestoredReason(item.getFailureCause()) + QStringLiteral(": ") + item.getDiplayName();
    default: return {};
    }
}

} // namespace

QString SyncLogModel::notRestoredText()
{
    return translateOr("QT_BACKUP_BCKP_RESTORE_ITEM_NOT_RESTORED", "Not restored");
}

QString SyncLogModel::notCopiedText()
{
    return translateOr("QT_BACKUP_BCKP_BACKUP_ITEM_NOT_COPIED", "Not copied");
}

SyncLogModel::SyncLogModel(QObject* parent)
    : VlAbstractTableModel<SyncedItem>(parent)
{ }

int SyncLogModel::columnCount(const QModelIndex&) const { return 3; }

QVariant SyncLogModel::data(const QModelIndex& index, int role) const
{
    const int row = rowOf(index);
    if (row < 0)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::TextAlignmentRole: return column <= 1 ? QVariant(int(Qt::AlignCenter)) : QVariant();
    case Qt::DecorationRole: {
        if (column != 0)
            return {};
        const QSharedPointer<SyncedItem> item = getAt(row);
        if (item->getErrorCode() != 0)
            return picture(QStringLiteral(":/res/images/error.png"));
        // Not yet durable on the drive: no tick before the engine says it is backed up.
        return item->isUnderWay() ? QVariant() : picture(QStringLiteral(":/res/images/backup-valid.png"));
    }
    case Qt::ToolTipRole: {
        // The reason may be cut off in a narrow panel.
        const QSharedPointer<SyncedItem> item = getAt(row);
        return column == 2 && !item->getFailureCause().isEmpty() ? failedRowText(*item, column) : QVariant();
    }
    case FailureReasonRole: {
        const QSharedPointer<SyncedItem> item = getAt(row);
        return column == 2 && !item->getFailureCause().isEmpty() ? notRestoredReason(item->getFailureCause())
                                                                 : QVariant();
    }
    case ItemNameRole: return column == 2 ? QVariant(getAt(row)->getDiplayName()) : QVariant();
    case Qt::DisplayRole: {
        const QSharedPointer<SyncedItem> item = getAt(row);
        if (!item->getFailureCause().isEmpty() && column != 1)
            return failedRowText(*item, column);
        switch (column) {
        case 0: return vl::core::AppActionController::getInstance()->translate(item->getTranslatableActionType());
        case 1: return vl::core::AppActionController::getInstance()->translate(item->getTranslatableType());
        case 2: return item->getDiplayName();
        default: return {};
        }
    }
    default: return {};
    }
}

QVariant SyncLogModel::headerData(int, Qt::Orientation, int) const { return {}; }

int SyncLogModel::add(QSharedPointer<SyncedItem> item)
{
    // Listeners of the disk-full notice run before the failed row exists.
    if (item && item->getErrorCode() != 0) {
        m_error = true;
        if (isDiskFull(item->getErrorCode()))
            emit signal_diskFull();
    }
    const int count = VlAbstractTableModel<SyncedItem>::add(std::move(item));
    if (count == 1)
        emit signal_fistItemAdded();
    return count;
}

void SyncLogModel::itemsSettled(const QList<QSharedPointer<SyncedItem>>& items)
{
    if (items.isEmpty() || rowCount() == 0)
        return;
    for (const auto& item : items) {
        if (item && item->getErrorCode() != 0) {
            m_error = true;
            if (isDiskFull(item->getErrorCode()))
                emit signal_diskFull();
        }
    }
    // One notice for the poll: the view repaints only the rows it shows.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int SyncLogModel::addAll(QList<QSharedPointer<SyncedItem>> items)
{
    for (const auto& item : items) {
        if (item && item->getErrorCode() != 0) {
            m_error = true;
            if (isDiskFull(item->getErrorCode()))
                emit signal_diskFull();
        }
    }
    const bool wasEmpty = rowCount() == 0;
    const int count = VlAbstractTableModel<SyncedItem>::addAll(std::move(items));
    if (wasEmpty && count > 0)
        emit signal_fistItemAdded();
    return count;
}

} // namespace vl::model
