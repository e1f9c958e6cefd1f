/*
 * Carries one profile's data between the code that fills it and the code that shows or edits it.
 * The setters emit no signals, so a view has to read the values again after a change. Some
 * accessors are virtual, so a subclass can replace them, while the inline ones always work on the
 * fields here. Being a QObject, a profile cannot be copied and is passed by pointer.
 */
#pragma once

#include <QObject>
#include <QString>

namespace vl::model {

// A profile as the application sees it: form input, host, languages,
// encryption, last-backup figures and the choosers' flags. Holds data only.
class ProfileModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ProfileModel)

public:
    // The numbers are fixed explicitly, so reordering the names does not alter their values.
    enum platform_t : int {
        PLATFORM_MAC = 0,
        PLATFORM_WIN32 = 1,
        PLATFORM_LINUX = 2,
    };

    ProfileModel();
    ~ProfileModel() override;

    virtual void setVersionNumber(const QString& version);
    virtual QString getVersionNumber() const;
    virtual void setProfileLanguageBackup(const QString& language);
    virtual QString getProfileLanguageBackup() const;
    virtual void setLastBackupDate(const QString& date);
    virtual void setNumberOfFile(const QString& count);
    // Takes a byte count as text but stores it converted, so the getter does not return what was
    // passed in.
    virtual void setSize(const QString& bytes);
    virtual void addCampaignMarketingExclusion(const QString& campaign);
    virtual bool isDefaultProfile() const;
    virtual void setDefaultProfile(bool isDefault);

    const QString& getProfileName() const { return m_name; }
    void setProfileName(const QString& name) { m_name = name; }
    QString getProfileNameErr() const { return m_nameError; }
    void setProfileNameErr(const QString& text) { m_nameError = text; }
    // The two passwords are stored separately and not compared with each other here; checking that
    // they match is up to the caller.
    QString getProfilePassword1() const { return m_password1; }
    void setProfilePassword1(const QString& password) { m_password1 = password; }
    QString getProfilePassword2() const { return m_password2; }
    void setProfilePassword2(const QString& password) { m_password2 = password; }
    QString getProfilePasswordOld() const { return m_passwordOld; }
    void setProfilePasswordOld(const QString& password) { m_passwordOld = password; }
    QString getProfilePasswordErr() const { return m_passwordError; }
    void setProfilePasswordErr(const QString& text) { m_passwordError = text; }
    QString getProfileHint() const { return m_hint; }
    void setProfileHint(const QString& hint) { m_hint = hint; }
    QString getProfileHintNew() const { return m_hintNew; }
    void setProfileHintNew(const QString& hint) { m_hintNew = hint; }
    QString getErrorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString& text) { m_errorMessage = text; }
    QString getHostId() { return m_hostId; }
    void setHostId(QString hostId) { m_hostId = std::move(hostId); }
    unsigned long getProfileLanguage() const { return m_language; }
    void setProfileLanguage(unsigned long language) { m_language = language; }
    bool isEncrypted() const { return m_encrypted; }
    void setEncrypted(bool encrypted) { m_encrypted = encrypted; }
    platform_t getPlatform() const { return m_platform; }
    // Unlike the text overload below, this one assigns unconditionally.
    void setPlatform(platform_t platform) { m_platform = platform; }
    // "mac", "win32" or "linux"; any other text leaves the platform as it is.
    void setPlatform(QString text);
    const QString& getLastBackupDate() const { return m_lastBackupDate; }
    const QString& getNumberOfFile() const { return m_numberOfFile; }
    const QString& getSize() const { return m_size; }
    // The engine told that the last backup run stopped before its end (the
    // program was killed); a run that ends complete clears it.
    bool isLastRunInterrupted() const { return m_lastRunInterrupted; }
    // Not part of the comparison, so a change here leaves two profiles equal.
    void setLastRunInterrupted(bool interrupted) { m_lastRunInterrupted = interrupted; }
    bool getUseOnlineAccount() { return m_useOnlineAccount; }
    void setUseOnlineAccount(bool use) { m_useOnlineAccount = use; }
    QString getLogoName() const { return m_logoName; }
    void setLogoName(const QString& name) { m_logoName = name; }
    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }

    // The name proposed for a new backup profile: computer name, "-", user name.
    QString getDefaultProfileName() const;

    // Compares contents. Two pointers to profiles must be dereferenced first, or only their
    // addresses are compared.
    bool operator==(const ProfileModel& other) const;
    bool operator!=(const ProfileModel& other) const { return !(*this == other); }

private:
    // A new field that should make profiles differ must also be added to operator==, which lists
    // its members by hand.
    QString m_name;
    QString m_nameError;
    QString m_password1;
    QString m_password2;
    QString m_passwordOld;
    QString m_passwordError;
    QString m_hint;
    QString m_hintNew;
    QString m_errorMessage;
    QString m_hostId;
    QString m_versionNumber;
    QString m_languageBackup;
    unsigned long m_language = 0;
    bool m_encrypted = false;
    // Until a platform is set, or after an unrecognised text on a new profile, this reads as
    // PLATFORM_MAC.
    platform_t m_platform = PLATFORM_MAC;
    QString m_lastBackupDate;
    // A count kept as text; converting it to a number is left to the reader.
    QString m_numberOfFile;
    // Already formatted with its unit, so it is unfit for arithmetic.
    QString m_size;
    bool m_lastRunInterrupted = false;
    bool m_useOnlineAccount = false;
    QString m_logoName;
    bool m_default = false;
    // A profile counts as available until told otherwise, unlike the other flags, which start out
    // false.
    bool m_available = true;
};

} // namespace vl::model
