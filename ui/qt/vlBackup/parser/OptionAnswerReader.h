#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

namespace vl::parser {

// The text of a sync answer without its as_xml start and end tags, trimmed.
[[nodiscard]] inline QString stripAsXmlEnvelope(QString answer)
{
    static const QRegularExpression startTag(
        QStringLiteral("<as_xml.*?>"), QRegularExpression::DotMatchesEverythingOption);
    answer.remove(startTag);
    answer.remove(QStringLiteral("</as_xml>"));
    return answer.trimmed();
}

// Hands `take(name, text)` every element of a sync option answer, at any
// depth, except the as_xml envelope. An element holding more than text, or
// any malformed input, ends the reading; that element is not handed on.
template <typename Take> void readOptionElements(const QString& answer, Take take)
{
    QXmlStreamReader reader(answer);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() == QLatin1String("as_xml"))
            continue;
        const QString name = reader.name().toString();
        const QString text = reader.readElementText();
        if (reader.hasError())
            return;
        take(name, text);
    }
}

} // namespace vl::parser
