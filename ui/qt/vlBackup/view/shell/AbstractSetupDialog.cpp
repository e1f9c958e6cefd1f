/*
 * Gives the setup wizards their window behaviour: frame flags, dragging, closing and the
 * please-wait overlay. Mouse events go to the window mover if a derived class has set one, and are
 * otherwise dropped. Close requests become a signal, so whoever listens decides what happens.
 */
#include "view/shell/AbstractSetupDialog.h"

#include "core/BrandingSingleton.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/WindowMover.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace vl::view {

AbstractSetupDialog::AbstractSetupDialog(bool, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (branding)
        setWindowFlags(branding->getWindowBorderPolicy());
    // Refines the flags set just above, so it must follow them: only the maximize bit is cleared
    // and the branding's other flags stay.
    if (branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP)
        setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::CustomizeWindowHint);
}

AbstractSetupDialog::~AbstractSetupDialog()
{
    m_windowMover.reset();
    m_pleaseWait.reset();
}

PleaseWaitDialog* AbstractSetupDialog::pleaseWait()
{
    if (!m_pleaseWait) {
        // The overlay has no parent, so m_pleaseWait alone owns it and Qt's object tree will not
        // delete it.
        m_pleaseWait = std::make_unique<PleaseWaitDialog>(nullptr);
        connect(
            this, &AbstractSetupDialog::signal_languageChanged, m_pleaseWait.get(), &PleaseWaitDialog::slot_localize);
    }
    return m_pleaseWait.get();
}

void AbstractSetupDialog::slot_showPleaseWait(bool pWithStopActionButton)
{
    PleaseWaitDialog* overlay = pleaseWait();
    // Passed again at each show, since the wizard may have been moved or resized since the last
    // one.
    overlay->setParentGeometry(this);
    overlay->showPleaseWait(pWithStopActionButton);
}

void AbstractSetupDialog::slot_hidePleaseWait()
{
    // Tests the member instead of calling pleaseWait(), which would build an overlay just to hide
    // it.
    if (m_pleaseWait)
        m_pleaseWait->hide();
}

void AbstractSetupDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_windowMover)
        m_windowMover->mousePressEvent(event);
}

void AbstractSetupDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_windowMover)
        m_windowMover->mouseMoveEvent(event);
}

void AbstractSetupDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_windowMover)
        m_windowMover->mouseReleaseEvent(event);
}

void AbstractSetupDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog answers Escape with reject(), which hides the dialog without passing through
    // closeEvent, so the key must not reach it.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AbstractSetupDialog::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open, and close() returns false to its caller.
    event->ignore();
    emit signal_windowClosed();
}

} // namespace vl::view
