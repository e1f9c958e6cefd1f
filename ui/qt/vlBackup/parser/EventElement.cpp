#include "parser/EventElement.h"

#include <QVarLengthArray>
#include <QXmlStreamReader>

namespace vl::parser {

EventElement::EventElement(const QString& event)
    : m_text(event)
{
    // One reader for every event of the thread: making a reader costs more
    // than reading a small event with it.
    thread_local QXmlStreamReader reader;
    reader.clear();
    reader.setNamespaceProcessing(false);
    reader.addData(event);
    bool rootSeen = false;
    bool rootIsEvent = false;
    // Indices into m_elements of the open elements below the root.
    QVarLengthArray<int, 8> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!rootSeen) {
                rootSeen = true;
                rootIsEvent = reader.qualifiedName() == QLatin1String("event");
                const QXmlStreamAttributes attributes = reader.attributes();
                m_hasType = attributes.hasAttribute(QLatin1String("type"));
                m_type = attributes.value(QLatin1String("type")).toString();
                open.append(-1);
                break;
            }
            m_elements.append({ reader.qualifiedName().toString(), int(open.size()), {}, {} });
            open.append(int(m_elements.size()) - 1);
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty())
                open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // The DOM drops text pieces of white space only.
            if (reader.isWhitespace() && !reader.isCDATA())
                break;
            for (int i = 0; i < open.size(); ++i) {
                if (open[i] >= 0)
                    m_elements[open[i]].text += reader.text();
            }
            if (!open.isEmpty() && open.last() >= 0)
                m_elements[open.last()].ownText += reader.text();
            break;
        default: break;
        }
    }
    const bool wellFormed = !reader.hasError();
    reader.clear();
    if (!wellFormed || !rootIsEvent) {
        m_isEvent = false;
        m_hasType = false;
        m_type.clear();
        m_elements.clear();
        return;
    }
    m_isEvent = true;
}

const EventElement::Element* EventElement::firstChild(QLatin1String name) const
{
    for (const Element& element : m_elements) {
        if (element.depth == 1 && element.name == name)
            return &element;
    }
    return nullptr;
}

QString EventElement::childText(QLatin1String name) const
{
    const Element* child = firstChild(name);
    return child ? child->text : QString();
}

QString EventElement::childOwnText(QLatin1String name) const
{
    const Element* child = firstChild(name);
    return child ? child->ownText : QString();
}

bool EventElement::hasChild(QLatin1String name) const { return firstChild(name) != nullptr; }

bool EventElement::singleDescendantText(QLatin1String name, QString& text) const
{
    const Element* found = nullptr;
    for (const Element& element : m_elements) {
        if (element.name != name)
            continue;
        if (found)
            return false;
        found = &element;
    }
    if (!found)
        return false;
    text = found->text;
    return true;
}

} // namespace vl::parser
