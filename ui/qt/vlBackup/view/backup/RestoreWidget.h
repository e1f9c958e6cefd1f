#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

#include <memory>

namespace Ui {
class RestoreWidget;
}

namespace vl::model {
class OptionFolderTreeModelBackup;
class RestoreModel;
} // namespace vl::model

namespace vl::view {

class TreeViewWidget;

// Where a restore goes: the user ticks backed-up items in the drive's tree
// and chooses the original location or another folder. OK hands the request
// to the owner, which starts the restore; the dialog itself restores nothing
// and stays open until the owner hides it.
class RestoreWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(RestoreWidget)

public:
    RestoreWidget(QSharedPointer<vl::model::OptionFolderTreeModelBackup> tree, QWidget* parent);
    ~RestoreWidget() override;

    void expandTree(int depth);
    // Back to "another folder", with no folder chosen and nothing ticked.
    void initRestorePopup();

signals:
    // The same request every time; its path is empty for the original location.
    void signal_restore(QSharedPointer<model::RestoreModel> restore);

protected:
    void closeEvent(QCloseEvent* event) override;

protected slots:
    void slot_clickOkButton() override;

private slots:
    void slot_radioButtonToggled(bool checked);
    void slot_openFileSystemDialog();
    void slot_localize();

private:
    void showMessage(TypeMessage type, const char* key);

    QSharedPointer<vl::model::OptionFolderTreeModelBackup> m_tree;
    QSharedPointer<vl::model::RestoreModel> m_restore;
    std::unique_ptr<Ui::RestoreWidget> m_ui;
    TreeViewWidget* m_treeView = nullptr;
    int m_depth = 0;
};

} // namespace vl::view
