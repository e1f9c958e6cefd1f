#pragma once

#include <QString>

namespace vl::model {

// What the backup engine says at start about the computer it runs on.
class HostInfoModel
{
public:
    HostInfoModel() = default;
    virtual ~HostInfoModel() = default;

    // Reads the "engine_started" event; what it does not carry keeps its value.
    void loadInfo(QString eventXml);
    bool isHost(const QString& hostId) const { return hostId == m_currentHostId; }

    const QString& getCurrentHostId() const { return m_currentHostId; }
    const QString& getLocalHostDao() const { return m_localHostDao; }
    const QString& getHostHostDao() const { return m_hostHostDao; }
    const QString& getDeviceDao() const { return m_deviceDao; }

private:
    QString m_currentHostId;
    QString m_localHostDao;
    QString m_hostHostDao;
    QString m_deviceDao;
};

} // namespace vl::model
