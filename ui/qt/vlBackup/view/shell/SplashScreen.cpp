#include "view/shell/SplashScreen.h"

#include <QBitmap>
#include <QPainter>
#include <QScreen>

namespace vl::view::widget {

SplashScreen::SplashScreen(const QPixmap& picture)
    : QSplashScreen(picture)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowFlags(Qt::FramelessWindowHint);
    setMask(m_picture.mask());
    // Only a translucent picture lets the desktop show through; copying the
    // desktop from the window system is slow and would be painted over.
    if (m_picture.hasAlphaChannel()) {
        if (QScreen* desktop = screen())
            m_background = desktop->grabWindow(0, x(), y(), width(), height());
    }
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace vl::view::widget
