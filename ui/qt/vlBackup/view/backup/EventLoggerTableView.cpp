#include "view/backup/EventLoggerTableView.h"

#include "model/EventLoggerModel.h"
#include "view/backup/EventLogItemDelegate.h"

#include <QEvent>
#include <QHeaderView>

namespace vl::view {

namespace {

// The columns of texts of any length; the others hold a word, a date or a
// source, which keep to one line.
constexpr int kMessageColumn = 1;
constexpr int kDetailsColumn = 2;
// A column dragged wider resizes at every move of the mouse, and a long log
// takes a while to measure: its rows are fitted once the drag rests.
constexpr int kSettleMs = 150;

} // namespace

EventLoggerTableView::EventLoggerTableView(QSharedPointer<vl::model::EventLoggerModel> model, QWidget* parent)
    : QTableView(parent)
    , m_model(std::move(model))
{
    setModel(m_model.data());
    setItemDelegate(new EventLogItemDelegate(this));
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
    // Rows take the height of their texts: a last row stretched to the
    // bottom would undo that.
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    setObjectName(QStringLiteral("eventLoggerTableView"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    // A message or detail longer than its column goes on over more lines.
    setWordWrap(true);
    setSortingEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractItemView::doubleClicked, this, &EventLoggerTableView::slot_doubleClicked);

    m_refit.setSingleShot(true);
    connect(&m_refit, &QTimer::timeout, this, &EventLoggerTableView::fitAllRows);
    connect(columns, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == kMessageColumn || column == kDetailsColumn)
            m_refit.start(kSettleMs);
    });
    // The rows of one poll come in one insertion: only those are measured.
    connect(m_model.data(), &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { fitRows(first, last); });
    fitAllRows();
}

EventLoggerTableView::~EventLoggerTableView() = default;

void EventLoggerTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The style sheet gives the table its font when it is polished.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_refit.start(0);
}

int EventLoggerTableView::lineHeight() const { return fontMetrics().height() + 2 * EventLogItemDelegate::kPadding; }

int EventLoggerTableView::neededHeight(int row, const QFontMetrics& metrics, int textMargins) const
{
    int height = lineHeight();
    for (const int column : { kMessageColumn, kDetailsColumn }) {
        const QModelIndex index = m_model->index(row, column);
        // Most lines fit their column: measured, never laid out.
        if (metrics.horizontalAdvance(index.data().toString()) + textMargins <= columnWidth(column))
            continue;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::WrapText;
        option.rect = QRect(0, 0, columnWidth(column), 1);
        height = qMax(height, itemDelegate()->sizeHint(option, index).height());
    }
    return height;
}

void EventLoggerTableView::fitRows(int first, int last)
{
    if (m_refit.isActive())
        return; // every row is fitted soon
    QHeaderView* rows = verticalHeader();
    // Without updates, a resized row does not make the header place every
    // row again to repaint it: one repaint after all.
    const bool updates = rows->updatesEnabled();
    rows->setUpdatesEnabled(false);
    // Asked once: through a style sheet, each answer takes a while.
    const QFontMetrics metrics = fontMetrics();
    const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    for (int row = first; row <= last; ++row) {
        const int height = neededHeight(row, metrics, textMargins);
        if (height != rowHeight(row))
            setRowHeight(row, height);
    }
    rows->setUpdatesEnabled(updates);
    viewport()->update();
}

void EventLoggerTableView::fitAllRows()
{
    m_refit.stop();
    QHeaderView* rows = verticalHeader();
    const int line = lineHeight();
    if (rows->defaultSectionSize() != line) {
        rows->setMinimumSectionSize(line);
        rows->setDefaultSectionSize(line);
    }
    fitRows(0, m_model->rowCount() - 1);
}

void EventLoggerTableView::slot_doubleClicked(const QModelIndex&) { }

} // namespace vl::view
