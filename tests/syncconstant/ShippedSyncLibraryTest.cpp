// The application's sync calls against the shipped libvlSync, which answers
// every call with a constant: all of them return and report success.
#include "TestBranding.h"
#include "engine/SyncActionController.h"
#include "model/FileOptionTreeModel.h"
#include "model/LoginProfileModel.h"
#include "model/LostAndFoundModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using namespace vl::core;
using namespace vl::model;

// One long run over the process-wide controller, from start to tear-down. Calls that return a
// value are checked on the spot; what comes back through signal_requestProcessed is gathered in a
// list and compared whole at the end.
TEST(ShippedSyncLibrary, TheApplicationsCallsAllReturnAndSucceed)
{
    // The product line is set before the controller is fetched, the order the sync fixtures keep
    // too.
    vl::test::installTestBranding()->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
    const auto sync = SyncActionController::getInstance();
    ASSERT_TRUE(sync);
    // The second half of each pair is isError(), so false stands for success.
    std::vector<std::pair<lastRequestType_t, bool>> processed;
    // Declared after the list, so it is destroyed first: that cuts the connection before the list
    // the lambda refers to is gone, while the controller lives on.
    QObject context;
    QObject::connect(sync.data(), &IActionController::signal_requestProcessed, &context,
        [&processed](lastRequestType_t type, RequestResult result) { processed.emplace_back(type, result.isError()); });
    // The spy has to exist before startEngine, since the count is read right after that call
    // without an event loop running in between.
    QSignalSpy started(sync.data(), &IActionController::signal_engineStarted);

    sync->startEngine();
    EXPECT_EQ(started.count(), 1);
    // A few polls of the empty queue, as its timer makes them.
    for (int i = 0; i < 3; ++i)
        sync->slot_pollerTimer();

    EXPECT_TRUE(sync->isConfigFound(QStringLiteral("/media/key")));
    auto profile = QSharedPointer<ProfileModel>::create();
    profile->setProfileName(QStringLiteral("key"));
    profile->setProfilePassword1(QStringLiteral("new"));
    profile->setProfilePasswordOld(QStringLiteral("old"));
    sync->createProfile(profile);
    QList<QSharedPointer<ProfileModel>> profiles;
    sync->listProfiles(profiles);
    EXPECT_TRUE(profiles.isEmpty());
    EXPECT_TRUE(sync->readProfile(QStringLiteral("key"), *profile, false));
    // changeProfilePassword takes no profile, so the one to change is put into the shared login
    // model first. After a success the new password must still be in the profile, not the old one.
    ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    EXPECT_TRUE(sync->changeProfilePassword());
    EXPECT_EQ(profile->getProfilePassword1(), "new");
    // The login model outlives this test, so it must not keep the profile.
    ModelLazyFactory::getLoginProfileModel()->setProfile({});

    // The city is filled in before the load: a constant answer carries no details, and neither the
    // load nor the save may wipe what the model already holds.
    auto details = QSharedPointer<LostAndFoundModel>::create();
    details->setCity(QStringLiteral("Town"));
    QSignalSpy loaded(sync.data(), &IActionController::signal_loadLostAndFoundResult);
    QSignalSpy saved(sync.data(), &IActionController::signal_saveLostAndFoundResult);
    sync->loadLostAndFound(details);
    sync->saveLostAndFound(details);
    EXPECT_EQ(details->getCity(), "Town");
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(saved.count(), 1);

    SyncFileOptionModel file;
    SyncMailOptionsModel mail;
    SyncOtherOptionsModel other;
    // These models are local to the test, so their signals are wired to the controller by hand;
    // without that their saves and folder requests would not reach it.
    QObject::connect(
        &file, &SyncFileOptionModel::signal_modelChanged, sync.data(), &SyncActionController::slot_saveFileOptions);
    QObject::connect(
        &mail, &SyncMailOptionsModel::signal_modelChanged, sync.data(), &SyncActionController::slot_saveMailOptions);
    QObject::connect(&mail, &SyncMailOptionsModel::signal_getMailerFolders, sync.data(),
        &SyncActionController::slot_getMailerFolders);
    QObject::connect(
        &other, &SyncOtherOptionsModel::signal_modelChanged, sync.data(), &SyncActionController::slot_saveOtherOptions);
    // One initialised signal is expected from each of the three models, already emitted when its
    // initializeData returns.
    QSignalSpy fileReady(&file, &SyncFileOptionModel::signal_modelInitialized);
    QSignalSpy mailReady(&mail, &SyncMailOptionsModel::signal_modelInitialized);
    QSignalSpy otherReady(&other, &SyncOtherOptionsModel::signal_modelInitialized);
    QSignalSpy warned(&other, &SyncOtherOptionsModel::signal_warningBrowserOpened);
    file.setTreeModel(QSharedPointer<FileOptionTreeModel>::create());
    EXPECT_TRUE(file.initializeData());
    mail.initializeData();
    other.initializeData();
    EXPECT_EQ(fileReady.count() + mailReady.count() + otherReady.count(), 3);
    // What the options read as after the constant answers: file type 0 and the three switches of
    // the other options on.
    EXPECT_EQ(file.getFileType(), 0);
    EXPECT_TRUE(other.isSecureBrowsing() && other.isWallpaperSelected() && other.isAutoSyncSelected());

    file.selectMediaFiles(true);
    file.forceSave();
    file.cancelModifications();
    // A configuration the engine accepts must leave the OWA state good.
    mail.setOWAConfig(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), 443);
    EXPECT_TRUE(mail.getOwaConfigOk());
    mail.setSelectedSource(QStringLiteral("exchange"));
    EXPECT_EQ(mail.getSelectedSource(), "exchange");
    mail.syncMail(true);
    EXPECT_TRUE(mail.getFolders().isEmpty());
    mail.forceSave();
    mail.cancelModifications();
    other.setSelectedBrowser(QStringLiteral("firefox"));
    other.forceSave();
    EXPECT_EQ(warned.count(), 0);
    sync->saveOptions(profile, true);
    sync->cancelModifications();
    sync->startSync({});
    sync->stopSync();
    sync->deleteProfile(profile);
    sync->stopEngine();
    sync->tearDownEngine();

    // The trace names the request type that failed, which the comparison of the whole lists below
    // does not point out.
    for (const auto& [type, error] : processed) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(error);
    }
    // Just three requests are announced, in the order they were made. An extra entry from
    // startSync, saveOptions or deleteProfile would fail the comparison as much as a missing one.
    const std::vector<std::pair<lastRequestType_t, bool>> expected{
        { REQUEST_ENGINE_STARTED, false },
        { REQUEST_CREATE_PROFILE, false },
        { REQUEST_LIST_PROFILES, false },
    };
    EXPECT_EQ(processed, expected);
}

} // namespace
