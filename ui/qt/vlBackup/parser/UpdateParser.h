#pragma once

#include <QSharedPointer>
#include <QString>

namespace vl::model {
class DownloadUpdateModel;
}

namespace vl::parser {

// Reads the application engine's update events into the update relay.
class UpdateParser
{
public:
    UpdateParser() = delete;

    static void parse(QSharedPointer<vl::model::DownloadUpdateModel> model, const QString& text);
};

} // namespace vl::parser
