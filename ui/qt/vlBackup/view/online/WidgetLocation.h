#pragma once

namespace vl::view {

// Where an online account view stands; the views compare these values directly.
enum WidgetLocation : int {
    // The online page of the backup setup wizard.
    SETUP_WIZARD = 1,
    // An account box inside a backup options editor (also the popup opened from a wizard's box).
    OPTIONS_EDITOR = 2,
    // The online tab of the backup main window.
    MAIN_WINDOW = 3,
    // The account box inside the popup opened from the main window's box.
    MAIN_WINDOW_POPUP = 4,
};

} // namespace vl::view
