/*
 * Sorts the sync engine's run events by root tag and books them on the run model. A start event
 * announces the parts, a progress event with a max attribute sets the current part and its total,
 * and the plain progress and log events after it are booked on that part. The order therefore
 * matters: a total has to arrive before the progress and items it covers. The current part and the
 * announced flag are static, so successive runs share them. Plain progress and log events come for
 * each file, so parseEvent spares them a second parse.
 */
#include "parser/SyncStartEventParser.h"

#include "core/XmlDocument.h"
#include "engine/AppActionController.h"
#include "model/SyncedItem.h"

#include <QDomElement>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <algorithm>

namespace vl::parser {

using vl::model::SSEP_syncType_t;
using vl::model::SyncedItem;

bool SyncStartEventParser::isSync_ = false;
// Stays 0 until the first total names a part; progress or items that come earlier are booked with
// that value.
SSEP_syncType_t SyncStartEventParser::syncType_ = SSEP_syncType_t(0);

namespace {

// Every digit of the payload, wherever it stands, makes one number. Read
// for each file of a run: no expression, no copy of the payload.
int digitsOf(const QString& payload)
{
    // Up to 32 digits stay on the stack. A payload such as <progress max="120" type="file"/> gives
    // 120; one without digits, or with a number too large for int, gives 0.
    QVarLengthArray<char, 32> digits;
    for (const QChar c : payload) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(char(c.unicode()));
    }
    bool ok = false;
    const int value = QByteArrayView(digits.constData(), digits.size()).toInt(&ok, 10);
    return ok ? value : 0;
}

// A run's progress in the one form the engine sends for each file: read
// without building a document, which costs more than the rest of the event.
bool isPlainProgress(const QString& payload)
{
    static constexpr QLatin1StringView open("<progress>");
    static constexpr QLatin1StringView close("</progress>");
    const QStringView text = QStringView(payload).trimmed();
    // The strict size test turns away an empty progress element, which all_of below would accept.
    // A tag with attributes fails startsWith, so a total never takes this shortcut.
    if (text.size() <= open.size() + close.size() || !text.startsWith(open) || !text.endsWith(close))
        return false;
    // For <progress>42</progress>, 23 characters less 10 and 11 for the tags leave the 2 digits.
    const QStringView digits = text.mid(open.size(), text.size() - open.size() - close.size());
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int decimalOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString childText(const QDomElement& item, const char* name)
{
    return item.firstChildElement(QLatin1String(name)).text();
}

// The name an item shows; empty leaves room for the kind's fallback text.
QString displayName(const QDomElement& item, int kind)
{
    switch (kind) {
    case 0x2:
    case 0x20:
    case 0x40:
    case 0x80: return childText(item, "subject");
    case 0x4: {
        const QString last = childText(item, "lastname");
        const QString first = childText(item, "firstname");
        // The comma is used only when both parts exist; otherwise the one that is there stands
        // alone.
        if (!last.isEmpty() && !first.isEmpty())
            return last + QStringLiteral(", ") + first;
        return last.isEmpty() ? first : last;
    }
    case 0x200: {
        // An id escaped because the file's name is not UTF-8 ("%2F...") is for
        // the engine; the person reads the name it shows.
        const QString id = childText(item, "id");
        const QString name = childText(item, "name");
        // The id is shown as it is unless it starts with "%2F" and a name was sent; an escaped id
        // without a name is still better than an empty entry.
        return id.startsWith(QLatin1String("%2F")) && !name.isEmpty() ? name : id;
    }
    default: return childText(item, "name");
    }
}

// Gives translation keys, not text to show. For a kind outside the table the caller gets nullptr
// and leaves the name empty.
const char* fallbackKey(int kind)
{
    switch (kind) {
    case 0x2: return "QT_ITEM_MAIL";
    case 0x4: return "QT_ITEM_CONTACT";
    case 0x20: return "QT_ITEM_NOTE";
    case 0x40: return "QT_ITEM_CALENDAR";
    case 0x80: return "QT_ITEM_TASK";
    case 0x200: return "QT_ITEM_FILE";
    case 0x400: return "QT_ITEM_BOOKMARK";
    case 0x4000: return "QT_ITEM_POST";
    default: return nullptr;
    }
}

constexpr int kFindAction = 0x10;

// Why the engine could not take an item: the word it names, or for one that
// names none, a full drive by its codes and otherwise no known reason.
QString failureCause(const QDomElement& error, int code)
{
    // Trimmed so that a cause of blanks counts as none. Without a cause, code 28 gives DISK_FULL
    // and code 13 gives UNKNOWN.
    const QString cause = error.attribute(QStringLiteral("cause")).trimmed();
    if (!cause.isEmpty())
        return cause;
    return code == 5 || code == 28 ? QStringLiteral("DISK_FULL") : QStringLiteral("UNKNOWN");
}

} // namespace

// The entry point for an event of unknown kind, and the one reader here that accepts a null model;
// the others use the model directly. A payload that does not parse has an empty tag name, matches
// no branch and is dropped.
void SyncStartEventParser::parseEvent(Model model, const QString& payload)
{
    if (!model)
        return;
    if (isPlainProgress(payload)) {
        parseProgressEvent(model, payload);
        return;
    }
    const QDomElement root = vl::core::parseXmlOrEmpty(payload).documentElement();
    const QString name = root.tagName();
    if (name == QLatin1String("sync"))
        parseStatusEvent(model, payload);
    else if (name == QLatin1String("progress"))
        root.hasAttribute(QStringLiteral("max")) ? parseMaxSizeEvent(model, payload)
                                                 : parseProgressEvent(model, payload);
    else if (name == QLatin1String("log"))
        addItemSynced(model, root); // read once: a run sends one for each file
    else if (name == QLatin1String("leftout"))
        parseLeftOutEvent(model, payload);
}

void SyncStartEventParser::parseLeftOutEvent(Model model, const QString& payload)
{
    const QDomElement root = vl::core::parseXmlOrEmpty(payload).documentElement();
    const auto count = [&root](const char* name) {
        // A missing, unreadable or negative count becomes 0.
        return qMax(0, decimalOrZero(root.attribute(QLatin1String(name))));
    };
    model->setLeftOut(count("links"), count("folders"));
}

void SyncStartEventParser::parseStatusEvent(Model model, const QString& payload)
{
    // Whatever lacks the word "start" is handled as an end. An end that was not interrupted passes
    // an empty text if a part has been announced, and "notSync" if none has.
    if (!payload.contains(QLatin1String("start"))) {
        // A pass that ended early (its drive gone) says so, as a stopped run's end does.
        const QDomElement end = vl::core::parseXmlOrEmpty(payload).documentElement();
        if (end.attribute(QStringLiteral("status")) == QLatin1String("INTERRUPTED"))
            model->endSync(QStringLiteral("INTERRUPTED"));
        else
            model->endSync(isSync_ ? QStringLiteral("") : QStringLiteral("notSync"));
        return;
    }
    struct Part {
        const char* attribute;
        int bit;
    };
    static const Part parts[] = { { "mailer", vl::model::SSEP_MAILER }, { "favorites", vl::model::SSEP_FAVORITES },
        { "files", vl::model::SSEP_FILES } };
    const QDomElement root = vl::core::parseXmlOrEmpty(payload).documentElement();
    // Collects the announced parts as bits: mailer and files set to "true" give SSEP_MAILER |
    // SSEP_FILES. The run is started even when no part is named.
    int announced = 0;
    if (root.tagName() == QLatin1String("sync")) {
        for (const Part& part : parts) {
            if (root.attribute(QLatin1String(part.attribute)) == QLatin1String("true")) {
                announced |= part.bit;
                isSync_ = true;
            }
        }
    }
    model->startSync(announced);
}

void SyncStartEventParser::parseMaxSizeEvent(Model model, const QString& payload)
{
    // The first word found decides, and with none of them the current part stays. The choice must
    // be made before setMaxItem and is kept for the progress and items that follow.
    if (payload.contains(QLatin1String("mailer")))
        syncType_ = vl::model::SSEP_MAILER;
    else if (payload.contains(QLatin1String("favorites")))
        syncType_ = vl::model::SSEP_FAVORITES;
    else if (payload.contains(QLatin1String("file")))
        syncType_ = vl::model::SSEP_FILES;
    model->setMaxItem(digitsOf(payload), syncType_);
}

void SyncStartEventParser::parseProgressEvent(Model model, const QString& payload)
{
    model->setNewProgession(digitsOf(payload), syncType_);
}

void SyncStartEventParser::parseItemSyncedEvent(Model model, const QString& payload)
{
    addItemSynced(model, vl::core::parseXmlOrEmpty(payload).documentElement());
}

// Shared by parseEvent, which already holds the parsed element, and parseItemSyncedEvent, which
// parses it first.
void SyncStartEventParser::addItemSynced(Model model, const QDomElement& log)
{
    SyncedItem item;
    if (log.tagName() == QLatin1String("log")) {
        const QDomElement error = log.firstChildElement(QStringLiteral("error"));
        if (!error.isNull()) {
            item.setErrorCode(decimalOrZero(error.attribute(QStringLiteral("code"))));
            // Code 0 means no failure, so the item then gets no cause.
            if (item.getErrorCode() != 0)
                item.setFailureCause(failureCause(error, item.getErrorCode()));
        }
        const QDomElement action = log.firstChildElement(QStringLiteral("action"));
        if (!action.isNull()) {
            item.setActionType(decimalOrZero(action.attribute(QStringLiteral("code"))));
            // Entries with this action are not counted as synced: returning here skips the booking
            // at the end, even if an error was read above.
            if (item.getActionType() == kFindAction)
                return;
            const QDomElement entry = action.firstChildElement(QStringLiteral("item"));
            if (!entry.isNull()) {
                item.setType(childText(entry, "itemtype"));
                // The item itself turns the type text into a number, so the kind is read back from
                // it and must be set first.
                const int kind = item.getType();
                QString name = displayName(entry, kind);
                if (name.isEmpty()) {
                    if (const char* key = fallbackKey(kind))
                        name = vl::core::AppActionController::getInstance()->translate(QLatin1String(key));
                }
                item.setName(name);
            }
        }
    }
    model->addItemSynced(item, syncType_);
}

} // namespace vl::parser
