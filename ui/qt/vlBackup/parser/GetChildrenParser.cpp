#include "parser/GetChildrenParser.h"

#include "core/LanguageUtils.h"
#include "core/LocalTime.h"
#include "core/XmlDocument.h"
#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/ItemTypeFlag.h"
#include "model/TreeItem.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace vl::parser {

using vl::model::TreeItem;

namespace {

const QString kTrue = QStringLiteral("true");
const QString kPlaceholderId = QStringLiteral("FOO");

// Text of the named child's first child node; empty when missing.
QString value(const QDomElement& item, const QString& name)
{
    return item.firstChildElement(name).firstChild().nodeValue();
}

bool isTrue(const QDomElement& element, const QString& attribute) { return element.attribute(attribute) == kTrue; }

TreeItem* placeholder()
{
    auto* item = new TreeItem(QStringLiteral("foo"), true);
    item->setId(kPlaceholderId);
    item->setName(kPlaceholderId);
    return item;
}

} // namespace

void GetChildrenParser::parseFS(TreeItem* parent, QString answer, bool listFiles, bool browseFiles)
{
    if (!parent)
        return;
    const QDomElement items = vl::core::parseXmlOrEmpty(answer).documentElement();
    if (items.tagName() != QLatin1String("items"))
        return;
    const QString language = vl::core::AppActionController::getInstance()->getLanguage();
    for (QDomNode node = items.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement entry = node.toElement();
        const bool leaf = value(entry, QStringLiteral("leaf")) == kTrue;
        if (leaf && !listFiles && !browseFiles)
            continue;
        const QString name = value(entry, QStringLiteral("name"));
        QString date;
        const QDomElement modified = entry.firstChildElement(QStringLiteral("lastModification"));
        if (!modified.isNull()) {
            QDate day;
            QTime time;
            if (vl::core::LocalTime::readEngineStamp(modified.firstChild().nodeValue(), day, time))
                date = vl::core::LanguageUtils::convertDateInLanguage(day, time, language);
        }

        auto* item = new TreeItem(name, !listFiles);
        item->setId(value(entry, QStringLiteral("id")));
        item->setName(name);
        item->setIdParent(value(entry, QStringLiteral("parent")));
        item->setUri(value(entry, QStringLiteral("uri")));
        item->setDate(date);
        item->setIsFile(leaf);
        item->setSize(value(entry, QStringLiteral("size")));
        item->setIncluded(!(value(entry, QStringLiteral("isIncluded")) == QLatin1String("0") || listFiles));
        const bool hasChildren = value(entry, QStringLiteral("hasChildren")) == kTrue;
        item->setChildren(hasChildren);

        if ((hasChildren && !listFiles) || (browseFiles && !leaf))
            item->appendChild(placeholder());
        const QDomElement versions = entry.firstChildElement(QStringLiteral("versions"));
        if (!browseFiles) {
            for (QDomNode version = versions.firstChild(); !version.isNull(); version = version.nextSibling()) {
                auto* versionItem = new TreeItem(QList<QVariant>{ name }, item, true);
                versionItem->setName(kPlaceholderId);
                versionItem->setId(version.toElement().text());
                versionItem->setChildItemType(vl::model::ITEM_FILE);
                item->appendChild(versionItem);
            }
        }
        item->setChildItemType(vl::model::ITEM_FILE);
        parent->appendChild(item);
    }
}

void GetChildrenParser::parseFile(TreeItem* parent, QString answer)
{
    if (!parent)
        return;
    QString lastParentId;
    QXmlStreamReader reader(answer);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("child"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.value(QLatin1String("itemtype")) != QLatin1String("ITEM_FOLDER"))
            continue;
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
    if (!lastParentId.isEmpty())
        parent->setId(lastParentId);
}

void GetChildrenParser::parseUriInclusionStateFS(TreeItem* item, QString answer, bool toChildren)
{
    if (!item)
        return;
    const QDomElement uris = vl::core::parseXmlOrEmpty(answer).documentElement();
    if (uris.tagName() != QLatin1String("uris"))
        return;
    int row = 0;
    for (QDomNode node = uris.firstChild(); !node.isNull(); node = node.nextSibling(), ++row) {
        const QDomElement entry = node.toElement();
        const bool included = isTrue(entry, QStringLiteral("included"));
        const bool some = isTrue(entry, QStringLiteral("hasChildrenIncluded"))
            || isTrue(entry, QStringLiteral("hasChildrenExcluded"));
        const auto state = some ? TreeItem::SOME_CHILDREN_INCLUDED
            : included          ? TreeItem::ALL_CHILDREN_INCLUDED
                                : TreeItem::NO_CHILD_INCLUDED;
        TreeItem* target = toChildren ? item->child(row) : item;
        if (!target)
            break; // more entries than rows: the rest name nothing here
        target->setIncluded(included);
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
    for (const auto& entry : kWords)
        if (words.contains(QLatin1String(entry.word)))
            return entry.bits;
    return 0;
}

void DeviceCapacityParser::parse(vl::model::BackupOptionsModel* options, const QString& answer)
{
    if (!options || !answer.contains(QLatin1String("engine")))
        return;
    const QDomElement engine = vl::core::parseXmlOrEmpty(answer).documentElement();
    if (engine.tagName() != QLatin1String("engine"))
        return;
    const QDomElement device = engine.firstChild().toElement();
    if (device.isNull())
        return;
    options->setDeviceCapacity(device.attribute(QStringLiteral("capacity")).toULongLong());
    options->setDeviceFreeSpace(device.attribute(QStringLiteral("free")).toULongLong());
}

} // namespace vl::parser
