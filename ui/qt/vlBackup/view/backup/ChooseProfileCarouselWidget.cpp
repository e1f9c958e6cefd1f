#include "view/backup/ChooseProfileCarouselWidget.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"
#include "view/backup/BackupSummaryWidget.h"
#include "view/backup/CarouselPassword.h"
#include "view/backup/CarouselWidget.h"
#include "view/backup/ChangePasswordWidget.h"
#include "view/backup/DeleteProfileWidget.h"
#include "view/shell/PathText.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/ViewText.h"

#include "ui_ChooseProfileCarouselWidget.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vl::view {

namespace {

QString htmlTip(const char* key) { return richToolTip(key); }

} // namespace

ChooseProfileCarouselWidget::ChooseProfileCarouselWidget(
    QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent)
    : AbstractChooseProfileWidget(std::move(model), parent)
    , m_ui(std::make_unique<Ui::ChooseProfileCarouselWidget>())
{
    m_ui->setupUi(this);
    m_formHeight = height();
    m_summary = QSharedPointer<BackupSummaryWidget>::create(false, nullptr);
    m_password = QSharedPointer<CarouselPassword>::create(nullptr);
    m_carousel = QSharedPointer<CarouselWidget>::create(m_loginProfileModel, nullptr);

    auto* summaryLayout = new QVBoxLayout(m_ui->frameSummary);
    summaryLayout->setAlignment(Qt::AlignVCenter);
    summaryLayout->setContentsMargins(4, 20, 4, 20);
    summaryLayout->addWidget(m_summary.data());
    auto* passwordLayout = new QVBoxLayout(m_ui->framePassword);
    // The default margins leave the error line no room in the fixed frame.
    passwordLayout->setContentsMargins(4, 4, 4, 4);
    passwordLayout->addWidget(m_password.data());
    auto* carouselLayout = new QVBoxLayout(m_ui->frameChangeProfile);
    carouselLayout->setContentsMargins(0, 0, 0, 0);
    carouselLayout->addWidget(m_carousel.data());

    connect(m_ui->newProfileButton, &QPushButton::clicked, this, &ChooseProfileCarouselWidget::slot_newButton);
    connect(m_ui->deleteProfileButton, &QPushButton::clicked, this, &ChooseProfileCarouselWidget::slot_deleteButton);
    connect(m_carousel.data(), &CarouselWidget::signal_buttonclicked, this,
        &ChooseProfileCarouselWidget::signal_openProfile);
    connect(m_password.data(), &CarouselPassword::signal_enterKeyPressed, this,
        &ChooseProfileCarouselWidget::signal_openProfile);
    connect(m_carousel.data(), &CarouselWidget::signal_selectedProfileChanged, this,
        &ChooseProfileCarouselWidget::slot_selectedProfileChanged);
    connect(m_password.data(), &CarouselPassword::signal_changePassword, this,
        &ChooseProfileCarouselWidget::slot_changePassword);

    m_deletionTimeout.setSingleShot(true);
    m_deletionTimeout.setInterval(kDeletionTimeoutMs);
    connect(&m_deletionTimeout, &QTimer::timeout, this, &ChooseProfileCarouselWidget::deletionTimedOut);

    m_actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);
    m_actionController->listProfiles(m_profileList);
    // The model may still hold a profile from before (a change of profile).
    m_loginProfileModel->setProfile({});
    m_carousel->setProfileList(m_profileList);
    showUnopenedProfiles();
    if (!m_loginProfileModel->getProfile())
        showEmptyState();
    // The window fits around this size: the notice gets room of its own.
    resize(width(), wantedHeight());
}

int ChooseProfileCarouselWidget::wantedHeight()
{
    if (m_ui->unopenedProfiles->isHidden())
        return m_formHeight;
    // Every line of the notice, in the look's own font, with the carousel and
    // the panels at their own heights; the layouts would learn of a new text
    // only at the next turn of the event loop.
    ensurePolished();
    layout()->invalidate();
    layout()->activate();
    // The notice's paths are fitted to the width the layout now gives it.
    refitPathText(*m_ui->unopenedProfiles);
    layout()->invalidate();
    layout()->activate();
    return qMax(m_formHeight, layout()->totalHeightForWidth(width()));
}

void ChooseProfileCarouselWidget::fitNotice()
{
    const int wanted = wantedHeight();
    // Not yet in its frame, which will fit around the size it comes with.
    if (!parentWidget()) {
        resize(width(), wanted);
        return;
    }
    if (wanted != height())
        emit signal_heightWanted(wanted);
}

void ChooseProfileCarouselWidget::showUnopenedProfiles()
{
    QStringList reasons;
    if (const auto* backup = qobject_cast<vl::core::BackupActionController*>(m_actionController.data())) {
        for (const auto& [name, why] : backup->unopenedProfiles())
            reasons << (why.isEmpty() ? QStringLiteral("\"%1\"").arg(name) : why);
    }
    m_unopenedReasons = reasons;
    m_ui->unopenedProfiles->setVisible(!reasons.isEmpty());
    // A short screen has no pixel to spare: the panels' row gives up its
    // margins to the notice's lines.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!reasons.isEmpty() && screen && screen->availableGeometry().height() < kShortScreenHeight) {
        QMargins margins = m_ui->horizontalLayout_3->contentsMargins();
        m_ui->horizontalLayout_3->setContentsMargins(margins.left(), 0, margins.right(), 0);
    }
    localizeUnopenedProfiles();
}

void ChooseProfileCarouselWidget::localizeUnopenedProfiles()
{
    // Whatever the notice says now, the chooser is as high as it needs.
    const auto fit = qScopeGuard([this] { fitNotice(); });
    if (m_unopenedReasons.isEmpty()) {
        m_ui->unopenedProfiles->clear();
        return;
    }
    // The program's own lead; the engine's words say which record and why.
    QString text
        = translate("QT_BACKUP_BCKP_PROFILE_CANNOT_BE_OPENED", "This drive holds a profile that cannot be opened:")
        + QLatin1Char('\n') + m_unopenedReasons.join(QLatin1Char('\n'));
    if (m_loginRefused && m_profileList.isEmpty())
        text += QStringLiteral("\n\n")
            + translate("QT_BACKUP_BCKP_PROFILE_NONE_TO_LOG_IN",
                "No profile was opened: there is no profile here that can be opened. To back up, make a new profile "
                "with the \"%1\" button.")
                  .arg(m_ui->newLabel->text());
    // The reasons name folders on the drive, which may be mounted deep: a line
    // each, or the panels beside the notice would be pushed off a low screen.
    setPathText(*m_ui->unopenedProfiles, text, 1);
}

void ChooseProfileCarouselWidget::sayNothingOpened()
{
    m_loginRefused = true;
    localizeUnopenedProfiles();
}

ChooseProfileCarouselWidget::~ChooseProfileCarouselWidget()
{
    m_ui.reset();
    m_pleaseWait.reset();
    m_carousel.reset();
    m_password.reset();
    m_summary.reset();
}

void ChooseProfileCarouselWidget::showEmptyState()
{
    // The panels would only show their placeholders.
    m_ui->deleteProfileButton->setEnabled(false);
    m_password->setEnabled(false);
    m_password->hide();
    m_summary->hide();
    // The empty panels give their room to the notice of what cannot be opened.
    const bool notice = !m_ui->unopenedProfiles->isHidden();
    m_ui->framePassword->setVisible(!notice);
    m_ui->frameSummary->setVisible(!notice);
    slot_localize();
}

void ChooseProfileCarouselWidget::slot_selectedProfileChanged()
{
    const auto profile = m_loginProfileModel->getProfile();
    if (!profile)
        return;
    m_ui->deleteProfileButton->setEnabled(true);
    m_ui->framePassword->show();
    m_ui->frameSummary->show();
    m_password->setEnabled(true);
    m_password->show();
    m_summary->show();
    vl::core::AppActionController::getInstance()->setLanguage(profile->getProfileLanguageBackup());
    m_summary->slot_selectedProfileChanged(profile);
    m_password->slot_selectedProfileChanged(profile);
    slot_localize();
}

void ChooseProfileCarouselWidget::slot_localize()
{
    m_ui->chooseYourProfile->setText(translate("QT_BACKUP_BCKP_PROFILE_CHOOSE_PROFILE"));
    m_ui->deleteLabel->setText(translate("QT_SYNC_MENU_EDIT_DELETE"));
    m_ui->newLabel->setText(translate("QT_SYNC_MENU_EDIT_NEW"));
    m_ui->newProfileButton->setToolTip(htmlTip("QT_BACKUP_BCKP_PROFILE_NEW_PROFILE_HELP"));
    m_ui->deleteProfileButton->setToolTip(htmlTip("QT_BACKUP_BCKP_PROFILE_DELETE_HELP"));
    localizeUnopenedProfiles();
    m_summary->slot_localize();
    m_password->slot_localize();
    emit signal_languageChanged();
}

void ChooseProfileCarouselWidget::slot_newButton()
{
    disconnect(m_ui->newProfileButton, &QPushButton::clicked, this, &ChooseProfileCarouselWidget::slot_newButton);
    // Last step: the receivers may close the login window and this chooser with it.
    emit signal_newProfile();
}

void ChooseProfileCarouselWidget::slot_deleteButton()
{
    const auto profile = m_loginProfileModel->getProfile();
    if (!profile)
        return;
    // On the heap: should the chooser go while a run is open, the dialog
    // goes with it and must not be deleted a second time.
    const QPointer<ChooseProfileCarouselWidget> self(this);
    const QPointer<DeleteProfileWidget> dialog(new DeleteProfileWidget(profile, this));
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    if (dialog->exec() == 0 || !self || !dialog)
        return;
    dialog->translateDeleteDialog();
    if (dialog->exec() == 0 || !self || !dialog)
        return;
    beginDeletionWait(m_pleaseWait, m_deletionTimeout);
    // The engine deletes it as a job of its own: the overlay stays until it reports the end.
    m_deleting = profile->getProfileName();
    if (!m_actionController->deleteProfile(profile)) {
        // Refused at once, and said now: its report only reads the list again.
        m_deleting.clear();
        endDeletionWait(m_pleaseWait, m_deletionTimeout);
        showDeletionRefused();
    }
}

void ChooseProfileCarouselWidget::slot_profileDeletedUpdate()
{
    const QString asked = std::exchange(m_deleting, QString());
    if (!readProfilesAgain())
        return;
    // Reported, and the profile is still there: the deletion failed, and the person is told.
    const bool stayed = std::any_of(m_profileList.cbegin(), m_profileList.cend(),
        [&asked](const auto& profile) { return profile && profile->getProfileName() == asked; });
    if (!asked.isEmpty() && stayed)
        showDeletionRefused();
}

void ChooseProfileCarouselWidget::deletionTimedOut() { readProfilesAgain(); }

bool ChooseProfileCarouselWidget::readProfilesAgain()
{
    m_profileList.clear();
    m_actionController->listProfiles(m_profileList);
    showUnopenedProfiles();
    // A drive left with only a profile that cannot be opened keeps saying so here.
    if (m_profileList.isEmpty() && m_unopenedReasons.isEmpty()) {
        endDeletionWait(m_pleaseWait, m_deletionTimeout);
        m_loginProfileModel->setProfile({});
        m_loginProfileModel->setTypedPassword(QString());
        // Last step: the receivers close the login window and this chooser with it.
        emit signal_profileListEmpty();
        return false;
    }
    m_loginProfileModel->setProfile({});
    m_carousel->setProfileList(m_profileList);
    if (!m_loginProfileModel->getProfile())
        showEmptyState();
    endDeletionWait(m_pleaseWait, m_deletionTimeout);
    return true;
}

void ChooseProfileCarouselWidget::slot_profileOpenError()
{
    // With nothing selected there was no password to refuse: when only
    // profiles that cannot be opened are here, the notice says so.
    if (m_loginProfileModel->getProfile())
        m_password->showMessageProfileError();
    else if (!m_unopenedReasons.isEmpty() && m_profileList.isEmpty())
        sayNothingOpened();
}

void ChooseProfileCarouselWidget::slot_changePassword()
{
    if (!m_loginProfileModel->getProfile())
        return;
    const QPointer<ChooseProfileCarouselWidget> self(this);
    const QPointer<ChangePasswordWidget> dialog(new ChangePasswordWidget(m_loginProfileModel, this));
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    const int answer = dialog->exec();
    if (!self || answer == 0)
        return;
    if (const auto profile = m_loginProfileModel->getProfile())
        m_password->updateNewHint(profile->getProfileHint());
}

} // namespace vl::view
