// Backup profiles: list, read, create, open, delete, store, log off and
// the logged-in profile's password change.
#include "engine/BackupActionController.h"

#include "engine/EngineString.h"
#include "engine/RequestResult.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "parser/ProfileParser.h"
#include "vlBackup.h"

#include <utility>

namespace vl::core {

// Appends to the caller's list without clearing it. When the engine refuses the listing, no signal
// is sent and the unopened profiles of the previous listing stay.
void BackupActionController::listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles)
{
    const QString answer = fromEngine(vlBackup_ListProfiles());
    const RequestResult result = RequestResult::fromXml(answer);
    if (result.isError()) {
        vlBackup_ClearLastError();
        return;
    }
    QStringList names;
    vl::parser::ProfileParser::loadList(answer, names);
    // Emptied only after a good answer, then refilled in list order. One unreadable profile does
    // not stop the loop: it goes here with its reason, and the others are still listed.
    m_unopened.clear();
    for (const QString& name : names) {
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        const RequestResult read = readProfileAnswer(name, *profile, false);
        if (!read.isError())
            profiles.append(profile);
        else
            m_unopened.append({ name, read.getMessage() });
    }
    emit signal_requestProcessed(REQUEST_LIST_PROFILES, result);
}

bool BackupActionController::readProfile(const QString& name, vl::model::ProfileModel& profile, bool replaceRules)
{
    return !readProfileAnswer(name, profile, replaceRules).isError();
}

// Common path of readProfile(), listProfiles() and whyProfileCannotOpen(); it keeps the engine's
// message, which the bool version loses. On an error the given profile is not touched.
RequestResult BackupActionController::readProfileAnswer(
    const QString& name, vl::model::ProfileModel& profile, bool replaceRules)
{
    auto* backupProfile = qobject_cast<vl::model::BackupProfileModel*>(&profile);
    // A model of another kind is refused before the engine is asked, with an error that carries no
    // message.
    if (!backupProfile)
        return RequestResult::fromValue(QString::number(REQUEST_LOAD_PROFILE), QStringLiteral("MEDIUM"), {});
    const QString answer = fromEngine(vlBackup_ReadProfile(EngineString(name)));
    const RequestResult result = RequestResult::fromXml(answer);
    if (result.isError()) {
        // The error has been copied into the result, so the engine's own record is cleared and
        // cannot be taken for the failure of a later call.
        vlBackup_ClearLastError();
        return result;
    }
    vl::parser::ProfileParser::load(answer, *backupProfile, replaceRules);
    return result;
}

// Asks the engine afresh instead of using the last listing, and reads into a temporary profile so
// that no model on screen changes. An empty answer can also mean that the listing itself failed.
QString BackupActionController::whyProfileCannotOpen(const QString& name)
{
    const QString answer = fromEngine(vlBackup_ListProfiles());
    if (RequestResult::fromXml(answer).isError()) {
        vlBackup_ClearLastError();
        return {};
    }
    QStringList names;
    vl::parser::ProfileParser::loadList(answer, names);
    if (!names.contains(name))
        return {};
    vl::model::BackupProfileModel profile;
    const RequestResult read = readProfileAnswer(name, profile, false);
    return read.isError() ? read.getMessage() : QString();
}

void BackupActionController::createProfile(QSharedPointer<vl::model::ProfileModel> profile)
{
    if (!profile)
        return;
    // The engine call runs on this thread and its result is emitted at once; makeProfile() can be
    // called directly where the window must not wait for the key.
    emit signal_requestProcessed(REQUEST_CREATE_PROFILE,
        makeProfile(profile->getProfileName(), profile->getProfilePassword1(), profile->getProfileHint()));
}

RequestResult BackupActionController::makeProfile(const QString& name, const QString& password, const QString& hint)
{
    const QString answer
        = fromEngine(vlBackup_CreateProfile(EngineString(name), EngineString(password), EngineString(hint)));
    // The creation answers with a bare word, not with XML, hence the text comparison. Anything
    // other than EXISTING or SUCCESS, an empty answer included, becomes the general creation
    // error.
    if (answer == QLatin1String("EXISTING"))
        return RequestResult::fromValue(
            QStringLiteral("65719"), QStringLiteral("MEDIUM"), QStringLiteral("Profile already exist"));
    if (answer != QLatin1String("SUCCESS"))
        return RequestResult::fromValue(
            QStringLiteral("65737"), QStringLiteral("MEDIUM"), QStringLiteral("Profile creation error"));
    return {};
}

// True means that the engine accepted the request; signal_profileDeleted comes separately, from
// processDeleteProfileResult().
bool BackupActionController::deleteProfile(QSharedPointer<vl::model::ProfileModel> profile)
{
    if (!profile)
        return false;
    if (RequestResult::fromXml(fromEngine(vlBackup_DeleteProfile(EngineString(profile->getProfileName())))).isError()) {
        vlBackup_ClearLastError();
        return false;
    }
    return true;
}

bool BackupActionController::setCurrentProfile(const QString& name, const QString& password)
{
    return openProfile(name, password);
}

// True says only that the engine took the request. Whether the password was right arrives later as
// an event, in processLoadProfile() or processLoadProfileError().
bool BackupActionController::openProfile(const QString& name, const QString& password)
{
    return !RequestResult::fromXml(fromEngine(vlBackup_SetCurrentProfile(EngineString(name), EngineString(password))))
                .isError();
}

// First half of the change: the profile is reopened with the old password to prove it, and the
// load event then runs the second half in loadProfileResultForChangeProfilePassword(). True
// therefore means started, not changed.
bool BackupActionController::changeProfilePassword()
{
    const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile();
    if (!profile)
        return false;
    if (!setCurrentProfile(profile->getProfileName(), profile->getProfilePasswordOld()))
        return false;
    // Set only after the engine took the request; after a refusal, later load events are still
    // treated as ordinary logins.
    m_changingPassword = true;
    m_passwordChangeDropped = false;
    m_changeNewPassword = profile->getProfilePassword1();
    m_changeNewHint = profile->getProfileHintNew();
    return true;
}

void BackupActionController::dropPasswordChange()
{
    // The engine's answer is still to come and must still be consumed, so the change is only
    // marked as dropped. With no change pending the mark is not set, or it would silence the next
    // one.
    if (m_changingPassword)
        m_passwordChangeDropped = true;
}

// Second half of the password change, run when the old password has been accepted or rejected.
void BackupActionController::loadProfileResultForChangeProfilePassword(bool wrongPassword)
{
    // The pending state is taken and emptied before any return, so neither the flag nor the new
    // password stays in the members, whichever way this ends.
    m_changingPassword = false;
    const QString newPassword = std::exchange(m_changeNewPassword, QString());
    const QString newHint = std::exchange(m_changeNewHint, QString());
    // Nobody waits for this answer any more: the password stays as it was.
    if (std::exchange(m_passwordChangeDropped, false))
        return;
    // Tested after the drop, so a dropped change reports nothing even when the old password was
    // wrong.
    if (wrongPassword) {
        emit signal_pwdChangeResult(QStringLiteral("WRONG_PWD"));
        return;
    }
    const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile();
    if (!profile) {
        emit signal_pwdChangeResult(QStringLiteral("CHANGE_PWD_ERROR"));
        return;
    }
    m_saveFailure.clear();
    const QString answer
        = fromEngine(vlBackup_ChangeCurrentProfilePassword(EngineString(newPassword), EngineString(newHint)));
    if (const RequestResult result = RequestResult::fromXml(answer); result.isError()) {
        m_saveFailure = result.getMessage();
        vlBackup_ClearLastError();
        emit signal_pwdChangeResult(QStringLiteral("CHANGE_PWD_ERROR"));
        return;
    }
    // Reads the profile back under its name, so the model matches what the engine now holds.
    if (!readProfile(profile->getProfileName(), *profile, false)) {
        emit signal_pwdChangeResult(QStringLiteral("CHANGE_PWD_ERROR"));
        return;
    }
    // Set after the read, so that the new hint stands whatever the read put into the model.
    profile->setProfileHint(newHint);
    // An empty text is the success answer; failures carry WRONG_PWD or CHANGE_PWD_ERROR.
    emit signal_pwdChangeResult(QString());
}

void BackupActionController::saveOptions(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree)
{
    (void)saveProfile(std::move(profile), reinitTree);
}

// Writes the whole model as text into the engine's current profile, so the model passed in has to
// be the one for the open profile. The two early refusals leave m_saveFailure as it was; only an
// engine answer changes it.
bool BackupActionController::saveProfile(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree)
{
    if (m_loggingOff)
        return false;
    const auto backupProfile = qSharedPointerDynamicCast<vl::model::BackupProfileModel>(profile);
    if (!backupProfile)
        return false;
    const QString answer = fromEngine(vlBackup_UpdateCurrentProfile(EngineString(backupProfile->toString())));
    const RequestResult result = RequestResult::fromXml(answer);
    m_saveFailure = result.isError() ? result.getMessage() : QString();
    if (result.isError()) {
        vlBackup_ClearLastError();
        return false;
    }
    // Sent only after a successful write, so the trees are never rebuilt for settings the engine
    // refused.
    if (reinitTree)
        emit signal_reinitTree();
    return true;
}

bool BackupActionController::isConfigFound(const QString& path)
{
    // Only the exact text "true" counts; an empty or any other answer means not found.
    return fromEngine(vlBackup_IsConfigFound(EngineString(path))) == QLatin1String("true");
}

// True means the engine accepted the log-off, not that it is over: m_loggingOff and
// signal_loggedOff follow from processLogOffEvent().
bool BackupActionController::logOffCurrentProfile()
{
    const RequestResult result = RequestResult::fromXml(fromEngine(vlBackup_LogOffCurrentProfile()));
    m_logOffRefusal = result.isError() ? result.getMessage() : QString();
    if (result.isError()) {
        vlBackup_ClearLastError();
        return false;
    }
    return true;
}

// Virtual, and the base of both getProfileManagerDefaultProfile() and isBrotherProfileExisting(),
// so an override changes their answers too.
QList<ProfileTupple> BackupActionController::listProfilesForCurrentComputer()
{
    QList<ProfileTupple> profiles;
    vl::parser::ProfileParser::loadDefaultProfileList(fromEngine(vlBackup_ListProfilesExt(L"")), profiles);
    return profiles;
}

BackupActionController::DefaultProfileInfo BackupActionController::getProfileManagerDefaultProfile()
{
    // The first profile marked as default wins. With none marked, the name and hint are empty and
    // doCrypt is false, so callers should test the name.
    for (const ProfileTupple& profile : listProfilesForCurrentComputer()) {
        if (profile.isDefault)
            return { profile.name, profile.doCrypt, profile.hint };
    }
    return {};
}

void BackupActionController::setProfileManagerDefaultProfile(const QString& name)
{
    vlBackup_SetDefaultProfile(EngineString(name));
}

bool BackupActionController::isBrotherProfileExisting() { return !listProfilesForCurrentComputer().isEmpty(); }

} // namespace vl::core
