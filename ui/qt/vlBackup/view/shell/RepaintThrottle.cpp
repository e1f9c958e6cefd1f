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

bool RepaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_view->viewport())
        m_sincePaint.restart();
    return QObject::eventFilter(watched, event);
}

void RepaintThrottle::holdBackIfRecent()
{
    if (m_held || !m_sincePaint.isValid() || !m_view->updatesEnabled())
        return;
    const qint64 since = m_sincePaint.elapsed();
    if (since >= m_interval)
        return;
    m_held = true;
    m_view->setUpdatesEnabled(false);
    m_release.start(int(m_interval - since));
}

// Turning updates back on repaints the whole view, scroll bars included, in
// the state the model has reached.
void RepaintThrottle::release()
{
    m_held = false;
    m_view->setUpdatesEnabled(true);
}

} // namespace vl::view
