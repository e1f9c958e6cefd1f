#pragma once

#include <QSharedPointer>

namespace vl::model {

class AbstractProfileManager;
class EventLoggerModel;
class HostInfoModel;
class LoginProfileModel;
class SizeEstimatorModel;
class SyncLogModel;
class SyncStartModel;

// The process-wide models, each made on its first request and kept until exit.
class ModelLazyFactory
{
public:
    ModelLazyFactory() = delete;

    // Null on the sync line, asked again on every call there.
    static QSharedPointer<AbstractProfileManager> getProfileManager();
    // Drops the profile manager; the next request makes it anew. The manager
    // listens to the engine controllers that were current when it was made,
    // so whoever releases those controllers releases it too.
    static void releaseProfileManager();
    static QSharedPointer<LoginProfileModel> getLoginProfileModel();
    static QSharedPointer<HostInfoModel> getHostInfoModel();
    static QSharedPointer<SizeEstimatorModel> getSizeEstimatorModel();
    static QSharedPointer<SyncLogModel> getSyncLogModel();
    static QSharedPointer<SyncStartModel> getSyncStartModel();
    // Lines of online events; local and system events go to the local log.
    static QSharedPointer<EventLoggerModel> getLocalEventLoggerModel();
    static QSharedPointer<EventLoggerModel> getOnlineEventLoggerModel();

private:
    static QSharedPointer<AbstractProfileManager> profileManager_;
    static QSharedPointer<LoginProfileModel> loginProfileModel_;
    static QSharedPointer<HostInfoModel> hostInfoModel_;
    static QSharedPointer<SizeEstimatorModel> sizeEstimatorModel_;
    static QSharedPointer<SyncLogModel> syncLogModel_;
    static QSharedPointer<SyncStartModel> syncStartModel_;
    static QSharedPointer<EventLoggerModel> localEventLoggerModel_;
    static QSharedPointer<EventLoggerModel> onlineEventLoggerModel_;
};

} // namespace vl::model
