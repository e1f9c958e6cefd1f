/*
 * Turns size-estimate XML into calls on the backup options or the sync estimate model. Both
 * readers keep no state and do nothing when the model is null or the expected root element is
 * missing. Past that point, a figure that cannot be read counts as 0.
 */
#include "parser/SizeEstimatorParser.h"

#include "core/XmlDocument.h"
#include "model/BackupOptionsModel.h"
#include "model/SizeEstimatorModel.h"

#include <QDomElement>

namespace vl::parser {

namespace {

// An unsigned decimal byte count; 0 when missing or not a number.
quint64 unsignedText(const QDomElement& element)
{
    // A null element has empty text, so callers need not check that the child exists.
    bool ok = false;
    const quint64 value = element.text().toULongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

void SizeEstimatorParser::parse(QSharedPointer<vl::model::BackupOptionsModel> options, const QString& event)
{
    if (!options || !event.contains(QLatin1String("size_estimate")))
        return;
    const QDomElement root = vl::core::parseXmlOrEmpty(event).firstChildElement(QStringLiteral("event"));
    if (root.isNull())
        return;
    options->updateSizeEstimated(unsignedText(root.firstChildElement(QStringLiteral("size"))));
}

void SizeEstimatorParser::parseSync(QSharedPointer<vl::model::SizeEstimatorModel> model, const QString& answer)
{
    if (!model)
        return;
    const QDomElement root = vl::core::parseXmlOrEmpty(answer).firstChildElement(QStringLiteral("as_xml"));
    if (root.isNull())
        return;
    // The presence of size_max marks new figures: 900 with a size_min of 400 calls
    // setEstimateSize(900, 400), and finish is then not looked at.
    const QDomElement maximum = root.firstChildElement(QStringLiteral("size_max"));
    if (!maximum.isNull()) {
        model->setEstimateSize(unsignedText(maximum), unsignedText(root.firstChildElement(QStringLiteral("size_min"))));
        return;
    }
    const QDomElement finish = root.firstChildElement(QStringLiteral("finish"));
    // Success needs a finish element whose ended attribute is present and not "false"; an answer
    // without finish reports false.
    const bool success = !finish.isNull()
        && finish.attribute(QStringLiteral("ended"), QStringLiteral("false")) != QLatin1String("false");
    model->setFinish(success);
}

} // namespace vl::parser
