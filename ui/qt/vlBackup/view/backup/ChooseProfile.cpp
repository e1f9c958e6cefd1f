#include "view/backup/ChooseProfile.h"

#include "core/LanguageUtils.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"
#include "view/backup/DeleteProfileWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/ViewText.h"

#include "ui_ChooseProfile.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace vl::view {

namespace {

const char kArrowClosed[] = "border-image: url(:/res/images/fleche.bmp)";
const char kArrowOpen[] = "border-image: url(:/res/images/flecheLeft.bmp)";
// Marks a message box that a screen reader must announce as an alert.
const char kAlertProperty[] = "vlAlert";

QAccessibleInterface* alertInterface(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(kAlertProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::AlertMessage);
}

// A screen reader announces the box as an alert with its message, as it does
// the system's own message boxes.
void announceAsAlert(QWidget* box, const QString& message)
{
    static const bool installed = [] {
        QAccessible::installFactory(alertInterface);
        return true;
    }();
    Q_UNUSED(installed);
    box->setProperty(kAlertProperty, true);
    // An interface made while the box was built has the dialog's role: it
    // gives way to one made by the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(box);
        made && made->role() != QAccessible::AlertMessage)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    box->setAccessibleName(message);
    QTimer::singleShot(0, box, [box] {
        QAccessibleEvent shown(box, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    });
}

} // namespace

ChooseProfile::ChooseProfile(QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent)
    : AbstractChooseProfileWidget(std::move(model), parent)
    , m_ui(std::make_unique<Ui::ChooseProfile>())
{
    m_ui->setupUi(this);
    m_actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);
    m_actionController->listProfiles(m_profileList);
    setProfileList(m_profileList);
    m_ui->flecheButton->setStyleSheet(QLatin1String(kArrowClosed));
    slot_selectionChange(m_ui->selectProfil->currentText());
    // An empty list applies no profile, so the texts are set here.
    if (m_profileList.isEmpty())
        slot_localize();

    connect(m_ui->cancelButton, &QPushButton::clicked, this, &ChooseProfile::slot_quitApplication);
    connect(m_ui->objetbutton, &QPushButton::clicked, this, &ChooseProfile::slot_openLostAndFound);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &ChooseProfile::slot_deleteButton);
    connect(m_ui->selectProfil, &QComboBox::currentIndexChanged, this,
        [this](int index) { slot_selectionChange(m_ui->selectProfil->itemText(index)); });
    connect(m_ui->flecheButton, &QPushButton::clicked, this, &ChooseProfile::slot_openPinCode);
    connect(m_ui->passwordForgot, &QCheckBox::clicked, this, &ChooseProfile::slot_deleteButton);
    connect(m_ui->newButton, &QPushButton::clicked, this, &ChooseProfile::slot_newButton);
    connect(m_ui->okButton, &QPushButton::clicked, this, &ChooseProfile::slot_openButton);
    connect(m_ui->password, &QLineEdit::returnPressed, this, &ChooseProfile::slot_openButton);
}

ChooseProfile::~ChooseProfile()
{
    m_ui.reset();
    m_selectedProfile.reset();
}

void ChooseProfile::setProfileList(const QList<QSharedPointer<vl::model::ProfileModel>>& profiles)
{
    m_ui->selectProfil->clear();
    for (const auto& profile : profiles)
        m_ui->selectProfil->addItem(profile ? profile->getProfileName() : QString());
    if (!profiles.isEmpty())
        m_loginProfileModel->setProfile(profiles.first());
    updateEnabled();
}

void ChooseProfile::updateEnabled()
{
    const bool any = m_ui->selectProfil->count() > 0;
    for (QWidget* control : { static_cast<QWidget*>(m_ui->deleteButton), static_cast<QWidget*>(m_ui->okButton),
             static_cast<QWidget*>(m_ui->password), static_cast<QWidget*>(m_ui->passwordForgot) })
        control->setEnabled(any);
}

void ChooseProfile::setNewlanguage(int language)
{
    using vl::core::LanguageUtils;
    vl::core::AppActionController::getInstance()->setLanguage(
        LanguageUtils::langueToString(LanguageUtils::PIMToLangue(vl::core::ELanguageDefPIM(language))));
    slot_localize();
}

void ChooseProfile::slot_localize()
{
    m_ui->profileGroupBox->setTitle(translate("QT_SYNC_IHM_PASSWORD_PROFILE"));
    m_ui->profileLabel->setText(translate("QT_SYNC_IHM_PASSWD_CHOSSE_PN"));
    m_ui->deleteButton->setText(translate("QT_SYNC_MENU_EDIT_DELETE"));
    m_ui->newButton->setText(translate("QT_SYNC_MENU_EDIT_NEW"));
    m_ui->passwordGroupBox->setTitle(translate("QT_SYNC_POP_PWD"));
    m_ui->passwordLabel->setText(translate("QT_SYNC_IHM_PASSWD_ENTER"));
    m_ui->objetbutton->setText(translate("QT_SYNC_IHM_LOST_AND_FOUND"));
    m_ui->okButton->setText(translate("QT_SYNC_IHM_DIALOG_OK"));
    m_ui->cancelButton->setText(translate("QT_SYNC_IHM_DIALOG_CANCEL"));
    addInterrogation();
    emit signal_languageChanged();
}

void ChooseProfile::addInterrogation()
{
    // One question mark, beside the box at the right end of the text: the
    // text is drawn in its own direction whatever the box's layout, so the
    // mark ends a left-to-right text and starts a right-to-left one. Only the
    // marks already at that end give way to it: a question inside the text
    // ("Forgot your password? Delete this profile") keeps its own.
    const QChar mark(QLatin1Char('?'));
    QString text = translate("QT_SYNC_IHM_PASSWD_FORGOT");
    if (QGuiApplication::isRightToLeft()) {
        while (text.startsWith(mark))
            text.remove(0, 1);
        text.prepend(mark);
    } else {
        while (text.endsWith(mark))
            text.chop(1);
        text.append(mark);
    }
    m_ui->passwordForgot->setText(text);
}

void ChooseProfile::slot_selectionChange(const QString& text)
{
    const auto profiles = m_profileList;
    for (const auto& profile : profiles) {
        if (!profile || profile->getProfileName() != text)
            continue;
        m_ui->password->clear();
        m_ui->hintInfo->setText(profile->getProfileHint());
        m_selectedProfile = profile;
        setNewlanguage(int(profile->getProfileLanguage()));
    }
}

void ChooseProfile::slot_openButton()
{
    if (!m_selectedProfile)
        return;
    m_selectedProfile->setProfilePassword1(m_ui->password->text());
    m_loginProfileModel->setProfile(m_selectedProfile);
    emit signal_openProfile();
}

void ChooseProfile::slot_profileOpenError()
{
    // The refused password leaves the field and the profile.
    m_ui->password->clear();
    if (m_selectedProfile)
        m_selectedProfile->setProfilePassword1(QString());
    m_loginProfileModel->setTypedPassword(QString());
    const QPointer<ChooseProfile> self(this);
    const QPointer<MessageDialog> dialog(new MessageDialog(this));
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setOKCancelButton(VlWindow::OK_BUTTON);
    dialog->setInfo(QStringLiteral("QT_SYNC_MAIN_INVALID_PASSWORD"));
    announceAsAlert(dialog, translate("QT_SYNC_MAIN_INVALID_PASSWORD"));
    dialog->exec();
}

void ChooseProfile::slot_openPinCode() { emit signal_openPinCode(); }

void ChooseProfile::slot_changeStateDirection(bool closed)
{
    m_ui->flecheButton->setStyleSheet(QLatin1String(closed ? kArrowClosed : kArrowOpen));
}

void ChooseProfile::slot_clickedPinCode(const QString& key)
{
    if (m_ui->password->hasSelectedText())
        m_ui->password->backspace();
    m_ui->password->insert(key);
    m_ui->password->activateWindow();
}

void ChooseProfile::slot_openLostAndFound() { emit signal_openLostAndFound(); }

void ChooseProfile::slot_quitApplication() { emit signal_quitApplication(); }

void ChooseProfile::slot_newButton() { emit signal_newProfile(); }

void ChooseProfile::slot_deleteButton()
{
    const QPointer<ChooseProfile> self(this);
    const auto profile = m_selectedProfile;
    if (!profile) {
        m_ui->passwordForgot->setChecked(false);
        return;
    }
    // On the heap: the deletion's notice may end this chooser (an emptied
    // list closes the login window), and the dialog with it.
    const QPointer<DeleteProfileWidget> dialog(new DeleteProfileWidget(profile, this));
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    if (dialog->exec() != 0 && self && dialog) {
        dialog->translateDeleteDialog();
        if (dialog->exec() != 0 && self)
            m_actionController->deleteProfile(profile);
    }
    if (self)
        m_ui->passwordForgot->setChecked(false);
}

void ChooseProfile::slot_profileDeletedUpdate()
{
    const auto deleted = m_selectedProfile;
    if (!deleted)
        return;
    const int index
        = m_ui->selectProfil->findText(deleted->getProfileName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_profileList.removeAll(deleted);
    if (index >= 0)
        m_ui->selectProfil->removeItem(index);
    updateEnabled();
    if (m_profileList.isEmpty()) {
        m_selectedProfile.reset();
        m_loginProfileModel->setProfile({});
        // Last step: the receivers close the login window and this chooser with it.
        emit signal_profileListEmpty();
        return;
    }
    slot_selectionChange(m_ui->selectProfil->currentText());
}

void ChooseProfile::keyPressEvent(QKeyEvent* event) { event->accept(); }

} // namespace vl::view
