#include "model/AbstractProfileManager.h"

namespace vl::model {

void AbstractProfileManager::setDefaultProfile(bool isDefault)
{
    isDefaultProfile_ = isDefault;
    emit dataChanged();
}

void AbstractProfileManager::slot_requestProcessed(vl::core::lastRequestType_t type, vl::core::RequestResult result)
{
    // A loaded profile may have changed what the default-profile display shows.
    if (type == vl::core::REQUEST_LOAD_PROFILE && !result.isError())
        emit dataChanged();
}

} // namespace vl::model
