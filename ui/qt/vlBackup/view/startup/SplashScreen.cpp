/*
 * Hands the picture to QSplashScreen with the flag that keeps it on top.
 */
#include "SplashScreen.h"

namespace vl::view::widget {

SplashScreen::SplashScreen(const QPixmap& picture)
    : QSplashScreen(picture, Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashScreen"));
}

} // namespace vl::view::widget
