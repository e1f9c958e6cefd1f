#pragma once

#include "model/SyncStartModel.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
class QProgressBar;

namespace Ui {
class SyncLogWidget;
}

namespace vl::core {
class IActionController;
}

namespace vl::view {

class PreSyncAnimWidget;
class ProgressAnimWidget;
class SyncLogView;

// What a run progress panel follows: 0 a backup, any other value a restore.
enum logType_t : int {
    LOG_BACKUP = 0,
    LOG_RESTORE = 1,
};

// Follows one backup, restore or sync run from its request to its end
// status: a please-wait strip while the engine prepares, then a busy
// indicator, one bar per part of the run and the items handled, then the
// result with the end buttons. It is driven by the run model's and the run
// log's notices only; stopping, closing and hiding are asked of the host.
class SyncLogWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncLogWidget)

public:
    SyncLogWidget(QSharedPointer<vl::model::SyncStartModel> model, QWidget* parent);
    ~SyncLogWidget() override;

    // Prepares the panel for a run; `type` becomes the run kind only when
    // `setType` is true. Empties the run log for every holder of it.
    void initialize(vl::view::logType_t type, bool setType);
    // The main window's presentation: no open button, the close button reads OK.
    void transformButton();
    void ConstructProgressLayout(int parts);
    // How the backup this panel showed ended, as it said it; empty while it
    // runs, and for a restore.
    [[nodiscard]] QString backupEndShown() const;
    // The panel of the next run, opened over one that showed `earlierEnd`:
    // that end stays in sight above once the new run begins.
    void followEarlierRun(const QString& earlierEnd);

signals:
    void signal_systemTray();
    void signal_languageChanged();
    // True: go on to the main application; false: close.
    void signal_syncLogclose(bool pOpenApplication);
    void signal_stopAction();

public slots:
    void slot_systemTray();
    void slot_localize();

protected slots:
    void slot_startSyncing(int parts);
    void slot_rescaleProgress(int maximum, vl::model::SSEP_syncType_t part);
    void slot_refreshProgress(int value, vl::model::SSEP_syncType_t part);
    void slot_endSyncing(QString status);
    void slot_stopAction();
    void slot_closeSetup();
    void slot_launchApplication();
    void slot_showSyncLog();
    void slot_minimiseAfterFiveItems();
    void slot_animateMovie();
    void slot_diskFull();
    // The engine refused the start: nothing will come, the panel ends with its reason.
    void slot_runRefused(const QString& reason);

protected:
    // The tray icon may have come or gone since the panel was last shown.
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QProgressBar* barOf(vl::model::SSEP_syncType_t part) const;
    // Takes a progress grid of an earlier run out of the frame.
    void dropProgressLayout();
    QLabel* newCaption(const char* key);
    void setFileCaption(const char* key);
    void showError(const char* key);
    // Takes the please-wait view out: the run is under way, or over.
    void dropPreRunView();
    // A run that ended before it began says so in place of the please-wait
    // view; a `refused` one shows no figures of any run.
    void showNothingDone(const QString& status, QString reason, bool refused = false);
    // The end counter of a synchronisation: the files taken, not those tried.
    void showFilesTaken();
    // What the engine left out of the chosen folders, counted, and why.
    void showLeftOut();
    // What a stopped backup took before it stopped and what it left; empty
    // when it took nothing.
    [[nodiscard]] QString stoppedText() const;
    // A run begins after the one shown ended: that one's end stays in sight
    // above, and the panel follows the new one from its begin.
    void keepEarlierRun();
    // Puts how an earlier run ended above this panel's run.
    void showEarlierRun(const QString& end);

    std::unique_ptr<Ui::SyncLogWidget> m_ui;
    PreSyncAnimWidget* m_preSyncAnim = nullptr;
    ProgressAnimWidget* m_progressAnim = nullptr;
    SyncLogView* m_syncLogView = nullptr;
    QSharedPointer<vl::model::SyncStartModel> m_model;
    QSharedPointer<vl::core::IActionController> m_actionController;
    QGridLayout* m_progressGrid = nullptr;
    QProgressBar* m_mailBar = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_favoritesBar = nullptr;
    // Placed above the file bar on the backup line only; unplaced, it has no parent.
    QPointer<QLabel> m_fileCaption;
    QList<QLabel*> m_barCaptions;
    int m_itemMaximum = 0;
    // The latest progress notice's value: what the run has handled so far.
    int m_itemValue = 0;
    // Says what a run that ended before it began did: nothing, and why.
    QLabel* m_outcomeLabel = nullptr;
    QLabel* m_leftOutLabel = nullptr;
    // The ends of the runs this panel showed before the one under way.
    QLabel* m_earlierRuns = nullptr;
    // How the run shown last ended, as the panel said it.
    QString m_endText;
    // m_endText is an earlier panel's: kept above once this panel's run begins.
    bool m_followsEarlierRun = false;
    logType_t m_runKind = LOG_BACKUP;
    // One full-drive warning and one stop request per run, however many
    // items report the full drive.
    bool m_diskFullReported = false;
    // The engine has reported the current run as under way.
    bool m_runSeen = false;
    bool m_trayRequested = false;
};

} // namespace vl::view

Q_DECLARE_METATYPE(vl::view::logType_t)
