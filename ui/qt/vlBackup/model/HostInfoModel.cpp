/*
 * Parses the start event's XML and copies texts found below its start element into the model's
 * strings.
 */
#include "model/HostInfoModel.h"

#include "core/XmlDocument.h"

#include <QDomDocument>
#include <QDomElement>

namespace vl::model {

void HostInfoModel::loadInfo(QString eventXml)
{
    const QDomDocument document = vl::core::parseXmlOrEmpty(eventXml);
    const QDomElement event = document.firstChildElement(QStringLiteral("event"));
    const QDomElement start = event.firstChildElement(QStringLiteral("start"));
    const QDomElement roots = start.firstChildElement(QStringLiteral("roots"));
    // A lookup in a null element gives another null element, so a missing outer level also ends
    // here, before the host id is read.
    if (roots.isNull())
        return;
    const QDomElement dao = roots.firstChildElement(QStringLiteral("dao"));
    if (!dao.isNull() && dao.attribute(QStringLiteral("type")) == QLatin1String("FILE")) {
        // A matching dao that lacks one of these children yields an empty text, which replaces the
        // value held before.
        m_localHostDao = dao.firstChildElement(QStringLiteral("local")).text();
        m_hostHostDao = dao.firstChildElement(QStringLiteral("host")).text();
        m_deviceDao = dao.firstChildElement(QStringLiteral("device")).text();
    }
    const QDomElement host = start.firstChildElement(QStringLiteral("host"));
    if (!host.isNull())
        m_currentHostId = host.firstChildElement(QStringLiteral("property")).text();
}

} // namespace vl::model
