/*
 * Shows an agreement whose text is looked up by eulaKey each time slot_localize runs, so the owner
 * has to call that once after construction and again on a change of language. Clicks on the box
 * leave as signal_checkEula with the new state, and clicks on a link go through openLink, which
 * decides by scheme whether the desktop may open it.
 */
#include "view/sync/EulaWidget.h"

#include "view/shell/ViewText.h"
#include "core/FileUtils.h"
#include "engine/AppActionController.h"
#include "ui_EulaWidget.h"

#include <QDesktopServices>
#include <QUrl>

namespace vl::view {

EulaWidget::EulaWidget(QString key, bool showAcceptance, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::EulaWidget)
    , eulaKey(std::move(key))
{
    ui->setupUi(this);
    showAccept(showAcceptance);
    initConnect();
}

EulaWidget::~EulaWidget() { delete ui; }

void EulaWidget::initConnect()
{
    // The clicked signal comes from the user's click and not from setChecked, which is why
    // clearEulaCheck can untick the box without sending signal_checkEula.
    connect(ui->checkContrat, &QCheckBox::clicked, this, &EulaWidget::slot_checkEula);
    // The heading wraps in a narrow dialog: it takes the lines it needs.
    ui->labelContrat->setMaximumHeight(QWIDGETSIZE_MAX);
    // If the label opened links itself, linkActivated would not be sent and the scheme test in
    // openLink would be bypassed.
    ui->introContrat->setOpenExternalLinks(false);
    connect(ui->introContrat, &QLabel::linkActivated, this, &EulaWidget::openLink);
}

void EulaWidget::openLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

void EulaWidget::slot_localize()
{
    const auto engine = vl::core::AppActionController::getInstance();
    ui->installVL->setText(engine->translate(QStringLiteral("QT_BACKUP_BCKP_LH_EULA")));
    ui->checkContrat->setText(engine->translate(QStringLiteral("QT_SYNC_VL_CHECK_EULA")));
    // The helper escapes the engine's text before it builds the links.
    ui->introContrat->setText(vl::core::tools::hyperLinkDecoration(engine->translate(eulaKey)));
    ui->labelContrat->setText(engine->translate(QStringLiteral("QT_SYNC_LICENCE_PLEASE_READ")));
    // Reads the text just set on installVL, so it has to come after that line or the tooltip keeps
    // the previous language.
    ui->checkContrat->setToolTip(richToolTip(ui->installVL->text()));
    emit signal_languageChanged();
}

void EulaWidget::showAccept(bool shown)
{
    ui->installVL->setVisible(shown);
    ui->checkContrat->setVisible(shown);
}

bool EulaWidget::clearEulaCheck()
{
    const bool wasChecked = ui->checkContrat->isChecked();
    ui->checkContrat->setChecked(false);
    return wasChecked;
}

void EulaWidget::setFixedSizePolicy(bool fixed)
{
    if (fixed) {
        ui->scrollAreaWelcome->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        ui->scrollAreaWelcome->setMaximumSize(QWIDGETSIZE_MAX, 75);
    } else {
        ui->scrollAreaWelcome->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // Lifts the 75 px limit again; an earlier call with true would otherwise still cap the
        // area despite the expanding policy.
        ui->scrollAreaWelcome->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void EulaWidget::slot_checkEula() { emit signal_checkEula(ui->checkContrat->isChecked()); }

} // namespace vl::view
