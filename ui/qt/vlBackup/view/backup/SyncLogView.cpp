#include "view/backup/SyncLogView.h"

#include "engine/AppActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "model/SyncedItem.h"
#include "view/backup/SyncLogItemDelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>

namespace vl::view {

namespace {

constexpr int kActionWidth = 130;
// The most of the view's width the action column may take.
constexpr int kActionShareDivisor = 4;
// The status picture and the cell's margins beside the action text.
constexpr int kActionPadding = 20 + 24;

} // namespace

SyncLogView::SyncLogView(QWidget* parent)
    : QTableView(parent)
    , m_model(vl::model::ModelLazyFactory::getSyncLogModel())
{
    // The widths need the model's columns.
    setModel(m_model.data());
    setViewportMargins(0, 0, 0, 0);
    // The item kind stays in the model but takes no room.
    setColumnWidth(1, 0);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Widths follow the texts' font and the view's width, never the rows, so
    // nothing is measured while a run pours items in.
    horizontalHeader()->setStretchLastSection(true);
    setColumnHidden(1, true);
    measureActionTexts();
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    // A failed file's reason stays whole; its path gives way.
    setItemDelegateForColumn(2, new SyncLogItemDelegate(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    setObjectName(QStringLiteral("syncView"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setSortingEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractItemView::doubleClicked, this, &SyncLogView::slot_doubleClicked);
}

SyncLogView::~SyncLogView() { m_model.reset(); }

void SyncLogView::measureActionTexts()
{
    const auto app = vl::core::AppActionController::getInstance();
    int widest = 0;
    for (const QString& key : vl::model::SyncedItem::actionTextKeys())
        widest = qMax(widest, fontMetrics().horizontalAdvance(app ? app->translate(key) : key));
    if (app) {
        for (const QString& text : { vl::model::SyncLogModel::notRestoredText(), vl::model::SyncLogModel::notCopiedText() })
            widest = qMax(widest, fontMetrics().horizontalAdvance(text));
    }
    m_actionTextWidth = widest + kActionPadding;
    fitActionColumn();
}

void SyncLogView::fitActionColumn()
{
    const int share = viewport()->width() / kActionShareDivisor;
    setColumnWidth(0, qMax(kActionWidth, qMin(m_actionTextWidth, share)));
}

void SyncLogView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LanguageChange)
        measureActionTexts();
}

void SyncLogView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitActionColumn();
}

void SyncLogView::initializeLog()
{
    if (m_model)
        m_model->clear();
}

void SyncLogView::slot_doubleClicked(const QModelIndex&) { }

} // namespace vl::view
