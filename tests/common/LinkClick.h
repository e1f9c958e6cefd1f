#pragma once

#include <QLabel>
#include <QTest>

#include <functional>

namespace vl::test {

// Clicks over a label, point by point, as a person aiming at its link would,
// until `opened` says an address was handed on. The address a click opens is
// what Qt reads from the markup, which is what must be right.
inline bool clickTheLink(QLabel& label, const std::function<bool()>& opened)
{
    label.window()->show();
    if (!QTest::qWaitForWindowExposed(label.window(), 120000))
        return false;
    for (int y = 1; y < label.height() && !opened(); y += 3)
        for (int x = 1; x < label.width() && !opened(); x += 3)
            QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    return opened();
}

} // namespace vl::test
