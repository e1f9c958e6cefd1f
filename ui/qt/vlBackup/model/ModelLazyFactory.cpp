/*
 * Keeps one shared pointer per model in static storage and fills it when its getter is first
 * called. Later calls return the same object, so callers in different places share its state. The
 * profile manager differs from the rest: its creation is left to ProfileManagerFactory, which may
 * give null, and it can be released and made again.
 */
#include "model/ModelLazyFactory.h"

#include "model/AbstractProfileManager.h"
#include "model/EventLoggerModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileManagerFactory.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncLogModel.h"
#include "model/SyncStartModel.h"

namespace vl::model {

// These start out null, which is what each getter tests for. The classes' full definitions are
// included above because the objects are created here.
QSharedPointer<AbstractProfileManager> ModelLazyFactory::profileManager_;
QSharedPointer<LoginProfileModel> ModelLazyFactory::loginProfileModel_;
QSharedPointer<HostInfoModel> ModelLazyFactory::hostInfoModel_;
QSharedPointer<SizeEstimatorModel> ModelLazyFactory::sizeEstimatorModel_;
QSharedPointer<SyncLogModel> ModelLazyFactory::syncLogModel_;
QSharedPointer<SyncStartModel> ModelLazyFactory::syncStartModel_;
QSharedPointer<EventLoggerModel> ModelLazyFactory::localEventLoggerModel_;
QSharedPointer<EventLoggerModel> ModelLazyFactory::onlineEventLoggerModel_;

QSharedPointer<AbstractProfileManager> ModelLazyFactory::getProfileManager()
{
    // A null result leaves the pointer null, so the next call asks the factory again instead of
    // remembering the refusal.
    if (!profileManager_)
        profileManager_ = ProfileManagerFactory::getProfileManager();
    return profileManager_;
}

// Only this reference is dropped. A caller still holding the shared pointer keeps the old manager
// alive next to a new one.
void ModelLazyFactory::releaseProfileManager() { profileManager_.reset(); }

QSharedPointer<LoginProfileModel> ModelLazyFactory::getLoginProfileModel()
{
    if (!loginProfileModel_)
        loginProfileModel_.reset(new LoginProfileModel);
    return loginProfileModel_;
}

QSharedPointer<HostInfoModel> ModelLazyFactory::getHostInfoModel()
{
    if (!hostInfoModel_)
        hostInfoModel_.reset(new HostInfoModel);
    return hostInfoModel_;
}

QSharedPointer<SizeEstimatorModel> ModelLazyFactory::getSizeEstimatorModel()
{
    if (!sizeEstimatorModel_)
        sizeEstimatorModel_.reset(new SizeEstimatorModel);
    return sizeEstimatorModel_;
}

QSharedPointer<SyncLogModel> ModelLazyFactory::getSyncLogModel()
{
    if (!syncLogModel_)
        syncLogModel_.reset(new SyncLogModel(nullptr));
    return syncLogModel_;
}

QSharedPointer<SyncStartModel> ModelLazyFactory::getSyncStartModel()
{
    if (!syncStartModel_)
        syncStartModel_.reset(new SyncStartModel);
    return syncStartModel_;
}

QSharedPointer<EventLoggerModel> ModelLazyFactory::getLocalEventLoggerModel()
{
    if (!localEventLoggerModel_)
        localEventLoggerModel_.reset(new EventLoggerModel(nullptr));
    return localEventLoggerModel_;
}

QSharedPointer<EventLoggerModel> ModelLazyFactory::getOnlineEventLoggerModel()
{
    // An object of its own, apart from the local log, though both have the same class.
    if (!onlineEventLoggerModel_)
        onlineEventLoggerModel_.reset(new EventLoggerModel(nullptr));
    return onlineEventLoggerModel_;
}

} // namespace vl::model
