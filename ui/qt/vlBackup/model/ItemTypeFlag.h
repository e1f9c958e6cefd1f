#pragma once

namespace vl::model {

// The engine's item kinds as bits (engine words ITEM_MAIL ... ITEM_POST).
enum ItemTypeFlag : unsigned long {
    ITEM_MAIL = 0x2,
    ITEM_CONTACT = 0x4,
    ITEM_FOLDER = 0x8,
    ITEM_NOTES = 0x20,
    ITEM_CALENDAR = 0x40,
    ITEM_TASK = 0x80,
    ITEM_FILE = 0x200,
    ITEM_BOOKMARK = 0x400,
    ITEM_POST = 0x4000,
};

} // namespace vl::model
