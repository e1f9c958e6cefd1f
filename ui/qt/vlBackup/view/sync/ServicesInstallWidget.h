#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ServicesInstallWidget;
}

namespace vl::view {

// The sync wizard's services page: three offers (Skype, Corel software, an
// online backup account), each with its text, check box and learn-more link.
// Every click on a box tells the receiver to read the three choices again.
// An offer that the controller withdraws (the software is already there, or
// is not offered) is hidden and never counts as wanted.
class ServicesInstallWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ServicesInstallWidget)

public:
    explicit ServicesInstallWidget(QWidget* parent);
    ~ServicesInstallWidget() override;

    [[nodiscard]] bool needSkypeInstall() const;
    [[nodiscard]] bool needCorelInstall() const;
    [[nodiscard]] bool needOnlineAccountCreation() const;

    // False withdraws the offer; true leaves it as it is.
    void installSkype(bool needed);
    void installCorel(bool needed);

signals:
    void signal_installServicesNeeded();

public slots:
    void slot_localize();
    void slot_installServices();

private:
    std::unique_ptr<Ui::ServicesInstallWidget> m_ui;
};

} // namespace vl::view
