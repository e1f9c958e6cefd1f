// The backup controller's folder trees, drive capacity and restore.

#include "engine/BackupActionController.h"

#include "core/XmlDocument.h"
#include "engine/EngineString.h"
#include "engine/RequestResult.h"
#include "model/BackupOptionsModel.h"
#include "model/ItemTypeFlag.h"
#include "model/RestoreModel.h"
#include "model/TreeItem.h"
#include "parser/GetChildrenParser.h"
#include "vlBackup.h"

#include <QDomDocument>
#include <QFile>

#include <algorithm>
#include <cwchar>

#include <sys/stat.h>

namespace vl::core {

namespace {

bool isError(const QString& answer) { return RequestResult::fromXml(answer).isError(); }

// A path as the engine's answers carry it: the path itself, or, for one
// whose name is not UTF-8, "%2F" and its bytes percent-escaped. Empty for
// anything that is not an absolute path.
QByteArray nativePath(const QString& text)
{
    // "%2Fhome%2Fa%FF" becomes "/home/a" followed by the byte FF. A plain path such as
    // "/home/100%" does not begin with "%2F", so its percent sign stays as it is.
    const QByteArray path = text.startsWith(QLatin1String("%2F"))
        ? QByteArray::fromPercentEncoding(text.toUtf8())
        : QFile::encodeName(text);
    // A zero byte inside the path would end it early for a C call such as stat, which would then
    // look at a different, shorter path.
    if (!path.startsWith('/') || path.contains('\0'))
        return {};
    return path;
}

QByteArray folderOf(const QByteArray& path)
{
    // "/home/a.txt" gives "/home". For "/a.txt" the slash is at index 0, and cutting there would
    // leave an empty path, so the root is returned instead.
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Maps the numeric source to the engine call that names its root. An unknown number gives null,
// which fromEngine turns into an empty id.
const wchar_t* rootIdCall(int source)
{
    switch (source) {
    case 0: return vlBackup_GetLocalHostFileSystemDaoRoot();
    case 1: return vlBackup_OnlineGetLocalHostFileSystemDaoRoot();
    case 2: return vlBackup_GetHostFileSystemDaoRoot();
    case 3: return vlBackup_GetDeviceFileSystemDaoRoot();
    default: return nullptr;
    }
}

// The options' current targets as the engine reads them: a lone "targets" element.
QString targetsDocument(const QSharedPointer<vl::model::BackupOptionsModel>& options)
{
    // The nodes are cloned because appending a node that already has a parent moves it, which
    // would take the targets out of the options' own tree. Null options give an empty "targets"
    // element.
    QDomDocument document;
    QDomElement targets = document.createElement(QStringLiteral("targets"));
    if (options) {
        const QDomNodeList nodes = options->getTargets();
        for (int i = 0; i < nodes.size(); ++i)
            targets.appendChild(nodes.at(i).cloneNode(true));
    }
    // Written as the document's only element: no declaration, and the
    // indentation starts at the left margin.
    document.appendChild(targets);
    return document.toString(2);
}

} // namespace

QString BackupActionController::getRootId(QString /*source*/, int type) { return fromEngine(rootIdCall(type)); }

// Fills the parent with the details of the children of id. When either engine call behind
// getChildItems fails, the text is empty and the parent is left as it was.
void BackupActionController::getChildren(
    vl::model::TreeItem* parent, QString /*source*/, int /*type*/, QString id, int itemTypes, int /*flag*/, int device)
{
    const QString items = getChildItems(id);
    if (items.isEmpty())
        return;
    // The test is for equality, not for a bit: only files and folders together, with no further
    // flag, make a file list. The device setting counts for the other lists alone, and only when
    // it is 1.
    const bool fileList = itemTypes == (vl::model::ITEM_FILE | vl::model::ITEM_FOLDER);
    vl::parser::GetChildrenParser::parseFS(parent, items, fileList, !fileList && device == 1);
}

// Takes two engine calls, the first for the child list and the second for the details. An error in
// either gives an empty string, which getChildren takes as nothing to show.
QString BackupActionController::getChildItems(const QString& id)
{
    const QString children = fromEngine(vlBackup_GetChildren(EngineString(id), 0));
    if (isError(children))
        return {};
    // The child list is itself the request for the children's details.
    const QString items = fromEngine(vlBackup_ReadItems(EngineString(children), 0));
    return isError(items) ? QString() : items;
}

// Returns the ids without the second engine call that getChildItems makes for details.
QStringList BackupActionController::getChildIds(const QString& id)
{
    // Read as it is converted, a piece at a time: a long folder's list is
    // large and is needed only as its ids. An error answer is no child list.
    const wchar_t* children = vlBackup_GetChildren(EngineString(id), 0);
    // The pieces are read straight from the engine's own buffer, not from a copy, so no other
    // engine call belongs between here and the end of the reading. A null answer counts as length
    // 0.
    const std::size_t length = children ? std::wcslen(children) : 0;
    std::size_t at = 0;
    QStringList ids;
    (void)vl::parser::readChildIds(
        [&]() {
            constexpr std::size_t kPiece = 1 << 16;
            // A list of 150000 characters comes in pieces of 65536, 65536 and 18928; after that
            // the size is 0 and each further piece is empty.
            const std::size_t size = std::min(kPiece, length - at);
            const QString piece = QString::fromWCharArray(children + at, qsizetype(size));
            at += size;
            return piece;
        },
        ids);
    return ids;
}

QString BackupActionController::readItems(QString request, int /*type*/, QString /*source*/)
{
    const QString answer = fromEngine(vlBackup_ReadItems(EngineString(request), 0));
    return isError(answer) ? QString() : answer;
}

// Sends the options' present targets along with the uri and lets the parser apply the engine's
// answer to the same options. The tree item is not touched; getUriInclusionState is the call that
// passes one to the parser.
void BackupActionController::includeTargetFolder(
    vl::model::TreeItem* /*item*/, QSharedPointer<vl::model::BackupOptionsModel> options, QString uri)
{
    const QString answer
        = fromEngine(vlBackup_IncludeTargetUri(EngineString(targetsDocument(options)), EngineString(uri)));
    vl::parser::GetChildrenParser::parseIncludeExcludeTargetUriFS(options, answer);
}

void BackupActionController::excludeTargetFolder(
    vl::model::TreeItem* /*item*/, QSharedPointer<vl::model::BackupOptionsModel> options, QString uri)
{
    const QString answer
        = fromEngine(vlBackup_ExcludeTargetUri(EngineString(targetsDocument(options)), EngineString(uri)));
    vl::parser::GetChildrenParser::parseIncludeExcludeTargetUriFS(options, answer);
}

// Judges the request against the targets now held in the options, so changes made there count
// before they are saved. The answer is applied to the item, not to the options.
void BackupActionController::getUriInclusionState(
    vl::model::TreeItem* item, QSharedPointer<vl::model::BackupOptionsModel> options, QString request, bool forChildren)
{
    const QString answer
        = fromEngine(vlBackup_GetUriInclusionState(EngineString(targetsDocument(options)), EngineString(request)));
    vl::parser::GetChildrenParser::parseUriInclusionStateFS(item, answer, forChildren);
}

// This and the four string-only forms after it satisfy the interface with fixed answers or empty
// bodies and do not ask the engine. The overloads that take the options model do the work.
bool BackupActionController::isFolderInTargets(QString, QString, QString) { return true; }

void BackupActionController::getUriInclusionState(QString, QString, QString) { }

bool BackupActionController::hasChidlrenIncluded(QString, QString, QString) { return false; }

void BackupActionController::excludeTargetFolder(QString, QString, QString, bool) { }

void BackupActionController::includeTargetFolder(QString, QString, QString, bool) { }

// Turns an item id into a path on this machine: the source's root id and the item id go to the
// engine, and the uri in its answer is decoded by nativePath. With folder set and currentFolder
// not, the result is the folder that holds the item. The result is empty for source 1 and for
// numbers above 3.
QByteArray BackupActionController::localPath(QString itemId, bool folder, unsigned long source, bool currentFolder)
{
    if (source != 0 && source != 2 && source != 3)
        return {};
    const EngineString id(itemId);
    const QString rootId = fromEngine(rootIdCall(int(source)));
    const QString answer = fromEngine(vlBackup_GetDeviceUriFromItem(id, EngineString(rootId)));
    if (isError(answer)) {
        // The empty result already tells the caller, so the error is dropped here and not left for
        // a later call to find.
        vlBackup_ClearLastError();
        return {};
    }
    const QDomElement root = vl::core::parseXmlOrEmpty(answer).documentElement();
    QByteArray path = nativePath(root.tagName() == QLatin1String("uri") ? root.text() : QString());
    if (folder && !currentFolder)
        path = folderOf(path);
    struct stat info {
    };
    // stat follows symbolic links, so a link whose target is gone gives an empty result, like a
    // path that does not exist.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return {};
    return path;
}

QUrl BackupActionController::getUri(QString itemId, bool folder, unsigned long source, bool currentFolder)
{
    const QByteArray path = localPath(std::move(itemId), folder, source, currentFolder);
    if (path.isEmpty())
        return {};
    // Percent-encoded bytes: "#", "%" and "?" stay part of the path, and a
    // name that is not UTF-8 keeps its own bytes.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

// Refreshes the root of type 0. A failure is not reported: the error is cleared and the caller
// hears nothing.
void BackupActionController::refreshLocalHostDao()
{
    const QString answer = fromEngine(vlBackup_RefreshLocalDao(EngineString(getRootId(QString(), 0))));
    if (isError(answer))
        vlBackup_ClearLastError();
}

void BackupActionController::getDeviceCapacity(vl::model::BackupOptionsModel* options, const QString& path)
{
    const QString answer = fromEngine(vlBackup_GetDeviceCapacity(EngineString(path)));
    if (!isError(answer))
        vl::parser::DeviceCapacityParser::parse(options, answer);
}

void BackupActionController::rescanDevice() { vlBackup_RescanPluggedDevices(); }

// The list is cleared first, so it holds just the newest item, the one startRestoreOnFile reads at
// index 0. Adding a second item replaces the first.
bool BackupActionController::addItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    if (restore) {
        restore->clearItemId();
        restore->addItemId(id);
    }
    return true;
}

bool BackupActionController::removeItemToRestoreOnFile(QString, QSharedPointer<vl::model::RestoreModel>)
{
    return false;
}

void BackupActionController::clearItemToRestoreOnFile(QSharedPointer<vl::model::RestoreModel> restore)
{
    if (restore)
        restore->clearItemId();
}

// False has two meanings, told apart by the refusal text. With no path or no item the engine is
// not asked and the refusal stays empty; when the engine refuses, its message is stored. The run
// model is taken over in both cases.
bool BackupActionController::startRestoreOnFile(
    QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore)
{
    m_syncStartModel = run;
    if (restore)
        restore->setRefusal(QString());
    if (!restore || restore->getPath().isEmpty() || restore->getItemAt(0).isEmpty())
        return false;
    vlBackup_ClearLastError();
    const RequestResult result = refusalOf(
        fromEngine(vlBackup_StartRestore(EngineString(restore->getItemAt(0)), EngineString(restore->getPath()))));
    restore->setRefusal(result.isError() ? result.getMessage() : QString());
    return !result.isError();
}

// Unlike startRestoreOnFile, this does not check for missing targets or path: they go to the
// engine as empty strings, and it decides. With a null restore model there is nowhere to keep the
// message, so the return value alone shows a refusal.
bool BackupActionController::restoreFromIdList(
    QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore)
{
    m_syncStartModel = run;
    const QString targets = restore ? restore->getTargets() : QString();
    const QString path = restore ? restore->getPath() : QString();
    vlBackup_ClearLastError();
    const RequestResult result
        = refusalOf(fromEngine(vlBackup_StartRestoreFromIdList(EngineString(targets), EngineString(path))));
    if (restore)
        restore->setRefusal(result.isError() ? result.getMessage() : QString());
    return !result.isError();
}

void BackupActionController::stopRestore() { vlBackup_StopRestore(); }

bool BackupActionController::copyFile(const QString& source, const QString& destination)
{
    // Success is the empty answer; anything else, error document or not, is a failure.
    if (fromEngine(vlBackup_CopyFile(EngineString(source), EngineString(destination))).isEmpty())
        return true;
    // The caller learns only that the copy failed; the error's text is dropped here.
    vlBackup_ClearLastError();
    return false;
}

} // namespace vl::core
