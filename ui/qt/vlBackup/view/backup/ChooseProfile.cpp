#include "view/backup/ChooseProfile.h"

#include "core/LanguageUtils.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"
#include "view/backup/DeleteProfileWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/ViewText.h"

#include "ui_ChooseProfile.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vl::view {

namespace {

// A deletion the engine never reports ends the wait after this long: the
// chooser then shows what the list holds.
constexpr int kDeletionTimeoutMs = 10 * 60 * 1000;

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

    m_deletionTimeout.setSingleShot(true);
    m_deletionTimeout.setInterval(kDeletionTimeoutMs);
    connect(&m_deletionTimeout, &QTimer::timeout, this, &ChooseProfile::deletionTimedOut);
}

ChooseProfile::~ChooseProfile()
{
    m_pleaseWait.reset();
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
    if (!profile || !m_deleting.isEmpty()) {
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
            startDeletion(profile);
    }
    if (self)
        m_ui->passwordForgot->setChecked(false);
}

void ChooseProfile::startDeletion(const QSharedPointer<vl::model::ProfileModel>& profile)
{
    // Once it is gone, its neighbour is chosen: the next one, else the one before.
    const int index = m_ui->selectProfil->findText(profile->getProfileName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int next = index + 1 < m_ui->selectProfil->count() ? index + 1 : index - 1;
    m_nextChosen = next >= 0 && next != index ? m_ui->selectProfil->itemText(next) : QString();
    beginDeletionWait(m_pleaseWait, m_deletionTimeout);
    m_deleting = profile->getProfileName();
    const QPointer<ChooseProfile> self(this);
    if (!m_actionController->deleteProfile(profile) && self) {
        // Refused at once: no end will come.
        m_deleting.clear();
        endDeletionWait(m_pleaseWait, m_deletionTimeout);
        showDeletionRefused();
    }
}

void ChooseProfile::slot_profileDeletedUpdate()
{
    // Another asker's deletion (the wizard's) changes the list as well.
    const QString asked = std::exchange(m_deleting, QString());
    const QString wanted = asked.isEmpty() ? m_ui->selectProfil->currentText() : std::exchange(m_nextChosen, QString());
    endDeletionWait(m_pleaseWait, m_deletionTimeout);
    if (!readProfilesAgain(wanted))
        return;
    // Reported, and the profile is still there: the deletion failed, and the person is told.
    const int stayed = asked.isEmpty() ? -1 : m_ui->selectProfil->findText(asked, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (stayed >= 0) {
        m_ui->selectProfil->setCurrentIndex(stayed);
        showDeletionRefused();
    }
}

void ChooseProfile::deletionTimedOut()
{
    m_deleting.clear();
    endDeletionWait(m_pleaseWait, m_deletionTimeout);
    readProfilesAgain(std::exchange(m_nextChosen, QString()));
}

bool ChooseProfile::readProfilesAgain(const QString& wanted)
{
    m_profileList.clear();
    m_actionController->listProfiles(m_profileList);
    m_selectedProfile.reset();
    if (m_profileList.isEmpty()) {
        setProfileList(m_profileList);
        m_loginProfileModel->setProfile({});
        // Last step: the receivers close the login window and this chooser with it.
        emit signal_profileListEmpty();
        return false;
    }
    {
        const QSignalBlocker quiet(m_ui->selectProfil);
        setProfileList(m_profileList);
        const int index = m_ui->selectProfil->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
        m_ui->selectProfil->setCurrentIndex(std::max(index, 0));
    }
    slot_selectionChange(m_ui->selectProfil->currentText());
    return true;
}

void ChooseProfile::keyPressEvent(QKeyEvent* event) { event->accept(); }

} // namespace vl::view
