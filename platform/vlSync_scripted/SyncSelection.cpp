/*
 * Decides which files of the home are taken and finds them on the disk. readSelection turns a
 * rule's XML into a FolderChoice and a FileFilter; walkChosen resolves the chosen folders to
 * canonical paths, drops those another choice already covers, and runs a FolderWalk below each one
 * left. The walk puts each regular file it meets to the filter and hands the accepted ones to the
 * caller's callback. Paths are handled as raw bytes, because a name on the disk need not be UTF-8.
 */
#include "SyncSelection.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

namespace vl::sync {

namespace {

// The list is split at commas and not trimmed, so an entry must hold no spaces and no leading dot.
struct FileType {
    std::uint32_t bit;
    const char* extensions;
};

// The extensions of each category of the mask, as the program's file options
// name them: the estimate the program asks for and the run take the same files.
const FileType kFileTypes[] = {
    { 0x1, "doc,dot,rtf,txt,pdf,docx,dotx,mht,htm,html,sdw,wpg,vor,odt,sxw,ott,stw" },
    { 0x2, "xls,xlt,xltx,xlsx,csv,qpw,sdc,ods,sxc,ots,stc" },
    { 0x4, "ppt,pot,pptx,cmx,sdd,sda,odg,odp,sxi,otp,sti,pps,ppsx" },
    { 0x8, "jpg,jpeg,ai,bmp,gif,tif,tiff,raw,png,psp,psd,xcf,svg,cdr,eps" },
    { 0x10, "mp3,wma,wav,ac3,ram,rm,m3u,ogg,aac,aiff,mid,flac,aif" },
    { 0x20, "avi,divx,mpeg,mpg,wmv,mkv,asf,3gp,ogm,rmvb,mov,mp4" },
    { 0x40, "gzip,tar,gz,z,jar,war,zip,rar,ace,ice,7z,tgz,bz" },
};

// A target's path as the program names it: its own text, or the text of its
// "uri" child, every character kept ("Docs " is not "Docs"). A name that is
// not UTF-8 comes in the escaped form the engines' ids take: "%2F", then
// each byte XML cannot carry as "%HH".
QByteArray targetPath(QXmlStreamReader& reader)
{
    QString own;
    std::optional<QString> uri;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Child elements are consumed whole by the branches below, so the first end seen here is
        // the target's own.
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token == QXmlStreamReader::Characters)
            own += reader.text();
        else if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("uri") && !uri)
            uri = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (token == QXmlStreamReader::StartElement)
            reader.skipCurrentElement();
    }
    // A "uri" child wins even when it is empty; the target then has no path and readSelection
    // drops it.
    return folderPath(uri.value_or(own));
}

bool isUnder(const QByteArray& path, const QByteArray& folder)
{
    // The added slash keeps "/h/Docs2" from counting as below "/h/Docs"; the root "/" already ends
    // in one.
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// The length of the deepest of `entries` at (unless `strictly`) or above
// `folder`; -1 when none is.
qsizetype deepestAbove(const std::vector<QByteArray>& entries, const QByteArray& folder, bool strictly = false)
{
    // Each match is a leading part of the same path, so the longest one is also the deepest.
    qsizetype deepest = -1;
    for (const QByteArray& entry : entries) {
        if (isUnder(folder, entry) && !(strictly && entry == folder))
            deepest = std::max(deepest, entry.size());
    }
    return deepest;
}

bool isTaken(const FolderChoice& choice, const QByteArray& folder, bool strictly)
{
    const qsizetype chosen = deepestAbove(choice.chosen, folder, strictly);
    // With "/h/A" chosen (4 bytes), "/h/A/B" left out (6) and "/h/A/B/C" chosen (8), "/h/A/B/x"
    // gives 4 against 6 and is not taken, while "/h/A/B/C/x" gives 8 against 6 and is. On a tie,
    // the same folder in both lists, leaving out wins.
    return chosen >= 0 && chosen > deepestAbove(choice.excluded, folder, strictly);
}

} // namespace

bool FolderChoice::takes(const QByteArray& folder) const { return isTaken(*this, folder, false); }

bool FolderChoice::hasChoiceBelow(const QByteArray& folder) const
{
    const auto below = [&folder](const QByteArray& entry) { return entry != folder && isUnder(entry, folder); };
    return std::any_of(chosen.cbegin(), chosen.cend(), below) || std::any_of(excluded.cbegin(), excluded.cend(), below);
}

void FolderChoice::choose(const QByteArray& folder, bool taken)
{
    const auto atOrBelow = [&folder](const QByteArray& entry) { return isUnder(entry, folder); };
    // Entries at or below the folder go first, so that takes() below answers from the folders
    // above alone. With "/h/A" chosen, unticking "/h/A/B" records it as left out; ticking it again
    // removes that entry and adds none, since "/h/A" already covers it.
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), atOrBelow), chosen.end());
    excluded.erase(std::remove_if(excluded.begin(), excluded.end(), atOrBelow), excluded.end());
    if (takes(folder) != taken)
        (taken ? chosen : excluded).push_back(folder);
}

FileFilter FileFilter::fromFileTypes(std::uint32_t mask)
{
    FileFilter filter;
    // This bit overrides the category bits: without an extension list the filter takes files of
    // every type.
    if (mask & kAllFileTypes)
        return filter;
    QStringList extensions;
    for (const FileType& type : kFileTypes) {
        if (mask & type.bit)
            extensions << QString::fromLatin1(type.extensions).split(QLatin1Char(','));
    }
    // A mask that matches no category still sets a list, an empty one, and the filter then accepts
    // no file.
    filter.keepExtensions(extensions);
    return filter;
}

void FileFilter::keepExtensions(const QStringList& extensions)
{
    // Replaces an earlier list instead of adding to it, so the last call decides.
    m_extensions.emplace();
    for (const QString& extension : extensions)
        m_extensions->push_back(extension.toLower().toUtf8());
}

void FileFilter::keepModifiedFrom(qint64 msSinceEpoch)
{
    // Bounds only tighten: when a rule gives both a date and an age, the later moment holds.
    m_notBefore = std::max(m_notBefore.value_or(std::numeric_limits<qint64>::min()), msSinceEpoch);
}

bool FileFilter::accepts(const char* name, const struct stat& info) const
{
    if (m_extensions) {
        // Only the part after the last dot counts: "a.tar.gz" is judged as "gz", and a name
        // without a dot as an empty suffix.
        const char* dot = std::strrchr(name, '.');
        QByteArray suffix(dot ? dot + 1 : "");
        const bool ascii = std::all_of(suffix.cbegin(), suffix.cend(), [](char c) { return uchar(c) < 0x80; });
        // Other letters go through QString so that they are lowered the same way as in
        // keepExtensions; otherwise the byte comparison could miss them.
        suffix = ascii ? suffix.toLower() : QString::fromUtf8(suffix).toLower().toUtf8();
        if (std::find(m_extensions->cbegin(), m_extensions->cend(), suffix) == m_extensions->cend())
            return false;
    }
    if (m_maxSize && info.st_size > *m_maxSize)
        return false;
    // Whole milliseconds, the unit of m_notBefore: 5 s and 999999999 ns become 5999.
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return !m_notBefore || modified >= *m_notBefore;
}

Selection readSelection(const QString& xml)
{
    Selection selection;
    QXmlStreamReader reader(xml);
    // Any other root element, or text that is not XML, yields the default selection, whose isFile
    // is false.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("syncRule"))
        return selection;
    selection.isFile = reader.attributes().value(QLatin1String("type")) != QLatin1String("MAILER");
    while (reader.readNextStartElement()) {
        const bool targets = reader.name() == QLatin1String("targets");
        const bool filters = reader.name() == QLatin1String("filters");
        if (!targets && !filters) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            const QString type = reader.attributes().value(QLatin1String("type")).toString();
            if (targets && reader.name() == QLatin1String("target")) {
                // Read before targetPath, which moves the reader past this element and its
                // attributes.
                const bool leftOut = reader.attributes().value(QLatin1String("exclude")) == QLatin1String("true");
                if (const QByteArray path = targetPath(reader); !path.isEmpty())
                    (leftOut ? selection.folders.excluded : selection.folders.chosen).push_back(path);
                continue;
            }
            const bool isFilter = filters && reader.name() == QLatin1String("filter");
            // Reading the text also moves the reader to the element's end, so this runs for
            // elements that are not filters too.
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            bool ok = false;
            if (isFilter && type == QLatin1String("EXTENSION"))
                selection.filter.keepExtensions(text.split(QLatin1Char(','), Qt::SkipEmptyParts));
            else if (isFilter && type == QLatin1String("MAX_SIZE")) {
                // A value that is no number, or a negative one, sets no limit.
                if (const qint64 size = text.toLongLong(&ok); ok && size >= 0)
                    selection.filter.keepAtMost(size);
            } else if (isFilter && type == QLatin1String("MIN_DATE")) {
                if (const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd")); date.isValid())
                    selection.filter.keepModifiedFrom(date.startOfDay().toMSecsSinceEpoch());
            } else if (isFilter && type == QLatin1String("MAX_AGE")) {
                if (const int days = text.toInt(&ok); ok && days >= 0)
                    selection.filter.keepModifiedFrom(QDateTime::currentDateTime().addDays(-days).toMSecsSinceEpoch());
            }
        }
    }
    return selection;
}

FolderWalk::FolderWalk(FileFilter filter, QByteArray skipped, std::function<bool()> stopped)
    : m_filter(std::move(filter))
    , m_skipped(std::move(skipped))
    , m_stopped(std::move(stopped))
{ }

void FolderWalk::walk(const QByteArray& root, const FileVisit& file, const FolderFailure& unreadable,
    const std::vector<QByteArray>& leftOut, const Passed& passed) const
{
    // Folders still to read, by their path below the root.
    std::vector<QByteArray> folders{ QByteArray() };
    // The list works as a stack, so files arrive in no sorted order; a caller that needs one sorts
    // them. The stop function is called without a check and must not be empty.
    while (!folders.empty() && !m_stopped()) {
        const QByteArray relative = std::move(folders.back());
        folders.pop_back();
        const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
        // Without the empty check, an empty m_skipped plus "/" would match every absolute path and
        // nothing would be walked.
        if (!m_skipped.isEmpty() && (folder == m_skipped || folder.startsWith(m_skipped + '/')))
            continue;
        // An exact match is enough: what lies below a folder is queued only once that folder has
        // been read.
        if (!leftOut.empty() && std::binary_search(leftOut.cbegin(), leftOut.cend(), folder))
            continue;
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // On success the stream owns the descriptor and closedir releases it; on failure it is
        // still ours to close.
        DIR* entries = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!entries) {
            // A folder that vanished meanwhile held nothing to take.
            if (errno != ENOENT && unreadable)
                unreadable(relative);
            // Closed only after the callback, because close may change errno, which SyncWorld::run
            // reads there for the reason.
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        if (passed)
            passed(relative, Met::Folder);
        const dirent* entry = nullptr;
        while (!m_stopped() && (entry = ::readdir(entries)) != nullptr) {
            // This also drops "." and "..", which would otherwise send the walk round in circles
            // or above the root.
            if (entry->d_name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            struct stat info {
            };
            // A folder is known from its entry; a file's size needs its status.
            if (type == DT_UNKNOWN || type == DT_REG) {
                if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                // Taken from the status, as the entry may have been replaced since it was listed.
                // Sockets, pipes and devices end as DT_UNKNOWN and are passed over.
                type = S_ISDIR(info.st_mode) ? DT_DIR
                    : S_ISREG(info.st_mode)      ? DT_REG
                    : S_ISLNK(info.st_mode)      ? DT_LNK
                                                 : DT_UNKNOWN;
            }
            const QByteArray below = relative.isEmpty() ? QByteArray(entry->d_name) : relative + '/' + entry->d_name;
            if (type == DT_DIR)
                folders.push_back(below);
            else if (type == DT_REG && m_filter.accepts(entry->d_name, info))
                file(below, info);
            else if (type == DT_LNK && passed)
                passed(below, Met::Link);
        }
        ::closedir(entries);
    }
}

QByteArray folderPath(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    // Only a leading "%2F" marks the escaped form, so a percent sign in an ordinary path such as
    // "/a%20b" stays as typed.
    if (!text.startsWith(QLatin1String("%2F")))
        return text.toUtf8();
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at) != QLatin1Char('%')) {
            // A run of characters at once: a pair of surrogates stays one character.
            const qsizetype end = text.indexOf(QLatin1Char('%'), at);
            const qsizetype length = end < 0 ? text.size() - at : end - at;
            bytes += text.mid(at, length).toUtf8();
            // One less than the run, as the loop adds one. In "%2Fab%FF" the escape at 0 leads to
            // 3, the run "ab" to 5, and the last escape to 8, the end.
            at += length - 1;
            continue;
        }
        const QByteArray hex = text.mid(at + 1, 2).toLatin1();
        // The size check catches an escape cut short by the end of the text.
        const bool isHex = hex.size() == 2 && std::all_of(hex.cbegin(), hex.cend(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
        // Malformed, or naming a NUL: no path.
        if (!isHex || hex == "00")
            return {};
        bytes += QByteArray::fromHex(hex);
        at += 2;
    }
    return bytes;
}

QByteArray canonicalPath(const QByteArray& path)
{
    if (path.isEmpty())
        return {};
    // Given a null buffer, realpath allocates the result, which is freed below; on failure it
    // returns null and the path comes back empty.
    char* real = ::realpath(path.constData(), nullptr);
    const QByteArray canonical(real ? real : "");
    std::free(real);
    return canonical;
}

void walkChosen(const QByteArray& home, const FolderChoice& folders, const FolderWalk& walk,
    const FolderWalk::FileVisit& file, const FolderWalk::FolderFailure& unreadable, const FolderWalk::Passed& passed)
{
    const QByteArray from = canonicalPath(home);
    if (from.isEmpty())
        return;
    // The choice as the disk names its folders, inside the home only.
    const auto real = [&from](const std::vector<QByteArray>& folders) {
        std::vector<QByteArray> found;
        for (const QByteArray& folder : folders) {
            const QByteArray path = canonicalPath(folder);
            if (!path.isEmpty() && isUnder(path, from))
                found.push_back(path);
        }
        // Sorting brings duplicates together for unique, and FolderWalk::walk needs its left-out
        // folders sorted for the binary search.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    };
    const FolderChoice choice{ real(folders.chosen), real(folders.excluded) };
    // A folder inside another chosen one is taken with it, not twice, unless
    // a folder left out between them cuts it off.
    std::vector<QByteArray> roots;
    // The strict test ignores the folder's own entry. With "/h/A" and "/h/A/B" chosen, only "/h/A"
    // becomes a root; with "/h/A/X" left out, a chosen "/h/A/X/Y" is a root as well.
    std::copy_if(choice.chosen.cbegin(), choice.chosen.cend(), std::back_inserter(roots),
        [&choice](const QByteArray& root) { return !isTaken(choice, root, true); });
    for (const QByteArray& root : std::as_const(roots)) {
        // Below the home, as the person knows it: empty for the home itself.
        const QByteArray prefix = root.mid(from.size() + (from.endsWith('/') ? 0 : 1));
        // The slash in front lets a hidden first part match too: ".config/x" is refused,
        // "Docs/a.b" is not. Dots in the home's own path do not count.
        if (('/' + prefix).contains("/."))
            continue;
        const auto below = [&prefix](const QByteArray& relative) {
            return prefix.isEmpty() ? relative : relative.isEmpty() ? prefix : prefix + '/' + relative;
        };
        std::vector<QByteArray> leftOut;
        std::copy_if(choice.excluded.cbegin(), choice.excluded.cend(), std::back_inserter(leftOut),
            [&root](const QByteArray& folder) { return folder != root && isUnder(folder, root); });
        walk.walk(
            root, [&](const QByteArray& relative, const struct stat& info) { file(below(relative), info); },
            [&](const QByteArray& relative) {
                // The walk sees this wrapper, which is never empty, so the caller's optional
                // callback has to be checked here.
                if (unreadable)
                    unreadable(below(relative));
            },
            leftOut,
            [&](const QByteArray& relative, FolderWalk::Met what) {
                if (passed)
                    passed(below(relative), what);
            });
    }
}

std::vector<QByteArray> filesBelow(const QByteArray& folder)
{
    std::vector<QByteArray> files;
    // No failure callback is passed, so files in a folder that cannot be read are simply absent
    // from the result.
    FolderWalk(FileFilter(), {}, [] {
        return false;
    }).walk(folder, [&files](const QByteArray& relative, const struct stat&) { files.push_back(relative); });
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace vl::sync
