#include "parser/SizeEstimatorParser.h"

#include "core/XmlDocument.h"
#include "model/BackupOptionsModel.h"

#include <QDomElement>

namespace vl::parser {

void SizeEstimatorParser::parse(QSharedPointer<vl::model::BackupOptionsModel> options, const QString& event)
{
    if (!options || !event.contains(QLatin1String("size_estimate")))
        return;
    const QDomElement root = vl::core::parseXmlOrEmpty(event).firstChildElement(QStringLiteral("event"));
    if (root.isNull())
        return;
    bool ok = false;
    const quint64 bytes = root.firstChildElement(QStringLiteral("size")).text().toULongLong(&ok, 10);
    options->updateSizeEstimated(ok ? bytes : 0);
}

} // namespace vl::parser
