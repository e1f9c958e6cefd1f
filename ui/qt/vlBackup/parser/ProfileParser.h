#pragma once

#include "engine/ProfileTupple.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace vl::model {
class BackupProfileModel;
class ProfileModel;
} // namespace vl::model

namespace vl::parser {

// Reads the engines' profile documents and profile lists into profile models.
// List readers append and never clear.
class ProfileParser
{
public:
    ProfileParser() = default;
    virtual ~ProfileParser() = default;

    // The profile XML, bare or wrapped in one envelope element; `replaceRules`
    // drops the profile's selection rules before adding the document's.
    static void load(const QString& xml, vl::model::BackupProfileModel& profile, bool replaceRules);
    static void parseSummary(const QString& eventXml, QSharedPointer<vl::model::ProfileModel> profile);
    static void loadList(const QString& xml, QStringList& names);
    static void loadDefaultProfileList(const QString& xml, QList<vl::core::ProfileTupple>& profiles);
    static void loadListDesktop(const QString& xml, QMap<QString, bool>& profiles);
    static void loadListPIM(const QString& xml, QList<QSharedPointer<vl::model::ProfileModel>>& profiles);
};

} // namespace vl::parser
