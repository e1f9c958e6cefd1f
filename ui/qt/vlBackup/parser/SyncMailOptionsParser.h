#pragma once

#include "model/MailerFolderItem.h"

#include <QList>
#include <QString>

namespace vl::model {
class SyncMailOptionsModel;
}

namespace vl::parser {

// Reads the sync engine's mail-option answers into the mail options. Each
// reader fills the model inside one update batch; a malformed answer stops
// the reading and keeps what was read before.
class SyncMailOptionsParser
{
public:
    SyncMailOptionsParser() = default;
    virtual ~SyncMailOptionsParser() = default;

    // Always starts the list with the empty entry (no mail program).
    static void parseGetAvailableSources(vl::model::SyncMailOptionsModel* model, const QString& answer);
    static void parseGetSource(vl::model::SyncMailOptionsModel* model, QString answer);
    static void parseGetSupportedItems(vl::model::SyncMailOptionsModel* model, const QString& answer);
    // Kinds and filters the answer does not mention keep their values.
    static void parseGetSelectedItems(vl::model::SyncMailOptionsModel* model, const QString& answer);
    static void parseOWAConfiguration(vl::model::SyncMailOptionsModel* model, const QString& answer);
    // Appends the folders of the answer; the list is not cleared.
    static void parseFolders(QList<vl::model::MailerFolderItem>& folders, const QString& answer);
};

} // namespace vl::parser
