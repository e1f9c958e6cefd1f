#pragma once

#include <QList>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class CarouselWidget;
}

namespace vl::model {
class LoginProfileModel;
class ProfileModel;
} // namespace vl::model

namespace vl::view {

// The scrolling row of profile buttons: a click makes that profile the login
// profile model's, a double click asks to open it.
class CarouselWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CarouselWidget)

public:
    static constexpr int kButtonWidth = 185;
    static constexpr int kButtonHeight = 125;

    CarouselWidget(QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent);
    ~CarouselWidget() override;

    // Replaces the buttons and selects the default profile. An empty list
    // leaves the strip empty and selects nothing.
    void setProfileList(const QList<QSharedPointer<vl::model::ProfileModel>>& list);
    // The first available profile flagged default, else the first available
    // one; empty when none can be opened.
    [[nodiscard]] QString getDefaultProfile() const;

signals:
    void signal_buttonclicked();
    void signal_selectedProfileChanged();

private slots:
    void slot_selectionChange();

private:
    std::unique_ptr<Ui::CarouselWidget> m_ui;
    QSharedPointer<vl::model::LoginProfileModel> m_loginProfileModel;
    QList<QSharedPointer<vl::model::ProfileModel>> m_profileList;
};

} // namespace vl::view
