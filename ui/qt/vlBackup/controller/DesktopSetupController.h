#pragma once

#include "controller/BackupSetupController.h"

namespace vl::controller {

// The desktop personality's setup wizard: profile first, then options,
// online account and the drive choice, then the first backup. Installing
// means moving the profile's data onto the chosen drive. Request results
// are handled as in the base.
class DesktopSetupController : public BackupSetupController
{
    Q_OBJECT
    Q_DISABLE_COPY(DesktopSetupController)

public:
    DesktopSetupController();
    ~DesktopSetupController() override;

    void start() override;
    [[nodiscard]] QStringList getStepList() override;
    void changeStep(vl::view::setupState_t state) override;

public slots:
    void slot_nextSteps() override;
    void slot_backSteps() override;
    void slot_dirCommited() override;

protected slots:
    void slot_engineStarted();
};

} // namespace vl::controller
