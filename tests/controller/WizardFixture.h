#pragma once

// A setup wizard controller on the stand-in engine, driven as its window
// would drive it: the install page answers a drive choice at once, and the
// pages the controller shows are recorded in order.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/BackupSetupController.h"
#include "controller/OnlineBackupController.h"
#include "core/InstallPathSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "core/VlApplication.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"

#include <QSignalSpy>

namespace vl::test {

// A backup branding whose wizard options a test chooses.
class WizardBranding : public TestBranding
{
public:
    bool skipBasic = false;
    bool autoInstall = false;
    bool skipBasicOptions() const override { return skipBasic; }
    bool autoInstallBackupManager() const override { return autoInstall; }
};

class WizardFixture : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        branding = QSharedPointer<WizardBranding>::create();
        vl::branding::BrandingSingleton::setBranding(branding);
        drive = makeDrive(QStringLiteral("drive"), false);
        // The running program, as a small bundle the wizard copies to the drive.
        bundle = folder.filePath(QStringLiteral("app/Velmora.app"));
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        QFile program(bundle + QStringLiteral("/Contents/MacOS/Velmora"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("program");
        program.close();
        vl::core::InstallPathSingleton::setCurrentExecutablePath(bundle);
        vl::controller::BackupSetupController::setProcessExit({});
    }

    void TearDown() override
    {
        wizard.reset();
        vl::controller::BackupSetupController::setProcessExit({});
        vl::controller::OnlineBackupController::release();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        ControllerFixture::TearDown();
    }

    // The engine controller of the branding's personality, polling the engine.
    void setUpEngine()
    {
        vl::core::ActionControllerLazyFactory::release();
        vl::core::BackupActionController::getInstance()->setupEngine();
    }

    void makeWizard(QSharedPointer<vl::controller::BackupSetupController> controller)
    {
        wizard = std::move(controller);
        pages = std::make_unique<QSignalSpy>(wizard.data(), &vl::controller::BackupSetupController::signal_changeWidget);
        errors = std::make_unique<QSignalSpy>(
            wizard.data(), &vl::controller::BackupSetupController::signal_profileCreationError);
        profile = wizard->getProfileModel();
        profile->setProfileName(QStringLiteral("Home"));
        profile->setProfilePassword1(QStringLiteral("secret1"));
        // The install page: a drive is selected, its folder becomes the install path.
        QObject::connect(wizard.data(), &vl::controller::BackupSetupController::signal_installDriveSelected,
            wizard.data(), [this] {
                if (!driveSelected)
                    return;
                vl::core::InstallPathSingleton::setInstallPath(drive, false);
                wizard->slot_dirCommited();
            });
    }

    [[nodiscard]] int page() const
    {
        return pages->isEmpty() ? -1 : pages->last().at(0).value<vl::view::setupState_t>();
    }

    // Waits until the wizard shows `expected` with every engine answer read:
    // the engine's queue found empty, then two polls later still empty and
    // the page unchanged. A page that should stay has then heard whatever
    // would have moved it, and the engine's start is known to the wizard.
    bool reaches(int expected)
    {
        // Read is not yet handled: a long batch is handled in turns.
        const auto allHandled = [] {
            return vlBackupControl_PendingEvents() == 0
                && !vl::core::BackupActionController::getInstance()->hasEventsToHandle();
        };
        const auto settled = [&] { return page() == expected && allHandled(); };
        for (;;) {
            if (!waitUntil(settled) || !polledTwice() || page() != expected)
                return false;
            if (allHandled())
                return true;
        }
    }

    static std::vector<std::string> calledOf(const std::vector<std::string>& names)
    {
        std::vector<std::string> seen;
        for (const auto& call : vl::engine::control::journal()) {
            if (std::find(names.begin(), names.end(), call.function) != names.end())
                seen.push_back(call.function
                    + (call.arguments.empty() || call.function != "vlBackup_StartSync"
                            ? std::string()
                            : "(" + QString::fromStdWString(call.arguments[0]).toStdString() + ")"));
        }
        return seen;
    }

    QSharedPointer<WizardBranding> branding;
    QString drive;
    QString bundle;
    bool driveSelected = true;
    QSharedPointer<vl::controller::BackupSetupController> wizard;
    QSharedPointer<vl::model::BackupProfileModel> profile;
    std::unique_ptr<QSignalSpy> pages;
    std::unique_ptr<QSignalSpy> errors;
};

} // namespace vl::test
