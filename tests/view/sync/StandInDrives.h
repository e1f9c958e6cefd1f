#pragma once

#include "vlBackupControl.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vl::test {

// Drives for the stand-in engine's drive list: each one a folder of its own
// in a temporary folder, announced through the engine's queued answer.
class StandInDrives
{
public:
    struct Drive {
        QString name;
        QString type; // "REMOVABLE", "FIXED", "REMOTE", "MP3"
        QString description = {};
        QString capacity = QStringLiteral("15258");
        QString free = QStringLiteral("700");
    };

    // The folder that stands for the drive called `name`.
    [[nodiscard]] QString pathOf(const QString& name) const { return m_root.filePath(QStringLiteral("drive-") + name); }

    // The next drive list the engine gives is `drives`, in this order.
    void queue(const QList<Drive>& drives) const
    {
        QString xml = QStringLiteral("<drives>");
        for (const Drive& drive : drives) {
            const QString path = pathOf(drive.name);
            QDir().mkpath(path);
            xml += QStringLiteral("<drive name=\"%1\" description=\"%2\" capacity=\"%3\" free=\"%4\" "
                                  "isSystemDisk=\"false\" fileSystem=\"vfat\" path=\"%5\" driveType=\"%6\"/>")
                       .arg(escaped(drive.name), escaped(drive.description), drive.capacity, drive.free,
                           escaped(path), drive.type);
        }
        xml += QStringLiteral("</drives>");
        vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", xml.toStdWString().c_str());
    }
    // The next drive list the engine gives is empty.
    static void queueNone() { vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", L"<drives />"); }

private:
    static QString escaped(const QString& text) { return text.toHtmlEscaped(); }

    QTemporaryDir m_root;
};

} // namespace vl::test
