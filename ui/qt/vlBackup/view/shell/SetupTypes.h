#pragma once

#include <QMetaType>

namespace vl::view {

// The page of a setup wizard, as the wizard controllers name it; a value
// without a page leaves the current page.
enum setupState_t : int {
    SETUP_WELCOME = 0,
    SETUP_INSTALL = 1,
    SETUP_PROFILE = 4,
    // The online account on the backup wizard, the services on the sync wizard.
    SETUP_ONLINE_OR_SERVICES = 5,
    SETUP_OPTIONS = 6,
    SETUP_RUN = 7,
};

// The 1-based position of a step in a wizard controller's step list.
using setupStep_t = int;

} // namespace vl::view

Q_DECLARE_METATYPE(vl::view::setupState_t)
