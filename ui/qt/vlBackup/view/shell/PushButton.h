#pragma once

#include <QPushButton>

namespace vl::view::widget {

// A push button that also reports double clicks.
class PushButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY(PushButton)

public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

signals:
    void signal_doubleclicked();

protected:
    // Not passed on: the second press of a double click must not press the button again.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace vl::view::widget
