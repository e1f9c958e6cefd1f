#pragma once

#include "engine/RequestResult.h"

#include <QSharedPointer>
#include <QTimer>
#include <QWidget>

namespace Ui {
class BackupProfileWidget;
}

namespace vl::core {
class BackupProfileValidator;
}

namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

// The setup wizard's profile form: name, optional encryption with password,
// confirmation and hint, and the automatic or custom backup mode. Entries
// are checked once typing pauses; the verdict tells the wizard whether the
// profile may be created.
class BackupProfileWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupProfileWidget)

public:
    BackupProfileWidget(QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent);
    ~BackupProfileWidget() override;

    // 0 automatic, 1 custom.
    [[nodiscard]] int getBackupMode() const { return backupMode; }

signals:
    void signal_languageChanged();
    void signal_profileValidated(bool valid);
    // Typed and not yet checked: the check comes after a pause, or at once
    // when Next is pressed (slot_validateNow).
    void signal_checkPending();
    void signal_customModeSelected(bool custom);

public slots:
    void slot_displayProfileCreationMessage(vl::core::RequestResult result);
    void slot_localize();
    void slot_updateProfileModel();
    // Next was pressed: the whole form is checked now, and the verdict (and
    // what is wrong) is out before the press ends.
    void slot_validateNow();

private slots:
    void slot_profileNameValue_editingFinished();
    void slot_passwordConfValue_editingFinished();
    void slot_passwordValue_editingFinished();
    void slot_hintValue_editingFinished();
    void slot_encryptCheckBoxClicked(bool pIsSelected);
    void slot_validateForm(bool valid);
    void slot_customModeSelected(bool checked);
    void slot_automaticModeSelected(bool checked);
    void slot_startTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Restarts the validation pass `interval` ms from now and hides the error line.
    void startIntervalTimer(int interval);
    void runValidationPass();
    void takeTypedValues();
    void checkError(const QString& message);
    void setModel();
    void initializeGraphic();
    void initConnect();

    Ui::BackupProfileWidget* ui = nullptr;
    int backupMode = 0;
    // Named "validationTimer": tests drive the debounce through it.
    QTimer validationTimer;
    QSharedPointer<vl::model::BackupProfileModel> profileModel;
    QSharedPointer<vl::core::BackupProfileValidator> validator;
};

} // namespace vl::view
