#include "engine/RequestResult.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>

namespace vl::core {

namespace {

// Removes every start tag of `element` (minimal match up to the first ">")
// and every end tag, then trims.
QString stripWrapper(QString text, const QRegularExpression& startTag, const QString& endTag)
{
    text.remove(startTag);
    text.remove(endTag);
    return text.trimmed();
}

QString firstChildText(const QDomElement& parent, const QString& name) { return parent.firstChildElement(name).text(); }

} // namespace

RequestResult::RequestResult()
    : m_code(QStringLiteral("0"))
    , m_criticity(QStringLiteral("SUCCESS"))
{ }

RequestResult::~RequestResult() = default;

RequestResult RequestResult::fromValue(const QString& code, const QString& criticity, const QString& message)
{
    RequestResult result;
    result.m_error = true;
    result.m_code = code;
    result.m_criticity = criticity;
    result.m_message = message;
    return result;
}

RequestResult RequestResult::fromXml(const QString& text)
{
    static const QRegularExpression startTag(
        QStringLiteral("<as_xml.*?>"), QRegularExpression::DotMatchesEverythingOption);
    return fromErrorCode(stripWrapper(text, startTag, QStringLiteral("</as_xml>")));
}

RequestResult RequestResult::fromXmlAPP(const QString& text)
{
    static const QRegularExpression startTag(
        QStringLiteral("<event.*?>"), QRegularExpression::DotMatchesEverythingOption);
    return fromErrorCode(stripWrapper(text, startTag, QStringLiteral("</event>")));
}

RequestResult RequestResult::fromErrorCode(const QString& text)
{
    RequestResult result;
    if (text.isEmpty())
        return result;

    if (text.contains(QLatin1String("<status>"))) {
        QDomDocument document;
        if (!document.setContent(text))
            return result;
        const QDomElement root = document.documentElement();
        if (firstChildText(root, QStringLiteral("status")) == QLatin1String("FAILED")) {
            result.m_error = true;
            result.m_code = firstChildText(root, QStringLiteral("errorCode"));
            result.m_message = firstChildText(root, QStringLiteral("errorMessage"));
        }
        return result;
    }

    if (text.contains(QLatin1String("<error"))) {
        QDomDocument document;
        if (!document.setContent(text))
            return fromValue(QStringLiteral("0"), QStringLiteral("FATAL"), QStringLiteral("Wrong formatted XML"));
        const QDomElement root = document.documentElement();
        if (root.tagName() == QLatin1String("error")) {
            result.m_error = true;
            result.m_code = root.attribute(QStringLiteral("code"), QStringLiteral("0"));
            result.m_criticity = root.attribute(QStringLiteral("criticity"), QStringLiteral("FATAL"));
            result.m_message = root.text();
        }
        return result;
    }

    return result;
}

} // namespace vl::core
