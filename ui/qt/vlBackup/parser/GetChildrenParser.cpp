/*
 * Turns the engines' XML answers into tree rows, list entries, id lists and option values. An
 * "items" answer goes through readItems, which pushes one item at a time into a sink: parseFS
 * collects the items first and builds rows afterwards, while readListedItems converts them on the
 * fly and empties its result on failure. The id list and the inclusion states have streaming loops
 * of their own that count element depth by hand, and the small target and drive answers are read
 * through the DOM. Except in parseFile, a malformed streamed answer leaves rows untouched and
 * result lists empty.
 */
#include "parser/GetChildrenParser.h"

#include "core/FileUtils.h"
#include "core/LanguageUtils.h"
#include "core/LocalTime.h"
#include "core/XmlDocument.h"
#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/ItemTypeFlag.h"
#include "model/TreeItem.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <utility>

namespace vl::parser {

using vl::model::TreeItem;

namespace {

const QString kTrue = QStringLiteral("true");
// Serves as id and name of a placeholder and as the name of version rows too, so the id is what
// tells the two apart.
const QString kPlaceholderId = QStringLiteral("FOO");

TreeItem* placeholder()
{
    // The raw pointer goes straight into appendChild in parseFS; nothing here deletes it.
    auto* item = new TreeItem(QStringLiteral("foo"), true);
    item->setId(kPlaceholderId);
    item->setName(kPlaceholderId);
    return item;
}

} // namespace

namespace {

// The values of one item of an "items" answer, read as the DOM reads them:
// each field is the value of the first child node of the item's first child
// element of that name.
struct ItemFields {
    // The values index both arrays below and the name table in fieldOf, and serve as bit numbers
    // for the `wanted` mask, so a new field needs its name at the same position there and must
    // stand before Count.
    enum Field { Leaf, Name, Id, Parent, Uri, Size, IsIncluded, HasChildren, LastModification, Count };
    QString values[Count];
    // Tells an element that is there but empty from one that is missing, which a blank string
    // alone cannot do.
    bool present[Count] = {};
    QStringList versions;
};

int fieldOf(QStringView name)
{
    // In the order of ItemFields::Field, because the index found is returned as the field.
    static const char* const names[ItemFields::Count]
        = { "leaf", "name", "id", "parent", "uri", "size", "isIncluded", "hasChildren", "lastModification" };
    for (int i = 0; i < ItemFields::Count; ++i) {
        if (name == QLatin1String(names[i]))
            return i;
    }
    // Unknown names, "versions" among them, give -1, which readItems takes as "keep nothing".
    return -1;
}

// Text of the node the reader is on, for a node the DOM keeps as its own.
bool isOwnNode(const QXmlStreamReader& reader)
{
    switch (reader.tokenType()) {
    // Line breaks and indentation between elements must not count as nodes, or they would become
    // empty items and versions. Blank text inside a CDATA section does count.
    case QXmlStreamReader::Characters: return !reader.isWhitespace() || reader.isCDATA();
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::StartElement: return true;
    default: return false;
    }
}

// Reads the whole answer in one streaming pass, handing each item to `sink`
// as soon as it is read, so that what an item needs only while it is read is
// freed before the next. False when the answer is not an "items" document or
// not well formed: the caller then uses nothing it was handed.
// Only the fields in `wanted` (bits of ItemFields::Field) are kept.
template <typename Sink> bool readItems(const QString& answer, Sink&& sink, unsigned wanted = ~0u)
{
    // One buffer serves the whole answer. It is reset at each item's start tag, so a sink may move
    // its strings out freely.
    ItemFields current;
    ItemFields* item = &current;
    QXmlStreamReader reader(answer);
    // Names are compared as written, prefix included, and a prefix that was never declared is no
    // error.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int field = -1; // the field whose first child node is awaited, or is being read
    bool fieldStarted = false;
    bool inVersions = false;
    bool versionsSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Raised before the branches below and lowered after them, so the start and the end
            // tag of an element both see that element's own depth.
            ++depth;
            if (depth == 1 && reader.qualifiedName() != QLatin1String("items"))
                return false;
        }
        // Depth 2: the item nodes; 3: their fields; 4: the versions.
        if (depth == 1 && token != QXmlStreamReader::EndElement && isOwnNode(reader)
            && token != QXmlStreamReader::StartElement) {
            sink(ItemFields()); // a node that is no element still counts as an (empty) item
        } else if (depth == 2 && token == QXmlStreamReader::StartElement) {
            current = ItemFields();
            versionsSeen = false;
        } else if (depth == 3 && token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.qualifiedName();
            field = fieldOf(name);
            // An unwanted field is dropped before it is marked present, so a sink sees it as
            // missing.
            if (field >= 0 && !(wanted & (1u << field)))
                field = -1;
            // The first element of a name wins: with two "size" elements in an item, the second is
            // ignored even if the first was empty.
            if (field >= 0 && item->present[field])
                field = -1;
            if (field >= 0)
                item->present[field] = true;
            fieldStarted = false;
            // Likewise the first "versions" element counts and later ones in the same item are
            // passed over.
            inVersions = !versionsSeen && name == QLatin1String("versions");
            versionsSeen = versionsSeen || inVersions;
        } else if (depth >= 3 && field >= 0 && isOwnNode(reader)) {
            // The first child node only: a text (or comment) gives the value, an element none.
            if (!fieldStarted && (token == QXmlStreamReader::Characters || token == QXmlStreamReader::Comment))
                item->values[field] = reader.text().toString();
            fieldStarted = true;
            // Ends the wait after one node, so text that follows a comment or a nested element
            // cannot become the value.
            field = -1;
        } else if (inVersions
            && ((depth == 3 && token != QXmlStreamReader::StartElement && isOwnNode(reader))
                || (depth == 4 && token == QXmlStreamReader::StartElement))) {
            // Each node of "versions" is a version; only an element has an id.
            item->versions.append(QString());
        } else if (inVersions && depth >= 4 && token == QXmlStreamReader::Characters && isOwnNode(reader)) {
            // last() is valid here because depth 4 is reached only through a start tag that has
            // just appended an entry. Text split over several tokens or nested deeper is joined
            // into the same id.
            item->versions.last() += reader.text();
        }
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 3) {
                field = -1;
                inVersions = false;
            }
            // The item is complete at its end tag; one cut off by the end of the text is never
            // handed on.
            if (depth == 2)
                sink(std::move(current));
            --depth;
        }
    }
    // A truncated text shows up only here, after the sink may already have received many items.
    return !reader.hasError();
}

} // namespace

void GetChildrenParser::parseFS(TreeItem* parent, QString answer, bool listFiles, bool browseFiles)
{
    if (!parent)
        return;
    // Collected before any row is made, so that an answer breaking off halfway adds nothing to the
    // parent.
    QVector<ItemFields> entries;
    if (!readItems(answer, [&entries](ItemFields&& item) { entries.append(std::move(item)); }))
        return;
    const QString language = vl::core::AppActionController::getInstance()->getLanguage();
    for (const ItemFields& entry : entries) {
        const bool leaf = entry.values[ItemFields::Leaf] == kTrue;
        // Without either file mode the tree shows folders alone.
        if (leaf && !listFiles && !browseFiles)
            continue;
        const QString& name = entry.values[ItemFields::Name];
        QString date;
        // A missing or unreadable stamp leaves the date null; the row is still added.
        if (entry.present[ItemFields::LastModification]) {
            QDate day;
            QTime time;
            if (vl::core::LocalTime::readEngineStamp(entry.values[ItemFields::LastModification], day, time))
                date = vl::core::LanguageUtils::convertDateInLanguage(day, time, language);
        }

        auto* item = new TreeItem(name, !listFiles);
        item->setId(entry.values[ItemFields::Id]);
        item->setName(name);
        item->setIdParent(entry.values[ItemFields::Parent]);
        item->setUri(entry.values[ItemFields::Uri]);
        item->setDate(date);
        item->setIsFile(leaf);
        item->setSize(entry.values[ItemFields::Size]);
        // Only an explicit "0" excludes: an item without "isIncluded" counts as included, unless
        // files are being listed, where no row is.
        item->setIncluded(!(entry.values[ItemFields::IsIncluded] == QLatin1String("0") || listFiles));
        const bool hasChildren = entry.values[ItemFields::HasChildren] == kTrue;
        item->setChildren(hasChildren);

        // In the plain folder tree the engine's "hasChildren" decides. When browsing, each folder
        // gets a placeholder even if "hasChildren" is not "true".
        if ((hasChildren && !listFiles) || (browseFiles && !leaf))
            item->appendChild(placeholder());
        if (!browseFiles) {
            for (const QString& version : entry.versions) {
                // A version row shows the file's name but carries the version as its id.
                auto* versionItem = new TreeItem(QList<QVariant>{ name }, item, true);
                versionItem->setName(kPlaceholderId);
                versionItem->setId(version);
                versionItem->setChildItemType(vl::model::ITEM_FILE);
                item->appendChild(versionItem);
            }
        }
        item->setChildItemType(vl::model::ITEM_FILE);
        parent->appendChild(item);
    }
}

bool readListedItems(const QString& answer, QVector<ListedItem>& entries)
{
    entries.clear();
    const auto controller = vl::core::AppActionController::getInstance();
    const QString language = controller->getLanguage();
    // Translated unit names by unit index, filled on first use; a null string marks a slot not
    // asked for yet.
    QString units[4];
    QString lastStamp;
    QString lastDate;
    QString lastBytes;
    QString lastSize;
    // The mask at the end sets bits 0, 1, 2, 5 and 8, which makes 295. Parent, uri and the two
    // inclusion fields are thus never copied, which matters for long lists.
    const bool read = readItems(
        answer,
        [&](ItemFields&& item) {
            ListedItem entry;
            entry.id = std::move(item.values[ItemFields::Id]);
            entry.name = std::move(item.values[ItemFields::Name]);
            entry.isFile = item.values[ItemFields::Leaf] == kTrue;
            entry.versions = std::move(item.versions);
            // Kept for as long as the row: without the room they grew with.
            for (QString& version : entry.versions)
                version.squeeze();
            entry.versions.squeeze();
            if (const QString& stamp = item.values[ItemFields::LastModification];
                item.present[ItemFields::LastModification]) {
                // The null test makes the first row convert its stamp even when that is empty and
                // so equals the initial lastStamp. A stamp that could not be read is tried again
                // on the next row, since its date stays null.
                if (stamp != lastStamp || lastDate.isNull()) {
                    QDate day;
                    QTime time;
                    lastDate = vl::core::LocalTime::readEngineStamp(stamp, day, time)
                        ? vl::core::LanguageUtils::convertDateInLanguage(day, time, language)
                        : QString();
                    lastStamp = stamp;
                }
                entry.date = lastDate; // shared with the neighbours of the same second
            }
            if (const QString& bytes = item.values[ItemFields::Size]; !bytes.isEmpty()) {
                // lastBytes starts empty and `bytes` is not empty here, so the first sized row is
                // always formatted.
                if (bytes != lastBytes) {
                    const QPair<QString, int> formatted = vl::core::FileUtils::getFormattedFileSize(bytes);
                    // The bound keeps the index within the four slots, whatever unit number comes
                    // back.
                    QString& unit = units[qBound(0, formatted.second, 3)];
                    if (unit.isNull())
                        unit = controller->translate(vl::core::FileUtils::getSizeUnitKey(formatted.second));
                    lastSize = formatted.first + QLatin1Char(' ') + unit;
                    lastBytes = bytes;
                }
                entry.size = lastSize; // shared with neighbours of the same size
            }
            entries.append(std::move(entry));
        },
        (1u << ItemFields::Leaf) | (1u << ItemFields::Name) | (1u << ItemFields::Id) | (1u << ItemFields::Size)
            | (1u << ItemFields::LastModification));
    // Rows read before the error must not pass for a complete list.
    if (!read)
        entries.clear();
    return read;
}

bool readChildIds(const std::function<QString()>& nextPiece, QStringList& ids)
{
    ids.clear();
    // Starts without data: the first readNext reports a premature end, and that is what fetches
    // the first piece.
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    QString id;
    int depth = 0;
    bool inId = false;
    bool ended = false;
    // The reader does not see a "]]>" whose brackets end one piece: trailing
    // brackets wait for the next piece, so the verdict is that of the whole text.
    QString held;
    bool allGiven = false;
    while (!ended) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // A premature end means that more text is needed; any other error is final and leads
            // to the failure exit below.
            if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                break;
            // Once an empty piece has come, nextPiece is not called again.
            QString piece = allGiven ? QString() : nextPiece();
            allGiven = piece.isEmpty();
            // With the text used up and no brackets waiting, the list can no longer be closed.
            if (allGiven && held.isEmpty())
                break;
            // Brackets held from the last piece go in front of the new one to restore the original
            // order.
            piece.prepend(std::exchange(held, QString()));
            qsizetype brackets = 0;
            // Up to two trailing brackets are held, as many as "]]>" has. For the pieces "a]]" and
            // ">b" the reader gets "a" and then "]]>b", and so meets the sequence whole. At the
            // end of the text nothing is held back, so the last brackets are read too.
            while (!allGiven && brackets < 2 && brackets < piece.size()
                && piece.at(piece.size() - 1 - brackets) == QLatin1Char(']'))
                ++brackets;
            held = piece.right(brackets);
            piece.chop(brackets);
            reader.addData(piece);
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1 && reader.qualifiedName() != QLatin1String("children"))
                break;
            // Only an "id" directly under the root starts an entry; deeper ones do not.
            if (depth == 2 && reader.qualifiedName() == QLatin1String("id")) {
                inId = true;
                id.clear();
            }
        } else if (token == QXmlStreamReader::Characters && inId) {
            // Appended rather than assigned, since an id cut by a piece boundary arrives in
            // several tokens.
            id += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && inId) {
                ids.append(id);
                inId = false;
            }
            // The list ends with its element: what may follow it is not waited for.
            ended = --depth == 0;
        }
    }
    // Reached with false after a wrong root, malformed text or a missing end tag. An empty
    // "children" element does end the list and gives true with no ids.
    if (!ended) {
        ids.clear();
        return false;
    }
    return true;
}

bool readChildIds(const QString& answer, QStringList& ids)
{
    bool given = false;
    return readChildIds(
        [&]() {
            if (given)
                return QString();
            // The second call returns an empty text, which readChildIds takes as the end. An empty
            // answer is therefore refused at once.
            given = true;
            return answer;
        },
        ids);
}

void GetChildrenParser::parseFile(TreeItem* parent, QString answer)
{
    if (!parent)
        return;
    QString lastParentId;
    // A level asks for the children of each of its folders: one reader for
    // all of them, since making a reader costs more than a small answer.
    thread_local QXmlStreamReader reader;
    // The reader is shared by the calls on a thread, so parseFile must not be entered again from
    // within its own loop: the inner call would clear the outer one's text.
    reader.clear();
    reader.addData(answer);
    // Lets go of the answer on leaving; otherwise the thread would hold the last text until the
    // next call.
    const auto done = qScopeGuard([] { reader.clear(); });
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("child"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.value(QLatin1String("itemtype")) != QLatin1String("ITEM_FOLDER"))
            continue;
        // Noted before the comparison, so that a folder entry naming another parent can still
        // supply the id set at the end.
        lastParentId = attributes.value(QLatin1String("idParent")).toString();
        if (parent->getId() != lastParentId)
            continue;
        const QString name = attributes.value(QLatin1String("name")).toString();
        auto* item = new TreeItem(name, true);
        item->setId(attributes.value(QLatin1String("id")).toString());
        item->setIdParent(lastParentId);
        item->setName(name);
        item->setChildItemType(mapItemType(attributes.value(QLatin1String("childType")).toString()));
        item->setIncluded(false);
        item->setChildrenIncluded(TreeItem::NO_CHILD_INCLUDED);
        item->setChildren(false);
        parent->appendChild(item);
    }
    // The last folder entry's parent id wins. If the parent has id "5" and the folders name "7",
    // no row is added now, but the parent becomes "7" and a later call with the same answer adds
    // them. The change waits until after the loop so that all entries are compared with the same
    // id.
    if (!lastParentId.isEmpty())
        parent->setId(lastParentId);
}

void GetChildrenParser::parseUriInclusionStateFS(TreeItem* item, QString answer, bool toChildren)
{
    if (!item)
        return;
    // One streaming pass; a node of "uris" that is no element counts as a row with no state.
    struct State {
        bool included = false;
        bool some = false;
    };
    // Applied only after the text has been read without error, so that a broken answer leaves the
    // rows as they were.
    QVector<State> states;
    QXmlStreamReader reader(answer);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth == 1 && reader.qualifiedName() != QLatin1String("uris"))
                return;
            if (depth == 2) {
                const QXmlStreamAttributes attributes = reader.attributes();
                const auto isTrue
                    = [&attributes](const char* name) { return attributes.value(QLatin1String(name)) == kTrue; };
                // Either attribute means a mixed state below this item.
                states.append({ isTrue("included"), isTrue("hasChildrenIncluded") || isTrue("hasChildrenExcluded") });
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (depth == 1 && isOwnNode(reader)) {
            // Keeps the positions aligned: without this row the states that follow would land one
            // row too early.
            states.append(State());
        }
    }
    if (reader.hasError())
        return;
    int row = 0;
    for (const State& entry : states) {
        // A mixed state outranks `included`: an included folder with an excluded child becomes
        // SOME_CHILDREN_INCLUDED, while setIncluded still gets true.
        const auto state = entry.some ? TreeItem::SOME_CHILDREN_INCLUDED
            : entry.included          ? TreeItem::ALL_CHILDREN_INCLUDED
                                      : TreeItem::NO_CHILD_INCLUDED;
        // For the item itself each entry is written to the same target, so the last one stands.
        TreeItem* target = toChildren ? item->child(row++) : item;
        if (!target)
            break; // more entries than rows: the rest name nothing here
        target->setIncluded(entry.included);
        target->setChildrenIncluded(state);
    }
}

void GetChildrenParser::parseIncludeExcludeTargetUriFS(
    QSharedPointer<vl::model::BackupOptionsModel> options, QString answer)
{
    if (!options)
        return;
    const QDomDocument document = vl::core::parseXmlOrEmpty(answer);
    const QDomElement targets = document.documentElement();
    // Another root element leaves the present targets alone, whereas an empty "targets" element
    // replaces them with an empty list.
    if (targets.tagName() == QLatin1String("targets"))
        options->setTargets(targets.childNodes());
}

unsigned long mapItemType(const QString& words)
{
    static const struct {
        const char* word;
        unsigned long bits;
    } kWords[] = {
        { "ITEM_BOOKMARK", vl::model::ITEM_BOOKMARK },
        { "ITEM_CALENDAR", vl::model::ITEM_CALENDAR },
        { "ITEM_CONTACT", vl::model::ITEM_CONTACT },
        { "ITEM_FILE", vl::model::ITEM_FILE },
        { "ITEM_FOLDER", vl::model::ITEM_FOLDER },
        { "ITEM_MAIL", vl::model::ITEM_MAIL },
        { "ITEM_NOTES", vl::model::ITEM_NOTES },
        { "ITEM_POST", vl::model::ITEM_POST },
        { "ITEM_TASK", vl::model::ITEM_TASK },
    };
    // The table's order decides, not the order in the text: "ITEM_MAIL ITEM_CONTACT" gives
    // ITEM_CONTACT. No known word gives 0.
    for (const auto& entry : kWords)
        if (words.contains(QLatin1String(entry.word)))
            return entry.bits;
    return 0;
}

void DeviceCapacityParser::parse(vl::model::BackupOptionsModel* options, const QString& answer)
{
    // A cheap text search spares building a DOM for answers that cannot match.
    if (!options || !answer.contains(QLatin1String("engine")))
        return;
    const QDomElement engine = vl::core::parseXmlOrEmpty(answer).documentElement();
    if (engine.tagName() != QLatin1String("engine"))
        return;
    const QDomElement device = engine.firstChild().toElement();
    if (device.isNull())
        return;
    // An attribute that is missing or not a number reads as 0, so both values are overwritten once
    // a device element is found.
    options->setDeviceCapacity(device.attribute(QStringLiteral("capacity")).toULongLong());
    options->setDeviceFreeSpace(device.attribute(QStringLiteral("free")).toULongLong());
}

} // namespace vl::parser
