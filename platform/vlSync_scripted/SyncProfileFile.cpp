/*
 * Reads a settings file in Qt's INI form into a map of texts and writes that map back. read keeps
 * the keys of one section and passes each value through unescaped; serialised passes them through
 * escaped, and both save forms write its result, so the two functions must stay matched. Values
 * stay text in the map, and number and flag interpret them on each call. A missing file gives an
 * empty profile with no failure set, while one that cannot be read records the reason.
 */
#include "SyncProfileFile.h"

#include "GuardedFile.h"
#include "SyncBatch.h"

#include <QStringList>

namespace vl::sync {

namespace {

const QString kSection = QStringLiteral("General");

// Gives -1 for anything but a hex digit, so callers test for >= 0.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A value as Qt's INI form writes it: quotes, backslash escapes, "@@" for a
// leading "@".
QString unescaped(const QString& raw)
{
    // Trimming comes before the quotes are dropped, so spaces inside quotes survive.
    const QString value = raw.trimmed();
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar e = value.at(++i);
        switch (e.unicode()) {
        case u'a': out += QChar(0x07); break;
        case u'b': out += QChar(0x08); break;
        case u'f': out += QChar(0x0C); break;
        case u'n': out += QChar(0x0A); break;
        case u'r': out += QChar(0x0D); break;
        case u't': out += QChar(0x09); break;
        case u'v': out += QChar(0x0B); break;
        case u'x': {
            char32_t code = 0;
            // The bound is tested before each digit, so `code` reaches at most 0x10FFFF * 16 + 15
            // and cannot overflow 32 bits. "\x41g" takes 4 and 1, gives "A", and leaves the g as
            // text.
            while (i + 1 < value.size() && hexDigit(value.at(i + 1)) >= 0 && code <= 0x10FFFF)
                code = code * 16 + char32_t(hexDigit(value.at(++i)));
            if (code <= 0x10FFFF)
                out += QString::fromUcs4(&code, 1);
            break;
        }
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                // The digit already read starts the octal number: "\101" gives (1 * 8 + 0) * 8 + 1
                // = 65, an "A".
                char32_t code = char32_t(e.unicode() - u'0');
                while (i + 1 < value.size() && value.at(i + 1) >= QLatin1Char('0') && value.at(i + 1) <= QLatin1Char('7'))
                    code = code * 8 + char32_t(value.at(++i).unicode() - u'0');
                if (code <= 0x10FFFF)
                    out += QString::fromUcs4(&code, 1);
            } else {
                out += e; // \\, \", \', \? and any other escaped character
            }
        }
    }
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

// A value Qt's INI form reads back as written.
QString escaped(const QString& value)
{
    // Doubles a leading "@", which unescaped takes off again: "@a" is stored as "@@a".
    QString out = value.startsWith(QLatin1Char('@')) ? QStringLiteral("@") : QString();
    // A \x escape has no fixed length, so a hex digit right after one would be read as part of it.
    // Such digits are escaped too, until another character ends the run: a line feed followed by
    // "bg" becomes "\xa\x62g".
    bool escapeNextHex = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool hex = hexDigit(c) >= 0;
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'"')
            out += QLatin1String("\\\"");
        else if (u < 0x20 || u == 0x7F || (escapeNextHex && hex))
            out += QStringLiteral("\\x%1").arg(unsigned(u), 0, 16);
        else
            out += c;
        escapeNextHex = (u < 0x20 || u == 0x7F || (escapeNextHex && hex));
    }
    // Quoted where the form would otherwise cut or trim it.
    const bool quoted = value != value.trimmed() || value.contains(QLatin1Char(',')) || value.contains(QLatin1Char(';'))
        || value.contains(QLatin1Char('='));
    return quoted ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

} // namespace

ProfileFile ProfileFile::read(const std::filesystem::path& file)
{
    reportStep("reading", QByteArray::fromStdString(file.string()));
    ProfileFile profile;
    const auto stored = guarded::read(file, kMostBytes);
    if (stored.failure == guarded::Failure::Missing)
        return profile;
    if (!stored.ok()) {
        profile.m_failure = stored.reason();
        return profile;
    }
    QString section;
    const QString text = QString::fromUtf8(stored.bytes);
    // Splitting at line feeds cannot cut a value written by serialised, because escaped turns
    // those inside values into \xa. The trim below also drops the carriage return of a CRLF line.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" or with nothing before it, and keys of other sections. The first
        // "=" divides the line, so a value may contain more of them.
        if (equals <= 0 || section != kSection)
            continue;
        // When a key is repeated, the last line wins.
        profile.m_values[line.left(equals).trimmed()] = unescaped(line.mid(equals + 1));
    }
    return profile;
}

QString ProfileFile::text(const QString& key) const
{
    // A missing key and an empty value both come back as empty text.
    const auto found = m_values.find(key);
    return found == m_values.end() ? QString() : found->second;
}

std::optional<qint64> ProfileFile::number(const QString& key) const
{
    bool ok = false;
    // Missing, non-numeric and out-of-range values all fail the conversion and give nullopt, so a
    // caller can tell them from a stored 0.
    const qint64 value = text(key).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool ProfileFile::flag(const QString& key) const
{
    const QString value = text(key).toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

std::string ProfileFile::serialised() const
{
    // Keys are written as they stand, without escaping, so they must not contain "=" or a line
    // break.
    QString text = QLatin1Char('[') + kSection + QStringLiteral("]\n");
    for (const auto& [key, value] : m_values)
        text += key + QLatin1Char('=') + escaped(value) + QLatin1Char('\n');
    return text.toStdString();
}

std::string ProfileFile::save(const std::filesystem::path& file) const
{
    // Empty text means the write succeeded; otherwise it holds the reason.
    const auto written = guarded::write(file, serialised());
    return written.ok() ? std::string() : written.reason();
}

std::string ProfileFile::save(const vl::guarded::Folder& folder, const std::string& name) const
{
    const auto written = folder.write(name, serialised());
    return written.ok() ? std::string() : written.reason();
}

} // namespace vl::sync
