#pragma once

#include "engine/BackupActionController.h"

#include <QDir>

namespace vl::core {

// The backup controller of the desktop personality: profile lists from the
// desktop family, no tray-agent default, and moving the profile's data.
class DesktopBackupActionController : public BackupActionController
{
public:
    DesktopBackupActionController();
    ~DesktopBackupActionController() override;

    [[nodiscard]] static QSharedPointer<DesktopBackupActionController> getInstance();

    // Readable profiles in name order, each with its availability.
    void listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles) override;
    QList<ProfileTupple> listProfilesForCurrentComputer() override;
    void setProfileManagerDefaultProfile(const QString& name) override;

    // Moves the current profile's data into `destination`; true when the engine agreed.
    [[nodiscard]] bool moveCurrentProfile(const QDir& destination);
};

} // namespace vl::core
