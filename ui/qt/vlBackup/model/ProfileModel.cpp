/*
 * Implements the profile's overridable accessors, the platform parsing, the proposed name and the
 * comparison. Values are stored as given except the size, which is turned into display text on the
 * way in.
 */
#include "model/ProfileModel.h"

#include "core/FileUtils.h"
#include "engine/EngineString.h"
#include "vlBackup.h"

namespace vl::model {

ProfileModel::ProfileModel() = default;

ProfileModel::~ProfileModel() = default;

void ProfileModel::setVersionNumber(const QString& version) { m_versionNumber = version; }

QString ProfileModel::getVersionNumber() const { return m_versionNumber; }

void ProfileModel::setProfileLanguageBackup(const QString& language) { m_languageBackup = language; }

QString ProfileModel::getProfileLanguageBackup() const { return m_languageBackup; }

void ProfileModel::setLastBackupDate(const QString& date) { m_lastBackupDate = date; }

void ProfileModel::setNumberOfFile(const QString& count) { m_numberOfFile = count; }

void ProfileModel::setSize(const QString& bytes)
{
    // An empty count keeps the earlier size. The byte count itself is not stored, so getSize
    // returns text with a unit.
    if (!bytes.isEmpty())
        m_size = vl::core::FileUtils::getConvertedSizeWithUnit(bytes, true);
}

void ProfileModel::addCampaignMarketingExclusion(const QString&) { }

bool ProfileModel::isDefaultProfile() const { return m_default; }

void ProfileModel::setDefaultProfile(bool isDefault) { m_default = isDefault; }

void ProfileModel::setPlatform(QString text)
{
    // The match is exact and case-sensitive: "Mac" changes nothing.
    if (text == QLatin1String("mac"))
        m_platform = PLATFORM_MAC;
    else if (text == QLatin1String("win32"))
        m_platform = PLATFORM_WIN32;
    else if (text == QLatin1String("linux"))
        m_platform = PLATFORM_LINUX;
}

QString ProfileModel::getDefaultProfileName() const
{
    // Computer "PC7" and user "guest" give "PC7-guest".
    const QString computer = vl::core::fromEngine(vlBackup_GetComputerName());
    const QString user = vl::core::fromEngine(vlBackup_GetLogonUserName());
    return computer + QLatin1Char('-') + user;
}

bool ProfileModel::operator==(const ProfileModel& other) const
{
    // Error texts, the old password, host id, logo name and the flags for default, availability,
    // online account and interrupted run do not count. Sizes are compared as converted text, so
    // byte counts that convert alike are equal.
    return m_name == other.m_name && m_password1 == other.m_password1 && m_password2 == other.m_password2
        && m_hint == other.m_hint && m_hintNew == other.m_hintNew && m_language == other.m_language
        && m_encrypted == other.m_encrypted && m_platform == other.m_platform && m_size == other.m_size
        && m_lastBackupDate == other.m_lastBackupDate && m_numberOfFile == other.m_numberOfFile
        && m_versionNumber == other.m_versionNumber && m_languageBackup == other.m_languageBackup;
}

} // namespace vl::model
