#pragma once

#include <QString>

namespace vl::model {

// One folder of a mail program as the sync engine lists it.
struct MailerFolderItem {
    QString id;
    QString parentId;
    QString name;
    QString childType;
};

} // namespace vl::model
