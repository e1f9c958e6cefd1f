/*
 * Checks how controllers are made and shared per product line. The lazy factory keeps one
 * controller for a line until release() is called, while the plain factory makes a new one per
 * request. The installed branding decides which line is current and whether the desktop controller
 * is used, so a test that changes it has to release any kept controllers before asking again.
 */
#include "engine/ActionControllerFactory.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "engine/DesktopBackupActionController.h"
#include "engine/SyncActionController.h"

#include "TestBranding.h"

#include <gtest/gtest.h>

using namespace vl::core;
using vl::branding::IBranding;

namespace {

class ActionControllerFactories : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Controllers kept from an earlier test could have been made under another branding, so
        // each test starts and ends with none.
        ActionControllerLazyFactory::release();
        branding = vl::test::installTestBranding();
    }
    void TearDown() override
    {
        ActionControllerLazyFactory::release();
        vl::branding::BrandingSingleton::setBranding({});
    }

    QSharedPointer<vl::test::TestBranding> branding;
};

} // namespace

TEST_F(ActionControllerFactories, LazyFactoryKeepsOneControllerPerLine)
{
    const auto first = ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_BACKUP);
    const auto second = ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_BACKUP);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // Both results are alive while they are compared, so two new objects cannot share an address.
    EXPECT_NE(ActionControllerFactory::getActionController(IBranding::PRODUCT_LINE_BACKUP),
        ActionControllerFactory::getActionController(IBranding::PRODUCT_LINE_BACKUP));
}

TEST_F(ActionControllerFactories, LineZeroMeansTheBrandingsOwnLine)
{
    struct Case {
        IBranding::ProductLine brandingLine;
        const char* expectedClass;
    };
    const Case cases[] = {
        { IBranding::PRODUCT_LINE_BACKUP, "vl::core::BackupActionController" },
        { IBranding::PRODUCT_LINE_SYNC, "vl::core::SyncActionController" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedClass);
        // Without this, a controller kept from the first row could answer for the second.
        ActionControllerLazyFactory::release();
        branding->line = c.brandingLine;
        const auto current = ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
        ASSERT_TRUE(current);
        EXPECT_EQ(current, ActionControllerLazyFactory::getActionController(c.brandingLine));
        EXPECT_STREQ(current->metaObject()->className(), c.expectedClass);
    }
}

TEST_F(ActionControllerFactories, UnknownLineStaysEmpty)
{
    // The second request shows that the first one left nothing behind that would be handed out
    // later.
    EXPECT_FALSE(ActionControllerLazyFactory::getActionController(IBranding::ProductLine(3)));
    EXPECT_FALSE(ActionControllerLazyFactory::getActionController(IBranding::ProductLine(3)));
}

TEST_F(ActionControllerFactories, DesktopPersonalityGetsTheDesktopController)
{
    branding->desktop = true;
    const auto desktop = DesktopBackupActionController::getInstance();
    ASSERT_TRUE(desktop);
    // Under a desktop personality both getInstance() calls give the same object. Without it the
    // desktop one gives null, so callers have to check before use.
    EXPECT_EQ(BackupActionController::getInstance(), desktop);

    branding->desktop = false;
    ActionControllerLazyFactory::release();
    EXPECT_TRUE(BackupActionController::getInstance());
    EXPECT_FALSE(DesktopBackupActionController::getInstance());
}

TEST_F(ActionControllerFactories, EachLineAnswersWhatItsEngineDoesNotServe)
{
    // Built directly instead of through the factory, so the product ID set below does not stay on
    // a shared controller.
    BackupActionController backup;
    EXPECT_FALSE(backup.removeItemToRestoreOnFile("id", {}));
    EXPECT_TRUE(backup.isFolderInTargets("s", "i", "p"));
    EXPECT_FALSE(backup.hasChidlrenIncluded("s", "i", "p"));
    backup.setProductID("42");
    EXPECT_EQ(backup.getProductID(), "42");

    SyncActionController sync;
    // These requests get a plain empty or false answer, so a caller needs no check of the line
    // beforehand.
    EXPECT_TRUE(sync.onlineGetPurchaseLink().isEmpty());
    EXPECT_FALSE(sync.startRestoreOnFile({}, {}));
    EXPECT_FALSE(sync.setCurrentProfile("name", "secret"));
    EXPECT_FALSE(sync.addItemToRestoreOnFile("id", {}));
    EXPECT_EQ(SyncActionController::getInstance(),
        ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_SYNC));
}
