#pragma once

// Paths as long as a person's may be, made by the test itself under a folder
// of its own, so that a test reads the same wherever its temporary folder is;
// and what keeps a person from reading a label whole.

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QString>
#include <QTextDocument>
#include <QToolTip>

namespace vl::test {

// A name of `length` characters (the most a file system takes is 255).
inline QString longName(int length, QChar letter = QLatin1Char('n'))
{
    return (QStringLiteral("Drive-") + QString(qMax(0, length - 6), letter)).left(length);
}

// `base` and, below it, `length` characters of the test's own (a drive's
// mount point, a long label, folders) in names no longer than `longestName`.
inline QString deepPath(const QString& base, int length, int longestName = 40)
{
    QString below = QStringLiteral("/media/ann");
    int index = 0;
    while (below.size() < length) {
        const int room = length - static_cast<int>(below.size()) - 1;
        // No name shorter than a letter is left at the end.
        const int size = room <= longestName ? room : qMin(longestName, room - 2);
        below += QLatin1Char('/') + longName(qMax(1, size), QChar(QLatin1Char('a').unicode() + index++ % 26));
    }
    return base + below.left(length);
}

// deepPath() made as folders; empty if it could not be made.
inline QString deepFolder(const QString& base, int length, int longestName = 40)
{
    const QString folder = deepPath(base, length, longestName);
    return QDir().mkpath(folder) ? folder : QString();
}

// What keeps a person from reading `label` whole in `window`: fewer pixels
// than its lines need at its width, a widget around it that cuts it (up to
// the window), or a window beyond the screen. Empty when it reads whole.
inline QString cutOf(const QLabel& label, const QWidget& window)
{
    if (label.wordWrap() && label.heightForWidth(label.width()) > label.height())
        return QStringLiteral("%1 px high for %2 px of lines").arg(label.height()).arg(label.heightForWidth(label.width()));
    if (!label.wordWrap() && label.sizeHint().width() > label.width())
        return QStringLiteral("%1 px wide for %2 px of text").arg(label.width()).arg(label.sizeHint().width());
    for (const QWidget* around = label.parentWidget(); around && around != window.parentWidget();
         around = around->parentWidget()) {
        if (!around->rect().contains(QRect(label.mapTo(around, QPoint(0, 0)), label.size())))
            return QStringLiteral("cut off by ") + around->objectName();
        if (around == &window)
            break;
    }
    if (!QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()))
        return QStringLiteral("window beyond the screen");
    return {};
}

// What the tool tip shown over `point` of `widget` says, as a person reads
// it (markup rendered, break marks gone); empty when none shows.
inline QString tipOver(QWidget& widget, const QPoint& point)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, point, widget.mapToGlobal(point));
    QApplication::sendEvent(&widget, &help);
    if (!QToolTip::isVisible())
        return {};
    QString tip = QToolTip::text();
    if (Qt::mightBeRichText(tip)) {
        QTextDocument document;
        document.setHtml(tip);
        tip = document.toPlainText();
    }
    return tip.remove(QChar(0x200B));
}

} // namespace vl::test
