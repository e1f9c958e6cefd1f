#pragma once

#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class OnlineRemoteWidget;
}

namespace vl::core {
class BackupActionController;
}

namespace vl::view {

class ProgressAnimWidget;

// Starts and stops the online backup and follows it: a busy animation, a
// message, a bar counted in bytes and one start/stop button. Its look follows
// the engine's online-backup events only, never the button.
class OnlineRemoteWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineRemoteWidget)

public:
    explicit OnlineRemoteWidget(QWidget* parent);
    ~OnlineRemoteWidget() override;

    // Whether the control shows an online backup running.
    [[nodiscard]] bool isRunning() const { return m_running; }

public slots:
    void slot_switchBackupStatus();
    void slot_localize();

private slots:
    void slot_processOnlineBackup(QString pResult);

private:
    void initProgress();
    // Running look (begin) or idle look (end); a second begin or end keeps the look.
    void setRunning(bool running);
    void updateProgress(qint64 maximum, qint64 value);
    void displayOnlineMessage(const QString& message);

    std::unique_ptr<Ui::OnlineRemoteWidget> m_ui;
    ProgressAnimWidget* m_animation = nullptr;
    bool m_running = false;
    QSharedPointer<vl::core::BackupActionController> m_engine;
};

} // namespace vl::view
