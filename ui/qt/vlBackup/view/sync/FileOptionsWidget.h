#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

#include <memory>

namespace Ui {
class FileOptionsWidget;
}

namespace vl::model {
class FileOptionTreeModel;
class SizeEstimatorModel;
class SyncFileOptionModel;
} // namespace vl::model

namespace vl::view {

class SizeEstimatorWidget;
class TreeViewWidget;

// The sync wizard's file options: the folders to synchronise and the kinds
// of files, edited in the wizard's file option model in place. OK makes the
// choice the new restore point; Cancel, the close button and any other close
// go back to it. The dialog only hides and serves every later opening.
class FileOptionsWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(FileOptionsWidget)

public:
    FileOptionsWidget(QSharedPointer<vl::model::SyncFileOptionModel> model,
        QSharedPointer<vl::model::SizeEstimatorModel> estimator, QWidget* parent);
    ~FileOptionsWidget() override;

signals:
    void signal_languageChanged();
    void signal_actionStarted(bool pWithStopActionButton);
    void signal_actionEnded();

public slots:
    void slot_checkFile(bool checked);
    void slot_setFileOptions();
    void slot_localize();
    void slot_quitApplication() override;
    // Whoever ends the dialog without OK discards, like Cancel.
    void reject() override;

protected slots:
    void slot_clickOkButton() override;
    void slot_clickCancelButton() override;
    void slot_showPleaseWait(bool pWithStopActionButton) override;
    void slot_hidePleaseWait() override;
    void slot_disableOkButton(bool exceeded);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void closeQuietly();

    std::unique_ptr<Ui::FileOptionsWidget> ui;
    SizeEstimatorWidget* sizeEstimatorWidget = nullptr;
    QSharedPointer<vl::model::SyncFileOptionModel> fileOptionModel;
    QSharedPointer<TreeViewWidget> fileTreeView;
    QSharedPointer<vl::model::FileOptionTreeModel> treeModel;
    QSharedPointer<vl::model::SizeEstimatorModel> sizeEstimatorModel;
    bool ready = false;
    bool closingQuietly = false;
    QSharedPointer<QWidget> content;
};

} // namespace vl::view
