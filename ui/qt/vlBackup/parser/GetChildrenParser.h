#pragma once

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace vl::model {
class BackupOptionsModel;
class TreeItem;
} // namespace vl::model

namespace vl::parser {

// Reads the engines' item answers into tree items, and inclusion states and
// target lists into existing items and options.
class GetChildrenParser
{
public:
    // The backup engine's "items" answer: one child per item. listFiles: files
    // too, no check boxes, never included, versions as children; browseFiles:
    // files too, a placeholder under every folder, no versions.
    static void parseFS(vl::model::TreeItem* parent, QString answer, bool listFiles, bool browseFiles);
    // The sync engine's "child" list: folder children of `parent`; may take over the engine's id.
    static void parseFile(vl::model::TreeItem* parent, QString answer);
    // The "uris" answer, by position, to the item's rows (toChildren) or to the item itself.
    static void parseUriInclusionStateFS(vl::model::TreeItem* item, QString answer, bool toChildren);
    // The "targets" answer becomes the options' target list.
    static void parseIncludeExcludeTargetUriFS(QSharedPointer<vl::model::BackupOptionsModel> options, QString answer);
};

// One entry of a restore file list as read from an "items" answer, with its
// date and size already in display form and its version ids.
struct ListedItem {
    QString id;
    QString name;
    QString date;
    QString size;
    bool isFile = false;
    QStringList versions;
};

// Reads an "items" answer into compact list entries in one streaming pass,
// each unit and date translated once per answer rather than once per row.
// False, with no entries, when the answer is no "items" document.
[[nodiscard]] bool readListedItems(const QString& answer, QVector<ListedItem>& entries);

// The ids of the engine's child list ("children" holding one "id" per child),
// in order. False, with no ids, when the answer is no such document.
[[nodiscard]] bool readChildIds(const QString& answer, QStringList& ids);
// The same, for an answer handed over a piece at a time: `nextPiece` gives
// the text that follows, an empty text at the end. A long list is read
// without a whole copy of it.
[[nodiscard]] bool readChildIds(const std::function<QString()>& nextPiece, QStringList& ids);

// Item-type bits of the first engine word found in `words`.
[[nodiscard]] unsigned long mapItemType(const QString& words);

// Reads a drive's capacity and free space into the options.
class DeviceCapacityParser
{
public:
    static void parse(vl::model::BackupOptionsModel* options, const QString& answer);
};

} // namespace vl::parser
