#pragma once

#include "view/backup/AbstractChooseProfileWidget.h"

#include <QTimer>

#include <memory>

namespace Ui {
class ChooseProfile;
}

namespace vl::view {

// The sync line's profile chooser: a list of the sync engine's profiles,
// the chosen one's hint and password (typed or from the on-screen keypad),
// and the buttons to open, create, delete, quit and reach the owner form.
class ChooseProfile : public AbstractChooseProfileWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ChooseProfile)

public:
    ChooseProfile(QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent);
    // How long the chooser waits for the engine to report a deletion.
    void setDeletionTimeout(int milliseconds) { m_deletionTimeout.setInterval(milliseconds); }
    ~ChooseProfile() override;

    void setProfileList(const QList<QSharedPointer<vl::model::ProfileModel>>& profiles);
    void setNewlanguage(int language);
    void addInterrogation();

signals:
    void signal_languageChanged();

public slots:
    void slot_profileDeletedUpdate();
    void slot_profileOpenError();

private slots:
    void slot_openPinCode();
    void slot_changeStateDirection(bool closed);
    void slot_openLostAndFound();
    void slot_clickedPinCode(const QString& key);
    void slot_quitApplication();
    void slot_selectionChange(const QString& text);
    void slot_newButton();
    void slot_deleteButton();
    void slot_openButton();
    void slot_localize();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Nothing to open or delete while the list is empty.
    void updateEnabled();
    // The chooser waits for the deletion's end (or the timeout), then reads the list again.
    void startDeletion(const QSharedPointer<vl::model::ProfileModel>& profile);
    void deletionTimedOut();
    // Reads the engine's list again and chooses `wanted` when it is there.
    // False when the list is empty and the chooser is told to go.
    bool readProfilesAgain(const QString& wanted);

    std::unique_ptr<Ui::ChooseProfile> m_ui;
    QSharedPointer<vl::model::ProfileModel> m_selectedProfile;
    QSharedPointer<PleaseWaitDialog> m_pleaseWait;
    QTimer m_deletionTimeout;
    // The profile being deleted, and the one chosen once it is gone.
    QString m_deleting;
    QString m_nextChosen;
};

} // namespace vl::view
