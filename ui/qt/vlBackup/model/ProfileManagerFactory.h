#pragma once

#include <QSharedPointer>

namespace vl::model {

class AbstractProfileManager;

// Chooses the profile manager of the running product line and personality.
class ProfileManagerFactory
{
public:
    ProfileManagerFactory() = delete;

    // A new manager; null on the sync line.
    static QSharedPointer<AbstractProfileManager> getProfileManager();
};

} // namespace vl::model
