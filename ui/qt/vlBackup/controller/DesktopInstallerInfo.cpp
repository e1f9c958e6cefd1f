/*
 * Turns the number in the installer's language file into a language code through one table shared
 * by all instances. The first object constructed fills the table; setFile() then looks the file's
 * text up in it.
 */
#include "controller/DesktopInstallerInfo.h"

#include <QFile>

namespace vl::tools {

QMap<QString, QString> DesktopInstallerInfo::LANG_MAP;

DesktopInstallerInfo::DesktopInstallerInfo()
{
    if (!LANG_MAP.isEmpty())
        return;
    // Windows language ids, and four short numbers as the installer writes them.
    static const char* const rows[][2] = {
        { "1033", "EN" }, { "2057", "EN" }, { "1036", "FR" }, { "1040", "IT" }, { "1031", "GE" },
        { "1034", "ES" }, { "2052", "SC" }, { "81", "JP" }, { "3076", "ZH" }, { "1025", "AR" },
        { "1030", "DA" }, { "82", "KO" }, { "7", "RU" }, { "2070", "PT" }, { "1043", "NL" },
        { "1044", "NO" }, { "1045", "PL" }, { "46", "SV" }, { "1055", "TR" }, { "1029", "CS" },
    };
    for (const auto& row : rows)
        LANG_MAP.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
}

// Delegating first guarantees a filled table before setFile() searches it.
DesktopInstallerInfo::DesktopInstallerInfo(const QFileInfo& file)
    : DesktopInstallerInfo()
{
    setFile(file);
}

void DesktopInstallerInfo::setFile(const QFileInfo& file)
{
    // Set before any check, so each early return leaves "EN" rather than the language of a
    // previously read file.
    language = QStringLiteral("EN");
    if (!file.isFile())
        return;
    QFile input(file.absoluteFilePath());
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QByteArray content = input.readAll();
    // Only the text before the first NUL counts: "1036", a NUL and leftover bytes give "1036",
    // hence "FR".
    const int end = content.indexOf('\0');
    if (end >= 0)
        content.truncate(end);
    // Not trimmed: the installer writes the bare number.
    language = LANG_MAP.value(QString::fromLatin1(content), QStringLiteral("EN"));
}

} // namespace vl::tools
