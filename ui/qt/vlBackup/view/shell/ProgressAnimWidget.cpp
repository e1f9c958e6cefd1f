/*
 * Turns time line frames into an angle and repaints the arrows at that angle between two still
 * pictures. Start, stop, show and hide events only change two flags, and followVisibility derives
 * from them whether the time line starts, resumes or pauses. Stop also resets the time line and
 * the angle directly.
 */
#include "view/shell/ProgressAnimWidget.h"

#include <QPainter>
#include <QResizeEvent>

namespace vl::view {

namespace {

constexpr int kTurnDuration = 1000;
constexpr int kLastFrame = 359;
// In milliseconds: ten updates to a 1000 ms turn, so the arrows move about 36 degrees at a time.
constexpr int kFrameInterval = 100;

} // namespace

ProgressAnimWidget::ProgressAnimWidget(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , m_timeLine(kTurnDuration)
{
    if (parent)
        setFixedSize(parent->width(), parent->height());
    m_background = QPixmap(QStringLiteral(":/res/images/progress_background.png"));
    m_arrows = QPixmap(QStringLiteral(":/res/images/progress_arrows.png"));
    m_reflection = QPixmap(QStringLiteral(":/res/images/prorgess_reflect.png"));
    m_timeLine.setEasingCurve(QEasingCurve::Linear);
    m_timeLine.setFrameRange(0, kLastFrame);
    m_timeLine.setUpdateInterval(kFrameInterval);
    connect(&m_timeLine, &QTimeLine::frameChanged, this, &ProgressAnimWidget::slot_anim);
    // Endless: each turn starts the next.
    connect(&m_timeLine, &QTimeLine::finished, &m_timeLine, &QTimeLine::start);
}

ProgressAnimWidget::~ProgressAnimWidget() = default;

void ProgressAnimWidget::start()
{
    m_started = true;
    followVisibility();
}

void ProgressAnimWidget::stop()
{
    m_started = false;
    // Stopping does not emit finished, so the endless restart is not triggered. It also ends a
    // paused time line, so the next start begins a new turn.
    m_timeLine.stop();
    m_angle = 0;
    repaint();
}

void ProgressAnimWidget::slot_anim(int frame)
{
    m_angle = frame;
    repaint();
}

void ProgressAnimWidget::followVisibility()
{
    const bool run = m_started && m_shown;
    // start() begins again at frame 0, while resume() goes on from the angle at which hiding
    // paused it.
    if (run && m_timeLine.state() == QTimeLine::NotRunning)
        m_timeLine.start();
    else if (run && m_timeLine.state() == QTimeLine::Paused)
        m_timeLine.resume();
    else if (!run && m_timeLine.state() == QTimeLine::Running)
        m_timeLine.setPaused(true);
}

void ProgressAnimWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_shown = true;
    followVisibility();
}

// Also reached when the window is minimised or a parent is hidden.
void ProgressAnimWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_shown = false;
    followVisibility();
}

void ProgressAnimWidget::resizeEvent(QResizeEvent* event)
{
    m_width = event->size().width();
    m_height = event->size().height();
}

void ProgressAnimWidget::paintEvent(QPaintEvent*)
{
    // A null pixmap has zero width and height, which the scale below divides by.
    if (m_arrows.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal width = m_arrows.width();
    const qreal height = m_arrows.height();
    // From here on, coordinates are the arrows picture's pixels: a 150 pixel picture in a 75 pixel
    // widget is scaled by 0.5. The other two pictures are drawn at the same scale.
    painter.scale(qreal(m_width) / width, qreal(m_height) / height);
    painter.drawPixmap(0, 0, m_background);
    painter.save();
    // Moves the origin to the picture's centre and back, so that the arrows turn about their
    // middle and not their top left corner.
    painter.translate(width / 2, height / 2);
    painter.rotate(m_angle);
    painter.translate(-width / 2, -height / 2);
    painter.drawPixmap(0, 0, m_arrows);
    painter.restore();
    painter.drawPixmap(0, 0, m_reflection);
}

} // namespace vl::view
