#pragma once

#include <QMainWindow>

class QLabel;

namespace vl::view {

// The backup main window, first form: the logged-in profile's summary title;
// its tabs, menus and tool bar arrive with the main window's views.
class MainWindowBackup : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MainWindowBackup)

public:
    explicit MainWindowBackup(bool setupJustDone);

signals:
    void signal_windowClosed();
    void signal_changeProfile();
    void signal_hideSystemTray();

public slots:
    void slot_localize();
    void slot_showActiveWindow();
    void slot_hideChildrenWindows();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_summaryTitle = nullptr;
};

} // namespace vl::view
