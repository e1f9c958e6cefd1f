#include "view/sync/SyncOptionsWidget.h"

#include "ui_SyncOptionsWidget.h"

#include "engine/SyncActionController.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/SizeEstimatorWidget.h"
#include "view/shell/ViewText.h"
#include "view/shell/VlWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

#include <iterator>
#include <utility>

namespace vl::view {

namespace {

using vl::model::SyncMailOptionsModel;

const QString kIE = QStringLiteral("IE");
const QString kFirefox = QStringLiteral("firefox");

const QString kMailerStyle
    = QStringLiteral("[mailer=\"outlook\"], [mailer=\"exchange\"] { border-image: url(:/res/images/Outlook.png); } "
                     "[mailer=\"windows_mail\"] { border-image: url(:/res/images/emailWin.png); } "
                     "[mailer=\"outlook_express\"] { border-image: url(:/res/images/express.png); } "
                     "[mailer=\"\"] { border-image: url(); }");

QString sourceText(const QString& id)
{
    return vl::core::AppActionController::getInstance()->translate(SyncMailOptionsModel::getSourceTag(id));
}

} // namespace

QString Htmlise(QString text)
{
    return QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p, li { "
                          "white-space: pre-wrap; }</style></head><body><a href=\"Fake\"><span style=\" "
                          "text-decoration: none; color:#000000;\">")
        + text + QStringLiteral("</span></a></body></html>");
}

SyncOptionsWidget::SyncOptionsWidget(QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions,
    QSharedPointer<vl::model::SyncFileOptionModel> fileOptions,
    QSharedPointer<vl::model::SyncOtherOptionsModel> otherOptions,
    QSharedPointer<vl::model::SizeEstimatorModel> sizeEstimator, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SyncOptionsWidget>())
    , mailOptionsModel(std::move(mailOptions))
    , fileOptionsModel(std::move(fileOptions))
    , otherOptionsModel(std::move(otherOptions))
    , sizeEstimatorModel(std::move(sizeEstimator))
{
    ui->setupUi(this);
    modelChangesEnabled = true;
    userChangesEnabled = true;
    initConnections();

    connect(ui->buttonAdvSettingMail, &QPushButton::clicked, this, &SyncOptionsWidget::slot_openEmailOptions);
    connect(ui->settingFileButton, &QPushButton::clicked, this, &SyncOptionsWidget::slot_openFileOptions);
    for (QCheckBox* box : { ui->allFileCheckBox, ui->officeCheckBox, ui->mediaCheckBox })
        connect(box, &QCheckBox::clicked, this, &SyncOptionsWidget::slot_filetypeChanged);
    for (QRadioButton* radio : { ui->ieRadio, ui->firefoxRadio, ui->noneFileRadio })
        connect(radio, &QRadioButton::clicked, this, &SyncOptionsWidget::slot_browserUserChange);
    const struct {
        QLabel* label;
        QCheckBox* box;
        void (SyncOptionsWidget::*onClick)();
    } options[] = {
        { ui->activeFavorisLabel, ui->activeFavorisCheckBox, &SyncOptionsWidget::slot_secureBrowseUserChange },
        { ui->desktopLabel, ui->desktopCheckBox, &SyncOptionsWidget::slot_wallpaperUserChange },
        { ui->syncLabel, ui->syncCheckBox, &SyncOptionsWidget::slot_autosyncUserChange },
    };
    for (const auto& option : options) {
        connect(option.label, &QLabel::linkActivated, option.box, &QCheckBox::click);
        connect(option.label, &QLabel::linkHovered, this, &SyncOptionsWidget::slot_changedCursor);
    }
    for (const auto& option : options)
        connect(option.box, &QCheckBox::clicked, this, option.onClick);

    pleaseWaitDialog = std::make_unique<PleaseWaitDialog>(nullptr);
    connect(this, &SyncOptionsWidget::signal_languageChanged, pleaseWaitDialog.get(), &PleaseWaitDialog::slot_localize);
    connect(pleaseWaitDialog.get(), &PleaseWaitDialog::signal_buttonClicked, this, &SyncOptionsWidget::slot_stopAction);

    sizeEstimatorWidget = new SizeEstimatorWidget(nullptr);
    ui->verticalLayout->addWidget(sizeEstimatorWidget);
    if (sizeEstimatorModel)
        connect(sizeEstimatorModel.data(), &vl::model::SizeEstimatorModel::signal_estimationChanged,
            sizeEstimatorWidget, &SizeEstimatorWidget::slot_refreshEstimation);
    connect(this, &SyncOptionsWidget::signal_languageChanged, sizeEstimatorWidget, &SizeEstimatorWidget::slot_localize);

    setOtherOptions();
}

SyncOptionsWidget::~SyncOptionsWidget() = default;

void SyncOptionsWidget::initConnections()
{
    if (mailOptionsModel)
        connect(mailOptionsModel.data(), &SyncMailOptionsModel::signal_modelUpdated, this,
            &SyncOptionsWidget::slot_setMailOptions);
    if (fileOptionsModel)
        connect(fileOptionsModel.data(), &vl::model::SyncFileOptionModel::signal_modelUpdated, this,
            &SyncOptionsWidget::slot_setFileOptions);
    if (otherOptionsModel) {
        connect(otherOptionsModel.data(), &vl::model::SyncOtherOptionsModel::signal_modelUpdated, this,
            &SyncOptionsWidget::slot_setOtherOptions);
        connect(otherOptionsModel.data(), &vl::model::SyncOtherOptionsModel::signal_warningBrowserOpened, this,
            &SyncOptionsWidget::slot_informUserBrowserOpen);
    }
}

void SyncOptionsWidget::connectMailer()
{
    connect(ui->comboMail, &QComboBox::currentIndexChanged, this, &SyncOptionsWidget::slot_mailerChangedByUser,
        Qt::UniqueConnection);
}

QWidget* SyncOptionsWidget::wizardWindow() const
{
    QWidget* ancestor = parentWidget();
    for (int level = 1; ancestor && level < 3; ++level)
        ancestor = ancestor->parentWidget();
    return ancestor ? ancestor : window();
}

// ---- Redraws from the models -------------------------------------------------------

void SyncOptionsWidget::slot_setMailOptions() { initWidget(); }

void SyncOptionsWidget::slot_setFileOptions() { setFileOptions(); }

void SyncOptionsWidget::slot_setOtherOptions() { setOtherOptions(); }

void SyncOptionsWidget::initWidget()
{
    userChangesEnabled = false;
    const auto enable = qScopeGuard([this] { userChangesEnabled = true; });
    if (!mailOptionsModel)
        return;

    // The list follows the model: each page keeps its own, and a changed
    // list of sources is shown anew.
    const QStringList sources = mailOptionsModel->getAvailableSource();
    if (!listedSources || *listedSources != sources) {
        ui->comboMail->clear();
        for (const QString& id : sources)
            ui->comboMail->addItem(sourceText(id), id);
        listedSources = sources;
    }
    const QString selected = mailOptionsModel->getSelectedSource();
    ui->comboMail->setCurrentIndex(
        ui->comboMail->findData(selected, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));

    // The picture follows the property only when the style sheet is applied anew.
    ui->imageMail->setProperty("mailer", selected);
    ui->imageMail->setStyleSheet(kMailerStyle);
}

void SyncOptionsWidget::setFileOptions()
{
    if (!fileOptionsModel)
        return;
    userChangesEnabled = false;
    const bool all = fileOptionsModel->isAllFilesSelected();
    ui->allFileCheckBox->setChecked(all);
    ui->mediaCheckBox->setEnabled(!all);
    ui->officeCheckBox->setEnabled(!all);
    ui->mediaCheckBox->setCheckState(fileOptionsModel->isMediaSelected());
    ui->officeCheckBox->setCheckState(fileOptionsModel->isOfficeSelected());
    userChangesEnabled = true;
}

void SyncOptionsWidget::showSelectedBrowser()
{
    const QString browser = otherOptionsModel->getSelectedBrowser();
    if (browser == kIE)
        ui->ieRadio->setChecked(true);
    else if (browser == kFirefox)
        ui->firefoxRadio->setChecked(true);
    else
        ui->noneFileRadio->setChecked(true);
}

void SyncOptionsWidget::setOtherOptions()
{
    if (!otherOptionsModel)
        return;
    userChangesEnabled = false;
    ui->firefoxRadio->setEnabled(false);
    ui->ieRadio->setEnabled(false);
    for (const QString& id : otherOptionsModel->getSupportedBrowsers()) {
        if (id == kIE)
            ui->ieRadio->setEnabled(true);
        else if (id == kFirefox)
            ui->firefoxRadio->setEnabled(true);
    }
    ui->noneFileRadio->setEnabled(true);
    showSelectedBrowser();
    ui->activeFavorisCheckBox->setChecked(otherOptionsModel->isSecureBrowsing());
    ui->desktopCheckBox->setChecked(otherOptionsModel->isWallpaperSelected());
    ui->syncCheckBox->setChecked(otherOptionsModel->isAutoSyncSelected());
    userChangesEnabled = true;
}

void SyncOptionsWidget::slot_setOtherOptionsChange(vl::model::SOOM_changed_t kind)
{
    if (!modelChangesEnabled || !otherOptionsModel)
        return;
    userChangesEnabled = false;
    switch (kind) {
    case vl::model::SOOM_BROWSER: showSelectedBrowser(); break;
    case vl::model::SOOM_SECURE_BROWSING:
        ui->activeFavorisCheckBox->setChecked(otherOptionsModel->isSecureBrowsing());
        break;
    case vl::model::SOOM_WALLPAPER: ui->desktopCheckBox->setChecked(otherOptionsModel->isWallpaperSelected()); break;
    case vl::model::SOOM_AUTO_SYNC: ui->syncCheckBox->setChecked(otherOptionsModel->isAutoSyncSelected()); break;
    default: break;
    }
    userChangesEnabled = true;
}

// ---- The user's choices ------------------------------------------------------------

void SyncOptionsWidget::slot_mailerChangedByUser(int index)
{
    // The page's own redraws move the current item too: no model call, no overlay.
    if (!userChangesEnabled || !mailOptionsModel)
        return;
    const QPointer<SyncOptionsWidget> self(this);
    slot_showPleaseWait(false);
    modelChangesEnabled = false;
    const QString id = ui->comboMail->itemData(index, Qt::UserRole).toString();
    if (index >= 0)
        mailOptionsModel->setSelectedSource(id);
    if (!self)
        return;
    modelChangesEnabled = true;
    slot_hidePleaseWait();
}

void SyncOptionsWidget::slot_filetypeChanged(bool checked)
{
    if (!userChangesEnabled || !fileOptionsModel)
        return;
    modelChangesEnabled = false;
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("allFileCheckBox")) {
        ui->mediaCheckBox->setEnabled(!checked);
        ui->officeCheckBox->setEnabled(!checked);
        fileOptionsModel->selectAllFiles(checked);
    } else if (name == QLatin1String("officeCheckBox")) {
        fileOptionsModel->selectOfficeFiles(checked);
    } else if (name == QLatin1String("mediaCheckBox")) {
        fileOptionsModel->selectMediaFiles(checked);
    }
    modelChangesEnabled = true;
}

void SyncOptionsWidget::slot_browserUserChange()
{
    if (!userChangesEnabled || !otherOptionsModel)
        return;
    modelChangesEnabled = false;
    QString browser;
    if (ui->ieRadio->isChecked())
        browser = kIE;
    else if (ui->firefoxRadio->isChecked())
        browser = kFirefox;
    otherOptionsModel->setSelectedBrowser(browser);
    modelChangesEnabled = true;
}

void SyncOptionsWidget::slot_secureBrowseUserChange()
{
    if (!userChangesEnabled || !otherOptionsModel)
        return;
    modelChangesEnabled = false;
    otherOptionsModel->setSecureBrowsing(ui->activeFavorisCheckBox->isChecked());
    modelChangesEnabled = true;
}

void SyncOptionsWidget::slot_wallpaperUserChange()
{
    if (!userChangesEnabled || !otherOptionsModel)
        return;
    modelChangesEnabled = false;
    otherOptionsModel->setWallpaperSelected(ui->desktopCheckBox->isChecked());
    modelChangesEnabled = true;
}

void SyncOptionsWidget::slot_autosyncUserChange()
{
    if (!userChangesEnabled || !otherOptionsModel)
        return;
    modelChangesEnabled = false;
    otherOptionsModel->setAutoSyncSelected(ui->syncCheckBox->isChecked());
    modelChangesEnabled = true;
}

void SyncOptionsWidget::slot_informUserBrowserOpen()
{
    if (!otherOptionsModel)
        return;
    const QPointer<SyncOptionsWidget> self(this);
    {
        MessageDialog message(this);
        message.setOKCancelButton(VlWindow::OK_BUTTON);
        message.setInfo(otherOptionsModel->getSelectedBrowser() == kIE
                ? QStringLiteral("QT_SYNC_IE_OPEN_CLOSE_TO_SYNC")
                : QStringLiteral("QT_SYNC_FIREFOX_OPEN_CLOSE_TO_SYNC"));
        message.exec();
    }
    if (!self)
        return;
    // The engine kept its own choice: the model and the radios show it again.
    vl::core::SyncActionController::getInstance()->retrieveSelectedBrowser(otherOptionsModel.data());
}

void SyncOptionsWidget::slot_changedCursor()
{
    for (QLabel* label : { ui->activeFavorisLabel, ui->desktopLabel, ui->syncLabel })
        label->setCursor(Qt::ArrowCursor);
}

// ---- Option dialogs and the overlay ------------------------------------------------

void SyncOptionsWidget::slot_openEmailOptions()
{
    if (mailOptionsModel)
        mailOptionsModel->forceSave();
    emit signal_openEmailOptions();
}

void SyncOptionsWidget::slot_openFileOptions()
{
    if (fileOptionsModel)
        fileOptionsModel->forceSave();
    emit signal_openFileOptions();
}

void SyncOptionsWidget::slot_stopAction()
{
    if (fileOptionsModel)
        fileOptionsModel->stopAction();
    if (mailOptionsModel)
        mailOptionsModel->stopAction();
}

void SyncOptionsWidget::slot_showPleaseWait(bool pWithStopActionButton)
{
    auto* dialog = qobject_cast<VlWindow*>(sender());
    pleaseWaitDialog->setParentGeometry(dialog && dialog->isVisible() ? static_cast<QWidget*>(dialog) : wizardWindow());
    pleaseWaitDialog->showPleaseWait(pWithStopActionButton);
}

void SyncOptionsWidget::slot_hidePleaseWait() { pleaseWaitDialog->hide(); }

void SyncOptionsWidget::slot_localize()
{
    ui->emailGroupBox->setTitle(translate("QT_SYNC_OPTIONS_EMAIL"));
    ui->fileGroupBox->setTitle(translate("QT_SYNC_OPTIONS_FILES"));
    ui->favorisGroupBox->setTitle(translate("QT_SYNC_OPTIONS_INTERNET_FAVORITES"));
    ui->settingsGroupBox->setTitle(translate("QT_SYNC_IHM_ADVANCED_SETTINGS"));
    ui->buttonAdvSettingMail->setText(translate("QT_SYNC_IHM_ADVANCED_SETTINGS"));
    ui->settingFileButton->setText(translate("QT_SYNC_IHM_ADVANCED_SETTINGS"));
    ui->noneFileRadio->setText(translate("QT_SYNC_IHM_TASK_NONE"));
    ui->allFileCheckBox->setText(translate("QT_ALL_FILES"));
    ui->officeCheckBox->setText(translate("QT_SYNC_OFFICE"));
    ui->mediaCheckBox->setText(translate("QT_SYNC_MEDIAS"));
    ui->firefoxRadio->setText(translate("QT_SYNC_IHM_FIREFOX"));
    ui->ieRadio->setText(translate("QT_SYNC_IHM_INTERNET_EXPLORER"));
    // The option boxes carry no text of their own (their labels beside them
    // do): without a name a screen reader would call them by their group's title.
    const std::pair<QCheckBox*, QLabel*> options[] = { { ui->activeFavorisCheckBox, ui->activeFavorisLabel },
        { ui->desktopCheckBox, ui->desktopLabel }, { ui->syncCheckBox, ui->syncLabel } };
    const QString optionTexts[] = { translate("QT_SYNC_OPTIONS_AUTOSECUREBROWSING"),
        translate("QT_SYNC_OPTIONS_CHECK_WALLPAPER"), translate("QT_SYNC_OPTIONS_CHECK_AUTOSYNC") };
    for (std::size_t i = 0; i < std::size(options); ++i) {
        options[i].second->setText(Htmlise(optionTexts[i]));
        options[i].first->setAccessibleName(optionTexts[i]);
    }
    for (int index = 0; index < ui->comboMail->count(); ++index) {
        const QVariant id = ui->comboMail->itemData(index, Qt::UserRole);
        ui->comboMail->setItemText(
            index, id.isValid() ? sourceText(id.toString()) : translate("QT_SYNC_IHM_TASK_NONE"));
    }
    emit signal_languageChanged();
}

} // namespace vl::view
