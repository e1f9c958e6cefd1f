#include "view/online/OnlineFormWidget.h"

#include "controller/OnlineBackupController.h"
#include "core/OnlineAccountValidator.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "view/sync/EulaDialog.h"

#include "ui_OnlineFormWidget.h"

#include <QApplication>
#include <QKeyEvent>

namespace vl::view {

namespace {

QString translate(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }
QString translate(const char* key) { return translate(QString::fromLatin1(key)); }

using vl::core::OnlineAccountValidator;

} // namespace

OnlineFormWidget::OnlineFormWidget(QWidget* parent, bool loginMode)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineFormWidget>())
    , m_loginMode(loginMode)
{
    m_ui->setupUi(this);
    m_engine = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::ProductLine(0));
    m_onlineController = vl::controller::OnlineBackupController::getInstance();
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(kDefaultRequestTimeoutMs);
    initGraphic();
    initConnect();
    slot_switchToLogginMode(m_loginMode);
}

OnlineFormWidget::~OnlineFormWidget()
{
    // Closing the window moves the focus out of a line edit, whose
    // editingFinished must not reach a form that is going away.
    disconnect(m_ui->emailLineEdit, nullptr, this, nullptr);
    disconnect(m_ui->confirmPasswordLineEdit, nullptr, this, nullptr);
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

void OnlineFormWidget::initGraphic()
{
    m_ui->errorMsgLabel->hide();
    m_ui->infoLabel->hide();
    m_ui->createPushButton->setEnabled(false);
    // The online service's agreement, for reading: it ticks nothing.
    m_eulaDialog = std::make_unique<EulaDialog>(QStringLiteral("ONLINE_EULA"), nullptr);
}

void OnlineFormWidget::initConnect()
{
    connect(m_ui->emailLineEdit, &QLineEdit::editingFinished, this, &OnlineFormWidget::slot_validateForm);
    connect(m_ui->passwordLineEdit, &QLineEdit::textEdited, this, &OnlineFormWidget::slot_validateForm);
    connect(m_ui->confirmPasswordLineEdit, &QLineEdit::editingFinished, this, &OnlineFormWidget::slot_validateForm);
    connect(m_ui->acceptEulaCheck, &QCheckBox::clicked, this, &OnlineFormWidget::slot_validateForm);
    connect(m_ui->createPushButton, &QPushButton::clicked, this, &OnlineFormWidget::slot_createOrLoginAccount);
    connect(m_ui->eulaLink, &QPushButton::clicked, m_eulaDialog.get(), &QDialog::exec);
    connect(m_onlineController.data(), &vl::controller::OnlineBackupController::signal_onlineCreateLoginAccountResult,
        this, &OnlineFormWidget::slot_loginCreateAccountProcessResult);
    connect(&m_requestTimer, &QTimer::timeout, this, &OnlineFormWidget::slot_requestTimedOut);
    connect(m_onlineController.data(), &vl::controller::OnlineBackupController::signal_onlineSignInRefused, this,
        &OnlineFormWidget::slot_showSignInRefused);
    // A successful login is not reported to the form: the new online state ends its wait.
    connect(m_onlineController.data(), &vl::controller::OnlineBackupController::signal_switchOnlineState, this,
        [this](bool online) {
            if (online && m_requestTimer.isActive() && !m_waitCursor)
                endRequest();
        });
}

void OnlineFormWidget::slot_localize()
{
    setModeTexts();
    const QString star = QStringLiteral("*");
    m_ui->emailLabel->setText(translate("QT_BACKUP_BCKP_ONLINE_ACCOUNT_CREATION_EMAIL") + star);
    m_ui->passwordLabel->setText(translate("QT_BACKUP_BCKP_ONLINE_ACCOUNT_CREATION_PASSWORD") + star);
    m_ui->confirmPassLabel->setText(translate("QT_BACKUP_BCKP_ONLINE_ACCOUNT_CREATION_PASSWORD_CONFIRM") + star);
    m_ui->acceptEulaCheck->setText(translate("QT_BACKUP_BCKP_EULA_ACCEPT"));
    m_ui->eulaLink->setText(translate("QT_SYNC_SETUP_STEP2"));
    m_eulaDialog->slot_localize();
}

void OnlineFormWidget::setModeTexts()
{
    m_ui->createTitleLabel->setText(
        translate(m_loginMode ? "QT_BCKP_ONLINE_CONNECT_TO_ONLINE" : "QT_BACKUP_BCKP_CREATEACCOUNT_TITLE"));
    m_ui->createPushButton->setText(
        translate(m_loginMode ? "QT_BCKP_ONLINE_SIGN_IN" : "QT_BACKUP_BCKP_CREATEACCOUNT_CREATE"));
}

void OnlineFormWidget::slot_switchToLogginMode(bool pIsLogginMode)
{
    m_ui->passwordLineEdit->clear();
    m_ui->confirmPasswordLineEdit->clear();
    m_ui->errorMsgLabel->clear();
    m_ui->infoLabel->clear();
    m_ui->createPushButton->setEnabled(false);
    m_loginMode = pIsLogginMode;
    const bool create = !m_loginMode;
    m_ui->confirmPassLabel->setVisible(create);
    m_ui->confirmPasswordLineEdit->setVisible(create);
    m_ui->acceptEulaCheck->setVisible(create);
    m_ui->eulaLink->setVisible(create);
    if (create)
        m_ui->acceptEulaCheck->setChecked(false);
    setModeTexts();
    m_ui->emailLineEdit->setFocus();
}

void OnlineFormWidget::showError(const QString& text)
{
    m_ui->errorMsgLabel->setText(text);
    m_ui->errorMsgLabel->show();
}

void OnlineFormWidget::slot_validateForm()
{
    const QString email = m_ui->emailLineEdit->text();
    const QString password = m_ui->passwordLineEdit->text();
    const bool emailOk = OnlineAccountValidator::isWellFormedEmail(email);
    // A password with a space at an end could be created but never typed back
    // the same way, so creation refuses it.
    const bool edgeSpaces = !m_loginMode && OnlineAccountValidator::hasEdgeSpaces(password);
    // A refused sign-in's reason stays until the person signs in, though the
    // address it put in the field is checked as the focus leaves it.
    if (!emailOk && !email.isEmpty()) {
        showError(translate("QT_SYNC_INVALID_EMAIL_FORMAT"));
    } else if (edgeSpaces) {
        showError(translate("QT_BACKUP_BCKP_ONLINE_PASSWORD_EDGE_SPACES"));
    } else if (!showSignInRefusal()) {
        m_ui->errorMsgLabel->clear();
        m_ui->errorMsgLabel->hide();
    }
    bool allowed = emailOk && !password.isEmpty();
    if (!m_loginMode)
        allowed = allowed && !edgeSpaces && password == m_ui->confirmPasswordLineEdit->text()
            && m_ui->acceptEulaCheck->isChecked();
    m_ui->createPushButton->setEnabled(allowed);
}

void OnlineFormWidget::beginRequest()
{
    m_ui->infoLabel->setText(translate("QT_SYNC_IHM_PLEASE_WAIT_GENERAL"));
    m_ui->infoLabel->show();
    m_ui->createPushButton->setEnabled(false);
    m_requestTimer.start();
}

void OnlineFormWidget::slot_createOrLoginAccount()
{
    beginRequest();
    const QString email = m_ui->emailLineEdit->text();
    const QString password = m_ui->passwordLineEdit->text();
    if (!m_loginMode) {
        if (!m_waitCursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
        m_ui->errorMsgLabel->hide();
        if (m_engine)
            m_engine->onlineCreateAccount(email, password, QStringLiteral("0"), QStringLiteral("en_US"));
    } else if (m_engine) {
        // The password goes as typed: it is the one the account was created with.
        m_engine->onlineLogin(email.trimmed(), password);
    }
}

void OnlineFormWidget::endRequest()
{
    m_requestTimer.stop();
    if (m_waitCursor) {
        m_waitCursor = false;
        QApplication::restoreOverrideCursor();
    }
    m_ui->infoLabel->clear();
    m_ui->infoLabel->hide();
}

void OnlineFormWidget::slot_loginCreateAccountProcessResult(const QString& pMsg)
{
    endRequest();
    if (pMsg == QLatin1String("SUCCESS")) {
        // The login with the new account is a request of its own: the person
        // waits for it, and one never answered gives the form back.
        beginRequest();
        if (m_engine)
            m_engine->onlineLogin(m_ui->emailLineEdit->text(), m_ui->passwordLineEdit->text());
        emit signal_onlineAccountCreationSucceed();
        return;
    }
    if (pMsg != QLatin1String("ACCOUNT_EXPIRED") && pMsg != QLatin1String("ACCOUNT_FULL")) {
        const bool noService = pMsg == QLatin1String("QT_BACKUP_BCKP_ONLINE_SERVICE_UNAVAILABLE");
        // Without the service the address was not wrong: it stays for later.
        if (!noService)
            m_ui->emailLineEdit->clear();
        m_ui->passwordLineEdit->clear();
        m_ui->confirmPasswordLineEdit->clear();
        showError(noService ? vl::core::AppActionController::getInstance()->translateOr(pMsg,
                      QStringLiteral("The online service is not available on this computer, so no "
                                     "online account can be created here."))
                            : translate(pMsg));
        m_ui->acceptEulaCheck->setChecked(false);
    }
    m_ui->createPushButton->setEnabled(false);
}

void OnlineFormWidget::slot_requestTimedOut()
{
    // The engine never answered: give the form back, with what was typed, to try again.
    const bool creating = m_waitCursor;
    endRequest();
    if (!isVisible())
        return; // a login that succeeded took the form off the screen
    slot_validateForm();
    showError(translate(
        creating ? "QT_BACKUP_BCKP_ONLINE_CREATION_FAILED" : "QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR"));
}

// The service refused the sign-in the profile kept: the form asks for the
// password of the same address, and says why.
void OnlineFormWidget::slot_showSignInRefused()
{
    const QString login = m_onlineController ? m_onlineController->signInRefusedFor() : QString();
    if (login.isEmpty())
        return;
    if (!m_loginMode)
        slot_switchToLogginMode(true);
    m_ui->emailLineEdit->setText(login);
    showSignInRefusal();
    m_ui->passwordLineEdit->setFocus();
}

bool OnlineFormWidget::showSignInRefusal()
{
    if (!m_onlineController || m_onlineController->signInRefusedFor().isEmpty())
        return false;
    showError(
        vl::core::AppActionController::getInstance()->translateOr(QStringLiteral("QT_BACKUP_BCKP_ONLINE_SIGN_IN_AGAIN"),
            QStringLiteral("Your online sign-in has ended. Please sign in again.")));
    return true;
}

void OnlineFormWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        slot_validateForm();
        if (m_ui->createPushButton->isEnabled())
            slot_createOrLoginAccount();
    }
    // Other keys stop here and do not travel on to the form's holder.
}

void OnlineFormWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ui->errorMsgLabel->clear();
    m_ui->infoLabel->clear();
    m_ui->passwordLineEdit->clear();
    m_ui->confirmPasswordLineEdit->clear();
    // Until the person signs in again, the reason stays in sight.
    slot_showSignInRefused();
}

} // namespace vl::view
