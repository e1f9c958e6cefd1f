#pragma once

#include <QPixmap>
#include <QTimeLine>
#include <QWidget>

namespace vl::view {

// The circular busy indicator: two arrows turning once a second over a fixed
// background, with a fixed reflection on top. It fills the size its parent
// has when it is made. The time line runs only while the indicator is
// started and shown: a hidden indicator costs no timer.
class ProgressAnimWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ProgressAnimWidget)

public:
    // The parent gives the indicator its size.
    explicit ProgressAnimWidget(QWidget* parent);
    ~ProgressAnimWidget() override;

    void start();
    // Stops and draws the arrows upright.
    void stop();

    // The arrows' rotation in degrees, 0 to 359.
    [[nodiscard]] int getAngle() const { return m_angle; }

protected slots:
    void slot_anim(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Runs the time line exactly when the indicator is started and shown.
    void followVisibility();

    QPixmap m_background;
    QPixmap m_arrows;
    QPixmap m_reflection;
    QTimeLine m_timeLine;
    int m_angle = 0;
    int m_width = -1;
    int m_height = -1;
    bool m_started = false;
    bool m_shown = false;
};

} // namespace vl::view
