// Renders the application's pictures from the Breeze icon theme's SVGs,
// composed on the brandings' backgrounds with the product names set in an
// installed typeface, and writes the picture collections (backup.qrc,
// common.qrc) that list them.
//
//   make_pictures <breeze icon folder> <regular font file> <bold font file> <output folder>
//
// Runs at build time before the collections are compiled; nothing it writes
// is kept in the source tree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Branding colours: the same values the style sheets use.
const QColor kBlue(82, 166, 198);
const QColor kOrange(233, 71, 8);
const QColor kGold(192, 149, 25);
const QColor kDark(51, 51, 51);
const QColor kGrey(160, 160, 160);
const QColor kGreen(76, 175, 80);
const QColor kRed(211, 47, 47);
const QColor kBrisaul(46, 125, 50);
const QColor kTovenk(94, 53, 177);
const QColor kOmbrix(0, 121, 107);

struct Brand {
    QString folder; // under res/images/
    QString name; // the product's name as the pictures show it
    QColor colour;
};

QString g_breeze;
QString g_family;
QString g_out;
int g_failures = 0;
std::map<QString, QStringList> g_collections;

// ---- Drawing helpers ---------------------------------------------------------

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// One icon of the theme, rendered at the given size; a missing icon is a
// build failure, not a silent blank.
QImage icon(const QString& name, QSize size)
{
    QSvgRenderer renderer(g_breeze + QLatin1Char('/') + name + QStringLiteral(".svg"));
    QImage image = blank(size);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "make_pictures: no icon %s in %s\n", qPrintable(name), qPrintable(g_breeze));
        ++g_failures;
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

// A one-colour icon recoloured (the theme's symbolic icons are drawn in its text colour).
QImage tinted(const QString& name, QSize size, const QColor& colour)
{
    QImage image = icon(name, size);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

// Only the white drawing of an icon (the tick of a filled emblem), in a
// colour, on a clear ground: the emblem's own ground would cover whatever
// the picture is drawn on.
QImage whitePart(const QString& name, QSize size, const QColor& colour)
{
    const QImage drawn = icon(name, size).convertToFormat(QImage::Format_ARGB32);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Whiteness: the weakest channel, 0 at the emblem's ground, 255 in the drawing.
            const int weakest = qMin(qRed(from[x]), qMin(qGreen(from[x]), qBlue(from[x])));
            const int white = qBound(0, (weakest - 96) * 255 / (255 - 96), 255);
            to[x] = qRgba(colour.red(), colour.green(), colour.blue(), white * qAlpha(from[x]) / 255);
        }
    }
    return image;
}

void drawCentred(QPainter& painter, const QImage& image, const QRectF& area)
{
    painter.drawImage(
        QPointF(area.center().x() - image.width() / 2.0, area.center().y() - image.height() / 2.0), image);
}

QSize square(int side) { return { side, side }; }

// A rounded panel in a branding colour, lighter at the top.
void panel(QPainter& painter, const QRectF& area, const QColor& colour, qreal radius)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, colour.lighter(135));
    gradient.setColorAt(1, colour.darker(110));
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QFont font(qreal pixels, bool bold = true)
{
    QFont f(g_family);
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The largest size up to `pixels` at which `text` fits `width`.
QFont fitted(const QString& text, qreal pixels, qreal width, bool bold = true)
{
    QFont f = font(pixels, bold);
    while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// ---- Picture kinds -----------------------------------------------------------

using Painter = std::function<QImage(QSize)>;

// The theme's icon alone on a clear ground, filling the picture.
Painter plain(const QString& name)
{
    return [name](QSize size) {
        QImage image = blank(size);
        const int side = qMin(size.width(), size.height());
        QPainter painter(&image);
        drawCentred(painter, icon(name, square(side)), image.rect());
        return image;
    };
}

// An icon with a small emblem at its lower right (a padlock, a tick).
Painter emblemed(const QString& name, const QString& emblem)
{
    return [name, emblem](QSize size) {
        QImage image = blank(size);
        const int side = qMin(size.width(), size.height());
        QPainter painter(&image);
        drawCentred(painter, icon(name, square(side)), image.rect());
        const int small = qMax(10, side / 2);
        const QRectF corner(size.width() / 2.0 + side / 2.0 - small, size.height() - small, small, small);
        drawCentred(painter, icon(emblem, square(small)), corner);
        return image;
    };
}

// The icon in grey and faded: a choice that is not open now.
Painter greyed(const QString& name)
{
    return [name](QSize size) {
        QImage image = plain(name)(size).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 5);
            }
        }
        return image;
    };
}

// A coloured tile carrying the icon: buttons, choices and tray states.
Painter tile(const QString& name, const QColor& colour, qreal share = 0.7, bool white = false)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        panel(painter, QRectF(image.rect()), colour, qMin(size.width(), size.height()) / 6.0);
        const int side = qRound(qMin(size.width(), size.height()) * share);
        drawCentred(painter, white ? tinted(name, square(side), Qt::white) : icon(name, square(side)), image.rect());
        return image;
    };
}

// A round mark in a colour with a white symbol: the frame's header buttons.
Painter disc(const QString& name, const QColor& colour)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour.darker(140), 1));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        drawCentred(painter, tinted(name, square(qRound(size.width() * 0.6)), Qt::white), image.rect());
        return image;
    };
}

// A step number in a circle: dark for the steps around, gold for the current one.
Painter stepNumber(int number, bool current)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = current ? kGold : QColor(70, 70, 70);
        painter.setPen(QPen(current ? kGold.darker(140) : QColor(30, 30, 30), 1.5));
        painter.setBrush(fill);
        // The side bar's rule lifts the number row so far that the top two
        // rows of the picture fall outside it: the disc sits lower.
        const QRectF circle = QRectF(image.rect()).adjusted(3, 4, -3, -2);
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.setFont(font(size.height() * 0.5));
        painter.drawText(circle, Qt::AlignCenter, QString::number(number));
        return image;
    };
}

// The current step's picture for the side bar: the icon over a soft disc.
Painter stepPicture(const QString& name)
{
    return [name](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = size.width() * 0.9;
        const QRectF circle((size.width() - side) / 2, (size.height() - side) / 2, side, side);
        QRadialGradient glow(circle.center(), side / 2);
        glow.setColorAt(0, QColor(255, 255, 255));
        glow.setColorAt(1, QColor(250, 238, 205));
        painter.setPen(QPen(kGold, 2));
        painter.setBrush(glow);
        painter.drawEllipse(circle);
        drawCentred(painter, icon(name, square(qRound(side * 0.62))), circle);
        return image;
    };
}

// The product's name on its branding's colour: logos, banners, splashes.
struct Wordmark {
    QString iconName;
    QString title;
    QString subtitle;
    QColor colour;
};

void drawWordmark(QPainter& painter, const QRectF& area, const Wordmark& mark, bool centred)
{
    const qreal h = area.height();
    const int iconSide = qRound(h * (mark.subtitle.isEmpty() ? 0.78 : 0.6));
    const qreal gap = h * 0.12;
    const qreal textWidth = area.width() - iconSide - 3 * gap;
    const QFont titleFont = fitted(mark.title, h * (mark.subtitle.isEmpty() ? 0.5 : 0.34), textWidth);
    const QFont subFont = fitted(mark.subtitle, h * 0.13, textWidth, false);
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(mark.title);
    const qreal subWidth = mark.subtitle.isEmpty() ? 0 : QFontMetricsF(subFont).horizontalAdvance(mark.subtitle);
    const qreal blockWidth = iconSide + gap + qMax(titleWidth, subWidth);
    const qreal left = centred ? area.left() + (area.width() - blockWidth) / 2 : area.left() + gap;
    drawCentred(painter, icon(mark.iconName, square(iconSide)), QRectF(left, area.top(), iconSide, h));
    const qreal textLeft = left + iconSide + gap;
    painter.setPen(Qt::white);
    if (mark.subtitle.isEmpty()) {
        painter.setFont(titleFont);
        painter.drawText(
            QRectF(textLeft, area.top(), textWidth + gap, h), Qt::AlignLeft | Qt::AlignVCenter, mark.title);
        return;
    }
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    const qreal block = titleMetrics.height() + subMetrics.height();
    const qreal top = area.top() + (h - block) / 2;
    painter.setFont(titleFont);
    painter.drawText(
        QRectF(textLeft, top, textWidth + gap, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, mark.title);
    painter.setFont(subFont);
    painter.setPen(QColor(255, 255, 255, 220));
    painter.drawText(QRectF(textLeft, top + titleMetrics.height(), textWidth + gap, subMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, mark.subtitle);
}

void brandGround(QPainter& painter, const QRectF& area, const QColor& colour)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, colour.lighter(125));
    gradient.setColorAt(1, colour.darker(135));
    painter.fillRect(area, gradient);
}

Painter logo(const Wordmark& mark, bool centred = true)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        brandGround(painter, QRectF(image.rect()), mark.colour);
        drawWordmark(painter, QRectF(image.rect()), mark, centred);
        return image;
    };
}

// A splash screen: the wordmark over the branding's ground, a light band at
// the foot where the start-up messages go.
Painter splash(const Wordmark& mark)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        brandGround(painter, QRectF(image.rect()), mark.colour);
        const QRectF band(0, size.height() * 0.82, size.width(), size.height() * 0.18);
        painter.fillRect(band, QColor(255, 255, 255, 45));
        drawWordmark(painter, QRectF(0, size.height() * 0.22, size.width(), size.height() * 0.45), mark, true);
        return image;
    };
}

// The please-wait box: its text runs across the top (y 15 to 65) and its Stop
// button sits at the lower right, so the picture keeps both places quiet.
Painter waitBox(const QColor& colour, const QString& name)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, QColor(252, 252, 252));
        gradient.setColorAt(1, QColor(228, 228, 228));
        painter.setPen(QPen(colour, 2));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(image.rect()).adjusted(1, 1, -1, -1), 8, 8);
        drawCentred(
            painter, icon(QStringLiteral("actions/32/view-refresh"), square(56)), QRectF(0, 75, size.width(), 90));
        painter.setPen(colour.darker(110));
        painter.setFont(font(13));
        painter.drawText(QRectF(12, size.height() - 32, 300, 24), Qt::AlignLeft | Qt::AlignVCenter, name);
        return image;
    };
}

// The online account panel's illustration: a cloud over a drive, with room
// around them so that the panel never cuts it.
Painter onlineIllustration(const QColor& colour, const QString& title)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, colour.lighter(170));
        gradient.setColorAt(1, QColor(255, 255, 255));
        painter.setPen(QPen(colour, 1));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const int cloud = qRound(size.height() * 0.5);
        drawCentred(painter, icon(QStringLiteral("places/96/folder-cloud"), square(cloud)),
            QRectF(0, size.height() * 0.08, size.width(), cloud));
        const int small = qRound(size.height() * 0.22);
        const qreal row = size.height() * 0.6;
        drawCentred(painter, icon(QStringLiteral("devices/64/computer-laptop"), square(small)),
            QRectF(size.width() * 0.18, row, small, small));
        drawCentred(painter, icon(QStringLiteral("actions/32/view-refresh"), square(small / 2)),
            QRectF(size.width() / 2.0 - small / 2.0, row, small, small));
        drawCentred(painter, icon(QStringLiteral("devices/64/drive-harddisk"), square(small)),
            QRectF(size.width() * 0.82 - small, row, small, small));
        painter.setPen(colour.darker(130));
        painter.setFont(fitted(title, size.height() * 0.07, size.width() - 20));
        painter.drawText(
            QRectF(10, size.height() * 0.86, size.width() - 20, size.height() * 0.12), Qt::AlignCenter, title);
        return image;
    };
}

// An offer's logo on the services page: its icon and its name.
Painter offerLogo(const QString& name, const QString& title, const QColor& colour)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = size.height() - 8;
        drawCentred(painter, icon(name, square(side)), QRectF(2, 4, side, side));
        const QRectF text(side + 8, 0, size.width() - side - 10, size.height());
        // A long name goes on two lines ("\n") rather than shrinking to nothing.
        const QStringList lines = title.split(QLatin1Char('\n'));
        QString longest;
        for (const QString& line : lines)
            if (line.size() > longest.size())
                longest = line;
        painter.setPen(colour);
        painter.setFont(fitted(longest, size.height() * (lines.size() > 1 ? 0.3 : 0.34), text.width()));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
        return image;
    };
}

// "powered by" and the maker's name, for the about box's foot.
Painter poweredBy()
{
    return [](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = size.height() - 8;
        drawCentred(painter, icon(QStringLiteral("places/64/folder-cloud"), square(side)), QRectF(4, 4, side, side));
        painter.setPen(QColor(110, 110, 110));
        painter.setFont(font(size.height() * 0.28, false));
        const QRectF text(side + 10, 2, size.width() - side - 12, size.height() - 4);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("powered by"));
        painter.setPen(kBlue.darker(120));
        painter.setFont(fitted(QStringLiteral("Velmora"), size.height() * 0.45, text.width()));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Velmora"));
        return image;
    };
}

// A band repeated across a heading row: lighter at the top, one dark line at
// the bottom, no edge across so that the repeats join.
Painter band(const QColor& colour)
{
    return [=](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 0, size.height() - 1);
        gradient.setColorAt(0, colour.darker(160));
        gradient.setColorAt(1, colour.darker(220));
        painter.fillRect(QRect(0, 0, size.width(), size.height() - 1), gradient);
        painter.fillRect(QRect(0, size.height() - 1, size.width(), 1), colour.darker(330));
        return image;
    };
}

// The keypad's open and close arrows on the dark panel colour.
Painter arrowMark(const QString& name)
{
    return [name](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(kDark);
        QPainter painter(&image);
        drawCentred(painter, tinted(name, square(size.width() - 4), kBlue), image.rect());
        return image;
    };
}

// The busy indicator's three layers, drawn over one another: a disc, the
// turning arrows, and a fixed reflection.
Painter busyDisc()
{
    return [](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QRectF(image.rect()).center(), size.width() / 2.0);
        gradient.setColorAt(0, kBlue.lighter(110));
        gradient.setColorAt(1, kBlue.darker(160));
        painter.setPen(QPen(kDark, size.width() * 0.035));
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(image.rect()).adjusted(4, 4, -4, -4));
        return image;
    };
}

Painter busyArrows()
{
    return [](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        drawCentred(painter,
            tinted(
                QStringLiteral("actions/32/view-refresh"), square(qRound(size.width() * 0.62)), QColor(250, 250, 250)),
            image.rect());
        return image;
    };
}

Painter busyReflection()
{
    return [](QSize size) {
        QImage image = blank(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, size.height() / 2.0);
        gradient.setColorAt(0, QColor(255, 255, 255, 80));
        gradient.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(
            QRectF(size.width() * 0.12, size.height() * 0.06, size.width() * 0.76, size.height() * 0.5));
        return image;
    };
}

// ---- The pictures ----------------------------------------------------------

// A picture that nothing shows through is stored without an alpha channel:
// the program then paints it as loaded, with no conversion, and a splash
// screen of it needs no copy of the desktop behind it.
bool opaque(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        if (!std::all_of(line, line + pixels.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

void make(const QString& collection, const QString& path, QSize size, const Painter& paint)
{
    QImage image = paint(size);
    const bool bmp = path.endsWith(QStringLiteral(".bmp"));
    if (bmp || opaque(image))
        image = image.convertToFormat(QImage::Format_RGB32);
    const QString target = g_out + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, bmp ? "BMP" : "PNG") || !file.commit()) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(target));
        ++g_failures;
    }
    g_collections[collection] << path;
}

// The sync welcome header's demo link sits on a white bar with rounded ends,
// a grey rim and a soft shadow below and to the right.
Painter linkBar()
{
    return [](QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(4, 2, size.width() - 12, size.height() - 10);
        const qreal radius = bar.height() / 2;
        for (int depth = 4; depth >= 1; --depth) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 18 * (5 - depth)));
            painter.drawRoundedRect(bar.translated(depth, depth), radius, radius);
        }
        painter.setPen(QPen(QColor(200, 200, 200), 1.5));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(bar, radius, radius);
        return image;
    };
}

void makeCommon()
{
    const QString c = QStringLiteral("common");
    const auto img = [](const char* name) { return QStringLiteral("res/images/") + QLatin1String(name); };
    const QSize icon32 = square(32);

    // Product marks and the tray agent.
    make(c, img("sync.png"), icon32, plain(QStringLiteral("apps/48/syncthing")));
    make(c, img("icone_backup_box.png"), icon32, plain(QStringLiteral("places/64/folder-cloud")));
    make(c, img("velmorasyncv9_splash.bmp"), QSize(480, 300),
        splash({ QStringLiteral("apps/48/syncthing"), QStringLiteral("Velmora Sync"),
            QStringLiteral("Your files, mail and contacts in step"), kGold }));
    make(c, img("pleasewait_v9.png"), QSize(405, 235), waitBox(kGold, QStringLiteral("Velmora Sync")));
    make(c, img("vlBackupManagerInstalled.png"), square(48),
        emblemed(QStringLiteral("apps/48/kup"), QStringLiteral("emblems/16/emblem-checked")));
    make(c, img("vlBackupManagerInstall.png"), square(48),
        emblemed(QStringLiteral("apps/48/kup"), QStringLiteral("emblems/16/emblem-added")));
    make(c, img("Green_64x64.png"), square(64), tile(QStringLiteral("apps/48/kup"), kGreen, 0.72));
    make(c, img("Red_64x64.png"), square(64), tile(QStringLiteral("apps/48/kup"), kRed, 0.72));
    make(c, img("Blue_64x64.png"), square(64), tile(QStringLiteral("apps/48/kup"), kBlue, 0.72));
    make(c, img("button_quit.png"), square(20), plain(QStringLiteral("actions/22/application-exit")));
    make(c, img("button_info.png"), square(20), plain(QStringLiteral("status/64/dialog-information")));

    // File kinds and the sync line's sources.
    make(c, img("document.png"), icon32, plain(QStringLiteral("mimetypes/64/x-office-document")));
    make(c, img("spread.png"), icon32, plain(QStringLiteral("mimetypes/64/x-office-spreadsheet")));
    make(c, img("presentation.png"), icon32, plain(QStringLiteral("mimetypes/64/x-office-presentation")));
    make(c, img("video.png"), icon32, plain(QStringLiteral("mimetypes/64/video-x-generic")));
    make(c, img("picture.png"), icon32, plain(QStringLiteral("mimetypes/64/image-png")));
    make(c, img("music.png"), icon32, plain(QStringLiteral("mimetypes/64/audio-x-generic")));
    make(c, img("archive.png"), icon32, plain(QStringLiteral("mimetypes/64/application-x-archive")));
    make(c, img("unknown.png"), icon32, plain(QStringLiteral("mimetypes/64/unknown")));
    make(c, img("folder_blu.png"), icon32, plain(QStringLiteral("places/64/folder-blue")));
    make(c, img("mail.png"), icon32, plain(QStringLiteral("apps/48/internet-mail")));
    make(c, img("Outlook.png"), square(35), plain(QStringLiteral("apps/48/kmail")));
    make(c, img("emailWin.png"), square(35), plain(QStringLiteral("apps/48/mail-client")));
    make(c, img("express.png"), square(35), plain(QStringLiteral("apps/48/claws-mail")));
    make(c, img("firefox.png"), square(35), plain(QStringLiteral("apps/48/internet-web-browser")));
    make(c, img("ie.png"), square(35), plain(QStringLiteral("apps/48/konqueror")));
    make(c, img("desktop.png"), square(25), plain(QStringLiteral("places/64/user-desktop")));
    make(c, img("contact.png"), icon32, plain(QStringLiteral("mimetypes/64/x-office-contact")));
    make(c, img("calendar.png"), icon32, plain(QStringLiteral("mimetypes/64/x-office-calendar")));
    make(c, img("note.png"), icon32, plain(QStringLiteral("apps/48/knotes")));
    make(c, img("bookmark.png"), icon32, plain(QStringLiteral("places/64/folder-bookmark")));
    make(c, img("hard_drive_small.png"), icon32, plain(QStringLiteral("devices/64/drive-harddisk")));
    make(c, img("encrypted.png"), square(24), plain(QStringLiteral("actions/22/object-locked")));
    make(c, img("lien_video_pave.png"), QSize(342, 59), linkBar());

    // Marks of states and messages.
    make(c, img("backup-valid.png"), square(20), plain(QStringLiteral("status/64/dialog-positive")));
    make(c, img("error.png"), square(20), plain(QStringLiteral("status/64/dialog-error")));
    make(c, img("icon_error.png"), icon32, plain(QStringLiteral("status/64/dialog-error")));
    make(c, img("icon_info.png"), icon32, plain(QStringLiteral("status/64/dialog-information")));
    make(c, img("icon_warning.png"), icon32, plain(QStringLiteral("status/64/dialog-warning")));
    make(c, img("congrats.png"), icon32, plain(QStringLiteral("status/64/dialog-positive")));
    make(c, img("warning.png"), icon32, plain(QStringLiteral("status/64/dialog-warning")));
    make(c, img("info.png"), square(35), plain(QStringLiteral("status/64/dialog-information")));

    // The branded frame's header.
    make(c, img("top-tab-bg.png"), QSize(8, 32), band(kGold));
    make(c, img("close.png"), square(20), disc(QStringLiteral("actions/22/window-close"), kGold));
    make(c, img("close-over.png"), square(20), disc(QStringLiteral("actions/22/window-close"), kOrange));
    make(c, img("minimize.png"), square(20), disc(QStringLiteral("actions/22/window-minimize"), kGold));

    // The sync line's pre-sync animation grounds.
    make(c, img("presync-bg_01.png"), QSize(102, 110), tile(QStringLiteral("devices/64/computer"), kBlue, 0.6));
    make(c, img("presync-bg_02.png"), QSize(103, 110),
        tile(QStringLiteral("devices/64/drive-removable-media-usb-pendrive"), kGold, 0.6));

    // The drive choice: the row's band and each kind of drive, plain and picked.
    make(c, img("install-bg.png"), QSize(2, 170), band(kDark));
    const QSize device = square(80);
    const QColor plainGround(225, 225, 225);
    make(c, img("instal-device-hd.png"), device, tile(QStringLiteral("devices/64/drive-harddisk"), plainGround));
    make(c, img("instal-device-hd-a.png"), device, tile(QStringLiteral("devices/64/drive-harddisk"), kBlue));
    make(c, img("instal-device-nw-hd.png"), device, tile(QStringLiteral("places/64/network-server"), plainGround));
    make(c, img("instal-device-nw-hd-a.png"), device, tile(QStringLiteral("places/64/network-server"), kBlue));
    make(c, img("instal-device-usb.png"), device,
        tile(QStringLiteral("devices/64/drive-removable-media-usb-pendrive"), plainGround));
    make(c, img("instal-device-usb-a.png"), device,
        tile(QStringLiteral("devices/64/drive-removable-media-usb-pendrive"), kBlue));

    // The sync wizard's step indicator: numbers plain and current, and the
    // current step's picture.
    for (int n = 1; n <= 6; ++n) {
        make(c, img("Bouton_noir") + QString::number(n) + QStringLiteral(".png"), icon32, stepNumber(n, false));
        make(c, img("Bouton_dore") + QString::number(n) + QStringLiteral(".png"), icon32, stepNumber(n, true));
    }
    const QSize stepPic(138, 152);
    make(c, img("home.png"), stepPic, stepPicture(QStringLiteral("places/64/user-home")));
    make(c, img("install.png"), stepPic, stepPicture(QStringLiteral("devices/64/drive-removable-media-usb-pendrive")));
    make(c, img("identity.png"), stepPic, stepPicture(QStringLiteral("mimetypes/64/x-office-contact")));
    make(c, img("option.png"), stepPic, stepPicture(QStringLiteral("apps/48/preferences-system")));
    make(c, img("services-pic.png"), stepPic, stepPicture(QStringLiteral("places/64/folder-cloud")));
    make(c, img("sync-step.png"), stepPic, stepPicture(QStringLiteral("apps/48/syncthing")));

    // The sync options page's check boxes: the tick and the partial mark.
    make(c, img("check-tick.png"), square(14),
        [](QSize s) { return whitePart(QStringLiteral("emblems/16/checkmark"), s, Qt::white); });
    make(c, img("check-partial.png"), square(14),
        [](QSize s) { return tinted(QStringLiteral("actions/16/list-remove"), s, kDark); });

    // The services page's offers.
    const QSize offer(140, 56);
    make(c, img("SkypeAssets/skypelogo.png"), offer,
        offerLogo(QStringLiteral("apps/48/internet-telephony"), QStringLiteral("Skype"), QColor(0, 120, 212)));
    make(c, img("logo-corel.png"), offer,
        offerLogo(QStringLiteral("apps/48/kolourpaint"), QStringLiteral("Corel"), kRed));
    make(c, img("online_Logo.png"), offer,
        offerLogo(QStringLiteral("places/64/folder-cloud"), QStringLiteral("Online\nBackup"), kBlue.darker(130)));

    // Links of the main window's menu and the about box.
    const QSize menu = square(16);
    make(c, img("combo-box-youtube.png"), menu,
        [](QSize s) { return tinted(QStringLiteral("actions/16/im-youtube"), s, QColor(205, 32, 31)); });
    make(c, img("combo-box-fb.png"), menu,
        [](QSize s) { return tinted(QStringLiteral("actions/16/im-facebook"), s, QColor(59, 89, 152)); });
    make(c, img("combo-box-twitter.png"), menu,
        [](QSize s) { return tinted(QStringLiteral("actions/16/im-twitter"), s, QColor(29, 161, 242)); });
    make(c, img("button_outlook.png"), menu, plain(QStringLiteral("apps/48/kmail")));
    make(c, img("about-powered.png"), QSize(160, 36), poweredBy());

    // The busy indicator's layers.
    make(c, img("progress_background.png"), square(243), busyDisc());
    make(c, img("progress_arrows.png"), square(243), busyArrows());
    make(c, img("prorgess_reflect.png"), square(243), busyReflection());

    // The keypad's open and close arrows.
    make(c, img("fleche.bmp"), square(20), arrowMark(QStringLiteral("actions/16/arrow-right")));
    make(c, img("flecheLeft.bmp"), square(20), arrowMark(QStringLiteral("actions/16/arrow-left")));
}

void makeBackup()
{
    const QString b = QStringLiteral("backup");
    const auto img = [](const char* name) { return QStringLiteral("res/images/Backup/") + QLatin1String(name); };
    const QString backupIcon = QStringLiteral("apps/48/kup");
    const QString product = QStringLiteral("Velmora Backup");

    make(b, img("00_splash_mac.png"), QSize(480, 300),
        splash({ backupIcon, product, QStringLiteral("Your files, safe on your drive and online"), kBlue }));
    make(b, img("wait.png"), QSize(405, 235), waitBox(kBlue, product));
    make(b, img("vlBackupManagerInstalled.png"), square(48),
        emblemed(backupIcon, QStringLiteral("emblems/16/emblem-checked")));
    make(b, img("vlBackupManagerNotInstalled.png"), square(48),
        emblemed(backupIcon, QStringLiteral("emblems/16/emblem-unavailable")));

    // The profile chooser's tool bar: New and Delete, plain and under the mouse.
    const QSize tool = square(24);
    // The chooser's bar is dark: the plus sign is drawn light.
    make(b, img("ch-profile-add.png"), tool,
        [](QSize s) { return tinted(QStringLiteral("actions/22/list-add"), s, QColor(235, 235, 235)); });
    make(b, img("ch-profile-add-over.png"), tool,
        tile(QStringLiteral("actions/22/list-add"), QColor(250, 238, 205), 0.8));
    make(b, img("ch-profile-delete.png"), tool, plain(QStringLiteral("actions/22/edit-delete")));
    make(b, img("ch-profile-delete-over.png"), tool,
        tile(QStringLiteral("actions/22/edit-delete"), QColor(250, 238, 205), 0.8));

    // The carousel's small profile logos by home system; a padlock marks an encrypted profile.
    const QSize mini(50, 40);
    const QString lock = QStringLiteral("emblems/16/emblem-encrypted-locked");
    const struct {
        const char* system;
        const char* icon;
    } systems[] = {
        { "mac", "devices/64/computer-laptop" },
        { "linux", "preferences/32/preferences-system-linux" },
        { "win", "devices/64/computer" },
    };
    for (const auto& s : systems) {
        const QString base = QStringLiteral("ch-profile-") + QLatin1String(s.system);
        make(b, QStringLiteral("res/images/Backup/") + base + QStringLiteral("-mini.png"), mini,
            plain(QLatin1String(s.icon)));
        make(b, QStringLiteral("res/images/Backup/") + base + QStringLiteral("-secure-mini.png"), mini,
            emblemed(QLatin1String(s.icon), lock));
    }

    // The setup wizard: padlock open and shut, the two backup modes.
    make(b, img("create-profile-secure-open.png"), QSize(24, 32), plain(QStringLiteral("actions/22/object-unlocked")));
    make(b, img("create-profile-secure.png"), QSize(24, 32), plain(QStringLiteral("actions/22/object-locked")));
    make(b, img("create-profile-automatik.png"), square(125),
        tile(QStringLiteral("preferences/32/preferences-system-backup"), kBlue, 0.62));
    make(b, img("create-profile-custom.png"), square(125),
        tile(QStringLiteral("preferences/32/preferences-desktop-filter"), kOrange, 0.62));

    // The main window's tool bar and online tab.
    make(b, img("main-backup-btn.png"), QSize(110, 95), tile(QStringLiteral("devices/64/drive-harddisk"), kBlue, 0.72));
    make(b, img("main-restore-btn.png"), QSize(110, 95),
        tile(QStringLiteral("places/64/folder-download"), kOrange, 0.72));
    make(b, img("online.png"), QSize(357, 289), onlineIllustration(kBlue, QStringLiteral("Velmora Online Backup")));

    // The summary's two choices: the drive backup and the online backup.
    const QSize choice = square(72);
    make(b, img("summary-drive.png"), choice, plain(QStringLiteral("devices/64/drive-harddisk")));
    make(b, img("summary-online.png"), choice, plain(QStringLiteral("places/64/folder-cloud")));
    make(b, img("summary-online-off.png"), choice, greyed(QStringLiteral("places/64/folder-cloud")));

    // Logos and banners.
    const Wordmark mark{ backupIcon, product, QString(), kBlue };
    make(b, img("product-logo.png"), QSize(160, 40), logo(mark));
    make(b, img("popup-logo.png"), QSize(120, 30), logo(mark, false));
    make(b, img("about-logo.png"), QSize(200, 60), logo(mark));
    make(b, img("welcome-top.png"), QSize(955, 220),
        logo({ backupIcon, product, QStringLiteral("Back up your files to a drive or online"), kBlue }));

    // The main window's menu.
    const struct {
        const char* name;
        const char* icon;
    } menu[] = {
        { "video", "actions/16/media-playback-start" },
        { "faq", "actions/16/help-contents" },
        { "upload", "actions/16/cloud-upload" },
        { "about", "actions/16/help-about" },
        { "online", "places/16/folder-cloud" },
        { "drive", "devices/16/drive-harddisk" },
        { "exit", "actions/22/application-exit" },
        { "profile", "actions/16/user-identity" },
    };
    for (const auto& m : menu)
        make(b, QStringLiteral("res/images/Backup/combo-box-") + QLatin1String(m.name) + QStringLiteral(".png"),
            square(16), plain(QLatin1String(m.icon)));

    // The OEM brandings.
    const Brand brands[] = {
        { QStringLiteral("Brisaul"), QStringLiteral("Brisaul Backup"), kBrisaul },
        { QStringLiteral("Tovenk"), QStringLiteral("Tovenk Backup"), kTovenk },
        { QStringLiteral("Ombrix"), QStringLiteral("Ombrix Backup"), kOmbrix },
    };
    for (const Brand& brand : brands) {
        const QString folder = QStringLiteral("res/images/") + brand.folder + QLatin1Char('/');
        const QString splashName = brand.folder == QLatin1String("Brisaul")
            ? QStringLiteral("BrisaulBackupSplashScreen.png")
            : QStringLiteral("backup-splash.png");
        const QString waitName = brand.folder == QLatin1String("Brisaul") ? QStringLiteral("wait-brisaul.png")
            : brand.folder == QLatin1String("Tovenk")                     ? QStringLiteral("wait2.png")
                                                                          : QStringLiteral("wait.png");
        const Wordmark brandMark{ backupIcon, brand.name, QString(), brand.colour };
        make(b, folder + splashName, QSize(480, 300),
            splash({ backupIcon, brand.name, QStringLiteral("Your files, safe on your drive"), brand.colour }));
        make(b, folder + waitName, QSize(405, 235), waitBox(brand.colour, brand.name));
        make(b, folder + QStringLiteral("about-logo.png"), QSize(200, 60), logo(brandMark));
        make(b, folder + QStringLiteral("logo.png"), QSize(160, 40), logo(brandMark));
        make(b, folder + QStringLiteral("popup-logo.png"), QSize(120, 30), logo(brandMark, false));
        make(b, folder + QStringLiteral("welcome-top.png"), QSize(955, 120),
            logo({ backupIcon, brand.name, QStringLiteral("Back up your files to a drive"), brand.colour }));
    }
    make(b, QStringLiteral("res/images/Tovenk/online.png"), QSize(357, 289),
        onlineIllustration(kTovenk, QStringLiteral("Tovenk Online Backup")));
}

// Pictures known under a second name: (collection, alias, drawn file).
struct Alias {
    const char* collection;
    const char* alias;
    const char* file;
};
const Alias kAliases[] = {
    { "common", "res/images/date.png", "res/images/calendar.png" },
};

bool writeCollection(const QString& name, QStringList files)
{
    files.sort();
    QSaveFile file(g_out + QLatin1Char('/') + name + QStringLiteral(".qrc"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString& path : files)
        out << "    <file>" << path << "</file>\n";
    for (const Alias& a : kAliases)
        if (name == QLatin1String(a.collection))
            out << "    <file alias=\"" << a.alias << "\">" << a.file << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    return file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's runtime folder, when the build's session names none: one of this
    // run's own, not one Qt would leave behind in the temporary folder.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Drawn without a display, wherever the build runs.
    const char* platformArguments[] = { argv[0], "-platform", "offscreen" };
    int platformCount = 3;
    QGuiApplication app(platformCount, const_cast<char**>(platformArguments));
    if (argc != 5) {
        std::fprintf(
            stderr, "usage: make_pictures <breeze icon folder> <regular font file> <bold font file> <output folder>\n");
        return 2;
    }
    g_breeze = QString::fromLocal8Bit(argv[1]);
    g_out = QString::fromLocal8Bit(argv[4]);
    // Both faces are loaded from their files so that the names are set in
    // that typeface whatever the machine's font configuration offers.
    for (int i : { 2, 3 }) {
        const QStringList families = QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i])));
        if (families.isEmpty()) {
            std::fprintf(stderr, "make_pictures: cannot load the font %s\n", argv[i]);
            return 1;
        }
        g_family = families.first();
    }

    makeCommon();
    makeBackup();
    for (const auto& [name, files] : g_collections)
        if (!writeCollection(name, files)) {
            std::fprintf(stderr, "make_pictures: cannot write %s.qrc\n", qPrintable(name));
            ++g_failures;
        }
    return g_failures == 0 ? 0 : 1;
}
