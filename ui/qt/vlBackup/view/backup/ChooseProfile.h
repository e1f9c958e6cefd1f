#pragma once

#include "view/backup/AbstractChooseProfileWidget.h"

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

    std::unique_ptr<Ui::ChooseProfile> m_ui;
    QSharedPointer<vl::model::ProfileModel> m_selectedProfile;
};

} // namespace vl::view
