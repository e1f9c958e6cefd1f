#include "model/SizeEstimatorModel.h"

#include "core/InstallPathSingleton.h"
#include "engine/SyncActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"

#include <QDomDocument>
#include <QTextStream>

namespace vl::model {

SizePair& operator+=(SizePair& left, const SizePair& right)
{
    left.first += right.first;
    left.second += right.second;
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
    m_estimates.insert(rule.data(), { 0, 0 });
    if (!m_rules.contains(rule))
        m_rules.append(rule);
    connect(rule.data(), &SyncRule::signal_changed, this, &SizeEstimatorModel::slot_update, Qt::UniqueConnection);
}

void SizeEstimatorModel::slot_update()
{
    const auto* sender = qobject_cast<const SyncRule*>(QObject::sender());
    QSharedPointer<SyncRule> rule;
    for (const auto& candidate : qAsConst(m_rules)) {
        if (candidate.data() == sender)
            rule = candidate;
    }
    if (!rule)
        return;
    if (m_finished || rule == m_runningRule) {
        startEstimation(rule);
        return;
    }
    // Another rule is being estimated: this one comes next rather than never.
    if (!m_pending.contains(rule))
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
    // A figure with no running rule has nothing to be recorded against.
    if (m_runningRule)
        m_estimates[m_runningRule.data()] = { minimum, maximum };
    m_total = m_others;
    for (const SizePair& estimate : qAsConst(m_estimates))
        m_total += estimate;
    emit signal_estimationChanged(m_total.second, m_total.first);

    bool ok = false;
    quint64 freeSpace = vl::core::InstallPathSingleton::getFreeSpace().toULongLong(&ok, 10);
    if (!ok)
        freeSpace = 0;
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
    m_ended = ended;
    m_finished = true;
    m_runningRule.reset();
    emit signal_estimationCompleted(m_ended);
    if (!m_pending.isEmpty() && m_finished)
        startEstimation(m_pending.takeFirst());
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
    for (const auto& rule : m_rules)
        root.appendChild(document.importNode(rule->toXML().documentElement(), true));
    QString text;
    QTextStream stream(&text);
    document.save(stream, 2);
    return text;
}

} // namespace vl::model
