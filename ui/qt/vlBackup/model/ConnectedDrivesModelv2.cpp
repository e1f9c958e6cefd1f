/*
 * Turns the engine's XML answer about drives into a filtered, classified list and answers
 * questions about it. refresh asks the controller for a new list, stores it in m_devices and
 * signals the change. The list is empty until then, and the member queries read the state of the
 * last refresh. The two static functions touch no member: parse_devices depends on its arguments
 * and the current brand, and indexOfDriveHolding searches the list its caller passes in.
 */
#include "model/ConnectedDrivesModelv2.h"

#include "core/BrandingSingleton.h"
#include "engine/BackupActionController.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace vl::model {

namespace {

bool isSystemDiskListed()
{
    // Without a branding object, or under another brand, system disks are left out.
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->getBrandingName() == QLatin1String("PELLUN");
}

// The kind of a drive, or -1 for a type the application does not offer.
int driveKind(const QString& driveType, const QString& name)
{
    // The name counts only for removable drives: one named "My iPod" becomes DRIVE_MP3, while a
    // fixed drive of the same name stays DRIVE_FIXED. Type words match in upper case only, player
    // names in either case.
    if (driveType.contains(QLatin1String("REMOVABLE"))) {
        for (const char* player : { "ipod", "mp3", "torvi" }) {
            if (name.contains(QLatin1String(player), Qt::CaseInsensitive))
                return ConnectedDrivesModelv2::DRIVE_MP3;
        }
        return ConnectedDrivesModelv2::DRIVE_REMOVABLE;
    }
    if (driveType.contains(QLatin1String("FIXED")))
        return ConnectedDrivesModelv2::DRIVE_FIXED;
    if (driveType.contains(QLatin1String("REMOTE")))
        return ConnectedDrivesModelv2::DRIVE_REMOTE;
    if (driveType.contains(QLatin1String("MP3")))
        return ConnectedDrivesModelv2::DRIVE_MP3;
    return -1;
}

// `path` is `folder` itself or lies below it.
bool liesIn(const QString& path, const QString& folder)
{
    if (!path.startsWith(folder, Qt::CaseInsensitive))
        return false;
    // A common prefix is not enough: "/media/usb2/a" starts with "/media/usb", but its character
    // 10 is "2", so it lies elsewhere. Equal lengths must be tested first, since at() would then
    // read past the end. A folder ending in "/", such as the root, already includes its separator.
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/'))
        || path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

ConnectedDrivesModelv2::ConnectedDrivesModelv2(QObject* parent)
    : QObject(parent)
{ }

QList<ConnectedDrivesModelv2::DeviceItem> ConnectedDrivesModelv2::parse_devices(QString xml, bool skipNtfs)
{
    QList<DeviceItem> devices;
    QDomDocument document;
    if (!document.setContent(xml))
        return devices;
    // Without this element root is null, has no children and the loop never runs.
    const QDomElement root = document.firstChildElement(QStringLiteral("drives"));
    const bool keepSystemDisk = isSystemDiskListed();
    for (QDomElement drive = root.firstChildElement(QStringLiteral("drive")); !drive.isNull();
         drive = drive.nextSiblingElement(QStringLiteral("drive"))) {
        if (!keepSystemDisk && drive.attribute(QStringLiteral("isSystemDisk")) == QLatin1String("true"))
            continue;
        if (skipNtfs
            && drive.attribute(QStringLiteral("fileSystem")).compare(QLatin1String("ntfs"), Qt::CaseInsensitive) == 0)
            continue;
        const int kind
            = driveKind(drive.attribute(QStringLiteral("driveType")), drive.attribute(QStringLiteral("name")));
        if (kind < 0)
            continue;
        DeviceItem item;
        item.kind = kind;
        item.name = drive.attribute(QStringLiteral("name"));
        item.description = drive.attribute(QStringLiteral("description"));
        item.capacity = drive.attribute(QStringLiteral("capacity"));
        item.free = drive.attribute(QStringLiteral("free"));
        item.isSystemDisk = drive.attribute(QStringLiteral("isSystemDisk"));
        item.fileSystem = drive.attribute(QStringLiteral("fileSystem"));
        item.path = drive.attribute(QStringLiteral("path"));
        item.vid = drive.attribute(QStringLiteral("vid"));
        item.pid = drive.attribute(QStringLiteral("pid"));
        item.serial = drive.attribute(QStringLiteral("serial"));
        // Only the exact text "0" drops the drive; a missing capacity reads as empty and is kept.
        if (item.capacity == QLatin1String("0"))
            continue;
        devices.append(item);
    }
    return devices;
}

int ConnectedDrivesModelv2::indexOfDriveHolding(const QList<DeviceItem>& drives, const QString& path)
{
    // canonicalFilePath gives mounts with "/", so the path must use the same separator to be
    // comparable. It is not looked up on disk and need not exist.
    const QString target = QDir::fromNativeSeparators(path);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < drives.size(); ++i) {
        // A mount path that does not exist names no folder, so it holds nothing.
        const QString mount = QFileInfo(drives.at(i).path).canonicalFilePath();
        // For "/media/usb/a", the mounts "/" (1 character) and "/media/usb" (10) both match and
        // the longer one wins in whichever order they come. Of two equal mounts the first is kept.
        if (mount.isEmpty() || !liesIn(target, mount) || mount.size() <= bestLength)
            continue;
        best = i;
        bestLength = mount.size();
    }
    return best;
}

void ConnectedDrivesModelv2::refresh()
{
    // The list is replaced before the signal, so that listeners read the new drives.
    m_devices = vl::core::BackupActionController::getInstance()->refrechLocalDrivesv2(true);
    emit signal_dataChanged();
}

int ConnectedDrivesModelv2::count() const { return int(m_devices.size()); }

const ConnectedDrivesModelv2::DeviceItem& ConnectedDrivesModelv2::getDeviceItem(unsigned int index) const
{
    // The index must be below count(). The reference points into the list that refresh replaces,
    // so don't keep it across a refresh.
    return m_devices.at(index);
}

QString ConnectedDrivesModelv2::getDefaultDevicePath() const
{
    const auto firstOfKind = [this](int kind) {
        return std::find_if(
            m_devices.cbegin(), m_devices.cend(), [kind](const DeviceItem& item) { return item.kind == kind; });
    };
    auto chosen = firstOfKind(DRIVE_REMOVABLE);
    if (chosen == m_devices.cend())
        chosen = firstOfKind(DRIVE_FIXED);
    QString path = chosen == m_devices.cend() ? QString() : chosen->path;
    // Covers both a list without removable or fixed drives and a chosen drive without a path. The
    // result is empty when the list is, or when its first drive has no path either.
    if (path.isEmpty() && !m_devices.isEmpty())
        path = m_devices.first().path;
    return path;
}

bool ConnectedDrivesModelv2::isDir(int index) const
{
    if (index < 0 || index >= m_devices.size())
        return false;
    return QFileInfo(m_devices.at(index).path).isDir();
}

QString ConnectedDrivesModelv2::filePath(unsigned int index) const
{
    // The limit keeps the cast to int from changing the value, and isDir rejects indexes beyond
    // the list, so at() sees valid ones only.
    return index <= unsigned(INT_MAX) && isDir(int(index)) ? m_devices.at(index).path : QString();
}

} // namespace vl::model
