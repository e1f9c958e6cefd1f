#pragma once

#include <QString>

namespace vl::model {
class SyncOtherOptionsModel;
}

namespace vl::parser {

// Reads the sync engine's browser answers into the other options, each
// inside one update batch of the model.
class SyncOtherOptionsParser
{
public:
    SyncOtherOptionsParser() = default;

    static void parseGetAvailableBrowsers(vl::model::SyncOtherOptionsModel* model, const QString& answer);
    // The first of "IE", "firefox", "opera" found in the answer, else none.
    static void parseGetBrowser(vl::model::SyncOtherOptionsModel* model, const QString& answer);
};

} // namespace vl::parser
