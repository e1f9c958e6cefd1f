#include "view/backup/RestoreWidget.h"

#include "model/BackupOptionsModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/RestoreModel.h"
#include "view/shell/FileDialogs.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/TreeViewWidget.h"
#include "view/shell/ViewText.h"

#include "ui_RestoreWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDomNodeList>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>

namespace vl::view {

RestoreWidget::RestoreWidget(QSharedPointer<vl::model::OptionFolderTreeModelBackup> tree, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_tree(std::move(tree))
    , m_ui(std::make_unique<Ui::RestoreWidget>())
{
    auto content = QSharedPointer<QWidget>::create();
    m_ui->setupUi(content.data());
    // Only the folder chooser fills the destination: the field looks read-only
    // and takes no typing focus, so nothing typed is silently dropped.
    QPalette readOnlyLook = m_ui->destinationLineEdit->palette();
    readOnlyLook.setColor(QPalette::Base, readOnlyLook.color(QPalette::Window));
    m_ui->destinationLineEdit->setPalette(readOnlyLook);
    m_ui->destinationLineEdit->setFocusPolicy(Qt::NoFocus);
    m_ui->destinationLabel->setBuddy(m_ui->browseButton);
    setWidget(content, false);
    setOKCancelButton(OK_CANCEL_BUTTON);
    translateButton(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE"), QStringLiteral("BCKP_G_CANCEL"));

    m_treeView = new TreeViewWidget(m_tree, nullptr);
    // The tree takes the focus: Space ticks its current row instead of
    // pressing the dialog's default button.
    m_treeView->setFocusPolicy(Qt::StrongFocus);
    m_ui->treeLayout->addWidget(m_treeView);

    m_restore = QSharedPointer<vl::model::RestoreModel>::create();

    // Texts from the engine are never markup here.
    for (QLabel* label : { m_ui->fileChooseLabel, m_ui->restoreLocationLabel, m_ui->destinationLabel })
        label->setTextFormat(Qt::PlainText);

    connect(m_ui->originalRadioButton, &QRadioButton::toggled, this, &RestoreWidget::slot_radioButtonToggled);
    connect(m_ui->selectRadioButton, &QRadioButton::toggled, this, &RestoreWidget::slot_radioButtonToggled);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &RestoreWidget::slot_openFileSystemDialog);
    m_ui->selectRadioButton->toggle();
    slot_localize();
}

RestoreWidget::~RestoreWidget()
{
    m_ui.reset();
    m_restore.reset();
    m_tree.reset();
}

void RestoreWidget::expandTree(int depth)
{
    m_depth = depth;
    m_treeView->expandToDepth(depth);
}

void RestoreWidget::initRestorePopup()
{
    m_ui->originalRadioButton->setChecked(false);
    m_ui->otherLocationWidget->setEnabled(true);
    m_ui->selectRadioButton->setChecked(true);
    m_ui->destinationLineEdit->clear();
    // Items ticked for an earlier restore would quietly join this one, even
    // where the reloaded tree no longer shows them.
    const QSharedPointer<vl::model::BackupOptionsModel> options = m_tree ? m_tree->getOptionsModel() : nullptr;
    if (options && options->asTargetsIncluded()) {
        options->setTargets(QDomNodeList());
        m_tree->InitAllFolderDisplay();
        m_treeView->expandToDepth(m_depth);
    }
}

void RestoreWidget::slot_localize()
{
    m_ui->originalRadioButton->setText(translate("QT_BCKP_RESTORE_DEFAULT_LOCATION"));
    m_ui->selectRadioButton->setText(translate("QT_BCKP_RESTORE_ADVANCED_LOCATION"));
    // The destination folder's caption (the event log's "Source" caption named the wrong end).
    m_ui->destinationLabel->setText(translate("QT_ITEM_FOLDER"));
    m_ui->browseButton->setText(translate("QT_BACKUP_BCKP_EVENTLOGGER_BUTTONCHANGEPATH"));
    m_ui->fileChooseLabel->setText(translate("QT_BCKP_RESTORE_CHOOSE_FILE_FOLDER"));
    m_ui->restoreLocationLabel->setText(translate("QT_SYNC_SELECT_DEST_FOLDER"));
}

void RestoreWidget::showMessage(TypeMessage type, const char* key)
{
    // Over this dialog, in front of it and holding it, wherever it stands:
    // a window of its own would open wherever the desktop puts it, behind.
    MessageDialog message(this);
    message.setOKCancelButton(OK_BUTTON);
    message.setTypeTitleMessage(type);
    message.setInfo(QString::fromLatin1(key));
    message.setWindowModality(Qt::WindowModal);
    message.centerInParentWindow();
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        const QRect place = message.frameGeometry();
        message.move(qBound(room.left(), place.left(), qMax(room.left(), room.right() - place.width() + 1)),
            qBound(room.top(), place.top(), qMax(room.top(), room.bottom() - place.height() + 1)));
    }
    message.exec();
}

void RestoreWidget::slot_radioButtonToggled(bool checked)
{
    if (sender() == m_ui->originalRadioButton && checked) {
        m_ui->destinationLineEdit->clear();
        m_ui->otherLocationWidget->setEnabled(false);
        showMessage(WARNING_MESSAGE, "QT_BCKP_RESTORE_OVER_WRITE_WARNING");
        return;
    }
    m_ui->otherLocationWidget->setEnabled(true);
}

void RestoreWidget::slot_openFileSystemDialog()
{
    const QPointer<RestoreWidget> self(this);
    const QString chosen = FileDialogs::getExistingDirectory(QApplication::activeWindow());
    if (self && !chosen.isEmpty())
        m_ui->destinationLineEdit->setText(chosen);
}

void RestoreWidget::slot_clickOkButton()
{
    const QString chosen = m_ui->destinationLineEdit->text();
    if (m_ui->selectRadioButton->isChecked() && chosen.isEmpty()) {
        showMessage(ERROR_MESSAGE, "QT_SYNC_EXPORT_SELECT_FOLDER");
        return;
    }
    QString path = QStringLiteral("");
    if (!chosen.isEmpty()) {
        // A folder gone since it was chosen has no canonical form, and an
        // empty path would send the files back over their originals.
        path = QDir(chosen).canonicalPath();
        if (path.isEmpty() || !QFileInfo(path).isDir()) {
            showMessage(ERROR_MESSAGE, "QT_BACKUP_BCKP_RESTORE_DESTINATION_ERROR");
            return;
        }
    }
    // The request is reused: nothing of the previous one stays in it.
    m_restore->clearItemId();
    m_restore->setTargets(QString());
    m_restore->setPath(path);
    emit signal_restore(m_restore);
}

void RestoreWidget::closeEvent(QCloseEvent* event)
{
    // A plain hide: closing this dialog is no request to quit.
    event->accept();
    QDialog::closeEvent(event);
}

} // namespace vl::view
