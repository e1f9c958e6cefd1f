#pragma once

#include <QSharedPointer>

namespace vl::model {

class AbstractProfileManager;
class HostInfoModel;
class LoginProfileModel;

// The process-wide models, each made on its first request and kept until exit.
class ModelLazyFactory
{
public:
    ModelLazyFactory() = delete;

    // Null on the sync line, asked again on every call there.
    static QSharedPointer<AbstractProfileManager> getProfileManager();
    static QSharedPointer<LoginProfileModel> getLoginProfileModel();
    static QSharedPointer<HostInfoModel> getHostInfoModel();

private:
    static QSharedPointer<AbstractProfileManager> profileManager_;
    static QSharedPointer<LoginProfileModel> loginProfileModel_;
    static QSharedPointer<HostInfoModel> hostInfoModel_;
};

} // namespace vl::model
