#pragma once

#include "engine/BackupActionController.h"

namespace vl::core {

// The backup controller of the desktop personality (vlBackupDesktop_ profiles).
class DesktopBackupActionController : public BackupActionController
{
public:
    DesktopBackupActionController();
    ~DesktopBackupActionController() override;

    [[nodiscard]] static QSharedPointer<DesktopBackupActionController> getInstance();

    QList<ProfileTupple> listProfilesForCurrentComputer() override;
    void setProfileManagerDefaultProfile(const QString& name) override;
};

} // namespace vl::core
