/*
 * Edits the mail account in form fields and hands it to SyncMailOptionsModel only when OK is
 * clicked. setWidgetData is the one way from the model to the fields: exec runs it before the
 * dialog appears, signal_modelUpdated runs it while it is open, and closeEvent runs it on the way
 * out. OK passes through serverAccepted, then setOWAConfig, then the verdict in getOwaConfigOk.
 * m_passwordTyped is set by typing and reset at each refill, and it decides whether the password
 * comes from the box or from the model.
 */
#include "view/sync/ExchangeSettingsWidget.h"

#include "ui_ExchangeSettingsWidget.h"
#include "view/shell/ViewText.h"

#include "engine/AppActionController.h"
#include "model/SyncMailOptionsModel.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QUrl>

namespace vl::view {

namespace {

// What the model proposes when the user goes to Exchange directly.
constexpr int kDefaultPort = 443;
// Port 0 lies outside the range, so a model that holds 0 gets the default port in the form.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

} // namespace

ExchangeSettingsWidget::ExchangeSettingsWidget(
    QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::ExchangeSettingsWidget>())
    , m_mailOptions(std::move(mailOptions))
{
    setOKCancelButton(OK_CANCEL_BUTTON);
    const auto content = QSharedPointer<QWidget>::create();
    m_ui->setupUi(content.data());
    setWidget(content, false);
    m_ui->comboWebMailers->addItem(QStringLiteral("Exchange 2007"));
    m_ui->spinPort->setRange(kLowestPort, kHighestPort);

    connect(this, &VlWindow::signal_clickOkButton, this, &ExchangeSettingsWidget::slot_clickOkButton);
    connect(this, &VlWindow::signal_clickCancelButton, this, &ExchangeSettingsWidget::slot_clickCancelButton);
    connect(this, &VlWindow::signal_windowClosed, this, &ExchangeSettingsWidget::slot_clickCancelButton);
    // Only what the user types replaces the stored password.
    connect(m_ui->editPasswd, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    if (m_mailOptions)
        // Every update notice, whatever its kind.
        connect(m_mailOptions.data(), &vl::model::SyncMailOptionsModel::signal_modelUpdated, this,
            &ExchangeSettingsWidget::slot_setMailOptions);
}

ExchangeSettingsWidget::~ExchangeSettingsWidget() = default;

// The fields have to be filled before the modal loop starts, because QDialog::exec returns only
// when the dialog is done. An account that runs through Outlook is shown but locked, apart from
// the password box.
int ExchangeSettingsWidget::exec()
{
    setWidgetData();
    enableConfigEditBox(!m_mailOptions->isOWAThroughOutlook());
    return QDialog::exec();
}

void ExchangeSettingsWidget::setWidgetData()
{
    m_ui->editMail->setText(m_mailOptions->getOWAMail());
    m_ui->editUrl->setText(m_mailOptions->getOWAServer());
    m_ui->editLogin->setText(m_mailOptions->getOWALogin());
    m_ui->editPasswd->clear();
    // The placeholder only hints that a password is stored; the box itself stays empty, so its
    // text alone cannot tell "unchanged" from "none".
    m_ui->editPasswd->setPlaceholderText(
        m_mailOptions->getOWAPass().isEmpty() ? QString() : translate("QT_SYNC_OWA_PASSWORD_KEPT"));
    // Whatever was typed has just been cleared, so the flag must go back too, or OK would send the
    // empty box as the new password. Clearing the box in code does not raise textEdited.
    m_passwordTyped = false;
    const int port = m_mailOptions->getOWAPort();
    // A port outside 1 to 65535 is replaced rather than clamped: 0 and 70000 both show 443, while
    // 8443 is kept.
    m_ui->spinPort->setValue(port >= kLowestPort && port <= kHighestPort ? port : kDefaultPort);
}

// Text fields become read-only instead of disabled. serverAccepted later reads that state of
// editUrl to know that the address is not the user's to correct.
void ExchangeSettingsWidget::enableConfigEditBox(bool enable)
{
    m_ui->editMail->setReadOnly(!enable);
    m_ui->editUrl->setReadOnly(!enable);
    m_ui->editLogin->setReadOnly(!enable);
    m_ui->spinPort->setEnabled(enable);
}

void ExchangeSettingsWidget::slot_setMailOptions() { setWidgetData(); }

int ExchangeSettingsWidget::showMessage(const QStringList& keys, DialogButton buttons)
{
    MessageDialog message(this);
    message.setOKCancelButton(buttons);
    message.setInfo(keys);
    return message.exec();
}

bool ExchangeSettingsWidget::serverAccepted()
{
    // Through Outlook the address is the engine's own and cannot be edited here.
    if (m_ui->editUrl->isReadOnly())
        return true;
    // Strict parsing rejects malformed text instead of repairing it. An address typed without a
    // scheme fails the web test, and one without a host fails the last test, so both end at the
    // same message.
    const QUrl server(m_ui->editUrl->text().trimmed(), QUrl::StrictMode);
    const QString scheme = server.scheme().toLower();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    if (!server.isValid() || !web || server.host().isEmpty()) {
        showMessage({ QStringLiteral("QT_SYNC_OWA_INVALID_SERVER") }, OK_BUTTON);
        return false;
    }
    // MessageDialog returns 1 (QDialog::Accepted) for OK; any other result counts as a no and
    // leaves the dialog open.
    if (scheme == QLatin1String("http"))
        return showMessage({ QStringLiteral("QT_SYNC_OWA_UNENCRYPTED_SERVER") }, OK_CANCEL_BUTTON) == 1;
    return true;
}

void ExchangeSettingsWidget::slot_clickOkButton()
{
    // The message boxes and the engine test can let events run, in which this dialog may be
    // destroyed. self is then null and no member may be touched, hence the test after each of
    // these calls.
    const QPointer<ExchangeSettingsWidget> self(this);
    const bool accepted = serverAccepted();
    if (!self || !accepted)
        return;
    // Reset before the test, so that a yes left from an earlier attempt cannot pass for the
    // verdict on these settings.
    m_mailOptions->setOwaConfigOk(false);
    // When the flag is set the box counts even if it is empty, so a user can replace a stored
    // password with none.
    const QString password = m_passwordTyped ? m_ui->editPasswd->text() : m_mailOptions->getOWAPass();
    // The bridge tests the settings in the engine inside this call and records its verdict.
    m_mailOptions->setOWAConfig(m_ui->editMail->text(), m_ui->editUrl->text().trimmed(), m_ui->editLogin->text(),
        password, m_ui->spinPort->value());
    if (!self)
        return;
    if (!m_mailOptions->getOwaConfigOk()) {
        showMessage(
            { QStringLiteral("QT_SYNC_ERROR_MAPI"), QStringLiteral("QT_SYNC_PLEASE_CHECK_PARAMETERS") }, OK_BUTTON);
        // A refusal returns without closing, so the user can correct the settings and click OK
        // again.
        return;
    }
    close();
}

void ExchangeSettingsWidget::slot_clickCancelButton() { close(); }

void ExchangeSettingsWidget::closeEvent(QCloseEvent* event)
{
    // Whatever way it closes, the dialog shows what the model holds next time.
    setWidgetData();
    event->accept();
}

// The wait window is made on first use and only hidden by hide_pleaseWait, so later calls reuse
// it. It has no parent widget, so it is given this dialog's geometry before each showing.
void ExchangeSettingsWidget::show_pleaseWait()
{
    if (!m_pleaseWait)
        m_pleaseWait = std::make_unique<PleaseWaitDialog>(nullptr);
    m_pleaseWait->setParentGeometry(this);
    m_pleaseWait->showPleaseWait(false);
}

void ExchangeSettingsWidget::hide_pleaseWait()
{
    if (m_pleaseWait)
        m_pleaseWait->setVisible(false);
}

void ExchangeSettingsWidget::slot_localize()
{
    m_ui->labelWebMailer->setText(translate("QT_SYNC_IHM_CONFIG_OWA"));
    m_ui->labelExchangeSupport->setText(translate("QT_SYNC_EXCHANGE_2003_NOTSUPPORTED"));
    m_ui->groupBoxSettings->setTitle(translate("QT_SYNC_OWA_SETTINGS"));
    m_ui->labelEmail->setText(translate("QT_ITEM_MAIL"));
    m_ui->labelServer->setText(translate("QT_SYNC_URL_EXCHANGE_SERVER"));
    m_ui->labelLogin->setText(translate("QT_SYNC_IHM_LOGIN"));
    m_ui->labelPassword->setText(translate("QT_SYNC_POP_PWD"));
    m_ui->labelPort->setText(translate("QT_SYNC_POP_PORT"));
    const QString example = translate("QT_SYNC_EXAMPLE");
    for (QLabel* label : { m_ui->labelEx1, m_ui->labelEx3, m_ui->labelEx5, m_ui->labelEx7, m_ui->labelEx9 })
        label->setText(example);
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    emit signal_languageChanged();
}

} // namespace vl::view
