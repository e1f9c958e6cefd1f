#pragma once

#include "model/AbstractProfileManager.h"

namespace vl::model {

// The desktop personality has no separate agent: always "installed".
class DesktopBackupInstallationModel : public AbstractProfileManager
{
    Q_OBJECT
    Q_DISABLE_COPY(DesktopBackupInstallationModel)

public:
    DesktopBackupInstallationModel();

    bool isInstalled() const override { return true; }
};

} // namespace vl::model
