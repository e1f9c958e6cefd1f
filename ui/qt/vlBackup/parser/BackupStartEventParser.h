#pragma once

#include "model/SyncStartModel.h"
#include "model/SyncedItem.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::parser {

class EventElement;

// Reads the backup engine's run and restore progress events into the run
// model, and writes the read-item requests sent back to the engine. Its state
// outlives single runs: the previous item, the announced total and the part.
class BackupStartEventParser
{
public:
    BackupStartEventParser() = delete;

    using Model = QSharedPointer<vl::model::SyncStartModel>;

    // Each reader takes the event's text or the event already read once.
    static void parseEvent(Model model, const QString& event);
    static void parseEvent(Model model, const EventElement& event);
    // 0 when the event is not one of the run or restore events.
    [[nodiscard]] static int getEventType(const QString& event);
    [[nodiscard]] static int getEventType(const EventElement& event);

    static void parsePreSyncStatus(Model model, const QString& event);
    static void parsePreSyncStatus(Model model, const EventElement& event);
    static void parsePreSyncInfo(Model model, const QString& event);
    static void parsePreSyncInfo(Model model, const EventElement& event);
    static void parseBackupStatus(Model model, const QString& event);
    static void parseBackupStatus(Model model, const EventElement& event);
    static void parseBackupInfo(Model model, const QString& event);
    static void parseBackupInfo(Model model, const EventElement& event);
    static void parseRestoreBegin(Model model, const QString& event);
    static void parseRestoreInfo(Model model, const QString& event);
    static void parseRestoreInfo(Model model, const EventElement& event);
    static void parseRestoreFile(Model model, const QString& event);
    static void parseRestoreFile(Model model, const EventElement& event);
    static void parseRestoreEnd(Model model, const QString& event);
    static void parseRestoreEnd(Model model, const EventElement& event);

    // The status word of a backed-up or restored item: the one <status> below
    // the event, wherever it stands; none, or more than one, gives no word.
    // Everything that judges an item (its row, a restore's result, the event
    // log) reads it here, so that they never disagree.
    [[nodiscard]] static std::optional<QString> itemStatus(const EventElement& event);

    // -1 for a status word that is not logged.
    [[nodiscard]] static int getActionFromItemBackupStatus(const QString& status);

    [[nodiscard]] static QString serializeReadItemRequest(const QStringList& ids);
    [[nodiscard]] static QString serializeReadItemRequestAndGetStatus(const QString& event, QString& status);
    [[nodiscard]] static QString serializeReadItemRequestAndGetStatus(const EventElement& event, QString& status);
    [[nodiscard]] static QString extractVersionnedId(const QString& answer);

private:
    static void logItem(
        Model model, const vl::model::SyncedItem& item, vl::model::SSEP_syncType_t part, int& increment);

    static vl::model::SyncedItem prevItem_;
    static vl::model::SSEP_syncType_t syncType_;
    static int numItemToBackup_;
    static int numbersFilesFull_;
    static int restoreExceptionNotified_;
};

} // namespace vl::parser
