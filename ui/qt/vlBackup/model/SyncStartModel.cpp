#include "model/SyncStartModel.h"

#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"

#include <utility>

namespace vl::model {

namespace {

// A file its run's end found under way: not taken, but no failure of its own.
constexpr int kEndedErrorCode = 456;

} // namespace

SyncStartModel::SyncStartModel() { qRegisterMetaType<vl::model::SSEP_syncType_t>("vl::model::SSEP_syncType_t"); }

void SyncStartModel::startSync(int parts)
{
    m_runProblem.clear();
    m_refused = false;
    m_underWay.clear();
    m_leftOutLinks = 0;
    m_leftOutFolders = 0;
    clearTally();
    m_runOpen = true;
    emit signal_syncStarted(parts);
}

void SyncStartModel::clearTally()
{
    m_done.clear();
    m_failed.clear();
    m_total = 0;
}

void SyncStartModel::setLeftOut(int links, int folders)
{
    m_leftOutLinks = links;
    m_leftOutFolders = folders;
}

SyncStartModel::Tally SyncStartModel::tally() const { return { int(m_done.size()), int(m_failed.size()), m_total }; }

void SyncStartModel::count(const SyncedItem& item)
{
    if (item.isUnderWay())
        return;
    const QString& name = item.getDiplayName();
    if (item.getErrorCode() == 0) {
        m_failed.remove(name);
        m_done.insert(name);
    } else if (!m_done.contains(name)) {
        m_failed.insert(name);
    }
}

void SyncStartModel::setRunProblem(const QString& text) { m_runProblem = text; }

void SyncStartModel::refuseRun(const QString& reason)
{
    // Refused while no run goes on: the figures of the one before are not this one's.
    if (!m_runOpen)
        clearTally();
    m_refused = true;
    m_runProblem = reason;
    emit signal_syncRefused(reason);
}

void SyncStartModel::clearRefusal()
{
    m_refused = false;
    m_runProblem.clear();
}

void SyncStartModel::sendPreSyncEnd() { emit signal_preSyncEnded(); }

void SyncStartModel::setMaxItem(int total, SSEP_syncType_t part)
{
    m_total = total;
    m_progress = 0;
    emit signal_syncMaxItemSetted(total, part);
}

void SyncStartModel::setNewProgession(int increment, SSEP_syncType_t part)
{
    // Wraps instead of overflowing on an absurd engine count.
    m_progress = static_cast<int>(static_cast<unsigned>(m_progress) + static_cast<unsigned>(increment));
    emit signal_syncProgressed(m_progress, part);
}

void SyncStartModel::endSync(QString status)
{
    // The items of the poll that brings the end belong to the run that ends:
    // its result is read from them.
    flushHeldItems();
    endRowsUnderWay();
    flushSettledItems();
    // An end with no begin since the last (refused at its turn) did nothing of the run before.
    if (!std::exchange(m_runOpen, false))
        clearTally();
    m_stopAsked = false;
    emit signal_syncEnded(status);
}

void SyncStartModel::endRowsUnderWay()
{
    // No word of these will come: a row left "being backed up" would read as a run still going.
    for (const QSharedPointer<SyncedItem>& row : std::as_const(m_underWay)) {
        SyncedItem ended = *row;
        ended.setActionType(0x108);
        ended.setErrorCode(kEndedErrorCode);
        ended.setFailureCause(QString::fromLatin1(m_stopAsked ? kStoppedCause : kEndedCause));
        count(ended);
        *row = std::move(ended);
        m_settledItems.append(row);
    }
    m_underWay.clear();
}

void SyncStartModel::addItemSynced(SyncedItem item, SSEP_syncType_t)
{
    count(item);
    auto row = QSharedPointer<SyncedItem>::create(std::move(item));
    if (row->isUnderWay())
        m_underWay.insert(row->getDiplayName(), row);
    if (m_holds > 0) {
        m_heldItems.append(std::move(row));
        return;
    }
    ModelLazyFactory::getSyncLogModel()->add(std::move(row));
    emit signal_itemAdded();
}

bool SyncStartModel::settleItem(SyncedItem item)
{
    const auto found = m_underWay.find(item.getDiplayName());
    if (found == m_underWay.end())
        return false;
    const QSharedPointer<SyncedItem> row = found.value();
    m_underWay.erase(found);
    count(item);
    *row = std::move(item);
    m_settledItems.append(row);
    if (m_holds == 0)
        flushSettledItems();
    return true;
}

void SyncStartModel::flushSettledItems()
{
    if (!m_settledItems.isEmpty())
        ModelLazyFactory::getSyncLogModel()->itemsSettled(std::exchange(m_settledItems, {}));
}

void SyncStartModel::replacePrevItem(SyncedItem item, SSEP_syncType_t)
{
    count(item);
    auto row = QSharedPointer<SyncedItem>::create(std::move(item));
    // The row replaced is no longer the one under way.
    m_underWay.remove(row->getDiplayName());
    if (row->isUnderWay())
        m_underWay.insert(row->getDiplayName(), row);
    // While held, the newest row is the last held item.
    if (m_holds > 0 && !m_heldItems.isEmpty()) {
        m_heldItems.last() = std::move(row);
        return;
    }
    ModelLazyFactory::getSyncLogModel()->replace(std::move(row));
}

void SyncStartModel::holdItems() { ++m_holds; }

void SyncStartModel::releaseItems()
{
    if (m_holds == 0 || --m_holds > 0)
        return;
    flushHeldItems();
    flushSettledItems();
}

void SyncStartModel::flushHeldItems()
{
    if (m_heldItems.isEmpty())
        return;
    const qsizetype added = m_heldItems.size();
    ModelLazyFactory::getSyncLogModel()->addAll(std::exchange(m_heldItems, {}));
    for (qsizetype i = 0; i < added; ++i)
        emit signal_itemAdded();
}

} // namespace vl::model
