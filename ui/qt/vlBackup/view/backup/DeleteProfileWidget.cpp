/*
 * Shows one dialog in two passes: a question with a box to tick, which unlocks the Yes button, and
 * then the final confirmation set by translateDeleteDialog(). The tick stays in force between the
 * passes, so the caller runs exec(), switches the text and runs exec() again on the same object.
 */
#include "view/backup/DeleteProfileWidget.h"

#include "engine/AppActionController.h"
#include "model/ProfileModel.h"
#include "view/shell/ViewText.h"

#include "ui_DeleteProfileWidget.h"

#include <QCloseEvent>

namespace vl::view {

DeleteProfileWidget::DeleteProfileWidget(QSharedPointer<vl::model::ProfileModel>, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::DeleteProfileWidget>())
{
    setOKCancelButton(OK_CANCEL_BUTTON);
    auto content = QSharedPointer<QWidget>::create();
    m_ui->setupUi(content.data());
    // The form has no layout; its size is what the frame fits around.
    content->setFixedSize(content->size());
    setWidget(content, false);
    activateOkButton(false);
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_YES"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    // clicked comes from the person's click, not from setChecked(), so code that ticks the box
    // itself must also call activateOkButton().
    connect(m_ui->confirmDeleteCheckBox, &QCheckBox::clicked, this, &DeleteProfileWidget::slot_confirmCheckBoxClicked);
    slot_localize();
}

DeleteProfileWidget::~DeleteProfileWidget() = default;

void DeleteProfileWidget::slot_localize()
{
    m_ui->questionDeleteLabel->setText(translate("QT_SYNC_INIT_QUESTION"));
    m_ui->confirmDeleteCheckBox->setText(translate("QT_SYNC_MESSAGE_READED"));
}

void DeleteProfileWidget::slot_confirmCheckBoxClicked() { activateOkButton(m_ui->confirmDeleteCheckBox->isChecked()); }

void DeleteProfileWidget::translateDeleteDialog()
{
    // The button is left as the first pass set it: ticked before, Yes works here at once.
    m_ui->confirmDeleteCheckBox->hide();
    m_ui->questionDeleteLabel->setText(translate("QT_SYNC_INIT_CONFIRMATION"));
}

void DeleteProfileWidget::closeEvent(QCloseEvent* event)
{
    // A close by the window system is a plain "no", without the frame's
    // window-closed notice.
    event->accept();
    QDialog::closeEvent(event);
}

} // namespace vl::view
