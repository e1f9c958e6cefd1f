/*
 * Turns a left-button drag inside a stored rectangle into moves of the window: the press records
 * the grabbed point, each mouse move shifts the window by the distance from it, and the release
 * ends the drag. The rectangle is a copy, so it is stale after a layout change until
 * updateDecorationRect() runs.
 */
#include "view/shell/WindowMover.h"

#include <QMouseEvent>
#include <QWidget>

namespace vl::view {

WindowMover::WindowMover(QWidget* window, QWidget* decoration)
    : m_window(window)
    , m_decoration(decoration)
{
    updateDecorationRect();
}

WindowMover::~WindowMover() = default;

void WindowMover::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // QRect::contains with the edges: the last row and column belong to the area.
    if (event->button() == Qt::LeftButton && m_decorationRect.contains(position)) {
        m_dragging = true;
        m_pressPosition = position;
    }
}

void WindowMover::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_window)
        return;
    // The window follows the mouse, so the press point stays valid: pressed at (10, 5) and now at
    // (14, 5), the window goes 4 px right and the pointer is at (10, 5) again.
    m_window->move(m_window->pos() + event->position().toPoint() - m_pressPosition);
}

void WindowMover::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging)
        m_dragging = false;
}

void WindowMover::updateDecorationRect()
{
    if (m_decoration)
        m_decorationRect = m_decoration->geometry();
}

} // namespace vl::view
