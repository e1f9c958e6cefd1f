#pragma once

#include <QFileInfo>
#include <QMap>
#include <QString>

namespace vl::tools {

// The language the desktop installer chose, read from its language file:
// the file holds the installer's language identifier as decimal text.
class DesktopInstallerInfo
{
public:
    DesktopInstallerInfo();
    explicit DesktopInstallerInfo(const QFileInfo& file);

    // Reads the file; a missing, unreadable or unknown one gives "EN".
    void setFile(const QFileInfo& file);
    // The two-letter language code; empty until setFile has run.
    [[nodiscard]] const QString& getLanguage() const { return language; }

private:
    // Installer language identifier -> language code.
    static QMap<QString, QString> LANG_MAP;

    QString language;
};

} // namespace vl::tools
