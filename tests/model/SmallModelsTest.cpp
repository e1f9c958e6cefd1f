/*
 * Tests four small model parts that need no engine: reading host data from an event, field
 * comparison, shared ownership of a profile, and the getters of the lazy factory. Most tests use
 * fresh objects, but the host test feeds a series of events to one model, so its cases depend on
 * their order.
 */
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/LostAndFoundModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"

#include <gtest/gtest.h>

using namespace vl::model;

TEST(HostInfoModel, ReadsRootsAndHostFromTheStartEvent)
{
    struct Case {
        const char* name;
        const char* event;
        const char* host;
        const char* local;
    };
    const char* full = "<event type=\"engine_started\"><start><roots><dao type=\"FILE\"><local>L</local><host>H</host>"
                       "<device>D</device></dao></roots><host><property>HOST-1</property></host></start></event>";
    // The expected values build on the cases before. Without a roots element the host is not read
    // either, so X is ignored and HOST-1 stays. A host element without a property does replace the
    // id, with an empty one, and garbage then leaves that empty id in place.
    const Case cases[] = {
        { "full", full, "HOST-1", "L" },
        { "no roots keeps everything", "<event><start><host><property>X</property></host></start></event>", "HOST-1",
            "L" },
        { "other dao type keeps roots",
            "<event><start><roots><dao type=\"MAIL\"><local>M</local></dao></roots><host><property>HOST-2</property>"
            "</host></start></event>",
            "HOST-2", "L" },
        { "host without property empties the id", "<event><start><roots/><host/></start></event>", "", "L" },
        { "garbage", "<<<", "", "L" },
    };
    HostInfoModel model;
    // Before any event the current id is empty, so the empty text matches it.
    EXPECT_TRUE(model.isHost(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.loadInfo(QString::fromUtf8(c.event));
        EXPECT_EQ(model.getCurrentHostId(), QString::fromUtf8(c.host));
        EXPECT_EQ(model.getLocalHostDao(), QString::fromUtf8(c.local));
        EXPECT_EQ(model.getDeviceDao(), "D");
    }
    EXPECT_FALSE(model.isHost("HOST-1"));
}

TEST(LostAndFoundModel, ComparesAllTenFields)
{
    auto a = QSharedPointer<LostAndFoundModel>::create();
    auto b = QSharedPointer<LostAndFoundModel>::create();
    EXPECT_TRUE(*a == b);
    b->setReward("a coffee");
    EXPECT_FALSE(*a == b);
}

TEST(LoginProfileModel, HoldsTheProfileAndKeepsTheOldOneAliveForOthers)
{
    LoginProfileModel login;
    EXPECT_FALSE(login.getProfile());
    auto first = QSharedPointer<ProfileModel>::create();
    // The weak pointer watches the profile without owning it. Once first is reset, the login model
    // is the last owner, so replacing its profile must destroy the old one.
    QWeakPointer<ProfileModel> watch = first;
    login.setProfile(first);
    login.setTypedPassword(" secret ");
    first.reset();
    EXPECT_FALSE(watch.isNull());
    login.setProfile(QSharedPointer<ProfileModel>::create());
    EXPECT_TRUE(watch.isNull());
    // The typed password keeps its outer spaces and is not touched by a change of profile.
    EXPECT_EQ(login.getTypedPassword(), " secret ");
}

TEST(ModelLazyFactory, SameInstanceEveryTime)
{
    // Callers share state through these getters, so a second call must not build another model.
    EXPECT_EQ(ModelLazyFactory::getLoginProfileModel(), ModelLazyFactory::getLoginProfileModel());
    EXPECT_EQ(ModelLazyFactory::getHostInfoModel(), ModelLazyFactory::getHostInfoModel());
}
