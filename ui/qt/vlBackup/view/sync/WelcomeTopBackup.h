#pragma once

#include <QWidget>

namespace Ui {
class WelcomeTopBackup;
}

namespace vl::view {

// The backup line's welcome header: empty, the style sheet paints the
// welcome illustration behind it.
class WelcomeTopBackup : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WelcomeTopBackup)

public:
    explicit WelcomeTopBackup(QWidget* parent);
    ~WelcomeTopBackup() override;

private:
    Ui::WelcomeTopBackup* ui = nullptr;
};

} // namespace vl::view
