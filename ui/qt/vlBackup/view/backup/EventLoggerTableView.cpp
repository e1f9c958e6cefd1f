#include "view/backup/EventLoggerTableView.h"

#include "model/EventLoggerModel.h"

#include <QHeaderView>

namespace vl::view {

EventLoggerTableView::EventLoggerTableView(QSharedPointer<vl::model::EventLoggerModel> model, QWidget* parent)
    : QTableView(parent)
    , m_model(std::move(model))
{
    setModel(m_model.data());
    setColumnWidth(0, 100);
    setColumnWidth(3, 160);
    setColumnWidth(4, 110);
    setColumnWidth(1, 160);
    setColumnWidth(2, 360);
    setCornerButtonEnabled(false);
    QHeaderView* columns = horizontalHeader();
    columns->setObjectName(QStringLiteral("eventLoggerHeaderView"));
    columns->setSectionsClickable(false);
    columns->setSectionsMovable(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    verticalHeader()->setStretchLastSection(true);
    setObjectName(QStringLiteral("eventLoggerTableView"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    // A record keeps to its one line; what does not fit is elided, not cut.
    setWordWrap(false);
    setSortingEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractItemView::doubleClicked, this, &EventLoggerTableView::slot_doubleClicked);
}

EventLoggerTableView::~EventLoggerTableView() = default;

void EventLoggerTableView::slot_doubleClicked(const QModelIndex&) { }

} // namespace vl::view
