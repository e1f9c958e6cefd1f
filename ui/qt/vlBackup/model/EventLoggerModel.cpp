#include "model/EventLoggerModel.h"

#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"

#include <QSaveFile>
#include <QStringBuilder>

#include <map>

namespace vl::model {

namespace {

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    // The language cannot change during an export: each level and type is
    // translated once rather than once per line.
    const auto controller = vl::core::AppActionController::getInstance();
    const QString language = controller->getLanguage();
    std::map<int, QString> levels;
    std::map<int, QString> types;
    auto translated = [&controller](std::map<int, QString>& cache, int value, const QString& key) -> const QString& {
        auto found = cache.find(value);
        if (found == cache.end())
            found = cache.emplace(value, key.isEmpty() ? QString() : controller->translate(key)).first;
        return found->second;
    };

    // Lines of one second share their date text: formatted once per second.
    QDate lastDate;
    int lastSecond = -1;
    QString lastDateText;
    const auto dateOf = [&](const QDateTime& stamp) -> const QString& {
        const QDate date = stamp.date();
        const QTime time = stamp.time();
        const int second = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
        if (date != lastDate || second != lastSecond || lastDateText.isNull()) {
            lastDateText = dateText(stamp, language);
            lastDate = date;
            lastSecond = second;
        }
        return lastDateText;
    };

    // Records go out in large pieces, each converted once.
    constexpr qsizetype kPieceChars = 1 << 19;
    const QChar tab(u'\t');
    QString piece;
    piece.reserve(kPieceChars + 4096);
    const auto writePiece = [&file, &piece] {
        const bool written = file.write(piece.toUtf8()) >= 0;
        piece.truncate(0); // keeps the room for the next piece
        return written;
    };
    for (int row = 0; row < rowCount(); ++row) {
        const EventLoggerItemModel* line = entryAt(row).get();
        const QString& level = translated(levels, line->getLevel(), EventLoggerItemModel::levelKey(line->getLevel()));
        const QString& date = dateOf(line->dateTime());
        const QString& type = translated(types, line->getType(), EventLoggerItemModel::typeKey(line->getType()));
        piece += level % tab % date % tab % type % tab % line->message() % tab % line->data() % tab % QChar(u'\n');
        if (piece.size() >= kPieceChars && !writePiece()) {
            file.cancelWriting();
            return false;
        }
    }
    if (!piece.isEmpty() && !writePiece()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vl::model
