#pragma once

#include <QSharedPointer>

class QMainWindow;
class QWidget;

namespace vl::view {

class LoginWindow;

// Makes the application's top-level windows of the running product line,
// read from the branding at each call; the caller owns what it gets. The
// windows are released with deleteLater(): one may be released from inside
// one of its own notices.
class WindowFactory
{
public:
    virtual ~WindowFactory() = default;

    // The backup main window; null on the sync line, which has none.
    [[nodiscard]] virtual QSharedPointer<QMainWindow> createMainWindow(bool setupJustDone);
    [[nodiscard]] virtual QSharedPointer<QWidget> createSetupDialog(bool installed, bool engineStarted, QWidget* parent);
    [[nodiscard]] virtual QSharedPointer<LoginWindow> createLoginWindow();
};

} // namespace vl::view
