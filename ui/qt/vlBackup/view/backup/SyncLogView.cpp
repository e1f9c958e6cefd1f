#include "view/backup/SyncLogView.h"

#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"

#include <QHeaderView>

namespace vl::view {

namespace {

constexpr int kActionWidth = 130;
constexpr int kNameWidth = 650;

} // namespace

SyncLogView::SyncLogView(QWidget* parent)
    : QTableView(parent)
    , m_model(vl::model::ModelLazyFactory::getSyncLogModel())
{
    // The widths need the model's columns.
    setModel(m_model.data());
    setViewportMargins(0, 0, 0, 0);
    setColumnWidth(0, kActionWidth);
    setColumnWidth(2, kNameWidth);
    // The item kind stays in the model but takes no room.
    setColumnWidth(1, 0);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    setObjectName(QStringLiteral("syncView"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setSortingEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractItemView::doubleClicked, this, &SyncLogView::slot_doubleClicked);
}

SyncLogView::~SyncLogView() { m_model.reset(); }

void SyncLogView::initializeLog()
{
    if (m_model)
        m_model->clear();
}

void SyncLogView::slot_doubleClicked(const QModelIndex&) { }

} // namespace vl::view
