#include "view/shell/RepaintThrottle.h"

#include <QAbstractItemView>
#include <QEvent>

namespace vl::view {

void RepaintThrottle::attach(QAbstractItemView* view, int interval)
{
    if (!view || view->findChild<RepaintThrottle*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new RepaintThrottle(view, interval);
}

RepaintThrottle::RepaintThrottle(QAbstractItemView* view, int interval)
    : QObject(view)
    , m_view(view)
    , m_interval(interval)
{
    m_monotonic.start();
    m_now = [this] { return m_monotonic.elapsed(); };
    m_release.setSingleShot(true);
    connect(&m_release, &QTimer::timeout, this, &RepaintThrottle::release);
    view->viewport()->installEventFilter(this);
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    // The "about to" notices come before the view marks anything for repaint.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &RepaintThrottle::holdBackIfRecent);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &RepaintThrottle::holdBackIfRecent);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &RepaintThrottle::holdBackIfRecent);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &RepaintThrottle::holdBackIfRecent);
    connect(model, &QAbstractItemModel::dataChanged, this, &RepaintThrottle::holdBackIfRecent);
}

void RepaintThrottle::setClock(Clock clock)
{
    m_now = std::move(clock);
    m_lastPaint.reset();
}

bool RepaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_view->viewport())
        m_lastPaint = m_now();
    return QObject::eventFilter(watched, event);
}

void RepaintThrottle::holdBackIfRecent()
{
    if (!m_lastPaint)
        return;
    const bool due = m_now() - *m_lastPaint >= m_interval;
    if (m_held) {
        // The clock decides, not when the timer happens to wake: a change
        // that comes once the interval is over is painted with it.
        if (due)
            release();
        return;
    }
    if (due || !m_view->updatesEnabled())
        return;
    m_held = true;
    m_view->setUpdatesEnabled(false);
    scheduleRelease();
}

void RepaintThrottle::scheduleRelease()
{
    const qint64 rest = qint64(m_interval) - (m_now() - *m_lastPaint);
    m_release.start(int(qBound(qint64(0), rest, qint64(m_interval))));
}

// Turning updates back on repaints the whole view, scroll bars included, in
// the state the model has reached.
void RepaintThrottle::release()
{
    // The timer only wakes us; the clock says whether the interval is over.
    if (m_lastPaint && m_now() - *m_lastPaint < m_interval) {
        scheduleRelease();
        return;
    }
    m_release.stop();
    m_held = false;
    m_view->setUpdatesEnabled(true);
}

} // namespace vl::view
