#pragma once

#include <QSplashScreen>

namespace vl::view::widget {

// The start-up picture, above the other windows until the first window opens.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT
    Q_DISABLE_COPY(SplashScreen)

public:
    explicit SplashScreen(const QPixmap& picture);
};

} // namespace vl::view::widget
