/*
 * Sorts files into categories by the extension in their name and picks an icon for the category:
 * getExt feeds getExtType, whose answer selects the icon. It also shortens byte counts to a number
 * with a translated unit, and turns plain text into rich text with links. Category and unit
 * numbers double as array indexes, so the tables below must keep the order of those numbers.
 */
#include "core/FileUtils.h"

#include "engine/AppActionController.h"

#include <QHash>

namespace vl::core {

const QStringList FileUtils::TEXT_DOC = { "doc", "dot", "rtf", "txt", "pdf", "docx", "dotx", "mht", "htm", "html",
    "sdw", "wpg", "vor", "odt", "sxw", "ott", "stw" };
const QStringList FileUtils::SPREADSHEETS
    = { "xls", "xlt", "xltx", "xlsx", "csv", "qpw", "sdc", "ods", "sxc", "ots", "stc" };
const QStringList FileUtils::PRESENTATION
    = { "ppt", "pot", "pptx", "cmx", "sdd", "sda", "odg", "odp", "sxi", "otp", "sti", "pps", "ppsx" };
const QStringList FileUtils::VIDEO
    = { "avi", "divx", "mpeg", "mpg", "wmv", "mkv", "asf", "3gp", "ogm", "rmvb", "mov", "mp4" };
const QStringList FileUtils::PHOTOS
    = { "jpg", "jpeg", "ai", "bmp", "gif", "tif", "tiff", "raw", "png", "psp", "psd", "xcf", "svg", "cdr", "eps" };
const QStringList FileUtils::MUSIC
    = { "mp3", "wma", "wav", "ac3", "ram", "rm", "m3u", "ogg", "aac", "aiff", "mid", "flac", "aif" };
const QStringList FileUtils::ARCHIVE
    = { "Gzip", "Tar", "gz", "z", "jar", "war", "zip", "rar", "ace", "ice", "7z", "tgz", "bz" };

namespace {

// The order must follow EFileType from FILE_TYPE_DOCUMENT (0) to FILE_TYPE_ARCHIVE (6), because
// getExtType uses the enum value as the index. A list out of place would give its files the wrong
// type.
const QStringList* const kCategoryLists[] = {
    &FileUtils::TEXT_DOC,
    &FileUtils::SPREADSHEETS,
    &FileUtils::PRESENTATION,
    &FileUtils::VIDEO,
    &FileUtils::PHOTOS,
    &FileUtils::MUSIC,
    &FileUtils::ARCHIVE,
};

// Indexed by the unit code that getFormattedFileSize returns.
const char* const kUnitKeys[]
    = { "QT_BACKUP_BCKP_G_B", "QT_BACKUP_BCKP_G_KB", "QT_BACKUP_BCKP_G_MB", "QT_BACKUP_BCKP_G_GB" };

bool inAnyCategory(const QString& ext)
{
    for (const QStringList* list : kCategoryLists) {
        if (FileUtils::hasExt(ext, *list))
            return true;
    }
    return false;
}

} // namespace

// Compares whole entries without regard to case: "JPG" matches "jpg", but "jp" does not.
bool FileUtils::hasExt(QString ext, QStringList list) { return list.contains(ext, Qt::CaseInsensitive); }

QString FileUtils::getExt(QString name)
{
    const int dots = int(name.count(QLatin1Char('.')));
    const int lastDot = int(name.lastIndexOf(QLatin1Char('.')));
    // A name without a dot, or whose only dot comes first as in ".profile", has no extension.
    if (dots == 0 || (dots == 1 && lastDot == 0))
        return {};
    const QString after = name.mid(lastDot + 1);
    if (dots == 1)
        return after;
    // With several dots the last part counts only if a category knows it: "trip.old.jpg" gives
    // "jpg", while "setup.1.2" gives an empty text. With a single dot any ending is returned,
    // known or not.
    return inAnyCategory(after) ? after : QString();
}

EFileType FileUtils::getExtType(QString name)
{
    const QString ext = getExt(name);
    if (ext.isEmpty())
        return FILE_TYPE_UNKNOWN;
    for (int type = FILE_TYPE_DOCUMENT; type <= FILE_TYPE_ARCHIVE; ++type) {
        if (hasExt(ext, *kCategoryLists[type]))
            return EFileType(type);
    }
    return FILE_TYPE_UNKNOWN;
}

QString FileUtils::getIconPathFromFileType(EFileType type)
{
    switch (type) {
    case FILE_TYPE_DOCUMENT: return QStringLiteral(":/res/images/document.png");
    case FILE_TYPE_SPREADSHEET: return QStringLiteral(":/res/images/spread.png");
    case FILE_TYPE_PRESENTATION: return QStringLiteral(":/res/images/presentation.png");
    case FILE_TYPE_VIDEO: return QStringLiteral(":/res/images/video.png");
    case FILE_TYPE_PHOTO: return QStringLiteral(":/res/images/picture.png");
    case FILE_TYPE_MUSIC: return QStringLiteral(":/res/images/music.png");
    case FILE_TYPE_FOLDER: return QStringLiteral(":/res/images/folder_blu.png");
    // Archives have no icon of their own and end here together with the unknown type.
    default: return QStringLiteral(":/res/images/unknown.png");
    }
}

// A tree asks for its icons on every paint: one shared icon per type instead
// of a new one per call. GUI thread only, like every icon.
QIcon FileUtils::getIconFromFileType(EFileType type)
{
    static QHash<QString, QIcon> icons;
    // Keyed by path, not by type, so the types that fall back to the same picture share one icon.
    const QString path = getIconPathFromFileType(type);
    auto icon = icons.constFind(path);
    if (icon == icons.constEnd())
        icon = icons.insert(path, QIcon(path));
    return *icon;
}

QIcon FileUtils::getIconFromFileExtension(QString name) { return getIconFromFileType(getExtType(name)); }

QPair<QString, int> FileUtils::getFormattedFileSize(QString size)
{
    bool ok = false;
    double bytes = size.toDouble(&ok);
    // Text that is no number counts as 0 and so reaches the last return, which hands it back
    // unchanged with unit 0.
    if (!ok)
        bytes = 0;
    const double kb = bytes / 1024;
    const double mb = kb / 1024;
    const double gb = mb / 1024;
    // Gigabytes start only at 5: 4 GiB reads "4096.0" with unit 2, 5 GiB reads "5.0" with unit 3.
    if (gb >= 5)
        return { QString::number(gb, 'f', 1), 3 };
    if (mb >= 1)
        return { QString::number(mb, 'f', 1), 2 };
    if (kb >= 1)
        return { QString::number(kb, 'f', 1), 1 };
    return { size, 0 };
}

QString FileUtils::getConvertedSizeWithUnit(QString size, bool withSpace)
{
    if (size.isEmpty())
        return {};
    const QPair<QString, int> formatted = getFormattedFileSize(size);
    QString text = formatted.first;
    if (withSpace)
        text += QLatin1Char(' ');
    return text + AppActionController::getInstance()->translate(QLatin1String(kUnitKeys[formatted.second]));
}

QString FileUtils::getSizeUnitKey(int unit)
{
    return unit >= 0 && unit < int(sizeof(kUnitKeys) / sizeof(kUnitKeys[0])) ? QLatin1String(kUnitKeys[unit])
                                                                             : QString();
}

namespace tools {

namespace {

bool endsLink(QChar c)
{
    // Other characters stay in the link, so a full stop right after an address becomes part of it.
    return c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
        || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(' ');
}

} // namespace

QString hyperLinkDecoration(const QString& text)
{
    // The text comes from outside: escaped whole, so that only the anchors and
    // breaks made here are markup.
    const auto escaped = [](QStringView plain) {
        // toHtmlEscaped leaves the single quote alone. It is replaced afterwards, as the "&" of
        // "&#39;" would otherwise be escaped again.
        return plain.toString().toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
    };
    const auto linkAt = [&text](qsizetype at) {
        const QStringView rest = QStringView(text).mid(at);
        return rest.startsWith(QLatin1String("http://")) || rest.startsWith(QLatin1String("https://"));
    };
    QString result;
    result.reserve(text.size() + text.size() / 4);
    const qsizetype length = text.size();
    qsizetype plainFrom = 0;
    // Appends the pending plain text from plainFrom up to `to`. It must run before a link or break
    // is added, and plainFrom must then move past the consumed part, or text would be misplaced or
    // repeated.
    const auto flushPlain = [&](qsizetype to) { result += escaped(QStringView(text).mid(plainFrom, to - plainFrom)); };
    qsizetype i = 0;
    while (i < length) {
        if (text.at(i) == QLatin1Char('h') && linkAt(i)) {
            flushPlain(i);
            qsizetype end = i + 1;
            while (end < length && !endsLink(text.at(end)))
                ++end;
            const QString link = escaped(QStringView(text).mid(i, end - i));
            // Double quotes: Qt decodes entities only there, and a "\" before a single quote would escape it.
            result += QLatin1String("<a href=\"") + link + QLatin1String("\">") + link + QLatin1String("</a>");
            // The character that ended the link is not skipped: the next round handles it, so a
            // CRLF right after an address still becomes a break.
            i = plainFrom = end;
        } else if (text.at(i) == QLatin1Char('\r') && i + 1 < length && text.at(i + 1) == QLatin1Char('\n')) {
            // Both characters of the pair are consumed; a lone CR or LF stays in the plain text.
            flushPlain(i);
            result += QLatin1String("<br/>");
            i = plainFrom = i + 2;
        } else {
            ++i;
        }
    }
    // Adds what follows the last link or break, or the whole text when there was neither.
    flushPlain(length);
    return result;
}

} // namespace tools

} // namespace vl::core
