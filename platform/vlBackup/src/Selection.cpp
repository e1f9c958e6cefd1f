// The engine's header names a member "emit": it comes before any Qt header.
#include "Engine.h"

#include "Selection.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace vl::engine::selection {

namespace {

namespace fs = std::filesystem;

bool isRootId(const QString& id)
{
    return id == QString::fromWCharArray(kLocalHostRoot) || id == QString::fromWCharArray(kOnlineLocalHostRoot)
        || id == QString::fromWCharArray(kHostRoot);
}

QString targetId(const QDomElement& target)
{
    const QDomElement uri = target.firstChildElement(QStringLiteral("uri"));
    return (uri.isNull() ? target.text() : uri.text()).trimmed();
}

void readFilter(Rule& rule, const QDomElement& filter)
{
    const QString type = filter.attribute(QStringLiteral("type"));
    const QString text = filter.text().trimmed();
    bool ok = false;
    if (type == QLatin1String("EXTENSION")) {
        QStringList extensions;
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
        if (ok && days >= 0)
            rule.maxAgeDays = days;
    }
}

// The deepest target covering `path` (by length), or null.
const QString* nearest(const Rule& rule, const QString& path, bool& included, bool strictlyAbove)
{
    const QString* best = nullptr;
    auto consider = [&](const QStringList& targets, bool include) {
        for (const QString& target : targets) {
            if (strictlyAbove && target == path)
                continue;
            if (isUnder(path, target) && (!best || target.size() > best->size())) {
                best = &target;
                included = include;
            }
        }
    };
    consider(rule.included, true);
    consider(rule.excluded, false);
    return best;
}

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

class Walker
{
public:
    Walker(const Walk& walk, const std::atomic_bool& stop, const std::function<bool(const File&)>& visit)
        : m_walk(walk)
        , m_stop(stop)
        , m_visit(visit)
    {
        // The folders to keep out may be spelled otherwise than the walk
        // reaches them (a home behind a symbolic link, a drive given by its
        // real path): they are known by their real place and their inode too.
        for (const QString& folder : walk.keepOut) {
            struct stat info {
            };
            if (::stat(folder.toStdString().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                m_keptOutIds.push_back({ info.st_dev, info.st_ino });
                m_keptOutReal << realPath(folder);
            }
        }
    }

    bool walkRule(const Rule& rule, bool dedupe)
    {
        m_rule = &rule;
        m_dedupe = dedupe;
        for (const QString& root : rule.included) {
            bool nearestIncluded = false;
            if (nearest(rule, root, nearestIncluded, true) && nearestIncluded)
                continue; // walked from the folder above it
            if (!walkPath(root))
                return false;
        }
        return true;
    }

private:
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
        const QString real = m_keptOutReal.isEmpty() ? QString() : realPath(root);
        for (const QString& folder : m_keptOutReal)
            if (!real.isEmpty() && !folder.isEmpty() && isUnder(real, folder))
                return true;
        return false;
    }

    // A folder met inside the walk (links are never followed there) is a
    // kept-out one when it is that very folder.
    bool isKeptOutFolder(const fs::directory_entry& entry) const
    {
        if (m_keptOutIds.empty())
            return false;
        struct stat info {
        };
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        return std::any_of(m_keptOutIds.begin(), m_keptOutIds.end(),
            [&info](const auto& id) { return id.first == info.st_dev && id.second == info.st_ino; });
    }

    // One lstat gives the file's size and time: a walk over many small files
    // pays per system call.
    bool offer(const QString& path, const fs::directory_entry& entry)
    {
        struct stat info {
        };
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return true;
        File file;
        file.path = path;
        file.size = static_cast<qint64>(info.st_size);
        file.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (!accepts(*m_rule, file, m_walk.now))
            return true;
        if (m_dedupe) {
            if (m_seen.contains(path))
                return true;
            m_seen.insert(path);
        }
        return m_visit(file);
    }

    bool walkPath(const QString& root)
    {
        if (!isUnder(root, m_walk.localRoot) || rootKeptOut(root))
            return true;
        std::error_code error;
        const fs::directory_entry top(fs::path(root.toStdString()), error);
        // The local root itself may be a link (a home kept elsewhere): it is
        // the folder the person chose. Links below it are not followed.
        if (error || (top.is_symlink(error) && root != m_walk.localRoot))
            return true;
        if (top.is_regular_file(error))
            return offer(root, top);
        if (!top.is_directory(error))
            return true;
        fs::recursive_directory_iterator it(top.path(), fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (m_stop.load())
                return false;
            const fs::directory_entry& entry = *it;
            std::error_code status;
            if (entry.is_symlink(status))
                continue; // never followed: a link could lead out of the chosen folders
            const QString path = qpath(entry.path());
            // A name the engine cannot hand out unchanged would be reported
            // under a name that reaches no file: such an entry is left out.
            const bool nameable = scripting::isXmlUtf8(entry.path().filename().native());
            if (!nameable || m_rule->excluded.contains(path) || keptOut(path)
                || (entry.is_directory(status) && isKeptOutFolder(entry))) {
                if (entry.is_directory(status))
                    it.disable_recursion_pending();
                continue;
            }
            if (entry.is_regular_file(status) && !offer(path, entry))
                return false;
        }
        return !m_stop.load();
    }

    const Walk& m_walk;
    const std::atomic_bool& m_stop;
    const std::function<bool(const File&)>& m_visit;
    const Rule* m_rule = nullptr;
    bool m_dedupe = false;
    QSet<QString> m_seen;
    std::vector<std::pair<dev_t, ino_t>> m_keptOutIds;
    QStringList m_keptOutReal;
};

} // namespace

QString realPath(const QString& path)
{
    std::error_code error;
    const fs::path real = fs::canonical(fs::path(path.toStdString()), error);
    return error ? QString() : qpath(real);
}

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
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

std::vector<Rule> parseRules(const QString& rulesXml)
{
    std::vector<Rule> rules;
    QDomDocument document;
    if (!document.setContent(rulesXml))
        return rules;
    const QDomNodeList nodes = document.elementsByTagName(QStringLiteral("syncRule"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement element = nodes.at(i).toElement();
        if (element.attribute(QStringLiteral("type")) == QLatin1String("MAILER"))
            continue;
        Rule rule;
        rule.online = element.attribute(QStringLiteral("location")) == QLatin1String("ONLINE");
        const QDomNodeList targets = element.elementsByTagName(QStringLiteral("target"));
        for (int t = 0; t < targets.size(); ++t) {
            const QDomElement target = targets.at(t).toElement();
            QString id = targetId(target);
            if (isRootId(id))
                id = QStringLiteral("/");
            if (!isSafeAbsolute(id))
                continue; // outside input: only clean absolute paths name folders
            const bool excluded = target.attribute(QStringLiteral("exclude")) == QLatin1String("true");
            (excluded ? rule.excluded : rule.included) << id;
        }
        const QDomNodeList filters = element.elementsByTagName(QStringLiteral("filter"));
        for (int f = 0; f < filters.size(); ++f)
            readFilter(rule, filters.at(f).toElement());
        rules.push_back(std::move(rule));
    }
    return rules;
}

bool accepts(const Rule& rule, const File& file, const QDateTime& now)
{
    if (rule.extensions) {
        const QString name = file.path.mid(file.path.lastIndexOf(QLatin1Char('/')) + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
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

bool walk(const Walk& walk, const std::vector<Rule>& rules, const std::atomic_bool& stop,
    const std::function<bool(const File&)>& visit)
{
    Walker walker(walk, stop, visit);
    for (const Rule& rule : rules) {
        if (!walker.walkRule(rule, rules.size() > 1))
            return false;
    }
    return !stop.load();
}

} // namespace vl::engine::selection
