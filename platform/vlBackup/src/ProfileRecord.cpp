#include "ProfileRecord.h"

#include "GuardedFile.h"
#include "GuardedFolder.h"
#include "PasswordHash.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vl::engine::record {

namespace {

// Hash and key rounds this engine writes, with room for a stronger setting;
// anything beyond would hold every listing and login up.
constexpr int kFewestRounds = 1000;
constexpr int kMostPasswordRounds = 10 * kPasswordIterations;
constexpr int kMostKeyRounds = 10 * crypto::kKeyIterations;
// Nonce, sealed key and tag.
constexpr int kSealedKeyBytes = 12 + crypto::DataKey::kBytes + crypto::kTagBytes;
// Far deeper than any record this engine writes. The document reader and its
// indented writing recurse once per level, each line indented by its depth:
// a file of a few kilobytes nested deeper would exhaust the stack or memory.
constexpr int kDeepestElement = 256;

QString qt(const std::wstring& text) { return QString::fromStdWString(text); }

using guarded::isPresent;

bool writeFile(const guarded::Folder& folder, const char* name, const QByteArray& content)
{
    return folder.write(name, content.toStdString()).ok();
}

// A count kept in a record, as this engine writes it (digits, no sign, no
// leading zero); 0 when missing, as in a record made before it. Null for any
// other value: such a record is damaged, never taken as if it said 0.
std::optional<long long> count(const QDomElement& account, const QString& name)
{
    if (!account.hasAttribute(name))
        return 0;
    const QString text = account.attribute(name);
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok || value < 0 || text != QString::number(value))
        return std::nullopt;
    return value;
}

// A flag kept in a record: "true" or "false"; false when missing. Null for any other value.
std::optional<bool> flag(const QDomElement& account, const QString& name)
{
    const QString text = account.attribute(name);
    if (!account.hasAttribute(name) || text == QLatin1String("false"))
        return false;
    if (text == QLatin1String("true"))
        return true;
    return std::nullopt;
}

bool isHex(const QString& text, int minimum, int maximum)
{
    if (text.size() < minimum || text.size() > maximum || text.size() % 2 != 0)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// The rounds attribute when it is a number in [fewest, most], written as this engine writes it.
std::optional<int> rounds(const QDomElement& account, const QString& name, int most)
{
    bool ok = false;
    const QString text = account.attribute(name);
    const int value = text.toInt(&ok);
    if (!ok || value < kFewestRounds || value > most || text != QString::number(value))
        return std::nullopt;
    return value;
}

template <typename Text> bool withinDepth(const Text& text)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kDeepestElement)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return true;
}

// Renames `from` to `to` in the folder, by its handle, only when nothing
// stands at `to` (EEXIST otherwise). A file system that cannot rename so
// gets a hard link and an unlink, which refuse a taken name too.
bool renameKeeping(const guarded::Folder& folder, const std::string& from, const std::string& to)
{
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (::renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(folder.fd(), from.c_str(), folder.fd(), to.c_str(), 0) != 0)
        return false;
    return ::unlinkat(folder.fd(), from.c_str(), 0) == 0;
}

} // namespace

// Bytes are read in the encoding they declare.
bool shallow(const QByteArray& bytes) { return withinDepth(bytes); }
bool shallow(const QString& text) { return withinDepth(text); }

namespace {

// True when the text reads well up to where it stops: the end of a file
// that was cut off, not a file of some other kind.
bool cutShort(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

// The account, or why it is damaged.
std::wstring readAccount(const QByteArray& bytes, Account& out, bool& passwordKnown)
{
    QDomDocument document;
    if (bytes.trimmed().isEmpty())
        return L"it is empty";
    if (!shallow(bytes) || !document.setContent(bytes))
        return cutShort(bytes) ? L"it is cut short" : L"it is not a profile record";
    const QDomElement account = document.documentElement();
    const QString name = account.attribute(QStringLiteral("name"));
    if (account.tagName() != QLatin1String("account"))
        return L"it is not a profile record";
    if (name.isEmpty() || !carriable(name))
        return L"it names no profile";
    out.name = name.toStdWString();
    if (!carriable(account.attribute(QStringLiteral("hint"))))
        return L"its hint is damaged";
    out.hint = account.attribute(QStringLiteral("hint")).toStdWString();
    const auto isDefault = flag(account, QStringLiteral("isDefault"));
    if (!isDefault)
        return L"its default flag holds a value this engine never writes";
    out.isDefault = *isDefault;
    const QString id = account.attribute(QStringLiteral("id"));
    if (!id.isEmpty() && !isHex(id, 2, 64))
        return L"its identity is damaged";
    out.id = id.toStdString();
    const auto revision = count(account, QStringLiteral("revision"));
    const auto secretsRevision = count(account, QStringLiteral("secretsRevision"));
    if (!revision)
        return L"its count of saves holds a value this engine never writes";
    if (!secretsRevision)
        return L"its count of password changes holds a value this engine never writes";
    out.revision = *revision;
    out.secretsRevision = *secretsRevision;
    const auto hasPassword = flag(account, QStringLiteral("hasPassword"));
    if (!hasPassword)
        return L"its password flag holds a value this engine never writes";
    const auto plainCopies = flag(account, QStringLiteral("plainCopies"));
    const auto plainListMade = flag(account, QStringLiteral("plainCopiesListed"));
    if (!plainCopies || !plainListMade)
        return L"its note of the copies made before the password holds a value this engine never writes";
    out.salt = account.attribute(QStringLiteral("salt")).toStdString();
    out.hash = account.attribute(QStringLiteral("hash")).toStdString();
    if (!isHex(account.attribute(QStringLiteral("salt")), 16, 128)
        || !isHex(account.attribute(QStringLiteral("hash")), 64, 64))
        return L"its password check is damaged";
    const auto passwordRounds = rounds(account, QStringLiteral("iterations"), kMostPasswordRounds);
    if (!passwordRounds)
        return L"its password check has a number of rounds this engine never writes";
    out.iterations = *passwordRounds;
    if (account.hasAttribute(QStringLiteral("key"))) {
        const QString salt = account.attribute(QStringLiteral("keySalt"));
        const QString sealed = account.attribute(QStringLiteral("key"));
        if (!isHex(salt, 16, 128) || !isHex(sealed, 2 * kSealedKeyBytes, 2 * kSealedKeyBytes))
            return L"its sealed key is damaged";
        const auto keyRounds = rounds(account, QStringLiteral("keyIterations"), kMostKeyRounds);
        if (!keyRounds)
            return L"its sealed key has a number of rounds this engine never writes";
        out.key = { salt.toStdString(), *keyRounds, sealed.toStdString() };
        out.plainCopies = *plainCopies;
        out.plainListMade = out.plainCopies && *plainListMade;
    }
    passwordKnown = account.hasAttribute(QStringLiteral("hasPassword")) || !out.key.isNull();
    out.hasPassword = account.hasAttribute(QStringLiteral("hasPassword")) ? *hasPassword : !out.key.isNull();
    return {};
}

// A record with a password holds its sealed key: without it, it is not taken
// for a profile from before its copies were encrypted (a new key would leave
// every earlier copy unreadable), but for a damaged record.
void keyMissing(Read& result)
{
    if (result.state == Read::State::Good && result.account.hasPassword && result.account.key.isNull()) {
        result.state = Read::State::Damaged;
        result.problem = L"it has a password but its sealed key is missing";
    }
}

} // namespace

bool Account::sameSecrets(const Account& other) const
{
    return salt == other.salt && hash == other.hash && iterations == other.iterations && key.salt == other.key.salt
        && key.iterations == other.key.iterations && key.sealed == other.key.sealed;
}

QDomElement profileElement(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() == QLatin1String("profile"))
        return root;
    return document.firstChild().firstChildElement(QStringLiteral("profile"));
}

QString serialized(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, 2);
    return text.trimmed();
}

bool carriable(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

namespace {

// Each part of a node's text, told from its neighbours by its length.
void appendPart(QString& text, const QString& part)
{
    text += QString::number(part.size()) + QLatin1Char(':') + part;
}

// The node and all below it as one text in which an element's attributes
// come in the order of their names. The document keeps them in a hash seeded
// anew in each process, so its own writing may order them otherwise from one
// reading to the next: their order says nothing about the profile.
QString canonical(const QDomNode& node)
{
    QString text;
    appendPart(text, QString::number(int(node.nodeType())));
    appendPart(text, node.nodeName());
    appendPart(text, node.nodeValue());
    if (node.isElement()) {
        const QDomNamedNodeMap attributes = node.attributes();
        QList<std::pair<QString, QString>> sorted;
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            sorted.append({ attribute.name(), attribute.value() });
        }
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [name, value] : std::as_const(sorted)) {
            appendPart(text, name);
            appendPart(text, value);
        }
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        appendPart(text, canonical(child));
    return text;
}

} // namespace

bool readsBack(const QString& stored)
{
    if (!carriable(stored))
        return false;
    QDomDocument again;
    if (!again.setContent(stored))
        return false;
    const QDomElement profile = profileElement(again);
    if (profile.isNull())
        return false;
    // Written out and read once more, it is the same profile.
    QDomDocument third;
    if (!third.setContent(serialized(profile)))
        return false;
    const QDomElement reread = profileElement(third);
    return !reread.isNull() && canonical(reread) == canonical(profile);
}

Read read(const std::filesystem::path& folder) { return read(guarded::Folder::open(folder)); }

Read read(const guarded::Folder& folder)
{
    Read result;
    if (!folder.holds(kAccountFile))
        return result;
    bool passwordKnown = false;
    // A pipe, a link or a huge file at a record's place is a damaged record:
    // never waited on, followed or read into memory.
    const guarded::ReadResult account = folder.read(kAccountFile, kMostAccountBytes);
    result.problem = account.ok() ? readAccount(QByteArray::fromStdString(account.bytes), result.account, passwordKnown)
                                  : QString::fromStdString(account.reason()).toStdWString();
    result.state = result.problem.empty() ? Read::State::Good : Read::State::Damaged;
    const guarded::ReadResult profileFile = folder.read(kProfileFile, kMostProfileBytes);
    if (!profileFile.ok() && profileFile.failure != guarded::Failure::Missing)
        result.xmlDamaged = true;
    const QByteArray xml = QByteArray::fromStdString(profileFile.bytes);
    if (xml.isEmpty()) {
        keyMissing(result);
        return result;
    }
    // Taken from the parsed document: the file may be in any encoding its
    // declaration names (or UTF-16 with a byte-order mark).
    QDomDocument stored;
    const QDomElement profile = shallow(xml) && stored.setContent(xml) ? profileElement(stored) : QDomElement();
    const QString text = profile.isNull() ? QString() : serialized(profile);
    // The engine writes no DTD: a file leaning on one cannot be kept as it reads.
    result.xmlDamaged = text.isEmpty() || !stored.doctype().name().isEmpty() || !readsBack(text);
    if (!result.xmlDamaged)
        result.xml = text.toStdWString();
    if (result.state == Read::State::Good && !passwordKnown && !profile.isNull()) {
        // A record from before the flag and the key: its XML says whether it has a password.
        const QString doCrypt = profile.firstChildElement(QStringLiteral("profileinfo"))
                                    .firstChildElement(QStringLiteral("encryption"))
                                    .attribute(QStringLiteral("doCrypt"));
        if (!doCrypt.isEmpty())
            result.account.hasPassword = doCrypt == QLatin1String("true");
    }
    keyMissing(result);
    return result;
}

bool write(const guarded::Folder& folder, const Account& account, const std::wstring& xml)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("account"));
    element.setAttribute(QStringLiteral("name"), qt(account.name));
    if (!account.id.empty())
        element.setAttribute(QStringLiteral("id"), QString::fromStdString(account.id));
    element.setAttribute(QStringLiteral("revision"), QString::number(account.revision));
    element.setAttribute(QStringLiteral("secretsRevision"), QString::number(account.secretsRevision));
    element.setAttribute(QStringLiteral("hint"), qt(account.hint));
    element.setAttribute(
        QStringLiteral("isDefault"), account.isDefault ? QStringLiteral("true") : QStringLiteral("false"));
    element.setAttribute(
        QStringLiteral("hasPassword"), account.hasPassword ? QStringLiteral("true") : QStringLiteral("false"));
    element.setAttribute(QStringLiteral("salt"), QString::fromStdString(account.salt));
    element.setAttribute(QStringLiteral("hash"), QString::fromStdString(account.hash));
    element.setAttribute(QStringLiteral("iterations"), account.iterations);
    if (!account.key.isNull()) {
        element.setAttribute(QStringLiteral("keySalt"), QString::fromStdString(account.key.salt));
        element.setAttribute(QStringLiteral("keyIterations"), account.key.iterations);
        element.setAttribute(QStringLiteral("key"), QString::fromStdString(account.key.sealed));
        if (account.plainCopies)
            element.setAttribute(QStringLiteral("plainCopies"), QStringLiteral("true"));
        if (account.plainCopies && account.plainListMade)
            element.setAttribute(QStringLiteral("plainCopiesListed"), QStringLiteral("true"));
    }
    document.appendChild(element);
    const QByteArray profileBytes = qt(xml).toUtf8();
    const QByteArray accountBytes = document.toByteArray(2);
    // Never written larger than it would read again.
    if (std::size_t(profileBytes.size()) > kMostProfileBytes || std::size_t(accountBytes.size()) > kMostAccountBytes)
        return false;
    return writeFile(folder, kProfileFile, profileBytes) && writeFile(folder, kAccountFile, accountBytes);
}

std::optional<std::string> setAside(const guarded::Folder& folder, const std::string& name, Kept why)
{
    // Every file set aside keeps its own name: earlier ones are never
    // replaced, not even one made between a look and the rename.
    const std::string suffix = why == Kept::Replaced ? ".replaced" : ".damaged";
    for (int number = 1; folder.isOpen() && number < 10000; ++number) {
        const std::string kept = name + (number == 1 ? suffix : suffix + "." + std::to_string(number));
        if (renameKeeping(folder, name, kept))
            return folder.sync() ? std::optional<std::string>(kept) : std::nullopt;
        if (errno != EEXIST && errno != ENOTEMPTY)
            return std::nullopt;
    }
    return std::nullopt;
}

bool holdsAccount(const std::filesystem::path& folder) { return isPresent(folder / kAccountFile); }

} // namespace vl::engine::record
