#pragma once

#include <QIcon>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vl::core {

enum EFileType : int {
    FILE_TYPE_DOCUMENT = 0,
    FILE_TYPE_SPREADSHEET = 1,
    FILE_TYPE_PRESENTATION = 2,
    FILE_TYPE_VIDEO = 3,
    FILE_TYPE_PHOTO = 4,
    FILE_TYPE_MUSIC = 5,
    FILE_TYPE_ARCHIVE = 6,
    FILE_TYPE_FOLDER = 7,
    FILE_TYPE_UNKNOWN = 8,
};

// File categories by extension, their icons, and byte counts as short size texts.
class FileUtils
{
public:
    FileUtils() = delete;

    static const QStringList TEXT_DOC;
    static const QStringList SPREADSHEETS;
    static const QStringList PRESENTATION;
    static const QStringList VIDEO;
    static const QStringList PHOTOS;
    static const QStringList MUSIC;
    static const QStringList ARCHIVE;

    [[nodiscard]] static bool hasExt(QString ext, QStringList list);
    [[nodiscard]] static QString getExt(QString name);
    [[nodiscard]] static EFileType getExtType(QString name);
    [[nodiscard]] static QString getIconPathFromFileType(EFileType type);
    [[nodiscard]] static QIcon getIconFromFileType(EFileType type);
    [[nodiscard]] static QIcon getIconFromFileExtension(QString name);
    // The size as a number text and a unit code: 0 bytes, 1 KB, 2 MB, 3 GB.
    [[nodiscard]] static QPair<QString, int> getFormattedFileSize(QString size);
    [[nodiscard]] static QString getConvertedSizeWithUnit(QString size, bool withSpace);
    // The text key of the unit that getFormattedFileSize answers (0 bytes .. 3 gigabytes).
    [[nodiscard]] static QString getSizeUnitKey(int unit);
};

namespace tools {

// Rich text of `text`, escaped: http(s) addresses as links, CRLF pairs as line breaks.
[[nodiscard]] QString hyperLinkDecoration(const QString& text);

} // namespace tools

} // namespace vl::core
