/*
 * Shows log lines as a table and exports them as UTF-8 text with tab-separated fields. data()
 * translates one cell at a time for the view, while writeTofile goes through the same lines with
 * cached translations and one reused buffer. The export has no header line and its own field
 * order: level, date, type, message, details. The target file is replaced only by the final
 * commit, so a failed export leaves an earlier file as it was.
 */
#include "model/EventLoggerModel.h"

#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"

#include <QSaveFile>
#include <QStringEncoder>

#include <cstring>
#include <map>

namespace vl::model {

namespace {

// The order sets the column numbers and must match the switch in data(); kColumns follows the
// length of the array.
const char* const kHeaderKeys[] = {
    "QT_BACKUP_BCKP_EVENTLOGGER_HEADER_LEVEL",
    "QT_BACKUP_BCKP_EVENTLOGGER_HEADER_MESSAGE",
    "QT_BACKUP_BCKP_EVENTLOGGER_HEADER_DATA",
    "QT_BACKUP_BCKP_EVENTLOGGER_HEADER_DATE_EVENT",
    "QT_BACKUP_BCKP_EVENTLOGGER_HEADER_TYPE",
};
constexpr int kColumns = int(sizeof(kHeaderKeys) / sizeof(kHeaderKeys[0]));

QString dateText(const QDateTime& dateTime, const QString& language)
{
    return vl::core::LanguageUtils::convertDateInLanguage(dateTime, language);
}

// Tabs end fields and line breaks end records: inside a field they, and the
// backslash that marks them, are written as \t, \n, \r and \\.
bool needsEscape(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r' || u == u'\\')
            return true;
    }
    return false;
}

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        default: out += c;
        }
    }
    return out;
}

// The text as a field of the export: itself when nothing needs escaping.
const QString& fieldText(const QString& text, QString& scratch)
{
    if (!needsEscape(text))
        return text;
    // The result refers either to the text or to the scratch string, so it holds only until that
    // scratch is used again.
    scratch = escaped(text);
    return scratch;
}

} // namespace

EventLoggerModel::EventLoggerModel(QObject* parent)
    : VlAbstractTableModel<EventLoggerItemModel>(parent)
{ }

int EventLoggerModel::columnCount(const QModelIndex&) const { return kColumns; }

QVariant EventLoggerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    return vl::core::AppActionController::getInstance()->translate(QLatin1String(kHeaderKeys[section]));
}

QVariant EventLoggerModel::data(const QModelIndex& index, int role) const
{
    const int row = rowOf(index);
    if (row < 0)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignTop);
    if (role != Qt::DisplayRole)
        return {};
    const QSharedPointer<EventLoggerItemModel> line = getAt(row);
    switch (index.column()) {
    case 0: return line->level();
    case 1: return line->message();
    case 2: return line->data();
    case 3: return dateText(line->dateTime(), vl::core::AppActionController::getInstance()->getLanguage());
    case 4: return line->type();
    default: return {};
    }
}

bool EventLoggerModel::writeTofile(const QString& path) const
{
    // Writes to a temporary file that commit() renames over the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    // The language cannot change during an export: each level and type is
    // translated (and encoded) once rather than once per line.
    const auto controller = vl::core::AppActionController::getInstance();
    const QString language = controller->getLanguage();
    // A map does not move its values when it grows, so the references that translated returns stay
    // valid.
    std::map<int, QByteArray> levels;
    std::map<int, QByteArray> types;
    auto translated = [&controller](std::map<int, QByteArray>& cache, int value, auto keyOf) -> const QByteArray& {
        auto found = cache.find(value);
        if (found == cache.end()) {
            const QString key = keyOf();
            // An unknown type is cached as empty text; its field is still written, which keeps the
            // later fields in place.
            found = cache.emplace(value, key.isEmpty() ? QByteArray() : escaped(controller->translate(key)).toUtf8())
                        .first;
        }
        return found->second;
    };

    // Lines of one second share their date text: formatted once per second.
    QDate lastDate;
    int lastSecond = -1;
    bool haveDate = false;
    QByteArray lastDateText;
    const auto dateOf = [&](const QDateTime& stamp) -> const QByteArray& {
        const QDate date = stamp.date();
        const QTime time = stamp.time();
        // 10:00:05.250 and 10:00:05.900 both give 36005 and share one text. An invalid time gives
        // -1.
        const int second = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
        // haveDate is needed for a first line without a valid date: its null date and -1 equal the
        // starting values, and the text would never be formatted.
        if (!haveDate || date != lastDate || second != lastSecond) {
            lastDateText = escaped(dateText(stamp, language)).toUtf8();
            lastDate = date;
            lastSecond = second;
            haveDate = true;
        }
        return lastDateText;
    };

    // Records are encoded straight into one large buffer, written when full.
    constexpr qsizetype kPieceBytes = 1 << 20;
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    char* out = piece.data();
    const auto flush = [&] {
        const qsizetype used = out - piece.constData();
        out = piece.data();
        // A short write counts as a failure, not only an error.
        return file.write(piece.constData(), used) == used;
    };
    // Room for `bytes` more, flushing what is there first when needed.
    const auto reserve = [&](qsizetype bytes) {
        // With 100 bytes left and 300 needed, the buffer is written out and filled again from its
        // start.
        if (piece.constData() + piece.size() - out >= bytes)
            return true;
        if (!flush())
            return false;
        // A record larger than the whole buffer enlarges it. This must follow the flush, because
        // resizing may move the storage and `out` is then set back to the start.
        if (bytes > piece.size())
            piece.resize(bytes), out = piece.data();
        return true;
    };
    // Plain ASCII is copied unit by unit; anything else goes through the encoder.
    const auto putText = [&](const QString& text) {
        const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype size = text.size();
        char* start = out;
        for (qsizetype i = 0; i < size; ++i) {
            if (in[i] >= 0x80) {
                // Starts over from the beginning of the field, overwriting the bytes already
                // copied: for "café" three bytes are written, then the whole word is encoded again
                // as five.
                out = encoder.appendToBuffer(start, text);
                return;
            }
            *out++ = char(in[i]);
        }
    };
    const auto put = [&](const QByteArray& bytes) {
        // Does not check for room; the reserve call for the record must come first.
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        out += bytes.size();
    };
    // Two strings, because message and details are held by reference at the same time: with one,
    // escaping the details would overwrite the escaped message.
    QString messageScratch;
    QString dataScratch;
    for (int row = 0; row < rowCount(); ++row) {
        const EventLoggerItemModel* line = entryAt(row).get();
        const QString& message = fieldText(line->message(), messageScratch);
        const QString& data = fieldText(line->data(), dataScratch);
        const QByteArray& level
            = translated(levels, line->getLevel(), [line] { return EventLoggerItemModel::levelKey(line->getLevel()); });
        const QByteArray& date = dateOf(line->dateTime());
        const QByteArray& type
            = translated(types, line->getType(), [line] { return EventLoggerItemModel::typeKey(line->getType()); });
        // An upper bound for the record, so the writes below need no checks. The 6 stands for five
        // tabs, one after each field including the last, and the line break.
        const qsizetype room = level.size() + date.size() + type.size()
            + encoder.requiredSpace(message.size() + data.size()) + 6;
        if (!reserve(room)) {
            file.cancelWriting();
            return false;
        }
        put(level);
        *out++ = '\t';
        put(date);
        *out++ = '\t';
        put(type);
        *out++ = '\t';
        putText(message);
        *out++ = '\t';
        putText(data);
        *out++ = '\t';
        *out++ = '\n';
    }
    // Writes what is left of the last piece. An empty log has nothing to flush and commits an
    // empty file.
    if (out != piece.constData() && !flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vl::model
