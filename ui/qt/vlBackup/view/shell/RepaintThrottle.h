#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace vl::view {

// Holds back an item view's repaints while its model changes faster than the
// eye can follow: at most one paint per interval, and the latest state painted
// at the end of the interval in which it arrived. A change that comes after a
// quiet interval is painted at once. It lives and dies with its view.
class RepaintThrottle : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(RepaintThrottle)

public:
    static constexpr int kDefaultInterval = 100;

    // Throttles the view and the model it shows now; a view already throttled
    // keeps its throttle.
    static void attach(QAbstractItemView* view, int interval = kDefaultInterval);

    // Milliseconds on a clock that never goes back; the default is the
    // monotonic clock. Tests put one of their own in to count paints
    // without depending on how fast the machine is.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RepaintThrottle(QAbstractItemView* view, int interval);

    // A model change is on its way: paint now if the last paint is old enough,
    // otherwise keep the view still until the interval is over.
    void holdBackIfRecent();
    void release();
    // Waits for the rest of the interval since the last paint.
    void scheduleRelease();

    QAbstractItemView* m_view;
    QElapsedTimer m_monotonic;
    Clock m_now;
    std::optional<qint64> m_lastPaint;
    QTimer m_release;
    int m_interval;
    bool m_held = false;
};

} // namespace vl::view
