#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

namespace vl::model {

class SyncRule;

using SizePair = QPair<quint64, quint64>; // minimum, maximum

// Componentwise sums that stop at the largest figure instead of wrapping round.
SizePair& operator+=(SizePair& left, const SizePair& right);
SizePair operator+(const SizePair& left, const SizePair& right);

// The sync line's running estimate of the space its selection needs, and
// whether it still fits on the install drive.
class SizeEstimatorModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SizeEstimatorModel)

public:
    SizeEstimatorModel();
    ~SizeEstimatorModel() override;

    // Registers a rule; its changes are estimated from now on. The rule is not
    // kept alive: once its owner lets it go it no longer counts.
    void addSyncRule(QSharedPointer<SyncRule> rule);
    [[nodiscard]] QSharedPointer<SyncRule> getActualRunningEstimationSyncRule() const { return m_runningRule; }
    // A new figure for the running rule: maximum, then minimum.
    void setEstimateSize(quint64 maximum, quint64 minimum);
    void setFinish(bool ended);
    void setOthersEstimation(quint64 maximum, quint64 minimum);
    void getOthersEstimation(quint64& maximum, quint64& minimum) const;
    [[nodiscard]] QString getSyncRules() const;
    // True while an estimate runs.
    [[nodiscard]] bool isInProgress() const { return !m_finished; }
    [[nodiscard]] SizePair getTotal() const { return m_total; }

public slots:
    void slot_update();

signals:
    void signal_estimationChanged(quint64 maximum, quint64 minimum);
    void signal_estimationExceed(bool exceeded);
    void signal_estimationCompleted(bool ended);

private:
    void startEstimation(const QSharedPointer<SyncRule>& rule);
    void forgetRule(const QObject* rule);
    [[nodiscard]] SizePair sumOfEstimates() const;

    SizePair m_total{ 0, 0 };
    bool m_finished = true;
    bool m_ended = false;
    QList<QWeakPointer<SyncRule>> m_rules;
    QHash<const QObject*, SizePair> m_estimates;
    QSharedPointer<SyncRule> m_runningRule;
    SizePair m_others{ 0, 0 };
    // Rules that changed while another one was being estimated, in order.
    QList<QWeakPointer<SyncRule>> m_pending;
    // Estimates started again before they ended: the engine still ends each
    // of them once, and their figures are not the new selection's.
    int m_superseded = 0;
    bool m_exceedReported = false;
    bool m_lastExceeded = true;
};

} // namespace vl::model
