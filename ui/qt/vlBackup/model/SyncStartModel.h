#pragma once

#include "model/SyncedItem.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>

namespace vl::model {

// The part of a run whose progress is reported; a sync run's start carries an OR of them.
enum SSEP_syncType_t : int {
    SSEP_MAILER = 1,
    SSEP_FAVORITES = 2,
    SSEP_FILES = 4,
};

// The run going on, as the run views follow it: start, end of preparation,
// item totals, progress and end status. Handled items go to the run log.
class SyncStartModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncStartModel)

public:
    SyncStartModel();

    // The failure causes of a file still under way when its run ended: the
    // run was stopped, or it ended of itself (its drive gone) without a word of it.
    static constexpr const char* kStoppedCause = "RUN_STOPPED";
    static constexpr const char* kEndedCause = "RUN_ENDED";

    void startSync(int parts);
    void sendPreSyncEnd();
    // Also restarts the count: one counter serves every part of a run.
    void setMaxItem(int total, SSEP_syncType_t part);
    void setNewProgession(int increment, SSEP_syncType_t part);
    // Every row still under way ends with its final word before the end is told.
    void endSync(QString status);
    // A stop was asked of the run going on: what its end finds under way was stopped.
    void stopAsked() { m_stopAsked = true; }
    void addItemSynced(SyncedItem item, SSEP_syncType_t part);
    // The newest log row is the previous item: an item reported again keeps one row.
    void replacePrevItem(SyncedItem item, SSEP_syncType_t part);
    // An item added as under way (being backed up...) ends as `item` says:
    // its row changes in place. False when no row of that name is under way.
    bool settleItem(SyncedItem item);
    // A row of that name is under way.
    [[nodiscard]] bool isUnderWay(const QString& name) const { return m_underWay.contains(name); }

    // What the run going on, or the one that ended last, has done, whichever
    // panel shows it: its end says what a stopped run left. Each run has its
    // own: a run refused, or ended without having begun, has done nothing.
    struct Tally {
        int done = 0; // files that reached the drive
        int failed = 0; // files said not taken
        int total = 0; // files the run set out to take
        [[nodiscard]] int left() const { return qMax(0, total - done - failed); }
    };
    [[nodiscard]] Tally tally() const;

    // What the engine said went wrong with the run going on, in its words;
    // each run starts without one.
    void setRunProblem(const QString& text);
    [[nodiscard]] const QString& runProblem() const { return m_runProblem; }

    // What the engine said it left out of what was chosen, and cannot take:
    // links, and folders holding nothing it takes. Each run starts without.
    void setLeftOut(int links, int folders);
    [[nodiscard]] int leftOutLinks() const { return m_leftOutLinks; }
    [[nodiscard]] int leftOutFolders() const { return m_leftOutFolders; }

    // A start the engine refused: nothing of it will come. Kept until a
    // panel says it or the next start is asked for, so that a panel opened
    // after the refusal still says it.
    void refuseRun(const QString& reason);
    void clearRefusal();
    [[nodiscard]] bool isRefused() const { return m_refused; }

    // Between the two, added items are kept and go to the run log in one
    // batch: the engine poller holds them for the length of one poll.
    void holdItems();
    void releaseItems();

signals:
    void signal_syncMaxItemSetted(int total, vl::model::SSEP_syncType_t part);
    void signal_syncStarted(int parts);
    void signal_syncProgressed(int progress, vl::model::SSEP_syncType_t part);
    void signal_syncEnded(QString status);
    void signal_preSyncEnded();
    void signal_itemAdded();
    void signal_syncRefused(const QString& reason);

private:
    // Hands the held items to the run log now, in one batch.
    void flushHeldItems();
    void flushSettledItems();

    // Counts an item that has ended, once by its name.
    void count(const SyncedItem& item);
    void clearTally();
    // The rows the run's end found under way end as the run did.
    void endRowsUnderWay();

    int m_progress = 0;
    int m_total = 0;
    QSet<QString> m_done;
    QSet<QString> m_failed;
    int m_holds = 0;
    QString m_runProblem;
    int m_leftOutLinks = 0;
    int m_leftOutFolders = 0;
    bool m_refused = false;
    // A run has begun and not yet ended: its tally is the one kept.
    bool m_runOpen = false;
    bool m_stopAsked = false;
    QList<QSharedPointer<SyncedItem>> m_heldItems;
    // Rows under way by name, and those settled during a hold.
    QHash<QString, QSharedPointer<SyncedItem>> m_underWay;
    QList<QSharedPointer<SyncedItem>> m_settledItems;
};

} // namespace vl::model

Q_DECLARE_METATYPE(vl::model::SSEP_syncType_t)
