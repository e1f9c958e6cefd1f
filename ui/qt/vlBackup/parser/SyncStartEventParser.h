#pragma once

#include "model/SyncStartModel.h"

#include <QSharedPointer>
#include <QString>

class QDomElement;

namespace vl::parser {

// Reads the payloads of the sync engine's run events into the run model. Its
// state lives for the process: whether a run ever announced a part, and the
// part that progress and items are booked on.
class SyncStartEventParser
{
public:
    SyncStartEventParser() = delete;

    using Model = QSharedPointer<vl::model::SyncStartModel>;

    static void parseEvent(Model model, const QString& payload);
    static void parseStatusEvent(Model model, const QString& payload);
    static void parseMaxSizeEvent(Model model, const QString& payload);
    static void parseProgressEvent(Model model, const QString& payload);
    static void parseItemSyncedEvent(Model model, const QString& payload);
    // What the engine left out of the chosen folders: its links, and its
    // folders holding nothing the run takes, counted.
    static void parseLeftOutEvent(Model model, const QString& payload);

private:
    static void addItemSynced(Model model, const QDomElement& log);

    static bool isSync_;
    static vl::model::SSEP_syncType_t syncType_;
};

} // namespace vl::parser
