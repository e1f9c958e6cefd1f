#include "view/shell/SyncLogDialog.h"

#include <QCloseEvent>
#include <QPointer>

namespace vl::view {

namespace {

constexpr int kWidth = 750;

} // namespace

SyncLogDialog::SyncLogDialog(QSharedPointer<QWidget> widget, QWidget* parent)
    : VlWindow(std::move(widget), parent, true, false, NO_BUTTON, false)
{
    setFixedWidth(kWidth);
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
