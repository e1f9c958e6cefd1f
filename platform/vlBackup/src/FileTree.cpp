// The engine's header names a member "emit": it comes before any Qt header.
#include "Engine.h"

#include "FileTree.h"
#include "Selection.h"
#include "Worker.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace vl::engine::tree {

namespace {

const QString kDevicePrefix = QStringLiteral("device:");
const QString kVersionPrefix = QStringLiteral("version:");
const QString kStampFormat = QStringLiteral("yyyyMMdd'T'hhmmss");

QString fromWide(const wchar_t* text) { return QString::fromWCharArray(text); }

struct Node {
    enum Kind { Invalid, LocalRoot, DeviceRoot, Local, Device, Version } kind = Invalid;
    QString path; // where the data lies
    QString original; // the item's own place (its uri)
    QString stamp;
};

// Ids come from outside and must not lead out of the folders they name.
using selection::isSafeAbsolute;
using selection::isUnder;

QString joined(const QString& folder, const QString& absolute)
{
    return absolute == QLatin1String("/") ? folder : folder + absolute;
}

QString filesFolder(const Places& places) { return places.deviceFolder + QStringLiteral("/files"); }
QString versionsFolder(const Places& places) { return places.deviceFolder + QStringLiteral("/versions"); }

Node resolve(const Places& places, const QString& id)
{
    Node node;
    if (id == fromWide(kLocalHostRoot) || id == fromWide(kOnlineLocalHostRoot) || id == fromWide(kHostRoot)) {
        node.kind = Node::LocalRoot;
        node.path = node.original = places.localRoot;
    } else if (id == fromWide(kDeviceRoot)) {
        node.kind = Node::DeviceRoot;
        node.path = filesFolder(places);
        node.original = QStringLiteral("/");
    } else if (id.startsWith(QLatin1Char('/'))) {
        if (isSafeAbsolute(id) && isUnder(id, places.localRoot)) {
            node.kind = Node::Local;
            node.path = node.original = id;
        }
    } else if (id.startsWith(kDevicePrefix)) {
        const QString original = id.mid(kDevicePrefix.size());
        if (isSafeAbsolute(original)) {
            node.kind = Node::Device;
            node.original = original;
            node.path = joined(filesFolder(places), original);
        }
    } else if (id.startsWith(kVersionPrefix)) {
        const QString rest = id.mid(kVersionPrefix.size());
        const int at = rest.lastIndexOf(QLatin1Char('@'));
        const QString original = rest.left(at);
        const QString stamp = rest.mid(at + 1);
        if (at > 0 && isSafeAbsolute(original) && !stamp.isEmpty() && !stamp.contains(QLatin1Char('/'))
            && stamp != QLatin1String("..") && stamp != QLatin1String(".")) {
            node.kind = Node::Version;
            node.original = original;
            node.stamp = stamp;
            node.path = joined(versionsFolder(places), original) + QLatin1Char('/') + stamp;
        }
    }
    return node;
}

bool onDevice(const Node& node) { return node.kind == Node::DeviceRoot || node.kind == Node::Device; }

QString childId(const Node& parent, const QString& name)
{
    const QString base = parent.original == QLatin1String("/") ? QString() : parent.original;
    const QString original = base + QLatin1Char('/') + name;
    return onDevice(parent) ? kDevicePrefix + original : original;
}

QString parentId(const Places& places, const Node& node)
{
    const QString parent = QFileInfo(node.original).path();
    if (node.kind == Node::Device)
        return parent == QLatin1String("/") ? fromWide(kDeviceRoot) : kDevicePrefix + parent;
    if (node.kind == Node::Version)
        return kDevicePrefix + node.original;
    return node.original == places.localRoot || parent == places.localRoot ? fromWide(kLocalHostRoot) : parent;
}

QStringList entryNames(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::DirsFirst);
}

bool hasEntries(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return it.hasNext();
}

void element(std::wstring& out, const wchar_t* name, const QString& value)
{
    out += L'<';
    out += name;
    out += L'>';
    out += value.toHtmlEscaped().toStdWString();
    out += L"</";
    out += name;
    out += L'>';
}

std::wstring item(const Places& places, const QString& id)
{
    const Node node = resolve(places, id);
    if (node.kind == Node::Invalid || node.kind == Node::LocalRoot || node.kind == Node::DeviceRoot)
        return {};
    const QFileInfo info(node.path);
    if (!info.exists())
        return {};
    const bool leaf = !info.isDir();
    std::wstring out = L"<item>";
    element(out, L"id", id);
    element(out, L"name", QFileInfo(node.original).fileName());
    element(out, L"parent", parentId(places, node));
    element(out, L"leaf", leaf ? QStringLiteral("true") : QStringLiteral("false"));
    element(out, L"uri", node.original);
    element(out, L"hasChildren", !leaf && hasEntries(node.path) ? QStringLiteral("true") : QStringLiteral("false"));
    if (leaf)
        element(out, L"size", QString::number(info.size()));
    const QDateTime stamp = QDateTime::fromString(node.stamp, kStampFormat);
    element(out, L"lastModification", (stamp.isValid() ? stamp : info.lastModified()).toString(kStampFormat));
    if (leaf && node.kind == Node::Device) {
        const QStringList stamps
            = QDir(joined(versionsFolder(places), node.original)).entryList(QDir::Files, QDir::Name);
        if (!stamps.isEmpty()) {
            out += L"<versions>";
            for (const QString& versionStamp : stamps)
                element(out, L"version", kVersionPrefix + node.original + QLatin1Char('@') + versionStamp);
            out += L"</versions>";
        }
    }
    out += L"</item>";
    return out;
}

// Texts of the elements named `name` just below the document element.
QStringList listTexts(const QString& xml, const QString& name)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && reader.name() == name) {
                texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return texts;
}

bool covers(const QString& target, const QString& id)
{
    if (target.isEmpty())
        return false;
    return id == target || id.startsWith(target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/'));
}

// The deepest target covering `id` decides.
bool isIncluded(const std::vector<Target>& targets, const QString& id)
{
    const Target* deepest = nullptr;
    for (const Target& target : targets)
        if (covers(target.id, id) && (!deepest || target.id.size() > deepest->id.size()))
            deepest = &target;
    return deepest && !deepest->excluded;
}

std::wstring fsEvent(const QString& uri, const wchar_t* status)
{
    std::wstring out = L"<event type=\"fs_event\">";
    element(out, L"uri", uri);
    out += L"<status>";
    out += status;
    out += L"</status></event>";
    return out;
}

// The copy is written beside the target and renamed over it only once
// complete, so a failed copy leaves whatever was there as it was. The rename
// replaces a link at the target instead of writing through it.
bool copyFile(const QString& source, const QString& destination, const std::atomic_bool* stop = nullptr)
{
    const QFileInfo target(destination);
    if (!QDir().mkpath(target.path()))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray partial = QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(partial.data());
    if (fd < 0)
        return false;
    bool copied = false;
    {
        QFile out;
        copied = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        while (copied) {
            if (stop && stop->load()) {
                copied = false;
                break;
            }
            const qint64 read = in.read(buffer.data(), buffer.size());
            if (read <= 0) {
                copied = read == 0;
                break;
            }
            copied = out.write(buffer.constData(), read) == read;
        }
        copied = copied && out.flush() && out.setPermissions(in.permissions());
        if (!out.isOpen())
            ::close(fd);
    }
    copied = copied && ::rename(partial.constData(), QFile::encodeName(destination).constData()) == 0;
    if (!copied)
        ::unlink(partial.constData());
    return copied;
}

} // namespace

Answer children(const Places& places, const QString& nodeId)
{
    const Node node = resolve(places, nodeId);
    const QFileInfo info(node.path);
    if (node.kind == Node::Invalid || (!info.exists() && node.kind != Node::DeviceRoot))
        return { Engine::instance().fail(L"65745", L"MEDIUM", L"No item " + nodeId.toStdWString()), true };
    std::wstring out = L"<children>";
    if (info.isDir())
        for (const QString& name : entryNames(node.path))
            element(out, L"id", childId(node, name));
    out += L"</children>";
    return { out, false };
}

std::wstring readItems(const Places& places, const QString& request)
{
    std::wstring out = L"<items>";
    for (const QString& id : listTexts(request, QStringLiteral("id")))
        out += item(places, id);
    out += L"</items>";
    return out;
}

std::vector<Target> parseTargets(const QString& targetsXml)
{
    std::vector<Target> targets;
    QDomDocument document;
    if (!document.setContent(targetsXml))
        return targets;
    const QDomNodeList nodes = document.elementsByTagName(QStringLiteral("target"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement target = nodes.at(i).toElement();
        const QDomElement uri = target.firstChildElement(QStringLiteral("uri"));
        Target entry;
        entry.id = (uri.isNull() ? target.text() : uri.text()).trimmed();
        entry.excluded = target.attribute(QStringLiteral("exclude")) == QLatin1String("true");
        if (!entry.id.isEmpty())
            targets.push_back(entry);
    }
    return targets;
}

QString targetsXml(const std::vector<Target>& targets)
{
    QString out = QStringLiteral("<targets>");
    for (const Target& target : targets)
        out += (target.excluded ? QStringLiteral("<target exclude=\"true\">") : QStringLiteral("<target>"))
            + target.id.toHtmlEscaped() + QStringLiteral("</target>");
    return out + QStringLiteral("</targets>");
}

std::vector<Target> include(std::vector<Target> targets, const QString& id, bool included)
{
    targets.erase(
        std::remove_if(targets.begin(), targets.end(), [&](const Target& target) { return covers(id, target.id); }),
        targets.end());
    if (isIncluded(targets, id) != included)
        targets.push_back({ id, !included });
    return targets;
}

std::wstring inclusionStates(const std::vector<Target>& targets, const QString& urisRequest)
{
    std::wstring out = L"<uris>";
    for (const QString& id : listTexts(urisRequest, QStringLiteral("uri"))) {
        const bool included = isIncluded(targets, id);
        bool childIncluded = false;
        bool childExcluded = false;
        for (const Target& target : targets) {
            if (target.id == id || !covers(id, target.id))
                continue;
            childIncluded = childIncluded || (!target.excluded && !included);
            childExcluded = childExcluded || (target.excluded && included);
        }
        auto word = [](bool value) { return value ? L"true" : L"false"; };
        out += std::wstring(L"<uri included=\"") + word(included) + L"\" hasChildrenIncluded=\"" + word(childIncluded)
            + L"\" hasChildrenExcluded=\"" + word(childExcluded) + L"\"/>";
    }
    out += L"</uris>";
    return out;
}

QString itemPath(const Places& places, const QString& id, bool onDeviceCopy)
{
    const Node node = resolve(places, id);
    if (node.kind == Node::Invalid)
        return {};
    return onDeviceCopy ? node.path : node.original;
}

void restore(const Places& places, const std::vector<Target>& targets, const QString& destination, Worker& worker,
    int itemDelayMs, const Post& post)
{
    struct Copy {
        QString source;
        QString destination;
        QString uri;
    };
    std::vector<Copy> copies;
    std::vector<QString> missing;
    for (const Target& target : targets) {
        if (target.excluded)
            continue;
        const Node node = resolve(places, target.id);
        if ((node.kind != Node::Device && node.kind != Node::Version) || !QFileInfo::exists(node.path)) {
            missing.push_back(node.original.isEmpty() ? target.id : node.original);
            continue;
        }
        // Into a chosen folder the item keeps its own name and what lies below it.
        const QString base = destination.isEmpty() ? QFileInfo(node.original).path() : destination;
        const QString name = QFileInfo(node.original).fileName();
        if (!QFileInfo(node.path).isDir()) {
            copies.push_back({ node.path, base + QLatin1Char('/') + name, node.original });
            continue;
        }
        QDirIterator it(node.path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (worker.stopFlag().load())
                break;
            const QString file = it.next();
            const QString below = file.mid(node.path.size());
            const QString original = node.original + below;
            if (!isIncluded(targets, kDevicePrefix + original))
                continue;
            copies.push_back({ file, base + QLatin1Char('/') + name + below, original });
        }
    }

    post({ L"<event type=\"copy_begin\"/>",
        L"<event type=\"copy_info\"><count>" + std::to_wstring(copies.size() + missing.size()) + L"</count></event>" });
    bool failed = !missing.empty();
    std::vector<std::wstring> notFound;
    for (const QString& uri : missing)
        notFound.push_back(fsEvent(uri, L"FILE_NOT_FOUND"));
    post(std::move(notFound));
    bool stopped = false;
    for (const Copy& copy : copies) {
        if ((itemDelayMs > 0 && !worker.pause(itemDelayMs)) || worker.stopFlag().load()) {
            stopped = true;
            break;
        }
        const bool copied = copyFile(copy.source, copy.destination, &worker.stopFlag());
        if (!copied && worker.stopFlag().load()) {
            stopped = true;
            break;
        }
        failed = failed || !copied;
        post({ fsEvent(copy.uri, copied ? L"COPIED" : L"NOT_COPIED") });
    }
    stopped = stopped || worker.stopFlag().load();
    const wchar_t* status = stopped ? L"INTERRUPTED" : failed ? L"ERROR" : L"SUCCESS";
    post({ std::wstring(L"<event type=\"copy_end\"><status>") + status + L"</status></event>" });
}

bool copyTree(const QString& source, const QString& destination)
{
    const QFileInfo info(source);
    if (!info.exists() || source.isEmpty() || destination.isEmpty())
        return false;
    if (!info.isDir())
        return copyFile(source, destination);
    if (isUnder(QDir::cleanPath(destination), QDir::cleanPath(source)))
        return false; // a copy into itself would never end
    bool copied = QDir().mkpath(destination);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (copied && it.hasNext()) {
        const QString file = it.next();
        copied = copyFile(file, destination + file.mid(source.size()));
    }
    return copied;
}

} // namespace vl::engine::tree
