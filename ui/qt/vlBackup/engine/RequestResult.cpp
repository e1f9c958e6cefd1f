#include "engine/RequestResult.h"

#include <QDomDocument>
#include <QDomElement>
#include <QStringMatcher>
#include <QXmlStreamReader>

namespace vl::core {

namespace {

// Removes every start tag of `element` (minimal match up to the first ">")
// and every end tag, then trims.
// Removes every start tag of the wrapper (from its "<name" to the first ">"
// after it, as a minimal match would) and every end tag, then trims.
QString stripWrapper(QString text, const QStringMatcher& tagStart, const QStringMatcher& endTag)
{
    for (qsizetype at = tagStart.indexIn(text); at >= 0; at = tagStart.indexIn(text, at)) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), at + tagStart.pattern().size());
        if (end < 0)
            break;
        text.remove(at, end - at + 1);
    }
    for (qsizetype at = endTag.indexIn(text); at >= 0; at = endTag.indexIn(text, at))
        text.remove(at, endTag.pattern().size());
    return text.trimmed();
}

// The status form without building a document: the texts of the root's first
// "status", "errorCode" and "errorMessage" children, read as the DOM reads
// them (white-space-only pieces dropped); false when the text is not well formed.
struct StatusForm {
    QString status;
    QString code;
    QString message;
};

bool readStatusForm(const QString& text, StatusForm& form)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    QString* current = nullptr; // the text being gathered, below one of the three children
    int currentDepth = 0;
    bool seen[3] = { false, false, false };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2 && !current) {
                const QStringView name = reader.qualifiedName();
                const int which = name == QLatin1String("status") ? 0
                    : name == QLatin1String("errorCode")          ? 1
                    : name == QLatin1String("errorMessage")       ? 2
                                                                  : -1;
                if (which >= 0 && !seen[which]) {
                    seen[which] = true;
                    current = which == 0 ? &form.status : which == 1 ? &form.code : &form.message;
                    currentDepth = depth;
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            if (current && depth == currentDepth)
                current = nullptr;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (current && !(reader.isWhitespace() && !reader.isCDATA()))
                *current += reader.text();
            break;
        default: break;
        }
    }
    return !reader.hasError();
}

// Whether the status form can be an error at all: some "status" element must
// hold the text FAILED. Without references, sections, comments or
// instructions, an element's text is what stands literally between its tags,
// so every "status" element that holds plain text other than FAILED is ruled
// out without reading the document; anything else is read.
bool mayHoldFailedStatus(QStringView text)
{
    if (text.contains(QLatin1Char('&')) || (text.contains(QLatin1Char('!')) && text.contains(u"<!"))
        || (text.contains(QLatin1Char('?')) && text.contains(u"<?")))
        return true;
    static const QStringMatcher open(u"<status");
    static const QStringView close = u"</status";
    const qsizetype openSize = open.pattern().size();
    for (qsizetype at = open.indexIn(text); at >= 0; at = open.indexIn(text, at + openSize)) {
        const qsizetype after = at + openSize;
        if (after >= text.size())
            return true;
        const QChar next = text[after];
        if (next != u'>' && next != u'/' && !next.isSpace())
            continue; // another element whose name begins the same
        const qsizetype tagEnd = text.indexOf(u'>', after);
        if (tagEnd < 0)
            return true;
        if (text[tagEnd - 1] == u'/')
            continue; // empty
        const qsizetype nextTag = text.indexOf(u'<', tagEnd + 1);
        if (nextTag < 0 || !text.mid(nextTag).startsWith(close))
            return true; // markup inside: its text is spread
        if (text.mid(tagEnd + 1, nextTag - tagEnd - 1) == u"FAILED")
            return true;
    }
    return false;
}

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
    static const QStringMatcher tagStart(u"<as_xml");
    static const QStringMatcher endTag(u"</as_xml>");
    return fromErrorCode(stripWrapper(text, tagStart, endTag));
}

RequestResult RequestResult::fromXmlAPP(const QString& text)
{
    static const QStringMatcher tagStart(u"<event");
    static const QStringMatcher endTag(u"</event>");
    return fromErrorCode(stripWrapper(text, tagStart, endTag));
}

RequestResult RequestResult::fromErrorCode(const QString& text)
{
    RequestResult result;
    if (text.isEmpty())
        return result;

    static const QStringMatcher statusTag(u"<status>");
    static const QStringMatcher errorTag(u"<error");
    if (statusTag.indexIn(text) >= 0) {
        // Every poll answer of a run holds "<status>": no document is built for it.
        StatusForm form;
        if (!mayHoldFailedStatus(text) || !readStatusForm(text, form) || form.status != QLatin1String("FAILED"))
            return result;
        result.m_error = true;
        result.m_code = form.code;
        result.m_message = form.message;
        return result;
    }

    if (errorTag.indexIn(text) >= 0) {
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
