#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

namespace vl::view {

// The window around a run's progress panel. Closing it is how the user stops
// the running backup or restore: every close request stops, then tells the
// owner that the log is gone. The panel's item table repaints at most ten
// times a second however fast the run's items arrive.
class SyncLogDialog : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncLogDialog)

public:
    SyncLogDialog(QSharedPointer<QWidget> widget, QWidget* parent);
    ~SyncLogDialog() override;

signals:
    void signal_stopAction();
    void signal_syncLogclose(bool pOpenApplication);

public slots:
    void slot_quitApplication() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vl::view
