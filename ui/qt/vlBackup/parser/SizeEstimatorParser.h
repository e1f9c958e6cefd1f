#pragma once

#include <QSharedPointer>
#include <QString>

namespace vl::model {
class BackupOptionsModel;
class SizeEstimatorModel;
} // namespace vl::model

namespace vl::parser {

// Reads the engines' size estimates of a selection.
class SizeEstimatorParser
{
public:
    SizeEstimatorParser() = delete;

    // A backup "size_estimate" event: its byte count goes to the options.
    static void parse(QSharedPointer<vl::model::BackupOptionsModel> options, const QString& event);
    // A sync answer or event: new figures, or the end of the estimate.
    static void parseSync(QSharedPointer<vl::model::SizeEstimatorModel> model, const QString& answer);
};

} // namespace vl::parser
