/*
 * Hosts a EulaWidget with its acceptance box hidden, as a 400 by 300 panel, and passes
 * slot_localize on to it; neither constructor fetches the agreement text, that call does.
 */
#include "view/sync/EulaDialog.h"

#include "view/sync/EulaWidget.h"

#include <QCloseEvent>

namespace vl::view {

EulaDialog::EulaDialog(const QString& eulaKey, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
{
    setObjectName(QStringLiteral("EulaDialog"));
    eulaWidget = QSharedPointer<EulaWidget>(new EulaWidget(eulaKey, false, this));
    eulaWidget->setFixedSize(400, 300);
    eulaWidget->setFixedSizePolicy(false);
    setOKCancelButton(CANCEL_BUTTON);
    // The only button is the cancel button, labelled OK since there is nothing here to cancel.
    translateButton(QString(), QStringLiteral("QT_SYNC_IHM_DIALOG_OK"));
    setWidget(eulaWidget, false);
}

EulaDialog::~EulaDialog() { eulaWidget.reset(); }

void EulaDialog::slot_localize() { eulaWidget->slot_localize(); }

void EulaDialog::closeEvent(QCloseEvent* event) { event->accept(); }

} // namespace vl::view
