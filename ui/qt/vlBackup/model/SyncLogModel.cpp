#include "model/SyncLogModel.h"

#include "engine/AppActionController.h"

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

} // namespace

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
        return getAt(row)->getErrorCode() != 0 ? picture(QStringLiteral(":/res/images/error.png"))
                                               : picture(QStringLiteral(":/res/images/backup-valid.png"));
    }
    case Qt::DisplayRole: {
        const QSharedPointer<SyncedItem> item = getAt(row);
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
