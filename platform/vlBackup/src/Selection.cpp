// The engine's header names a member "emit": it comes before any Qt header.
#include "Engine.h"

#include "GuardedFile.h"
#include "ProfileRecord.h"
#include "Selection.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vl::engine::selection {

namespace {

namespace fs = std::filesystem;

// These ids stand for the whole tree: readRules turns them into "/" before isSafeAbsolute judges
// the target.
bool isRootId(const QString& id)
{
    return id == QString::fromWCharArray(kLocalHostRoot) || id == QString::fromWCharArray(kOnlineLocalHostRoot)
        || id == QString::fromWCharArray(kHostRoot);
}

// Text nodes of white space alone between elements carry nothing.
bool carriesText(const QXmlStreamReader& reader)
{
    // White space given as CDATA counts as text, so a name made of spaces can still be written. A
    // node that mixes both keeps its spaces.
    return reader.isCharacters() && (reader.isCDATA() || !reader.isWhitespace());
}

// The text of the element the reader is at (its start), all below it included, through its end.
QString elementText(QXmlStreamReader& reader)
{
    QString text;
    // The element is already open, so the depth starts at 1 and its own end tag brings it to 0:
    // `<uri>a<b>c</b>d</uri>` gives "acd". atEnd() is also true after an XML error, which ends the
    // loop on broken input; readRules looks at hasError() afterwards.
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        reader.readNext();
        if (reader.isStartElement())
            ++depth;
        else if (reader.isEndElement())
            --depth;
        else if (carriesText(reader))
            text += reader.text();
    }
    return text;
}

// Reads one filter into the rule. A number or date that does not parse leaves the rule as it was,
// so that filter does not apply; a later valid filter of the same type replaces the earlier one,
// and unknown types are passed over.
void readFilter(Rule& rule, const QString& type, const QString& content)
{
    const QString text = content.trimmed();
    bool ok = false;
    if (type == QLatin1String("EXTENSION")) {
        QStringList extensions;
        // Lowered here because accepts() lowers the file's suffix before looking it up: " JPG,
        // png" becomes "jpg" and "png".
        for (const QString& extension : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            extensions << extension.trimmed().toLower();
        rule.extensions = extensions;
    } else if (type == QLatin1String("MAX_SIZE")) {
        const qint64 size = text.toLongLong(&ok);
        if (ok && size >= 0)
            rule.maxSize = size;
    } else if (type == QLatin1String("MIN_DATE")) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (date.isValid())
            rule.minDate = date;
    } else if (type == QLatin1String("MAX_AGE")) {
        const int days = text.toInt(&ok);
        // A negative age would put the limit in the future and refuse files of today.
        if (ok && days >= 0)
            rule.maxAgeDays = days;
    }
}

// The folder holding a clean absolute path; "/" has none.
QString folderAbove(const QString& path)
{
    if (path == QLatin1String("/"))
        return {};
    // "/a/b" gives "/a"; in "/a" the last slash is at 0, so the answer is "/" rather than an empty
    // path. The empty answer is kept for "/" itself, where nearestAboveIncludes ends its climb.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString qpath(const fs::path& path) { return fromNative(path.native()); }

// The length of the well-formed UTF-8 character at `at` and its value; 0 when
// none starts there (overlong forms, surrogates and values past U+10FFFF
// included).
int utf8At(const std::string& bytes, std::size_t at, char32_t& code)
{
    // Plain char may be signed: without the cast, bytes from 0x80 up could be negative and fail
    // the comparisons below.
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0, below the 0x80 of a
    // two-byte form, and is refused as overlong.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A character cut off by the end of the bytes must not be read past it.
    if (at + std::size_t(length) > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Six bits from each following byte: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Being strict keeps the way back exact: an overlong form taken as a character would be
    // written again by appendUtf8 in fewer bytes and name another file.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Values past U+FFFF take two UTF-16 units: U+1F600 is appended as D83D DE00.
void appendCode(QString& text, char32_t code)
{
    if (QChar::requiresSurrogates(code)) {
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    } else {
        text += QChar(char16_t(code));
    }
}

// The reverse of utf8At. It does not look for surrogates itself; toNative replaces lone ones
// before calling.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A byte that is not part of well-formed UTF-8 is kept in a QString as the lone low surrogate
// 0xDC00 + byte: 0xFF becomes U+DCFF. It cannot be mistaken for decoded text, since utf8At refuses
// encoded surrogates.
constexpr char16_t kByteEscape = 0xDC00;

// Bytes below 0x80 are characters by themselves and need no escape, so the range is DC80 to DCFF.
bool isByteEscape(char16_t c) { return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF; }

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The mark of a path escaped by pathText, which escapes the first byte whatever it is. An
// unescaped absolute path starts with "/", so the two forms cannot be confused.
const QString kEscapedStart = QStringLiteral("%2F");

// Walks the rules' chosen folders and offers what it finds to the visitor. One Walker serves all
// rules of a walk: the targets are set anew for each rule, while the paths already taken last from
// rule to rule. It keeps references to its arguments, which must outlive it. In its walking and
// offering methods false means end the whole walk; something skipped or unreadable gives true.
class Walker
{
public:
    Walker(const Walk& walk, const std::atomic_bool& stop, const std::function<bool(const File&)>& visit,
        const std::function<void(const QString&)>& unreadable)
        : m_walk(walk)
        , m_stop(stop)
        , m_visit(visit)
        , m_unreadable(unreadable)
    {
        // The folders to keep out may be spelled otherwise than the walk
        // reaches them (a home behind a symbolic link, a drive given by its
        // real path): they are known by their real place and their inode too.
        for (const QString& place : walk.keepOut) {
            struct stat info {
            };
            // stat follows links, so the inode is that of the folder a link leads to. A place that
            // does not exist has no inode and is kept out by its spelling alone.
            if (::stat(toNative(place).c_str(), &info) == 0) {
                m_keptOutIds.push_back({ info.st_dev, info.st_ino });
                m_keptOutReal << realPath(place);
            }
        }
    }

    bool walkRule(const Rule& rule, bool dedupe)
    {
        m_rule = &rule;
        m_dedupe = dedupe;
        // Each target by its path: a rule's targets are looked up, never searched.
        m_targets.clear();
        m_excluded = QSet<QString>(rule.excluded.begin(), rule.excluded.end());
        for (const QString& excluded : rule.excluded)
            m_targets.insert(excluded, false);
        for (const QString& included : rule.included)
            m_targets.insert(included, true); // the inclusion wins, as in the order the rule gives them
        // A root below another inclusion is reached from there. With "/h" included, "/h/a"
        // excluded and "/h/a/b" included, "/h/a/b" is walked by itself, because the walk of "/h"
        // does not enter "/h/a"; an included "/h/c" is skipped here, as "/h" covers it.
        for (const QString& root : rule.included) {
            if (m_stop.load())
                return false;
            if (nearestAboveIncludes(root))
                continue; // walked from the folder above it
            if (!walkPath(root))
                return false;
        }
        return true;
    }

private:
    // Whether the nearest target strictly above `path` is an inclusion.
    bool nearestAboveIncludes(const QString& path) const
    {
        // Climbs one folder at a time, so the cost follows the path's depth and not the number of
        // targets. The first target met decides, be it an inclusion or an exclusion.
        for (QString folder = folderAbove(path); !folder.isEmpty(); folder = folderAbove(folder)) {
            const auto found = m_targets.constFind(folder);
            if (found != m_targets.constEnd())
                return found.value();
        }
        return false;
    }

    // Compares spellings alone, without touching the disk; rootKeptOut and isKeptOut cover other
    // spellings.
    bool keptOut(const QString& path) const
    {
        for (const QString& folder : m_walk.keepOut)
            if (isUnder(path, folder))
                return true;
        return false;
    }

    // A root of the walk by its real place: it may lie in a kept-out folder
    // under another spelling.
    bool rootKeptOut(const QString& root) const
    {
        if (keptOut(root))
            return true;
        // Resolved only when there is a real place to compare with. A root that cannot be resolved
        // gives an empty path, which matches nothing; walkPath then finds out whether it is there.
        const QString real = m_keptOutReal.isEmpty() ? QString() : realPath(root);
        for (const QString& folder : m_keptOutReal)
            if (!real.isEmpty() && !folder.isEmpty() && isUnder(real, folder))
                return true;
        return false;
    }

    // A folder or file met inside the walk (links are never followed there)
    // is a kept-out one when it is that very folder or file.
    bool isKeptOut(const struct stat& info) const
    {
        // Inode numbers are unique only within one file system, so the device must match too.
        return std::any_of(m_keptOutIds.begin(), m_keptOutIds.end(),
            [&info](const auto& id) { return id.first == info.st_dev && id.second == info.st_ino; });
    }

    bool isKeptOutFolder(const fs::directory_entry& entry) const
    {
        // Saves an lstat for each folder when nothing is kept out.
        if (m_keptOutIds.empty())
            return false;
        struct stat info {
        };
        return ::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) && isKeptOut(info);
    }

    // One lstat gives the file's size and time: a walk over many small files
    // pays per system call.
    bool offer(const QString& path, const fs::directory_entry& entry)
    {
        struct stat info {
        };
        if (::lstat(entry.path().c_str(), &info) != 0) {
            if (errno != ENOENT) // gone since it was listed: nothing to take
                cannotRead(path);
            return true;
        }
        // What an engine is writing (a restore's file on its way in) is no file of the person's.
        if (!S_ISREG(info.st_mode) || isKeptOut(info) || vl::guarded::isBeingWritten(entry.path()))
            return true;
        File file;
        file.path = path;
        file.size = static_cast<qint64>(info.st_size);
        // Seconds are widened before multiplying; the nanoseconds are cut to whole milliseconds: 5
        // s and 123456789 ns give 5123.
        file.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        // The filters come before the duplicate check: a file refused by this rule must not be
        // marked as seen, or a later rule that accepts it would miss it.
        if (!accepts(*m_rule, file, m_walk.now))
            return true;
        if (m_dedupe) {
            if (m_seen.contains(path))
                return true;
            m_seen.insert(path);
        }
        return m_visit(file);
    }

    // Walks one chosen path, which may be a file, a link or a folder. Folders wait on a list
    // instead of being entered by recursion, so a deep tree does not use up the call stack and one
    // folder is open at a time.
    bool walkPath(const QString& root)
    {
        if (rootKeptOut(root))
            return true;
        // A chosen folder that is not here (another computer's, out of the
        // folder backed up) is named, never passed over in silence.
        struct stat there {
        };
        // lstat, so that a link whose target is gone still counts as being there and is not named
        // as unreadable.
        if (!isUnder(root, m_walk.localRoot) || ::lstat(toNative(root).c_str(), &there) != 0) {
            cannotRead(root);
            return true;
        }
        std::error_code error;
        const fs::directory_entry top(fs::path(toNative(root)), error);
        // The local root itself may be a link (a home kept elsewhere): it is
        // the folder the person chose. Links below it are not followed.
        if (error)
            return true;
        // Without linksAndFolders a chosen link is passed over. This test must come before the
        // next two, which follow links and would take the target for the thing itself.
        if (top.is_symlink(error) && root != m_walk.localRoot)
            return !m_walk.linksAndFolders || offerLink(root, top);
        if (top.is_regular_file(error))
            return offer(root, top);
        if (!top.is_directory(error))
            return true;
        // Folder by folder: one that cannot be read is named and the walk
        // goes on with the others.
        std::vector<fs::path> folders{ top.path() };
        while (!folders.empty()) {
            const fs::path folder = std::move(folders.back());
            folders.pop_back();
            // A folder is offered before its contents, so the visitor learns of it first.
            if (m_walk.linksAndFolders && !offerFolder(qpath(folder)))
                return false;
            fs::directory_iterator it(folder, error);
            for (; !error && it != fs::directory_iterator(); it.increment(error)) {
                if (m_stop.load())
                    return false;
                const fs::directory_entry& entry = *it;
                std::error_code status;
                // Asked first because is_directory and is_regular_file look through links: a link
                // to a folder would otherwise be entered and could lead in circles.
                if (entry.is_symlink(status)) {
                    // Never followed: a link could lead out of the chosen folders. Kept as a link.
                    if (m_walk.linksAndFolders && !offerLink(qpath(entry.path()), entry))
                        return false;
                    continue;
                }
                const QString path = qpath(entry.path());
                const bool isFolder = entry.is_directory(status);
                // An excluded folder is not put on the list, so nothing below it is reached from
                // here. The inode check comes last, since it costs a system call.
                if (m_excluded.contains(path) || keptOut(path) || (isFolder && isKeptOutFolder(entry)))
                    continue;
                if (isFolder)
                    folders.push_back(entry.path());
                else if (entry.is_regular_file(status) && !offer(path, entry))
                    return false;
            }
            // A folder deleted after it was listed is no failure. With other errors, such as a
            // refused permission, the folder is named; what was listed before the error has
            // already been offered.
            if (error && error != std::errc::no_such_file_or_directory)
                cannotRead(qpath(folder));
        }
        return !m_stop.load();
    }

    // Offers the link itself: the size is the length of the path it holds and the date is its own.
    // walkPath calls this before testing exclusions, so they are tested here.
    bool offerLink(const QString& path, const fs::directory_entry& entry)
    {
        struct stat info {
        };
        if (m_excluded.contains(path) || keptOut(path) || ::lstat(entry.path().c_str(), &info) != 0
            || !S_ISLNK(info.st_mode))
            return true;
        File link { path, qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
            File::Kind::Link };
        // The filters judge the link by its own name, size and date, not by those of its target.
        if (!accepts(*m_rule, link, m_walk.now) || (m_dedupe && m_seen.contains(path)))
            return true;
        if (m_dedupe)
            m_seen.insert(path);
        return m_visit(link);
    }

    // A folder walked, for its date: whatever the rule's filters, which choose files.
    bool offerFolder(const QString& path)
    {
        struct stat info {
        };
        // stat, not lstat: the local root may be a link, and the date wanted is that of the folder
        // behind it. A folder gone meanwhile is left to the listing that follows.
        if (::stat(toNative(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return true;
        // The added slash keeps folders apart from files and links in m_seen, which are stored by
        // their bare path.
        const QString key = path + QLatin1Char('/');
        if (m_dedupe && m_seen.contains(key))
            return true;
        if (m_dedupe)
            m_seen.insert(key);
        return m_visit({ path, 0, qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
            File::Kind::Folder, info.st_mtim });
    }

    void cannotRead(const QString& path)
    {
        // The callback may be left out; calling an empty std::function would throw.
        if (m_unreadable)
            m_unreadable(path);
    }

    const Walk& m_walk;
    const std::atomic_bool& m_stop;
    const std::function<bool(const File&)>& m_visit;
    const std::function<void(const QString&)>& m_unreadable;
    // Points into the caller's rules and is set by walkRule; offer and offerLink rely on it.
    const Rule* m_rule = nullptr;
    bool m_dedupe = false;
    QHash<QString, bool> m_targets; // the rule's targets: true for an inclusion
    QSet<QString> m_excluded;
    // Not cleared between rules: this is how a file chosen by two rules is visited once. Stays
    // empty when walkRule is told not to dedupe.
    QSet<QString> m_seen;
    std::vector<std::pair<dev_t, ino_t>> m_keptOutIds;
    QStringList m_keptOutReal;
};

} // namespace

// Resolves links, "." and ".."; the path must exist. Empty when it does not or cannot be resolved,
// so callers must test for that before comparing.
QString realPath(const QString& path)
{
    std::error_code error;
    const fs::path real = fs::canonical(fs::path(toNative(path)), error);
    return error ? QString() : qpath(real);
}

// Keeps file names that are not valid UTF-8 intact, so that toNative gives back the very same
// bytes: 'a', 0xFF, 'b' becomes 'a', U+DCFF, 'b'. A plain UTF-8 conversion would lose the odd byte
// and the file could not be opened again.
QString fromNative(const std::string& bytes)
{
    // Pure ASCII, the quick case, is the same in Latin-1 and needs no decoding.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        if (const int length = utf8At(bytes, at, code)) {
            appendCode(text, code);
            at += std::size_t(length);
        } else {
            text += QChar(char16_t(kByteEscape + static_cast<unsigned char>(bytes[at++])));
        }
    }
    return text;
}

std::string toNative(const QString& path)
{
    std::string out;
    out.reserve(std::size_t(path.size()));
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = path.at(i).unicode();
        // Pairs are tested before byte escapes, because the second half of a pair can lie in the
        // escape range: U+1F4A9 is D83D DCA9, and DCA9 alone would be written as the byte A9.
        if (QChar::isHighSurrogate(c) && i + 1 < size && path.at(i + 1).isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(c, path.at(i + 1).unicode()));
            ++i;
        } else if (isByteEscape(c)) {
            out += char(c - kByteEscape);
        } else {
            // Other lone surrogates have no UTF-8 form and become U+FFFD; fromNative does not
            // produce them.
            appendUtf8(out, QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c));
        }
    }
    return out;
}

// Gives a path a form that XML can carry and pathFromText can undo. A path without refused
// characters stays as it is, even with a "%" in it. Otherwise the whole path is escaped: "/a%"
// followed by the byte 01 becomes "%2Fa%25%01".
QString pathText(const QString& path)
{
    bool plain = true;
    for (qsizetype i = 0; plain && i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && path.at(i + 1).isLowSurrogate())
            ++i;
        else
            plain = scripting::isXmlChar(c);
    }
    if (plain)
        return path;
    const std::string bytes = toNative(path);
    QString text;
    text.reserve(qsizetype(bytes.size()) * 2);
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        int length = utf8At(bytes, at, code);
        // The first byte is escaped in any case, which makes the "%2F" mark, and "%" is escaped so
        // that it cannot be read back as the start of an escape.
        if (length > 0 && at > 0 && code != U'%' && scripting::isXmlChar(code)) {
            appendCode(text, code);
        } else {
            // A malformed byte has length 0 and counts as one, or the loop would not move on. The
            // capitals matter: pathFromText looks for "%2F" with regard to case.
            length = std::max(length, 1);
            for (int i = 0; i < length; ++i)
                text += QStringLiteral("%%1").arg(static_cast<unsigned char>(bytes[at + std::size_t(i)]), 2, 16,
                    QLatin1Char('0')).toUpper();
        }
        at += std::size_t(length);
    }
    return text;
}

QString pathFromText(const QString& text)
{
    // Without the mark the text is literal: "/50%25" names a file with just those characters.
    if (!text.startsWith(kEscapedStart))
        return text;
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != u'%') {
            // A surrogate pair goes to toNative whole; its halves alone would not give the
            // character's bytes.
            const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            bytes += toNative(text.mid(i, pair ? 2 : 1));
            i += pair ? 1 : 0;
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text.at(i + 1).unicode()) : -1;
        const int low = high >= 0 ? hexValue(text.at(i + 2).unicode()) : -1;
        // A broken escape or a zero byte spoils the whole path, as a zero would cut the native
        // path short. The empty answer fails isSafeAbsolute, so readRules drops the target.
        if (low < 0 || (high == 0 && low == 0))
            return {};
        bytes += char(high * 16 + low);
        i += 2;
    }
    // Decoded after all bytes are joined, since one character may span several escapes: "%C3%A9"
    // is a single "é".
    return fromNative(bytes);
}

// Names of the regular files directly in the folder, links left out. A folder that cannot be
// opened gives the same empty list as an empty one.
QStringList fileNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(toNative(folder).c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {
        };
        // Some file systems do not tell the type in the listing; only then is the file itself
        // asked.
        const bool regular = entry->d_type == DT_REG
            || (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(info.st_mode));
        if (regular)
            names << fromNative(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the result repeatable.
    names.sort();
    return names;
}

// A path that cleanPath would change, such as "/a//b", "/a/./b" or "/a/", is refused and not
// repaired. Whole parts are compared with "..", so a name like "a..b" passes.
bool isSafeAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path
        && !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false; // no folder holds anything
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The slash is added so that "/home/anna" is not taken to lie under "/home/ann". Both paths
    // must be clean, as this compares text only. "/" has its own case above, because adding a
    // slash would give "//".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool withinBounds(const QString& xml)
{
    // The length is tested first, so an oversized text is not scanned for its depth.
    return std::size_t(xml.size()) <= record::kMostProfileBytes && record::shallow(xml);
}

// Expects the reader at the target's start and leaves it at the target's end. The first `uri`
// directly inside gives the text, even when empty; without one, the text found in the target does.
TargetText readTarget(QXmlStreamReader& reader)
{
    TargetText target;
    target.excluded = reader.attributes().value(QLatin1String("exclude")) == QLatin1String("true");
    QString own;
    bool uriSeen = false;
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth == 1 && !uriSeen && reader.name() == QLatin1String("uri")) {
                uriSeen = true;
                target.text = elementText(reader);
                // elementText has already read the uri's end tag, so the depth must stay as it is.
                continue;
            }
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        } else if (carriesText(reader)) {
            own += reader.text();
        }
    }
    if (!uriSeen)
        target.text = own;
    return target;
}

// No value means the text was refused for its size, depth or number of rules; an empty list means
// broken XML or no rules to read.
std::optional<std::vector<Rule>> readRules(const QString& rulesXml)
{
    if (!withinBounds(rulesXml))
        return std::nullopt;
    std::vector<Rule> rules;
    // The rule elements open around the reader: the index of each one's rule, -1 for a mailer rule.
    std::vector<int> open;
    int ruleElements = 0;
    QXmlStreamReader reader(rulesXml);
    while (!reader.atEnd()) {
        reader.readNext();
        // Rules may be nested: targets and filters go to the innermost open one, and its end tag
        // gives the turn back to the rule around it.
        if (reader.isEndElement() && reader.name() == QLatin1String("syncRule") && !open.empty()) {
            open.pop_back();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("syncRule")) {
            // Mailer rules count towards the limit too.
            if (++ruleElements > kMostRules)
                return std::nullopt;
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.value(QLatin1String("type")) == QLatin1String("MAILER")) {
                // Kept on the stack so that its end tag pops its own entry; the -1 makes its
                // targets and filters be ignored.
                open.push_back(-1);
                continue;
            }
            Rule rule;
            rule.online = attributes.value(QLatin1String("location")) == QLatin1String("ONLINE");
            // An index and not a pointer, because adding a rule may move the others in memory.
            open.push_back(int(rules.size()));
            rules.push_back(std::move(rule));
        } else if (!open.empty() && open.back() >= 0 && name == QLatin1String("target")) {
            Rule& rule = rules[std::size_t(open.back())];
            const TargetText target = readTarget(reader);
            // Unescaped before the checks below, so that a ".." written in escapes is judged as
            // what it means.
            QString id = pathFromText(target.text);
            if (isRootId(id))
                id = QStringLiteral("/");
            if (!isSafeAbsolute(id))
                continue; // outside input: only clean absolute paths name folders
            (target.excluded ? rule.excluded : rule.included) << id;
        } else if (!open.empty() && open.back() >= 0 && name == QLatin1String("filter")) {
            const QString type = reader.attributes().value(QLatin1String("type")).toString();
            readFilter(rules[std::size_t(open.back())], type, elementText(reader));
        }
    }
    // The rules read before the error are dropped as well: a text cut off halfway could have lost
    // the exclusions of its last rule.
    if (reader.hasError())
        return std::vector<Rule>();
    return rules;
}

// For callers that need not tell a refused text from one without rules: both give an empty list.
std::vector<Rule> parseRules(const QString& rulesXml) { return readRules(rulesXml).value_or(std::vector<Rule>()); }

// A file must pass all the filters the rule has set; those not set are skipped. The limits
// themselves are accepted: with a maxSize of 100, a file of 100 bytes passes and one of 101 does
// not.
bool accepts(const Rule& rule, const File& file, const QDateTime& now)
{
    if (rule.extensions) {
        const QString name = file.path.mid(file.path.lastIndexOf(QLatin1Char('/')) + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // "README" has no dot and ".profile" has it at 0: neither has an extension, so an
        // extension filter refuses both. "a.tar.gz" counts as "gz".
        if (dot <= 0 || !rule.extensions->contains(name.mid(dot + 1).toLower()))
            return false;
    }
    if (rule.maxSize && file.size > *rule.maxSize)
        return false;
    // Dates only for the rules that filter by them: a local date costs a time-zone lookup.
    if (rule.minDate && QDateTime::fromMSecsSinceEpoch(file.modifiedMs).date() < *rule.minDate)
        return false;
    if (rule.maxAgeDays && file.modifiedMs < now.addDays(-*rule.maxAgeDays).toMSecsSinceEpoch())
        return false;
    return true;
}

// False when stopped or when the visitor ended the walk; unreadable paths are reported and do not
// change the answer.
bool walk(const Walk& walk, const std::vector<Rule>& rules, const std::atomic_bool& stop,
    const std::function<bool(const File&)>& visit, const std::function<void(const QString&)>& unreadable)
{
    Walker walker(walk, stop, visit, unreadable);
    for (const Rule& rule : rules) {
        // Seen paths are remembered only with several rules, which may choose the same file; one
        // rule alone is spared the memory.
        if (!walker.walkRule(rule, rules.size() > 1))
            return false;
    }
    return !stop.load();
}

} // namespace vl::engine::selection
