#pragma once

namespace vl::model {

// The file system a backup folder tree shows.
enum ETREE_SRC : int {
    ETREE_SRC_LOCAL_HOST = 0,
    ETREE_SRC_ONLINE_LOCAL_HOST = 1,
    ETREE_SRC_HOST = 2,
    ETREE_SRC_DEVICE = 3,
};

} // namespace vl::model
