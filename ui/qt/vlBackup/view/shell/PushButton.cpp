/*
 * A push button that reports a double click as a signal instead of a second press.
 */
#include "view/shell/PushButton.h"

namespace vl::view::widget {

PushButton::PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

void PushButton::mouseDoubleClickEvent(QMouseEvent*) { emit signal_doubleclicked(); }

} // namespace vl::view::widget
