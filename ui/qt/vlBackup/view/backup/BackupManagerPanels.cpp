/*
 * Ties the profile manager's state to three small panels: one offers to install the agent or to
 * use the new profile as default, one picks the default among existing profiles, and one starts an
 * installation from a button. Each panel takes the manager from ModelLazyFactory and guards
 * against getting none. News travels one way, from the manager's dataChanged signal to the panel's
 * slot of the same name, which reads the state afresh and shows or hides widgets. Choices travel
 * back through the manager's setters, while the install button goes to AppActionController
 * instead. Constructors call setupUi first, because the slots they run next touch the generated
 * widgets.
 */
#include "view/backup/BackupManagerPanels.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/AbstractProfileManager.h"
#include "model/ModelLazyFactory.h"
#include "ui_BackupManagerInstallationPanel.h"
#include "ui_BackupManagerOptionInstall.h"
#include "ui_SelectDefaultProfileWidget.h"
#include "view/shell/ViewText.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPixmap>

namespace vl::view {

namespace {

using Manager = vl::model::AbstractProfileManager;

QString tip(const char* key) { return richToolTip(key); }

bool brandingInstallsAgent()
{
    // Without a branding object the answer is false, so the user gets the tick box instead of the
    // fixed sentence.
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->autoInstallBackupManager();
}

} // namespace

// ---------------------------------------------------------------------------

BackupManagerInstallationPanel::BackupManagerInstallationPanel(QWidget* parent)
    : DefaultView(parent)
    , m_ui(std::make_unique<Ui::BackupManagerInstallationPanel>())
    , m_manager(vl::model::ModelLazyFactory::getProfileManager())
{
    m_ui->setupUi(this);
    m_ui->installBmLabel->setTextFormat(Qt::RichText);
    // This already runs dataChanged, before any signal is connected. The slot is virtual, but a
    // call during construction reaches this class's version, not an override in a subclass.
    slot_localize();
    // The header's using declaration brings in the item view's dataChanged, which takes arguments,
    // beside the panel's own. qOverload<> selects the one without arguments.
    if (m_manager)
        connect(m_manager.data(), &Manager::dataChanged, this,
            qOverload<>(&BackupManagerInstallationPanel::dataChanged));
    // The sentence is a link only so that clicking it ticks the box.
    connect(m_ui->installBmLabel, &QLabel::linkActivated, m_ui->installBmCheckBox, &QCheckBox::click);
    connect(m_ui->installBmLabel, &QLabel::linkHovered, this, &BackupManagerInstallationPanel::slot_changedCursor);
    // A click on the sentence calls click() on the box, which raises clicked too, so both ways of
    // ticking end in this slot.
    connect(m_ui->installBmCheckBox, &QCheckBox::clicked, this,
        &BackupManagerInstallationPanel::slot_installManagerChecked);
    connect(m_ui->bmCheckBox, &QCheckBox::clicked, this, &BackupManagerInstallationPanel::slot_defaultProfileChecked);
    dataChanged();
    // Every new panel offers the installation again.
    if (m_manager)
        m_manager->setInstallAsked(true);
    // setChecked does not raise clicked, so slot_installManagerChecked is not run here. That is
    // why the manager is told separately just before; the two values must stay the same.
    m_ui->installBmCheckBox->setChecked(true);
}

// Defined here, where the generated Ui class is complete: the header only declares it, and
// unique_ptr needs the full type to delete it.
BackupManagerInstallationPanel::~BackupManagerInstallationPanel() = default;

// dataChanged translates the failure text and the replacement sentence each time it runs, so
// calling it also renews those in the current language.
void BackupManagerInstallationPanel::slot_localize()
{
    // The state-dependent texts first.
    dataChanged();
    m_ui->bmCheckBox->setText(translate("QT_BACKUP_BACKUPMANAGER_DEFAULT_USE_DEFAULT_PROFILE"));
    m_ui->bmCheckBox->setToolTip(tip("QT_BCKP_SELECT_PROFILE_BACKUPMANAGER_SPEACH"));
    // The label is rich text, so the translation is escaped: an "&" in it becomes "&amp;" and is
    // shown as typed instead of being read as markup.
    m_ui->installBmLabel->setText(
        QStringLiteral("<a href='#' style='text-decoration: none; color:#FFFFFF;' >")
        + translate("QT_BACKUP_BACKUPMANAGER_INSTALL_SPEACH").toHtmlEscaped() + QStringLiteral("</a>"));
}

void BackupManagerInstallationPanel::dataChanged()
{
    // A missing manager counts as not used, which hides every control of the panel.
    const int state = m_manager ? m_manager->getState() : int(Manager::PROFILE_MANAGER_NOT_USED);
    switch (state) {
    case Manager::PROFILE_MANAGER_NOT_USED:
        m_ui->bmErrorLabel->hide();
        m_ui->installBmCheckBox->hide();
        m_ui->installBmLabel->hide();
        m_ui->bmCheckBox->hide();
        if (m_replacementLabel)
            m_replacementLabel->hide();
        break;
    case Manager::PROFILE_MANAGER_NOT_INSTALLED:
    case Manager::PROFILE_MANAGER_INSTALL_FAILED:
        m_ui->bmErrorLabel->setText(translate("QT_BACKUP_BACKUPMANAGER_INSTALL_FAILED"));
        // Both states share this branch and differ only here: the error text is filled in either
        // way but seen only after a failed installation.
        m_ui->bmErrorLabel->setVisible(state == Manager::PROFILE_MANAGER_INSTALL_FAILED);
        m_ui->bmCheckBox->hide();
        if (!brandingInstallsAgent()) {
            if (m_replacementLabel)
                m_replacementLabel->hide();
            m_ui->installBmCheckBox->show();
            m_ui->installBmLabel->show();
        } else {
            // With branding that installs the agent by itself the user is informed, not asked: the
            // box is hidden and cannot be unticked, and the request made in the constructor
            // stands.
            replaceByLabel(translate("QT_BACKUP_BACKUPMANAGER_INSTALL_SPEACH"));
        }
        break;
    case Manager::PROFILE_MANAGER_INSTALLED_NO_PROFILE:
    case Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES:
        m_ui->bmErrorLabel->hide();
        if (state == Manager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES) {
            if (m_replacementLabel) {
                // Taking the label out of the layout neither deletes nor hides it, hence the
                // hide() that follows. If the state later returns to one without profiles,
                // replaceByLabel finds index -1 and inserts the same label again at position 1.
                m_ui->verticalLayout->removeWidget(m_replacementLabel);
                m_replacementLabel->hide();
            }
            m_ui->bmCheckBox->show();
        } else {
            m_ui->bmCheckBox->hide();
            replaceByLabel(translate("QT_BACKUP_BACKUPMANAGER_INSTALL_DONE_SPEACH"));
        }
        m_ui->installBmCheckBox->hide();
        m_ui->installBmLabel->hide();
        break;
    default:
        break;
    }
}

void BackupManagerInstallationPanel::replaceByLabel(const QString& text)
{
    // The sentence takes the install row's place.
    m_ui->installBmCheckBox->hide();
    m_ui->installBmLabel->hide();
    // Created on first need and then reused for each sentence. The panel is its parent and deletes
    // it, so the raw pointer needs no cleanup.
    if (!m_replacementLabel) {
        m_replacementLabel = new QLabel(this);
        m_replacementLabel->setObjectName(QStringLiteral("replacementLabel"));
        m_replacementLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_replacementLabel->setWordWrap(true);
        m_replacementLabel->setTextFormat(Qt::PlainText);
        m_replacementLabel->setStyleSheet(QStringLiteral("color: rgb(82,166,198)"));
    }
    // Back in place after an earlier state took it out or hid it.
    if (m_ui->verticalLayout->indexOf(m_replacementLabel) < 0)
        m_ui->verticalLayout->insertWidget(1, m_replacementLabel);
    m_replacementLabel->show();
    m_replacementLabel->setText(text);
}

void BackupManagerInstallationPanel::slot_defaultProfileChecked(bool checked)
{
    if (m_manager)
        m_manager->setDefaultProfile(checked);
}

void BackupManagerInstallationPanel::slot_installManagerChecked(bool checked)
{
    if (m_manager)
        m_manager->setInstallAsked(checked);
}

// QLabel switches to the pointing hand over a link; setting the arrow again keeps the sentence
// looking like the plain caption of its box.
void BackupManagerInstallationPanel::slot_changedCursor() { m_ui->installBmLabel->setCursor(Qt::ArrowCursor); }

// ---------------------------------------------------------------------------

SelectDefaultProfileWidget::SelectDefaultProfileWidget(QWidget* parent)
    : DefaultView(parent)
    , m_ui(std::make_unique<Ui::SelectDefaultProfileWidget>())
    , m_manager(vl::model::ModelLazyFactory::getProfileManager())
{
    m_ui->setupUi(this);
    // A long profile name must not widen the options editor; the list shows it whole.
    m_ui->combobox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width hint now comes from this count, not from the entries: a name of 40 characters asks
    // for no more room than one of 5.
    m_ui->combobox->setMinimumContentsLength(12);
    slot_localize();
    if (m_manager)
        connect(m_manager.data(), &Manager::dataChanged, this, qOverload<>(&SelectDefaultProfileWidget::dataChanged));
    // The signal carries an index but the default is set by name, so the entry's text is looked up
    // first.
    connect(m_ui->combobox, &QComboBox::currentIndexChanged, this,
        [this](int index) { slot_indexChanged(m_ui->combobox->itemText(index)); });
    dataChanged();
}

SelectDefaultProfileWidget::~SelectDefaultProfileWidget() = default;

void SelectDefaultProfileWidget::slot_localize()
{
    m_ui->speach->setText(translate("QT_BCKP_SELECT_PROFILE_BACKUPMANAGER_SPEACH"));
}

void SelectDefaultProfileWidget::slot_indexChanged(const QString& name)
{
    if (m_manager)
        m_manager->setDefaultProfile(name);
}

void SelectDefaultProfileWidget::dataChanged()
{
    // While hidden the list is left as it was; it is rebuilt from the start at the next news that
    // finds the agent installed.
    if (!m_manager || !m_manager->isInstalled()) {
        hide();
        return;
    }
    show();
    m_ui->combobox->clear();
    const auto backup = vl::core::BackupActionController::getInstance();
    if (!backup)
        return;
    for (const auto& entry : backup->listProfilesForCurrentComputer()) {
        m_ui->combobox->addItem(entry.name);
        // The new entry is the last one: after the third addItem the count is 3 and its index 2.
        const int added = m_ui->combobox->count() - 1;
        // The closed box may cut a long name short, so the tooltip carries it in full.
        m_ui->combobox->setItemData(added, entry.name, Qt::ToolTipRole);
        if (entry.isDefault)
            m_ui->combobox->setCurrentIndex(added);
    }
}

// ---------------------------------------------------------------------------

BackupManagerOptionInstall::BackupManagerOptionInstall(QWidget* parent)
    : DefaultView(parent)
    , m_ui(std::make_unique<Ui::BackupManagerOptionInstall>())
    , m_manager(vl::model::ModelLazyFactory::getProfileManager())
{
    m_ui->setupUi(this);
    slot_localize();
    if (m_manager)
        connect(m_manager.data(), &Manager::dataChanged, this, qOverload<>(&BackupManagerOptionInstall::dataChanged));
    connect(m_ui->installButton, &QPushButton::clicked, this, &BackupManagerOptionInstall::slot_install);
    dataChanged();
}

BackupManagerOptionInstall::~BackupManagerOptionInstall() = default;

void BackupManagerOptionInstall::slot_localize()
{
    m_ui->installButton->setText(translate("QT_BACKUP_BACKUPMANAGER_INSTALL_BUTTON"));
    m_ui->installButton->setToolTip(tip("QT_LH_BACKUP_MANAGER"));
    m_ui->image->setPixmap(QPixmap(QStringLiteral(":res/images/Backup/vlBackupManagerNotInstalled.png")));
}

void BackupManagerOptionInstall::slot_install()
{
    // One installation at a time: the button comes back with the manager's next news.
    m_ui->installButton->setEnabled(false);
    vl::core::AppActionController::getInstance()->installManagerSoftware();
}

void BackupManagerOptionInstall::dataChanged()
{
    if (m_manager && m_manager->isInstalled())
        hide();
    // Reached whether or not the agent is installed, so news of a failed installation makes the
    // button ready for another try.
    m_ui->installButton->setEnabled(true);
}

} // namespace vl::view
