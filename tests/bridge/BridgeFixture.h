#pragma once

#include "engine/ActionControllerLazyFactory.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QTemporaryDir>

namespace vl::test {

// A reset stand-in engine on a fresh data folder, a backup-line test branding,
// new controllers and nobody logged in.
class BridgeFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(dataFolder.isValid());
        vlBackupControl_SetDataFolder(dataFolder.path().toStdWString().c_str());
        vl::core::ActionControllerLazyFactory::release();
        branding = installTestBranding();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
    }
    void TearDown() override
    {
        vl::core::ActionControllerLazyFactory::release();
        vl::branding::BrandingSingleton::setBranding({});
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        EngineFixture::TearDown();
    }

    QTemporaryDir dataFolder;
    QSharedPointer<TestBranding> branding;
};

} // namespace vl::test
