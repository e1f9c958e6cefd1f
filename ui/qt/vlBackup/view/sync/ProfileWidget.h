#pragma once

#include "engine/RequestResult.h"

#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;

namespace Ui {
class ProfileWidget;
}

namespace vl::core {
class ProfileValidator;
}

namespace vl::model {
class ProfileModel;
}

namespace vl::view {

class PinCodeDialog;

// The sync wizard's profile page: name, password twice, hint, the embedded
// keypad for the password fields and the owner-details button. Every edit
// goes into the shared profile model and is validated at once; the results
// show as red messages and go on to the wizard, which enables Next on 0.
class ProfileWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ProfileWidget)

public:
    ProfileWidget(QSharedPointer<vl::model::ProfileModel> model, QWidget* parent);
    ~ProfileWidget() override;

    // The four fields into the model: the name trimmed, the rest as typed.
    void setModel();

signals:
    void signal_isValidProfile();
    void signal_profileValidated(int result);
    void signal_openLostAndFound();
    void signal_replaceProfile();
    void signal_languageChanged();

public slots:
    void slot_profileValidated(int result);
    void slot_clickedPinCode(const QString& key);
    void slot_localize();
    void slot_profileCreationError(vl::core::RequestResult result);
    void slot_profileDeletionError(const QString& text);
    // Replacing an existing profile failed at its deletion: tells why.
    void slot_profileDeletionFailed(const vl::core::RequestResult& result);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void slot_setModel();
    void slot_currentLineEdit();
    void slot_openLostAndFound();

private:
    // While no password is typed, the page says what Next waits for.
    void showPasswordRuleWhileEmpty();

    Ui::ProfileWidget* ui = nullptr;
    QSharedPointer<vl::core::ProfileValidator> profileValidator;
    QSharedPointer<vl::model::ProfileModel> profileModel;
    QSharedPointer<PinCodeDialog> pinCodeDialog;
    // The keypad's target before any keypad field was left: never shown.
    std::unique_ptr<QLineEdit> placeholderLineEdit;
    QLineEdit* currentLineEdit = nullptr;
    // Once the user typed a name, a change of language keeps it.
    bool nameTyped = false;
};

} // namespace vl::view
