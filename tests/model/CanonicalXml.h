#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QDomNode>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vl::test {

// A node as text with its attributes sorted: Qt writes attributes in hash
// order, so two equal documents may print differently.
inline QString canonicalXml(const QDomNode& node)
{
    if (node.isText())
        return node.toText().data().toHtmlEscaped();
    if (node.isDocument()) {
        QString text;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            text += canonicalXml(child);
        return text;
    }
    if (!node.isElement())
        return {};
    const QDomElement element = node.toElement();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes << QStringLiteral(" %1=\"%2\"").arg(attribute.name(), attribute.value().toHtmlEscaped());
    }
    attributes.sort();
    QString children;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        children += canonicalXml(child);
    const QString open = QLatin1Char('<') + element.tagName() + attributes.join(QString());
    if (children.isEmpty())
        return open + QStringLiteral("/>");
    return open + QLatin1Char('>') + children + QStringLiteral("</") + element.tagName() + QLatin1Char('>');
}

// The document of an XML text; a test fails when it does not parse.
inline QDomDocument parsedXml(const QString& xml)
{
    QDomDocument document;
    const auto parsed = document.setContent(xml);
    EXPECT_TRUE(bool(parsed)) << xml.toStdString();
    return document;
}

// Canonical text of an XML string.
inline QString canonicalXml(const QString& xml) { return canonicalXml(parsedXml(xml)); }

} // namespace vl::test
