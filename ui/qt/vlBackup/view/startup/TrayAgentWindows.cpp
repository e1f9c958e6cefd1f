#include "TrayAgentWindows.h"

#include "StartupDialog.h"
#include "engine/AppActionController.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::view {

namespace {

QString translated(const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); }

} // namespace

BackupManagerLoginDialog::BackupManagerLoginDialog(QWidget* parent)
    : QDialog(parent)
    , m_text(new QLabel(this))
    , m_badPassword(new QLabel(this))
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("BackupManagerLoginDialog"));
    setWindowTitle(translated("PRODUCTNAME"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_badPassword->setObjectName(QStringLiteral("badPasswordLabel"));
    m_badPassword->setText(translated("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
    m_badPassword->hide();
    m_password->setObjectName(QStringLiteral("passwordLineEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(translated("QT_SYNC_IHM_DIALOG_OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = buttons->addButton(translated("QT_BACKUP_BCKP_G_CANCEL"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &BackupManagerLoginDialog::slot_clickOkButton);
    connect(cancel, &QPushButton::clicked, this, &BackupManagerLoginDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_password);
    layout->addWidget(m_badPassword);
    layout->addWidget(buttons);
}

void BackupManagerLoginDialog::setProfileManager(const QString& name, const QString& hint)
{
    m_name = name;
    QString text;
    if (!hint.isEmpty())
        text += hint + QLatin1Char('\n');
    text += name + QLatin1Char('\n') + translated("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD");
    m_text->setText(text);
    m_password->clear();
}

void BackupManagerLoginDialog::setBadPassword(bool bad) { m_badPassword->setVisible(bad); }

void BackupManagerLoginDialog::slot_clickOkButton()
{
    hide();
    m_badPassword->hide();
    const QString password = m_password->text();
    m_password->clear();
    emit signal_login(m_name, password);
}

void BackupManagerLoginDialog::reject()
{
    m_password->clear();
    QDialog::reject();
    emit signal_cancelled();
}

QSharedPointer<QWidget> TrayAgentWindows::createAboutWidget(const QString& version)
{
    auto* about = new StartupDialog(QStringLiteral("PRODUCTNAME"), nullptr);
    about->setObjectName(QStringLiteral("AboutWidget"));
    about->setMessage(translated("PRODUCTNAME") + QLatin1Char(' ') + version);
    return QSharedPointer<QWidget>(about, &QObject::deleteLater);
}

QSharedPointer<vl::controller::ITrayAgentIcon> TrayAgentWindows::createTrayIcon()
{
    return QSharedPointer<TrayAgentIcon>::create();
}

QSharedPointer<vl::controller::IBackupManagerLoginDialog> TrayAgentWindows::createLoginDialog(const QString&)
{
    return QSharedPointer<BackupManagerLoginDialog>(new BackupManagerLoginDialog(nullptr), &QObject::deleteLater);
}

} // namespace vl::view
