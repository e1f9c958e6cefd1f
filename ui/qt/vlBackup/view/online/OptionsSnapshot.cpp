/*
 * Keeps a text copy of a profile and four engine settings from construction, and writes them back
 * into the same profile object in putBack. A log-out signalled in between is remembered and
 * applied again after the restore.
 */
#include "view/online/OptionsSnapshot.h"

#include "controller/OnlineBackupController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "parser/ProfileParser.h"

namespace vl::view {

// m_snapshot reads m_profile because the parameter has been moved from by then; this relies on
// m_profile being declared first.
OptionsSnapshot::OptionsSnapshot(QSharedPointer<vl::model::BackupProfileModel> profile)
    : m_profile(std::move(profile))
    , m_snapshot(m_profile->toString())
{
    const auto options = m_profile->getOptionModel();
    m_revisions = options->getNbRevisionsToKeep();
    m_liveBackup = options->isLiveBackup();
    m_autoStart = options->isAutoStartBackup();
    m_setupDone = options->isSetupDone();
    // With this as the context object the connection ends with the snapshot, so the lambda never
    // runs on a destroyed one.
    connect(vl::controller::OnlineBackupController::getInstance().data(),
        &vl::controller::OnlineBackupController::signal_onlineLogout, this, [this] { m_loggedOut = true; });
}

OptionsSnapshot::~OptionsSnapshot() = default;

bool OptionsSnapshot::changed() const { return m_profile->toString() != m_snapshot; }

void OptionsSnapshot::putBack()
{
    vl::parser::ProfileParser::load(m_snapshot, *m_profile, true);
    const auto options = m_profile->getOptionModel();
    options->setNbRevisionsToKeep(m_revisions);
    // Live backup switches the automatic start on: the start's own state comes after.
    options->setLiveBackup(m_liveBackup);
    options->setAutoStartBackup(m_autoStart);
    options->setSetupDone(m_setupDone);
    options->selectSyncRuleLocation(vl::model::LOCAL);
    // The log-out is stored already: the next save must not log in again.
    if (m_loggedOut)
        vl::controller::OnlineBackupController::forgetLogin(*m_profile);
}

} // namespace vl::view
