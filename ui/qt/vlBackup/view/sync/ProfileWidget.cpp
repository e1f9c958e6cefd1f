/*
 * Collects a profile's name, password pair and hint, and copies all four into the shared model on
 * each edit, typed or clicked on the keypad. Each edit runs slot_setModel, which fills the model
 * and signals the validator; its number comes back to slot_profileValidated, which updates the two
 * message labels and passes the number on. currentLineEdit links focus and keypad: the field
 * entered or edited last receives the next key. The error slots at the end turn engine results
 * into dialogs.
 */
#include "view/sync/ProfileWidget.h"

#include "ui_ProfileWidget.h"

#include "core/ProfileValidator.h"
#include "model/ProfileModel.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/ViewText.h"
#include "view/sync/PinCodeDialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShowEvent>

namespace vl::view {

namespace {

// Shown after the invalid-character message: what a password may not hold.
const QString kForbiddenPasswordCharacters = QStringLiteral(" : / @ : ? \" <> .");

} // namespace

ProfileWidget::ProfileWidget(QSharedPointer<vl::model::ProfileModel> model, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::ProfileWidget)
    , placeholderLineEdit(std::make_unique<QLineEdit>())
{
    ui->setupUi(this);
    ui->msmCharacProfil->hide();
    ui->msmErrorPassword->hide();

    profileModel = std::move(model);
    // Takes the member, as the parameter is empty after the move. Page and validator share one
    // model object.
    profileValidator = QSharedPointer<vl::core::ProfileValidator>::create(profileModel);
    // Keeps the target non-null from the start. A key clicked before a password or hint field was
    // entered lands in this hidden edit and changes no field on the page.
    currentLineEdit = placeholderLineEdit.get();

    pinCodeDialog = QSharedPointer<PinCodeDialog>::create(nullptr);
    pinCodeDialog->hideLineBorder();
    // The keypad's constructor gives it window flags, so it becomes a child only here, where the
    // flags are cleared. The resulting ParentChange event makes it switch its keys to embedded
    // behaviour. Reparenting also hides a widget, hence the show() below.
    pinCodeDialog->setParent(ui->framePin, Qt::WindowFlags());
    pinCodeDialog->setGeometry(ui->framePin->frameRect());
    pinCodeDialog->show();

    connect(pinCodeDialog.data(), &PinCodeDialog::signal_pinCode, this, &ProfileWidget::slot_clickedPinCode);
    connect(ui->objetbutton, &QPushButton::clicked, this, &ProfileWidget::slot_openLostAndFound);
    // textEdited reports typing but not setText(). The default name set by slot_localize therefore
    // starts no validation, and slot_clickedPinCode has to call slot_setModel itself.
    for (QLineEdit* field : { ui->name, ui->password_1, ui->password_2, ui->hint })
        connect(field, &QLineEdit::textEdited, this, &ProfileWidget::slot_setModel);
    // The name is left out, so it never becomes the keypad's target.
    for (QLineEdit* field : { ui->password_1, ui->password_2, ui->hint }) {
        connect(field, &QLineEdit::editingFinished, this, &ProfileWidget::slot_currentLineEdit);
        // Leaving a field reports the end of an edit only when its text
        // changed: an empty field clicked into would never become the target.
        field->installEventFilter(this);
    }
    connect(this, &ProfileWidget::signal_isValidProfile, profileValidator.data(),
        &vl::core::ProfileValidator::slot_validateProfile);
    connect(profileValidator.data(), &vl::core::ProfileValidator::signal_profileValidated, this,
        &ProfileWidget::slot_profileValidated);
    connect(ui->name, &QLineEdit::textEdited, this, [this] { nameTyped = true; });
}

ProfileWidget::~ProfileWidget()
{
    // The keys leave the keyboard in a field, and closing the window ends
    // that field's edit: the notice must not reach a page being destroyed.
    for (QLineEdit* field : { ui->name, ui->password_1, ui->password_2, ui->hint }) {
        disconnect(field, nullptr, this, nullptr);
        field->removeEventFilter(this);
    }
    // The keypad sits in the form's frame; the shared pointer releases it first.
    pinCodeDialog.reset();
    // Frees just the struct of pointers. The fields are children of the page and live on until the
    // QWidget destructor, which is why they were disconnected above.
    delete ui;
}

void ProfileWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ui->name->setFocus(Qt::OtherFocusReason);
    showPasswordRuleWhileEmpty();
}

void ProfileWidget::showPasswordRuleWhileEmpty()
{
    if (!ui->password_1->text().isEmpty())
        return;
    ui->msmErrorPassword->setText(translate("QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH"));
    ui->msmErrorPassword->show();
}

bool ProfileWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Focus moving to the name or elsewhere leaves the target alone, so the keys go on writing to
    // the last password or hint field. The event itself is passed on, not consumed.
    if (event->type() == QEvent::FocusIn)
        for (QLineEdit* field : { ui->password_1, ui->password_2, ui->hint })
            if (watched == field)
                currentLineEdit = field;
    return QWidget::eventFilter(watched, event);
}

void ProfileWidget::setModel()
{
    profileModel->setProfileName(ui->name->text().trimmed());
    profileModel->setProfilePassword1(ui->password_1->text());
    profileModel->setProfilePassword2(ui->password_2->text());
    profileModel->setProfileHint(ui->hint->text());
}

void ProfileWidget::slot_setModel()
{
    // The model must be filled before the signal, because the validator works with that same
    // object.
    setModel();
    emit signal_isValidProfile();
}

void ProfileWidget::slot_profileValidated(int result)
{
    const bool passwordEmpty = ui->password_1->text().isEmpty();
    const auto showPasswordError = [this](const QString& text) {
        ui->msmErrorPassword->setText(text);
        ui->msmErrorPassword->show();
    };
    // The name and password messages are switched independently: 3 shows and 2 hides the first,
    // while 1 hides the second. With an empty password, 4, 6 and 7 fall through to the last branch
    // and hide the password message instead of showing one. A 0 with a password typed changes
    // neither label.
    if (result == 3)
        ui->msmCharacProfil->show();
    else if (result == 4 && !passwordEmpty)
        showPasswordError(translate("QT_SYNC_MAIN_PASSWORD_INVALID_CHAR_ERROR") + kForbiddenPasswordCharacters);
    else if (result == 5)
        // Also for an empty field: Next waits for a password, and the page says so.
        showPasswordError(translate("QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH"));
    else if (result == 6 && !passwordEmpty)
        showPasswordError(translate("QT_SYNC_MAIN_PASSWORD_TOLONGENOUGH"));
    else if (result == 7 && !passwordEmpty)
        showPasswordError(translate("QT_SYNC_MAIN_PASSWORD_WARNING"));
    else if (result == 2)
        ui->msmCharacProfil->hide();
    else if (passwordEmpty || result == 1)
        ui->msmErrorPassword->hide();
    emit signal_profileValidated(result);
}

void ProfileWidget::slot_currentLineEdit()
{
    if (auto* field = qobject_cast<QLineEdit*>(sender()))
        currentLineEdit = field;
}

void ProfileWidget::slot_clickedPinCode(const QString& key)
{
    QLineEdit* field = currentLineEdit;
    QString text = field->text();
    // The keys never take the keyboard, so a selection is still there only
    // while the person has left it alive: leaving the field or moving the
    // cursor has already ended it.
    const bool selected = field->hasSelectedText();
    // The key replaces the selection or is inserted at the cursor. With "23" selected in "1234",
    // key "7" gives start 1 and length 2, so the text becomes "174" and the cursor goes to 2.
    const int start = selected ? field->selectionStart() : field->cursorPosition();
    text.replace(start, selected ? int(field->selectedText().size()) : 0, key);
    field->setText(text);
    // setText() leaves the cursor at the end, so it is put back behind the new key for the next
    // click.
    field->setCursorPosition(start + int(key.size()));
    // A key is an edit like a typed character: the model and the check follow.
    slot_setModel();
}

void ProfileWidget::slot_openLostAndFound() { emit signal_openLostAndFound(); }

void ProfileWidget::slot_localize()
{
    ui->msmCharacProfil->setText(translate("QT_SYNC_MAIN_PASSWORD_PROFILENAMEEMPTY"));
    ui->nameLabel->setText(translate("QT_SYNC_IHM_PASSWD_PROFILENAME"));
    // The default name follows the language; a name the user typed stays.
    if (!nameTyped) {
        // setText() does not count as typing, so nameTyped stays false and the next change of
        // language replaces the name again. Selecting it lets the first typed character overwrite
        // it.
        ui->name->setText(translate("QT_SYNC_DEFAULT_PROFILENAME"));
        ui->name->selectAll();
    }
    ui->titleProfileLabel->setText(translate("QT_SYNC_PASSWORD_HELP_PROFILE"));
    ui->createPassLabel->setText(translate("QT_SYNC_IHM_PASSWD_CREATE"));
    ui->passLabel->setText(translate("QT_SYNC_IHM_PASSWD_CREATE_SET"));
    ui->repassLabel->setText(translate("QT_SYNC_IHM_PASSWD_CREATE_CONFIRM"));
    ui->titlePassLabel->setText(translate("QT_SYNC_PASSWORD_HELP_ENTER_PWD"));
    ui->indiceLabel->setText(translate("QT_SYNC_PASSWORD_HINT"));
    ui->crypLabel->setText(translate("QT_SYNC_MENU_ABOUT_ENCRYPTION_MESSAGE"));
    ui->objetbutton->setText(translate("QT_SYNC_IHM_LOST_AND_FOUND"));
    if (isVisible())
        showPasswordRuleWhileEmpty();
    emit signal_languageChanged();
}

void ProfileWidget::slot_profileCreationError(vl::core::RequestResult result)
{
    MessageDialog dialog(this);
    // Code 12 asks whether to replace the existing profile, and an answer of 1 emits
    // signal_replaceProfile; any other answer emits nothing. Other codes go on to the message
    // below.
    if (result.getCode().toInt() == 12) {
        dialog.setOKCancelButton(VlWindow::OK_CANCEL_BUTTON);
        dialog.setInfo(QStringLiteral("QT_SYNC_PROFILE_DUPLICATE_WARNING"));
        dialog.translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_YES"), QStringLiteral("QT_SYNC_IHM_DIALOG_NO"));
        if (dialog.exec() == 1)
            emit signal_replaceProfile();
        return;
    }
    dialog.setOKCancelButton(VlWindow::OK_BUTTON);
    dialog.setInfo(QStringLiteral("QT_SYNC_NOTENOUGHSPACE"));
    dialog.translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    dialog.exec();
}

void ProfileWidget::slot_profileDeletionError(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^(\\s+)"));
    static const QRegularExpression trailing(QStringLiteral("(\\s+)$"));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty lines are dropped before counting, so this is the fifth non-empty line:
    // "a\n\nb\nc\nd\ne" yields "e". Shorter texts yield an empty string, which matches nothing
    // below.
    QString line = lines.size() > 4 ? lines.at(4) : QString();
    line.remove(leading);
    line.remove(trailing);
    MessageDialog dialog(this);
    if (line == QLatin1String("Profile not deleted or corrupted"))
        dialog.setInfo(QStringLiteral("QT_SYNC_GENERIC_ERROR"));
    dialog.exec();
}

void ProfileWidget::slot_profileDeletionFailed(const vl::core::RequestResult& result)
{
    const QString what = translate(
        "QT_SYNC_PROFILE_NOT_DELETED", "The existing profile could not be deleted, so it was not replaced.");
    const QString reason = result.getMessage().trimmed();
    MessageDialog dialog(this);
    dialog.setOKCancelButton(VlWindow::OK_BUTTON);
    dialog.resizeMessage(reason.isEmpty() ? what : what + QLatin1Char('\n') + reason);
    // The engine's words are shown as they are, never as markup.
    QString text = what.toHtmlEscaped();
    // The break is added after escaping, or it would appear as literal text. A reason such as
    // "a<b" becomes "a&lt;b" and is displayed as written.
    if (!reason.isEmpty())
        text += QStringLiteral("<br/>") + reason.toHtmlEscaped();
    dialog.setMessageWithURL(text);
    dialog.exec();
}

} // namespace vl::view
