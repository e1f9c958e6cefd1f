/*
 * Keeps the file type boxes and the folder tree in step with a SyncFileOptionModel that takes each
 * click at once. A click goes through slot_checkFile to the matching setter; signal_modelUpdated
 * comes back through slot_setFileOptions, which rewrites the boxes with ready switched off so that
 * the two do not feed each other. The table kFileTypes ties each box to its getter, setter and
 * text. OK calls forceSave and Cancel calls cancelModifications before closeQuietly hides the
 * window, and closingQuietly tells closeEvent that the pending changes are already settled.
 */
#include "view/sync/FileOptionsWidget.h"

#include "ui_FileOptionsWidget.h"

#include "model/FileOptionTreeModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncFileOptionModel.h"
#include "view/shell/SizeEstimatorWidget.h"
#include "view/shell/TreeViewWidget.h"
#include "view/shell/ViewText.h"

#include <QCloseEvent>
#include <QPointer>

namespace vl::view {

namespace {

using vl::model::SyncFileOptionModel;

// One row per check box. The name must equal the box's object name, because slot_checkFile finds
// the row by comparing it with the sender's name; a mismatch would make the click do nothing. box,
// get and set are member pointers, applied to the form and the model at run time, so connecting,
// refreshing and translating all loop over the same table.
struct FileType {
    const char* name;
    QCheckBox* Ui::FileOptionsWidget::*box;
    bool (SyncFileOptionModel::*get)() const;
    void (SyncFileOptionModel::*set)(bool);
    const char* key;
};

// The all-files box first, then the seven categories in the form's order.
const FileType kFileTypes[] = {
    { "file", &Ui::FileOptionsWidget::file, &SyncFileOptionModel::isAllFilesSelected,
        &SyncFileOptionModel::selectAllFiles, "QT_SYNC_IHM_OPTION_ALL_FILE" },
    { "document", &Ui::FileOptionsWidget::document, &SyncFileOptionModel::isDocumentSelected,
        &SyncFileOptionModel::selectDocumentFiles, "QT_SYNC_MENU_OPTIONS_DOC" },
    { "spreadsheets", &Ui::FileOptionsWidget::spreadsheets, &SyncFileOptionModel::isSpreadSheetSelected,
        &SyncFileOptionModel::selectSpreadSheetFiles, "QT_SYNC_MENU_OPTIONS_XLS" },
    { "presentation", &Ui::FileOptionsWidget::presentation, &SyncFileOptionModel::isPresentationSelected,
        &SyncFileOptionModel::selectPresentationFiles, "QT_SYNC_MENU_OPTIONS_PPT" },
    { "picture", &Ui::FileOptionsWidget::picture, &SyncFileOptionModel::isPictureSelected,
        &SyncFileOptionModel::selectPictureFiles, "QT_SYNC_MENU_OPTIONS_PICTURE" },
    { "music", &Ui::FileOptionsWidget::music, &SyncFileOptionModel::isMusiqueSelected,
        &SyncFileOptionModel::selectMusiqueFiles, "QT_SYNC_MENU_OPTIONS_MUSIC" },
    { "video", &Ui::FileOptionsWidget::video, &SyncFileOptionModel::isVideoSelected,
        &SyncFileOptionModel::selectVideoFiles, "QT_SYNC_MENU_OPTIONS_VIDEO" },
    { "archive", &Ui::FileOptionsWidget::archive, &SyncFileOptionModel::isArchiveSelected,
        &SyncFileOptionModel::selectArchiveFiles, "QT_SYNC_MENU_OPTIONS_ARCHIVES" },
};

} // namespace

FileOptionsWidget::FileOptionsWidget(QSharedPointer<vl::model::SyncFileOptionModel> model,
    QSharedPointer<vl::model::SizeEstimatorModel> estimator, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , ui(std::make_unique<Ui::FileOptionsWidget>())
    , fileOptionModel(std::move(model))
    , sizeEstimatorModel(std::move(estimator))
{
    setOKCancelButton(OK_CANCEL_BUTTON);
    content = QSharedPointer<QWidget>::create();
    ui->setupUi(content.data());
    setWidget(content, false);

    treeModel = QSharedPointer<vl::model::FileOptionTreeModel>::create();
    fileTreeView = QSharedPointer<TreeViewWidget>::create(treeModel, nullptr);
    fileTreeView->setObjectName(QStringLiteral("fileTreeView"));
    // Before the wizard's controller reads the options, which fills the tree.
    if (fileOptionModel)
        fileOptionModel->setTreeModel(treeModel);
    ui->folderLayout->addWidget(fileTreeView.data());
    // Until this point slot_checkFile ignores clicks; from here on the flag is off only while
    // slot_setFileOptions writes the boxes.
    ready = true;

    // Connected to clicked and not toggled, so setChecked calls made in code do not come back as
    // user choices.
    for (const FileType& type : kFileTypes)
        connect(ui.get()->*type.box, &QCheckBox::clicked, this, &FileOptionsWidget::slot_checkFile);
    if (fileOptionModel)
        connect(fileOptionModel.data(), &SyncFileOptionModel::signal_modelUpdated, this,
            &FileOptionsWidget::slot_setFileOptions);
    // Loading in the tree is passed on as signal_actionStarted and signal_actionEnded, which
    // leaves the wait display to whoever listens.
    connect(treeModel.data(), &vl::model::AbstractTreeModel::signal_actionStarted, this,
        &FileOptionsWidget::slot_showPleaseWait);
    connect(treeModel.data(), &vl::model::AbstractTreeModel::signal_actionEnded, this,
        &FileOptionsWidget::slot_hidePleaseWait);

    sizeEstimatorWidget = new SizeEstimatorWidget(nullptr);
    ui->rightColumn->addWidget(sizeEstimatorWidget);
    if (sizeEstimatorModel) {
        connect(sizeEstimatorModel.data(), &vl::model::SizeEstimatorModel::signal_estimationChanged,
            sizeEstimatorWidget, &SizeEstimatorWidget::slot_refreshEstimation);
        // An estimate over the limit blocks OK, and the same signal with false frees it again.
        connect(sizeEstimatorModel.data(), &vl::model::SizeEstimatorModel::signal_estimationExceed, this,
            &FileOptionsWidget::slot_disableOkButton);
    }
    connect(this, &FileOptionsWidget::signal_languageChanged, sizeEstimatorWidget, &SizeEstimatorWidget::slot_localize);

    setWindowModality(Qt::WindowModal);
    // Fit the frame around the finished content.
    setWidget(content, false);
}

FileOptionsWidget::~FileOptionsWidget()
{
    // The view lets go of the tree model before the model may go.
    fileTreeView.reset();
}

// Copies the model's state into the boxes. While all files are selected the categories are
// disabled, yet each still shows its own value from the model.
void FileOptionsWidget::slot_setFileOptions()
{
    if (!fileOptionModel)
        return;
    ready = false;
    const bool all = fileOptionModel->isAllFilesSelected();
    ui->file->setChecked(all);
    for (const FileType& type : kFileTypes) {
        if (type.box == &Ui::FileOptionsWidget::file)
            continue;
        QCheckBox* box = ui.get()->*type.box;
        box->setEnabled(!all);
        box->setChecked((fileOptionModel.data()->*type.get)());
    }
    ready = true;
}

// Handles every type box through one slot, and works only when called by a signal, since the box
// is identified by sender().
void FileOptionsWidget::slot_checkFile(bool checked)
{
    if (!ready || !fileOptionModel || !sender())
        return;
    const QString name = sender()->objectName();
    for (const FileType& type : kFileTypes) {
        if (name != QLatin1String(type.name))
            continue;
        // The all-files box carries the categories along. Ticking it passes true, so the seven
        // others become ticked and disabled; unticking passes false, so they become clear and
        // enabled. Only the boxes change here: setChecked sends no clicked signal, so the category
        // setters are not called and the model receives just selectAllFiles.
        if (type.box == &Ui::FileOptionsWidget::file) {
            for (const FileType& category : kFileTypes) {
                if (category.box == type.box)
                    continue;
                (ui.get()->*category.box)->setChecked(checked);
                (ui.get()->*category.box)->setEnabled(!checked);
            }
        }
        (fileOptionModel.data()->*type.set)(checked);
        return;
    }
}

// Saves first and closes second. The model call may end in this dialog's destruction, so
// closeQuietly runs only while self still points to it.
void FileOptionsWidget::slot_clickOkButton()
{
    const QPointer<FileOptionsWidget> self(this);
    if (fileOptionModel)
        fileOptionModel->forceSave();
    if (self)
        closeQuietly();
}

void FileOptionsWidget::slot_clickCancelButton()
{
    const QPointer<FileOptionsWidget> self(this);
    if (fileOptionModel)
        fileOptionModel->cancelModifications();
    if (self)
        closeQuietly();
}

void FileOptionsWidget::slot_quitApplication() { slot_clickCancelButton(); }

// QDialog calls this for the Escape key. A dialog already hidden has settled its changes, so it
// must not cancel anything a second time.
void FileOptionsWidget::reject()
{
    if (isVisible())
        slot_clickCancelButton();
}

// The flag covers just the close() call. Without it closeEvent would call cancelModifications
// after OK had saved, and a second time after Cancel; left set, it would make a later close from
// the window system skip the discard.
void FileOptionsWidget::closeQuietly()
{
    closingQuietly = true;
    close();
    closingQuietly = false;
}

// Discards only when the close did not come through closeQuietly and the window is still visible.
// If the model call destroys the dialog, the function returns at once without touching members.
void FileOptionsWidget::closeEvent(QCloseEvent* event)
{
    // A close from the window system leaves nothing pending in the engine.
    if (!closingQuietly && isVisible() && fileOptionModel) {
        const QPointer<FileOptionsWidget> self(this);
        fileOptionModel->cancelModifications();
        if (!self)
            return;
    }
    event->accept();
}

void FileOptionsWidget::slot_showPleaseWait(bool pWithStopActionButton)
{
    emit signal_actionStarted(pWithStopActionButton);
}

void FileOptionsWidget::slot_hidePleaseWait() { emit signal_actionEnded(); }

// The argument means "too large", the reverse of what activateOkButton takes: true disables OK,
// false enables it.
void FileOptionsWidget::slot_disableOkButton(bool exceeded) { activateOkButton(!exceeded); }

void FileOptionsWidget::slot_localize()
{
    ui->folderGroupBox->setTitle(translate("QT_SYNC_MENU_OPTIONS_FILES"));
    ui->fileGroupBox->setTitle(translate("QT_SYNC_MENU_OPTIONS_CADRE2"));
    for (const FileType& type : kFileTypes)
        (ui.get()->*type.box)->setText(translate(type.key));
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    // This also retranslates the size estimator, whose slot_localize was connected to the signal
    // in the constructor.
    emit signal_languageChanged();
}

} // namespace vl::view
