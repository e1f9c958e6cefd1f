#pragma once

#include <QPoint>
#include <QRect>

class QMouseEvent;
class QWidget;

namespace vl::view {

// Drags a window by one of its areas. The owner passes its own mouse events
// (positions in the window's coordinates) to the three handlers.
class WindowMover
{
public:
    WindowMover(QWidget* window, QWidget* decoration);
    virtual ~WindowMover();

    virtual void mousePressEvent(QMouseEvent* event);
    virtual void mouseMoveEvent(QMouseEvent* event);
    virtual void mouseReleaseEvent(QMouseEvent* event);

    // Reads the decoration's geometry again, after the owner refitted it.
    void updateDecorationRect();

private:
    QWidget* m_window;
    QWidget* m_decoration;
    bool m_dragging = false;
    QRect m_decorationRect;
    QPoint m_pressPosition;
};

} // namespace vl::view
