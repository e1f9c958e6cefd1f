#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

// What an options popup's Cancel puts back: the profile as it was when the
// popup opened, except what the engine has already stored meanwhile (an
// online log-out), which no Cancel can undo. The engine settings (revisions,
// live backup, automatic start, setup done) are kept apart from the profile
// text, which leaves them out while the profile holds no engine element.
class OptionsSnapshot : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(OptionsSnapshot)

public:
    explicit OptionsSnapshot(QSharedPointer<vl::model::BackupProfileModel> profile);
    ~OptionsSnapshot() override;

    void putBack();
    // The popup changed the profile's options.
    [[nodiscard]] bool changed() const;

private:
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QString m_snapshot;
    unsigned int m_revisions = 0;
    bool m_liveBackup = false;
    bool m_autoStart = false;
    bool m_setupDone = false;
    bool m_loggedOut = false;
};

} // namespace vl::view
