/*
 * Runs the form on which a backup profile gets its name, optional encryption and automatic or
 * custom mode. An edit starts a single-shot timer; its timeout, a field being left or
 * slot_validateNow copies the fields into the shared profile model, asks the validator for an
 * error text and then for a verdict on the form. The verdict comes back through the validator's
 * signal, and slot_validateForm passes it on while the page is visible. The checks take no
 * arguments, so the model must hold the current texts before the validator is asked.
 */
#include "view/backup/BackupProfileWidget.h"

#include "view/shell/ViewText.h"
#include "core/BackupProfileValidator.h"
#include "core/BrandingSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupProfileModel.h"
#include "ui_BackupProfileWidget.h"
#include "view/backup/BackupManagerPanels.h"

#include <QLabel>
#include <QShowEvent>
#include <QStringList>

namespace vl::view {

namespace {

// Both intervals are in milliseconds. The longer one starts again with each edit: keystrokes at 0
// and 1500 put the check at 3500.
constexpr int kTypingPause = 2000;
constexpr int kAfterShow = 10;

QString translated(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

// Editions that offer only the automatic mode.
bool withoutCustomMode(const QString& brandingName)
{
    // Built once, on the first call. The comparison takes the whole name and is case sensitive.
    static const QStringList names { QStringLiteral("VADIDOVURER"), QStringLiteral("DUDODOZUDEV"),
        QStringLiteral("ZUDIRADURIRA") };
    return names.contains(brandingName);
}

} // namespace

// The order of the steps matters. The validator is built on the model, initConnect connects to the
// validator, and the closing slot_encryptCheckBoxClicked uses both, so it has to stay last. That
// call also brings the password rows, the icon and the model to the unencrypted state.
BackupProfileWidget::BackupProfileWidget(QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::BackupProfileWidget)
    , profileModel(std::move(profile))
{
    ui->setupUi(this);
    validationTimer.setObjectName(QStringLiteral("validationTimer"));
    validationTimer.setParent(this);
    validationTimer.setSingleShot(true);
    // The mode slots listen to clicks, which toggle() does not send, so the field and the radio
    // button are set side by side here and must agree.
    backupMode = 0;
    ui->automaticRadio->toggle();
    ui->errorTxt->hide();
    setModel();
    validator = QSharedPointer<vl::core::BackupProfileValidator>::create(profileModel);
    // The default name enters the field after setModel has run; the model receives it with the
    // next takeTypedValues or setModel. setText sends no textEdited, so this starts no typing
    // pause.
    ui->profileNameValue->setText(profileModel->getDefaultProfileName());
    initializeGraphic();
    initConnect();
    slot_encryptCheckBoxClicked(false);
}

BackupProfileWidget::~BackupProfileWidget()
{
    // Closing a shown page takes the focus from its fields, which would
    // report a finished edit to a page half destroyed.
    for (QLineEdit* field : { ui->profileNameValue, ui->passwordValue, ui->passwordConfValue, ui->hintValue })
        disconnect(field, nullptr, this, nullptr);
    validationTimer.stop();
    // The timer is a member that was also made a child of the page. It leaves the child list here
    // and is then destroyed as a member.
    validationTimer.setParent(nullptr);
    // This frees only the structure of pointers. The widgets themselves are children of the page
    // and go with the QWidget base, but nothing may reach them through ui from here on.
    delete ui;
    validator.reset();
    profileModel.reset();
}

// Runs once, from the constructor. Without a branding object both special cases are skipped: no
// panel is added and the custom mode stays on offer.
void BackupProfileWidget::initializeGraphic()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // A U3 drive carries no tray agent.
    if (branding && !branding->isU3()) {
        auto* panel = new BackupManagerInstallationPanel(nullptr);
        // The panel is created without a parent; adding it to the layout gives it to the layout's
        // widget, which deletes it.
        ui->backupManagerLayout->layout()->addWidget(panel);
        connect(this, &BackupProfileWidget::signal_languageChanged, panel,
            &BackupManagerInstallationPanel::slot_localize);
    }
    if (!branding || !withoutCustomMode(branding->getBrandingName()))
        return;
    // removeWidget only ends the layout's control of the widget. It remains a child and would
    // still be drawn at its old place, hence the hide that follows.
    ui->modeCenterWidget->layout()->removeWidget(ui->customWidget);
    ui->customWidget->hide();
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("automaticTitle"));
    title->setText(translated(QStringLiteral("QT_BCKP_CREATEPROFILE_AUTOMATIC_TITLE")));
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size:11pt; font-weight:bold;"));
    auto* layout = qobject_cast<QBoxLayout*>(ui->automaticText->layout());
    layout->removeWidget(ui->automaticRadio);
    ui->automaticRadio->hide();
    layout->insertWidget(0, title);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    ui->automaticWidget->setFixedWidth(600);
    ui->automaticWidget->setStyleSheet(QStringLiteral("border:none; background-color:transparent;"));
}

// The validator must exist by now. textEdited reports typing only, not setText or clear, so
// filling or emptying the form from code starts no timer. The hint is only stored and not checked,
// so typing in it starts none either.
void BackupProfileWidget::initConnect()
{
    connect(validator.data(), &vl::core::BackupProfileValidator::signal_ProfileWidgetValidation, this,
        &BackupProfileWidget::slot_validateForm);
    connect(ui->encryptCheckBox, &QCheckBox::clicked, this, &BackupProfileWidget::slot_encryptCheckBoxClicked);
    connect(ui->profileNameValue, &QLineEdit::textEdited, this, &BackupProfileWidget::slot_startTimer);
    connect(ui->passwordValue, &QLineEdit::textEdited, this, &BackupProfileWidget::slot_startTimer);
    connect(ui->passwordConfValue, &QLineEdit::textEdited, this, &BackupProfileWidget::slot_startTimer);
    connect(ui->profileNameValue, &QLineEdit::editingFinished, this,
        &BackupProfileWidget::slot_profileNameValue_editingFinished);
    connect(ui->passwordValue, &QLineEdit::editingFinished, this,
        &BackupProfileWidget::slot_passwordValue_editingFinished);
    connect(ui->passwordConfValue, &QLineEdit::editingFinished, this,
        &BackupProfileWidget::slot_passwordConfValue_editingFinished);
    connect(ui->hintValue, &QLineEdit::editingFinished, this, &BackupProfileWidget::slot_hintValue_editingFinished);
    // The slots call setChecked on the radio buttons, which sends toggled but not clicked.
    // Listening to clicked therefore keeps the two slots from calling each other.
    connect(ui->customRadio, &QRadioButton::clicked, this, &BackupProfileWidget::slot_customModeSelected);
    connect(ui->automaticRadio, &QRadioButton::clicked, this, &BackupProfileWidget::slot_automaticModeSelected);
    connect(&validationTimer, &QTimer::timeout, this, &BackupProfileWidget::runValidationPass);
}

void BackupProfileWidget::slot_startTimer()
{
    startIntervalTimer(kTypingPause);
    // Typing not yet checked: Next may be pressed, and its press checks it.
    if (isVisible())
        emit signal_checkPending();
}

// The Next button serves all pages of the wizard and reports its press here whichever page is in
// front. The test for visibility keeps a hidden form from answering.
void BackupProfileWidget::slot_validateNow()
{
    if (isVisible())
        runValidationPass();
}

void BackupProfileWidget::startIntervalTimer(int interval)
{
    validationTimer.start(interval);
    ui->errorTxt->hide();
}

// Verdicts reached while the page was hidden were not passed on, so every show starts a new pass
// after kAfterShow. The timer lets the show event finish first.
void BackupProfileWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ui->profileNameValue->setFocus(Qt::OtherFocusReason);
    startIntervalTimer(kAfterShow);
}

// Calls the slots directly, as if each field had just been left, so a timed check and a check on
// leaving a field follow the same path.
void BackupProfileWidget::runValidationPass()
{
    slot_profileNameValue_editingFinished();
    slot_passwordValue_editingFinished();
    slot_passwordConfValue_editingFinished();
    slot_hintValue_editingFinished();
}

void BackupProfileWidget::takeTypedValues()
{
    // A field left gives a verdict on the whole form: what was typed elsewhere
    // and not yet checked counts, never an older value.
    profileModel->setProfileName(ui->profileNameValue->text());
    profileModel->setProfilePassword1(ui->passwordValue->text());
    profileModel->setProfilePassword2(ui->passwordConfValue->text());
}

// The three checking slots share one order: the model takes the typed texts, the field's own check
// fills or hides the error line, and createProfileValide judges the form as a whole.
void BackupProfileWidget::slot_profileNameValue_editingFinished()
{
    takeTypedValues();
    checkError(validator->checkUserNameValidity());
    validator->createProfileValide();
}

void BackupProfileWidget::slot_passwordValue_editingFinished()
{
    takeTypedValues();
    checkError(validator->checkPasswordValidity());
    validator->createProfileValide();
}

void BackupProfileWidget::slot_passwordConfValue_editingFinished()
{
    takeTypedValues();
    checkError(validator->checkPasswordConfValidity());
    validator->createProfileValide();
}

void BackupProfileWidget::slot_hintValue_editingFinished() { profileModel->setProfileHint(ui->hintValue->text()); }

// An empty message means that the check found nothing wrong, and the error line is hidden.
void BackupProfileWidget::checkError(const QString& message)
{
    if (message.isEmpty()) {
        ui->errorTxt->hide();
        return;
    }
    ui->errorTxt->setText(message);
    ui->errorTxt->show();
}

// A verdict makes a pending timed check needless, for instance when a field is left before the
// typing pause is over, so the timer stops even if the page is hidden.
void BackupProfileWidget::slot_validateForm(bool valid)
{
    validationTimer.stop();
    if (isVisible())
        emit signal_profileValidated(valid);
}

// Runs for ticking and unticking alike, and once from the constructor with false. Either way
// earlier passwords and the hint are dropped, so a hidden field cannot carry a value into the
// profile.
void BackupProfileWidget::slot_encryptCheckBoxClicked(bool pIsSelected)
{
    ui->passwordValue->clear();
    ui->passwordConfValue->clear();
    ui->hintValue->clear();
    for (QWidget* row : { static_cast<QWidget*>(ui->passwordLbl), static_cast<QWidget*>(ui->passwordValue),
             static_cast<QWidget*>(ui->passwordConfLbl), static_cast<QWidget*>(ui->passwordConfValue),
             static_cast<QWidget*>(ui->hintLbl), static_cast<QWidget*>(ui->hintValue) })
        row->setVisible(pIsSelected);
    ui->errorTxt->hide();
    // Clearing the fields does not reach the model, so its values are emptied here too, before the
    // validator judges the form again.
    profileModel->setEncrypted(pIsSelected);
    profileModel->setProfilePassword1(QString());
    profileModel->setProfilePassword2(QString());
    profileModel->setProfileHint(QString());
    validator->createProfileValide();
    ui->encryptedIcon->setProperty("open", !pIsSelected);
    // Set again after the property so that the style reads it anew.
    ui->encryptedIcon->setStyleSheet(
        QStringLiteral("[open=\"true\"]{background-image: url(:/res/images/Backup/create-profile-secure-open.png);}"
                       "                                       "
                       "[open=\"false\"]{background-image: url(:/res/images/Backup/create-profile-secure.png);}"));
}

// Only a real change of mode is announced. From mode 0, a click with checked true unticks the
// automatic button, sets mode 1 and emits true. A further click finds mode 1 and just keeps the
// button ticked, so one of the two modes stays chosen.
void BackupProfileWidget::slot_customModeSelected(bool checked)
{
    if (backupMode != 1) {
        ui->automaticRadio->setChecked(!checked);
        backupMode = 1;
        emit signal_customModeSelected(true);
    } else {
        ui->customRadio->setChecked(true);
    }
}

// Mirror of slot_customModeSelected: it acts when the mode is not yet 0, and emits false.
void BackupProfileWidget::slot_automaticModeSelected(bool checked)
{
    if (backupMode != 0) {
        ui->customRadio->setChecked(!checked);
        backupMode = 0;
        emit signal_customModeSelected(false);
    } else {
        ui->automaticRadio->setChecked(true);
    }
}

// Copies the whole form, including the hint and the encryption choice that takeTypedValues leaves
// out, and checks nothing. It serves the constructor and slot_updateProfileModel.
void BackupProfileWidget::setModel()
{
    profileModel->setProfileName(ui->profileNameValue->text());
    profileModel->setProfilePassword1(ui->passwordValue->text());
    profileModel->setProfilePassword2(ui->passwordConfValue->text());
    profileModel->setProfileHint(ui->hintValue->text());
    profileModel->setEncrypted(ui->encryptCheckBox->isChecked());
}

void BackupProfileWidget::slot_updateProfileModel() { setModel(); }

void BackupProfileWidget::slot_displayProfileCreationMessage(vl::core::RequestResult result)
{
    bool numeric = false;
    // A code that is not a decimal number leaves numeric false, and the general failure text is
    // kept.
    const int code = result.getCode().toInt(&numeric, 10);
    QString key = QStringLiteral("QT_BACKUP_BCKP_PROFILE_CREATE_FAILED");
    if (numeric && code == 65719)
        key = QStringLiteral("QT_BACKUP_BCKP_PROFILE_CREATE_ERROR");
    else if (numeric && code == 65737)
        key = QStringLiteral("QT_SYNC_ERROR_PROFILE_NOT_CREATED");
    QString text = translated(key);
    // The profile of that name may be one the drive holds but that cannot be
    // opened (the login window says why), which no list here shows: say so.
    if (numeric && code == 65719) {
        const auto controller
            = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);
        auto* backup = qobject_cast<vl::core::BackupActionController*>(controller.data());
        // The cast yields null when the controller is of another type; the text chosen above then
        // stands. It also stands when no reason is found for the name.
        if (backup && !backup->whyProfileCannotOpen(profileModel->getProfileName()).isEmpty())
            text = translate("QT_BACKUP_BCKP_PROFILE_NAME_OF_UNOPENED",
                "A profile of this name is on this drive, but its record cannot be read, so it cannot be opened. "
                "Please choose another name.");
    }
    ui->errorTxt->setText(text);
    ui->errorTxt->show();
}

// Sets the page's own texts first and then emits signal_languageChanged, through which the manager
// panel, if there is one, follows. The star marks required fields; the hint gets a plain space
// because it may stay empty.
void BackupProfileWidget::slot_localize()
{
    const QString required = QStringLiteral("* ");
    ui->createTitle->setText(translated(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CREATE_PROFILE")));
    ui->encryptCheckBox->setText(translated(QStringLiteral("QT_BCKP_CREATEPROFILE_AES_CHECKBOX")));
    ui->profileNameLbl->setText(translated(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CREATE_NAME_TEXT")) + required);
    ui->passwordLbl->setText(translated(QStringLiteral("QT_SYNC_IHM_PASSWD_CREATE_SET")) + required);
    ui->passwordConfLbl->setText(translated(QStringLiteral("QT_SYNC_IHM_PASSWD_CREATE_CONFIRM")) + required);
    ui->hintLbl->setText(translated(QStringLiteral("QT_BACKUP_BCKP_PROFILE_PASSWORD_HINT")) + QLatin1Char(' '));
    ui->requiredLbl->setText(required + translated(QStringLiteral("QT_SYNC_FIELDS_ARE_REQUIRED")));
    ui->automaticRadio->setText(translated(QStringLiteral("QT_BCKP_CREATEPROFILE_AUTOMATIC_TITLE")));
    ui->automaticLabel->setText(translated(QStringLiteral("QT_BCKP_CREATEPROFILE_AUTOMATIC_TXT")));
    ui->customRadio->setText(translated(QStringLiteral("QT_BCKP_CREATEPROFILE_CUSTOM_TITLE")));
    ui->customLabel->setText(translated(QStringLiteral("QT_BCKP_CREATEPROFILE_CUSTOM_TXT")));
    ui->encryptCheckBox->setToolTip(richToolTip(translated(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CREATE_ENCRYPTED_HELP"))));
    emit signal_languageChanged();
}

} // namespace vl::view
