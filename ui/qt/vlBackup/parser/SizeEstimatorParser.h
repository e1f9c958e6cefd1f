#pragma once

#include <QSharedPointer>
#include <QString>

namespace vl::model {
class BackupOptionsModel;
}

namespace vl::parser {

// Reads the engines' size estimates of a selection.
class SizeEstimatorParser
{
public:
    SizeEstimatorParser() = delete;

    // A backup "size_estimate" event: its byte count goes to the options.
    static void parse(QSharedPointer<vl::model::BackupOptionsModel> options, const QString& event);
};

} // namespace vl::parser
