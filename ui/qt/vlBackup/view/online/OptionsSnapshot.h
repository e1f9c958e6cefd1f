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
// online log-out), which no Cancel can undo.
class OptionsSnapshot : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(OptionsSnapshot)

public:
    explicit OptionsSnapshot(QSharedPointer<vl::model::BackupProfileModel> profile);
    ~OptionsSnapshot() override;

    void putBack();

private:
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QString m_snapshot;
    bool m_loggedOut = false;
};

} // namespace vl::view
