#include "model/ModelLazyFactory.h"

#include "model/AbstractProfileManager.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileManagerFactory.h"

namespace vl::model {

QSharedPointer<AbstractProfileManager> ModelLazyFactory::profileManager_;
QSharedPointer<LoginProfileModel> ModelLazyFactory::loginProfileModel_;
QSharedPointer<HostInfoModel> ModelLazyFactory::hostInfoModel_;

QSharedPointer<AbstractProfileManager> ModelLazyFactory::getProfileManager()
{
    if (!profileManager_)
        profileManager_ = ProfileManagerFactory::getProfileManager();
    return profileManager_;
}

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

} // namespace vl::model
