#include "view/shell/SyncLogDialog.h"

#include "view/shell/RepaintThrottle.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTableView>

namespace vl::view {

namespace {

constexpr int kWidth = 750;

} // namespace

SyncLogDialog::SyncLogDialog(QSharedPointer<QWidget> widget, QWidget* parent)
    : VlWindow(widget, parent, true, false, NO_BUTTON, false)
{
    setFixedWidth(kWidth);
    // A run hands its items over poll by poll, fifty times a second: the item
    // table follows at most ten times a second.
    if (widget) {
        if (auto* table = qobject_cast<QTableView*>(widget.data()))
            RepaintThrottle::attach(table);
        for (QTableView* table : widget->findChildren<QTableView*>())
            RepaintThrottle::attach(table);
    }
}

SyncLogDialog::~SyncLogDialog() = default;

// The owner may release the window from inside either signal.
void SyncLogDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    const QPointer<SyncLogDialog> self(this);
    emit signal_stopAction();
    if (self)
        emit signal_syncLogclose(true);
}

void SyncLogDialog::slot_quitApplication()
{
    const QPointer<SyncLogDialog> self(this);
    emit signal_windowClosed();
    if (self)
        close();
}

} // namespace vl::view
