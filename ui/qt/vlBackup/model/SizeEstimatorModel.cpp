/*
 * Keeps a minimum and maximum size per registered rule, and checks their sum plus an outside
 * figure against the free space. A rule's change signal reaches slot_update(), which starts the
 * estimator, restarts it or queues the rule. Figures come back through setEstimateSize() and the
 * end through setFinish(), which then starts the next queued rule. m_runningRule is the one strong
 * reference kept to a rule; the lists hold weak ones.
 */
#include "model/SizeEstimatorModel.h"

#include "core/InstallPathSingleton.h"
#include "engine/SyncActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"

#include <QDomDocument>
#include <QTextStream>

#include <limits>

namespace vl::model {

namespace {

// An absurd figure from the engine must read as "too big", never wrap round to a small one.
quint64 saturatingSum(quint64 left, quint64 right)
{
    // Comparing with the room still free above left avoids overflowing in the test itself: with
    // left at the maximum minus 1 and right 5, 5 > 1 gives the maximum.
    return right > std::numeric_limits<quint64>::max() - left ? std::numeric_limits<quint64>::max() : left + right;
}

} // namespace

SizePair& operator+=(SizePair& left, const SizePair& right)
{
    left.first = saturatingSum(left.first, right.first);
    left.second = saturatingSum(left.second, right.second);
    return left;
}

SizePair operator+(const SizePair& left, const SizePair& right)
{
    SizePair sum = left;
    return sum += right;
}

SizeEstimatorModel::SizeEstimatorModel() = default;

SizeEstimatorModel::~SizeEstimatorModel() = default;

void SizeEstimatorModel::addSyncRule(QSharedPointer<SyncRule> rule)
{
    if (!rule)
        return;
    const QObject* key = rule.data();
    // Qt::UniqueConnection does not work for lambdas, so this test keeps a rule added twice from
    // being listed or connected to forgetRule() twice; its estimate still returns to zero.
    if (!m_estimates.contains(key)) {
        m_rules.append(rule);
        connect(rule.data(), &QObject::destroyed, this, [this](QObject* gone) { forgetRule(gone); });
    }
    m_estimates.insert(key, { 0, 0 });
    connect(rule.data(), &SyncRule::signal_changed, this, &SizeEstimatorModel::slot_update, Qt::UniqueConnection);
}

void SizeEstimatorModel::forgetRule(const QObject* rule)
{
    // Its owner is gone (a closed wizard): the rule neither counts nor waits for an estimate.
    m_estimates.remove(rule);
    // The last strong reference is gone before destroyed() is emitted, so the weak pointers
    // already read null. The raw pointer is only a hash key here and must not be used as a
    // SyncRule.
    const auto expired = [](const QWeakPointer<SyncRule>& candidate) { return candidate.isNull(); };
    m_rules.removeIf(expired);
    m_pending.removeIf(expired);
    m_total = m_others + sumOfEstimates();
}

SizePair SizeEstimatorModel::sumOfEstimates() const
{
    SizePair sum{ 0, 0 };
    for (const SizePair& estimate : m_estimates)
        sum += estimate;
    return sum;
}

void SizeEstimatorModel::slot_update()
{
    // sender() is set only while a signal is being delivered, so a plain call to this slot does
    // nothing.
    const auto* sender = qobject_cast<const SyncRule*>(QObject::sender());
    QSharedPointer<SyncRule> rule;
    for (const auto& candidate : qAsConst(m_rules)) {
        if (const auto live = candidate.toStrongRef(); live && live.data() == sender)
            rule = live;
    }
    if (!rule)
        return;
    if (m_finished || rule == m_runningRule) {
        // Two further changes to the running rule make this 2: setFinish() swallows two ends and
        // the third completes the estimate.
        if (!m_finished)
            ++m_superseded;
        startEstimation(rule);
        return;
    }
    // Another rule is being estimated: this one comes next rather than never.
    if (!m_pending.contains(rule.toWeakRef()))
        m_pending.append(rule);
}

void SizeEstimatorModel::startEstimation(const QSharedPointer<SyncRule>& rule)
{
    m_ended = false;
    m_finished = false;
    m_runningRule = rule;
    m_estimates[rule.data()] = { 0, 0 };
    if (const auto bridge = vl::core::SyncActionController::getInstance())
        bridge->startSizeEstimator(ModelLazyFactory::getSizeEstimatorModel());
}

void SizeEstimatorModel::setEstimateSize(quint64 maximum, quint64 minimum)
{
    // A figure of an estimate started again counts for nothing.
    if (m_superseded > 0)
        return;
    // A figure with no running rule has nothing to be recorded against.
    if (m_runningRule)
        m_estimates[m_runningRule.data()] = { minimum, maximum };
    m_total = m_others + sumOfEstimates();
    emit signal_estimationChanged(m_total.second, m_total.first);

    bool ok = false;
    quint64 freeSpace = vl::core::InstallPathSingleton::getFreeSpace().toULongLong(&ok, 10);
    if (!ok)
        freeSpace = 0;
    // The factor is 1/1048576, so a maximum of 3145728 reads as 3 and exceeds a free space of 2.
    // Unreadable free space counts as 0.
    const bool exceeded = double(m_total.second) * 9.5367431640625e-07 > double(freeSpace);
    // The first figure always says whether it fits.
    if (!m_exceedReported || exceeded != m_lastExceeded) {
        m_exceedReported = true;
        m_lastExceeded = exceeded;
        emit signal_estimationExceed(exceeded);
    }
}

void SizeEstimatorModel::setFinish(bool ended)
{
    // The end of an estimate started again: the new one still runs.
    if (m_superseded > 0) {
        --m_superseded;
        return;
    }
    m_ended = ended;
    m_finished = true;
    m_runningRule.reset();
    emit signal_estimationCompleted(m_ended);
    // startEstimation() clears m_finished, so the loop skips expired rules and stops at the first
    // live one. A listener of the signal above may already have started an estimate; the queue
    // then waits.
    while (!m_pending.isEmpty() && m_finished) {
        if (const auto next = m_pending.takeFirst().toStrongRef())
            startEstimation(next);
    }
}

void SizeEstimatorModel::setOthersEstimation(quint64 maximum, quint64 minimum) { m_others = { minimum, maximum }; }

void SizeEstimatorModel::getOthersEstimation(quint64& maximum, quint64& minimum) const
{
    maximum = m_others.second;
    minimum = m_others.first;
}

QString SizeEstimatorModel::getSyncRules() const
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("syncRules"));
    document.appendChild(root);
    // A DOM node belongs to the document that created it, hence the deep import into this one.
    for (const auto& weak : m_rules) {
        if (const auto rule = weak.toStrongRef())
            root.appendChild(document.importNode(rule->toXML().documentElement(), true));
    }
    QString text;
    QTextStream stream(&text);
    document.save(stream, 2);
    return text;
}

} // namespace vl::model
