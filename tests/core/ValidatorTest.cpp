/*
 * Checks the verdicts of two form validators that read their input from a profile model. The
 * backup tests write a name or passwords into the profile, then ask the validator for its message,
 * where an empty text means no complaint, or catch its verdict with a signal spy. The sync test
 * compares the whole series of codes sent during one validation. Backup messages are built from
 * engine translations, which the fixture loads before a check runs.
 */
#include "core/BackupProfileValidator.h"
#include "core/ProfileValidator.h"
#include "model/BackupProfileModel.h"

#include "EngineFixture.h"

#include <QSignalSpy>

using vl::core::BackupProfileValidator;
using vl::core::ProfileValidator;

namespace {

class BackupValidatorTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Short, distinct texts show which translation a message was built from. A length message
        // joins two of them around a number: "At least", 3 and "characters" become "At least 3
        // characters".
        const struct {
            const wchar_t* key;
            const wchar_t* text;
        } keys[] = {
            { L"QT_BACKUP_BCKP_PROFILE_REQUIRED_FIELD_ERROR", L"Required" },
            { L"QT_BACKUP_BCKP_PROFILE_NAME_LENGTH_ERROR", L"At least" },
            { L"QT_BACKUP_BCKP_PROFILE_CHARACTERS", L"characters" },
            { L"QT_BACKUP_BCKP_PROFILE_NAME_INVALID_CHAR_ERROR", L"Forbidden:" },
            { L"QT_BACKUP_BCKP_PROFILE_PASSWORD_STRENGTH_ERROR", L"Weak" },
            { L"QT_BACKUP_BCKP_PROFILE_PASSWORD_LENGTH_ERROR", L"Password of at least" },
            { L"QT_BACKUP_BCKP_PROFILE_PASSWORD_CONFIRM_ERROR", L"Different" },
        };
        for (const auto& key : keys)
            vlBackupControl_SetTranslation(key.key, key.text);
    }

    QSharedPointer<vl::model::BackupProfileModel> profile = QSharedPointer<vl::model::BackupProfileModel>::create();
};

} // namespace

TEST_F(BackupValidatorTest, NameVerdicts)
{
    struct Case {
        const char* name;
        const char* message;
    };
    // Three spaces count as no name at all, yet the space in " ab" counts towards the minimum of
    // 3, so that name passes. A refused character brings up the whole forbidden list, whichever
    // one was typed.
    const Case cases[] = {
        { "ab", "At least 3 characters" },
        { "   ", "Required" },
        { " ab", "" },
        { "my.profile", "Forbidden: : . ? * / \\ < > | \"" },
        { "a|b", "Forbidden: : . ? * / \\ < > | \"" },
        { "my-profile_é", "" },
    };
    BackupProfileValidator validator(profile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile->setProfileName(QString::fromUtf8(c.name));
        EXPECT_EQ(validator.checkUserNameValidity(), QString::fromUtf8(c.message));
    }
}

TEST_F(BackupValidatorTest, PasswordVerdicts)
{
    struct Case {
        const char* password;
        const char* confirmation;
        const char* strength; // checkPasswordValidity
        const char* full; // checkPasswordConfValidity
    };
    // Strength needs two kinds of character: "abcdef" is weak, "abcdeF" is not, and the
    // underscores in "ab_cd_ef" add no second kind. Length shows up only in the full check, where
    // "abc12" is strong enough but one character short of 6.
    const Case cases[] = {
        { "abcdef", "abcdef", "Weak", "Weak" },
        { "abcdeF", "abcdeF", "", "" },
        { "abc12", "abc12", "", "Password of at least 6 characters" },
        { "ab_cd_ef", "ab_cd_ef", "Weak", "Weak" },
        { "abcd 12", "abcd 12", "", "" },
        { "abcdeF", "abcdeG", "", "Different" },
        { "Strong", "Strong", "", "" },
        // Letters with combining accents are still one class; a symbol makes two.
        { "re\u0301sume\u0301", "re\u0301sume\u0301", "Weak", "Weak" },
        { "\u0930\u093e\u091c\u093e\u0930\u093e\u091c\u093e", "\u0930\u093e\u091c\u093e\u0930\u093e\u091c\u093e",
            "Weak", "Weak" },
        { "re\u0301sume\u0301!", "re\u0301sume\u0301!", "", "" },
    };
    BackupProfileValidator validator(profile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        profile->setProfilePassword1(QString::fromUtf8(c.password));
        profile->setProfilePassword2(QString::fromUtf8(c.confirmation));
        EXPECT_EQ(validator.checkPasswordValidity(), QString::fromUtf8(c.strength));
        EXPECT_EQ(validator.checkPasswordConfValidity(), QString::fromUtf8(c.full));
    }
}

TEST_F(BackupValidatorTest, FormVerdictHonoursEncryption)
{
    BackupProfileValidator validator(profile);
    QSignalSpy verdict(&validator, &BackupProfileValidator::signal_ProfileWidgetValidation);
    profile->setProfileName("Home");
    profile->setProfilePassword1("   ");

    // A blank password gives back the previous message (none yet) but still fails the form.
    EXPECT_EQ(validator.checkPasswordConfValidity(), "");
    // With encryption on, the blank password fails the form; with it off, the password no longer
    // matters and the name "Home" is enough. Each call sends one verdict, hence two in the spy.
    profile->setEncrypted(true);
    validator.createProfileValide();
    profile->setEncrypted(false);
    validator.createProfileValide();

    ASSERT_EQ(verdict.count(), 2);
    EXPECT_FALSE(verdict.at(0).at(0).toBool());
    EXPECT_TRUE(verdict.at(1).at(0).toBool());

    // The password change reports through a signal of its own and gives true here although
    // encryption is still off from the step above.
    QSignalSpy change(&validator, &BackupProfileValidator::signal_ChangePasswordValidation);
    profile->setProfilePassword1("abcdeF");
    profile->setProfilePassword2("abcdeF");
    validator.changePasswordValide();
    ASSERT_EQ(change.count(), 1);
    EXPECT_TRUE(change.at(0).at(0).toBool());
}

TEST(ProfileValidator, SyncFormCodes)
{
    struct Case {
        const char* name;
        const char* password;
        const char* confirmation;
        QList<int> codes;
    };
    // The name's code comes first: 2 for "Home", 3 for the empty name and "Ho:me". A password of 3
    // characters is refused with 5, one of 4 is accepted, and one of 17 is refused with 6. The
    // closing 0 appears only when name and passwords both pass, so "" with "abcd" stops after 3
    // and 1.
    const Case cases[] = {
        { "Home", "abc", "abc", { 2, 5 } },
        { "Home", "abcd", "abcd", { 2, 1, 0 } },
        { "Home", "abcdefghijklmnopq", "abcdefghijklmnopq", { 2, 6 } },
        { "Home", "ab.cd", "ab.cd", { 2, 4 } },
        { "Home", "ab\\cd", "ab\\cd", { 2, 1, 0 } },
        { "Home", "abcd", "abce", { 2, 7 } },
        { "", "abcd", "abcd", { 3, 1 } },
        { "Ho:me", "", "", { 3, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        auto profile = QSharedPointer<vl::model::ProfileModel>::create();
        profile->setProfileName(QString::fromUtf8(c.name));
        profile->setProfilePassword1(QString::fromUtf8(c.password));
        profile->setProfilePassword2(QString::fromUtf8(c.confirmation));
        ProfileValidator validator(profile);
        // A spy records only what is sent after it is made, so it has to exist before the slot
        // runs.
        QSignalSpy codes(&validator, &ProfileValidator::signal_profileValidated);
        validator.slot_validateProfile();
        QList<int> emitted;
        for (const auto& arguments : codes)
            emitted.append(arguments.at(0).toInt());
        EXPECT_EQ(emitted, c.codes);
    }
}
