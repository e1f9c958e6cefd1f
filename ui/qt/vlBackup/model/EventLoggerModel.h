#pragma once

#include "model/EventLoggerItemModel.h"
#include "model/VlAbstractTableModel.h"

namespace vl::model {

// An event log: lines newest first, shown in five columns and exported as
// tab-separated text.
class EventLoggerModel : public VlAbstractTableModel<EventLoggerItemModel>
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLoggerModel)

public:
    explicit EventLoggerModel(QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // One record a line, newest first: level, date, type, message and data,
    // each followed by a tab. The file is replaced only when the whole export
    // was written; false when it could not be.
    [[nodiscard]] bool writeTofile(const QString& path) const;
};

} // namespace vl::model
