#pragma once

#include "model/AbstractProfileManager.h"

namespace vl::model {

// The tray agent's state for the backup application and the agent itself.
class BackupManagerInstallationModel : public AbstractProfileManager
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupManagerInstallationModel)

public:
    BackupManagerInstallationModel();

    bool isInstalled() const override;
    void setInstallAsked(bool asked) override { installAsked_ = asked; }
    bool installAsked() const override { return installAsked_; }

public slots:
    void slot_engineStarted();

protected slots:
    void slot_applicationInstallerEnd(bool success, const QString& path);

private:
    bool brotherProfileExisting_ = false;
    bool installAsked_ = true;
};

} // namespace vl::model
