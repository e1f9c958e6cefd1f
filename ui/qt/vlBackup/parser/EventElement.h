#pragma once

#include <QString>
#include <QVector>

namespace vl::parser {

// One engine event read once with a streaming reader, so that every reader of
// the event (event log, run progress, live items) works from the same pass.
// Texts follow the DOM's reading: an element's text is all text below it,
// white-space-only text pieces left out; a document that is not well formed
// reads as no element at all.
class EventElement
{
public:
    EventElement() = default;
    explicit EventElement(const QString& event);

    // The event text as received.
    [[nodiscard]] const QString& text() const { return m_text; }
    // The document parsed and its root is "event".
    [[nodiscard]] bool isEvent() const { return m_isEvent; }
    [[nodiscard]] bool hasType() const { return m_hasType; }
    [[nodiscard]] const QString& type() const { return m_type; }

    // All text of the root's first child element of that name; empty when missing.
    [[nodiscard]] QString childText(QLatin1String name) const;
    // Only the text pieces directly inside that child, nested markup left out.
    [[nodiscard]] QString childOwnText(QLatin1String name) const;
    // Whether the root has such a child.
    [[nodiscard]] bool hasChild(QLatin1String name) const;
    // Text of the one element of that name anywhere below the root; false
    // when there is none or more than one.
    [[nodiscard]] bool singleDescendantText(QLatin1String name, QString& text) const;

private:
    struct Element {
        QString name;
        int depth = 0; // 1: a child of the root
        QString text;
        QString ownText;
    };
    [[nodiscard]] const Element* firstChild(QLatin1String name) const;

    QString m_text;
    bool m_isEvent = false;
    bool m_hasType = false;
    QString m_type;
    QVector<Element> m_elements;
};

} // namespace vl::parser
