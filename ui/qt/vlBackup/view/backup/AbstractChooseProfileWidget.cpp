/*
 * Blocks the application under a please-wait overlay while a profile is being deleted, and reports
 * a refusal in an error box. beginDeletionWait() and endDeletionWait() work as a pair on an
 * overlay and a timer that the derived chooser passes in.
 */
#include "view/backup/AbstractChooseProfileWidget.h"

#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/ViewText.h"

#include <QTimer>

namespace vl::view {

AbstractChooseProfileWidget::AbstractChooseProfileWidget(
    QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent)
    : QWidget(parent)
    , m_loginProfileModel(std::move(loginProfileModel))
{
}

AbstractChooseProfileWidget::~AbstractChooseProfileWidget()
{
    m_actionController.reset();
    m_profileList.clear();
    m_loginProfileModel.reset();
}

void AbstractChooseProfileWidget::beginDeletionWait(QSharedPointer<PleaseWaitDialog>& overlay, QTimer& timeout)
{
    // Made once and without a parent, so the caller's shared pointer owns it; later deletions
    // reuse it.
    if (!overlay) {
        overlay = QSharedPointer<PleaseWaitDialog>::create(nullptr);
        overlay->setWindowModality(Qt::ApplicationModal);
    }
    overlay->setParentGeometry(this);
    overlay->showPleaseWait(false);
    timeout.start();
}

void AbstractChooseProfileWidget::endDeletionWait(const QSharedPointer<PleaseWaitDialog>& overlay, QTimer& timeout)
{
    // A stopped timer can't report a timeout for a deletion that has already ended.
    timeout.stop();
    if (overlay)
        overlay->setVisible(false);
}

void AbstractChooseProfileWidget::showDeletionRefused()
{
    MessageDialog message(this);
    message.setOKCancelButton(VlWindow::OK_BUTTON);
    message.setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
    const QString text
        = translate("QT_BACKUP_BCKP_PROFILE_DELETE_REFUSED", "The profile could not be deleted. Please try again.");
    message.resizeMessage(text);
    // Escaping keeps a < or & in a translation as text; resizeMessage() gets the unescaped form.
    message.setMessageWithURL(text.toHtmlEscaped());
    message.exec();
}

} // namespace vl::view
