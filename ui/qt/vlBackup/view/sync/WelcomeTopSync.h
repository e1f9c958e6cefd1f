#pragma once

#include <QWidget>

namespace Ui {
class WelcomeTopSync;
}

namespace vl::view {

// The sync line's welcome header: the welcome text and a link to the
// product's demonstration.
class WelcomeTopSync : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WelcomeTopSync)

public:
    explicit WelcomeTopSync(QWidget* parent);
    ~WelcomeTopSync() override;

signals:
    void signal_languageChanged();

public slots:
    void slot_localize();

private:
    // Wraps the demonstration caption in the redirect link of the current language.
    void linkDemoVl();
    static void openLink(const QString& link);

    Ui::WelcomeTopSync* ui = nullptr;
};

} // namespace vl::view
