#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace vl::model {

// The drives the engine reports, classified and filtered for the drive choice.
class ConnectedDrivesModelv2 : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ConnectedDrivesModelv2)

public:
    enum DriveKind : int {
        DRIVE_REMOVABLE = 0,
        DRIVE_FIXED = 1,
        DRIVE_REMOTE = 2,
        DRIVE_MP3 = 3,
    };

    // One drive, texts as the engine sent them.
    struct DeviceItem {
        QString name;
        QString description;
        QString capacity;
        QString free;
        QString isSystemDisk;
        QString path;
        QString serial;
        QString vid;
        QString pid;
        QString fileSystem;
        int kind = DRIVE_REMOVABLE;
    };

    explicit ConnectedDrivesModelv2(QObject* parent = nullptr);

    // The listed drives of an engine answer; a text without a "drives"
    // element gives an empty list.
    [[nodiscard]] static QList<DeviceItem> parse_devices(QString xml, bool skipNtfs);

    // Index of the drive that holds `path`: the one with the longest mount
    // path that `path` equals or continues after a separator; -1 for none.
    [[nodiscard]] static int indexOfDriveHolding(const QList<DeviceItem>& drives, const QString& path);

    void refresh();
    [[nodiscard]] int count() const;
    [[nodiscard]] const DeviceItem& getDeviceItem(unsigned int index) const;
    [[nodiscard]] QString getDefaultDevicePath() const;
    [[nodiscard]] bool isDir(int index) const;
    [[nodiscard]] QString filePath(unsigned int index) const;

signals:
    void signal_dataChanged();

private:
    QList<DeviceItem> m_devices;
};

} // namespace vl::model
