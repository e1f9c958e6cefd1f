#pragma once

#include <QString>

namespace vl::core {

// One entry of a computer's profile list.
struct ProfileTupple {
    QString name;
    QString hint;
    bool doCrypt = false;
    bool isDefault = false;
};

} // namespace vl::core
