#pragma once

#include <QPixmap>
#include <QSplashScreen>

namespace vl::view::widget {

// The branding's start-up picture in a window of its shape, drawn over a copy
// of the desktop behind it so that translucent parts look see-through without
// a compositing window system.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT
    Q_DISABLE_COPY(SplashScreen)

public:
    explicit SplashScreen(const QPixmap& picture);
    ~SplashScreen() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    QPixmap m_picture;
};

} // namespace vl::view::widget
