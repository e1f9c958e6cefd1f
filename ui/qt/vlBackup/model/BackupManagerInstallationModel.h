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

    int getState() const override;
    bool isInstalled() const override;
    bool isDefaultProfile() const override;
    using AbstractProfileManager::setDefaultProfile;
    void setDefaultProfile(bool isDefault) override;
    void setInstallAsked(bool asked) override { installAsked_ = asked; }
    bool installAsked() const override { return installAsked_; }

    // While held, an engine start leaves the profiles of this computer unread
    // until the state is asked or the hold is released: the program's first
    // window comes before that listing, which reads every profile's record.
    void holdStateRead() { readHeld_ = true; }
    void releaseStateRead();

public slots:
    void slot_engineStarted();

protected slots:
    void slot_applicationInstallerEnd(bool success, const QString& path);

private:
    // Reads what an engine start left unread, once.
    void readState() const;

    bool brotherProfileExisting_ = false;
    bool installAsked_ = true;
    bool readHeld_ = false;
    mutable bool unread_ = false;
};

} // namespace vl::model
