/*
 * Lets the user pick a profile and type its password, and hands both to the login model as they
 * change. The index links the combo box to m_profiles: fillProfileList() fills both in the same
 * order, and selectProfile() turns an index back into a profile. Opening is only requested,
 * through signal_openProfile; a failure comes back through slot_profileOpenError().
 */
#include "StartupChooseProfile.h"

#include "core/BrandingSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vl::view {

namespace {

QString translate(const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); }

// Also false without a branding, so the chooser then hides its keypad, quit and open buttons.
bool isSyncLine()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_SYNC;
}

} // namespace

StartupChooseProfile::StartupChooseProfile(
    QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent)
    : QWidget(parent)
    , m_loginProfileModel(std::move(loginProfileModel))
    , m_actionController(
          vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT))
    , m_title(new QLabel(this))
    , m_profileList(new QComboBox(this))
    , m_passwordLabel(new QLabel(this))
    , m_password(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_newProfile(new QPushButton(this))
    , m_keypad(new QPushButton(this))
    , m_quit(new QPushButton(this))
    , m_open(new QPushButton(this))
{
    setObjectName(QStringLiteral("StartupChooseProfile"));
    m_title->setObjectName(QStringLiteral("labelChooseProfile"));
    m_profileList->setObjectName(QStringLiteral("profileList"));
    m_passwordLabel->setObjectName(QStringLiteral("labelPassword"));
    m_password->setObjectName(QStringLiteral("password"));
    m_error->setObjectName(QStringLiteral("labelError"));
    m_newProfile->setObjectName(QStringLiteral("createProfileButton"));
    m_keypad->setObjectName(QStringLiteral("keypadButton"));
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_open->setObjectName(QStringLiteral("openButton"));

    // Profile names and engine texts are shown as they are, never as markup.
    for (QLabel* label : { m_title, m_passwordLabel, m_error })
        label->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: rgb(233, 71, 8);"));
    // Its text is set in slot_localize(), so a failed open only has to show it.
    m_error->hide();
    m_password->setEchoMode(QLineEdit::Password);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_title, 0, 0, 1, 2);
    layout->addWidget(m_profileList, 1, 0, 1, 2);
    layout->addWidget(m_passwordLabel, 2, 0);
    layout->addWidget(m_password, 2, 1);
    layout->addWidget(m_error, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_newProfile);
    buttons->addStretch();
    buttons->addWidget(m_keypad);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_open);
    layout->addLayout(buttons, 4, 0, 1, 2);
    // Row 5 is empty and takes the spare height, which keeps the rows above together at the top.
    layout->setRowStretch(5, 1);

    // The backup line opens through the login window's OK button; the sync
    // line's chooser carries its own buttons.
    const bool sync = isSyncLine();
    m_keypad->setVisible(sync);
    m_quit->setVisible(sync);
    m_open->setVisible(sync);

    connect(m_profileList, &QComboBox::currentIndexChanged, this, &StartupChooseProfile::selectProfile);
    // Follows every change of the field, so clear() and insert() from the slots below reach the
    // model too.
    connect(m_password, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_loginProfileModel->setTypedPassword(text); });
    // Works on both lines, also where the open button is hidden.
    connect(m_password, &QLineEdit::returnPressed, this, &StartupChooseProfile::openProfile);
    connect(m_open, &QPushButton::clicked, this, &StartupChooseProfile::openProfile);
    connect(m_newProfile, &QPushButton::clicked, this, &StartupChooseProfile::signal_newProfile);
    connect(m_keypad, &QPushButton::clicked, this, &StartupChooseProfile::signal_openPinCode);
    connect(m_quit, &QPushButton::clicked, this, &StartupChooseProfile::signal_quitApplication);

    // Does not rely on the connections above: the fill blocks the list's signals and calls
    // selectProfile() itself, so the model has its profile, or null for an empty list, before the
    // constructor ends.
    fillProfileList();
    slot_localize();
    resize(440, 200);
}

StartupChooseProfile::~StartupChooseProfile() = default;

void StartupChooseProfile::slot_localize()
{
    m_title->setText(translate("QT_BACKUP_BCKP_PROFILE_CHOOSE_PROFILE"));
    m_passwordLabel->setText(translate("QT_BACKUP_BCKP_PROFILE_PASSWORD"));
    m_error->setText(translate("QT_SYNC_MAIN_INVALID_PASSWORD"));
    m_newProfile->setText(translate("QT_BACKUP_BCKP_PROFILE_NEW_PROFILE"));
    m_keypad->setText(translate("QT_SYNC_MAIN_KEYPAD"));
    m_quit->setText(translate("QT_BACKUP_BCKP_G_EXIT"));
    m_open->setText(translate("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN"));
    // The constructor's own call is heard by nobody outside, as no one can have connected yet.
    emit signal_languageChanged();
}

// The error stays visible while the user types again; choosing another profile or asking to open
// hides it.
void StartupChooseProfile::slot_profileOpenError()
{
    m_error->show();
    m_password->clear();
    // clear() sends textChanged only if the field held text; this empties the model's password in
    // the other case too.
    m_loginProfileModel->setTypedPassword(QString());
}

void StartupChooseProfile::slot_profileDeletedUpdate()
{
    // Must come before the check, which reads the fresh list. When that is empty, the model
    // already holds a null profile as the signal goes out.
    fillProfileList();
    if (m_profiles.isEmpty())
        emit signal_profileListEmpty();
}

void StartupChooseProfile::slot_clickedPinCode(const QString& key)
{
    // insert() replaces a selection.
    m_password->insert(key);
    // Acts on the whole window that holds the field, so that typing can go on there.
    m_password->activateWindow();
}

// The button looks pressed while `closed` is false. setDown() changes only the look and sends no
// clicked(), so no new request follows.
void StartupChooseProfile::slot_changeStateDirection(bool closed) { m_keypad->setDown(!closed); }

void StartupChooseProfile::fillProfileList()
{
    // Emptied first, so that no profile of the previous fill can remain.
    m_profiles.clear();
    m_actionController->listProfiles(m_profiles);
    // clear() and the first addItem() both change the current index; unblocked, each would set a
    // profile in the model in the middle of the fill.
    const QSignalBlocker blocker(m_profileList);
    m_profileList->clear();
    // A null profile gets an empty entry instead of being skipped: with a null at 1, entry 2 still
    // stands for m_profiles[2].
    for (const auto& profile : m_profiles)
        m_profileList->addItem(profile ? profile->getProfileName() : QString());
    // Blocked signals are not sent later, so the selection is passed on by hand: 0 for the first
    // profile, -1 for an empty list. An earlier choice is not restored.
    selectProfile(m_profileList->currentIndex());
}

// An index outside m_profiles, such as -1, sets a null profile, so the model does not keep one
// that is gone from the list. The password field is left as it is.
void StartupChooseProfile::selectProfile(int index)
{
    m_error->hide();
    m_loginProfileModel->setProfile(index >= 0 && index < m_profiles.size() ? m_profiles.at(index)
                                                                               : QSharedPointer<vl::model::ProfileModel>());
}

void StartupChooseProfile::openProfile()
{
    // Hidden before the request: a failure reported while the signal is still being handled would
    // otherwise be hidden again at once.
    m_error->hide();
    emit signal_openProfile();
}

} // namespace vl::view
