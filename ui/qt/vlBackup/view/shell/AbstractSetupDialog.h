#pragma once

#include "view/shell/SetupTypes.h"

#include <QDialog>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

namespace vl::view {

class PleaseWaitDialog;
class WindowMover;

// The common base of the two setup wizards, through which the application
// controller and the window factory drive either of them. It takes its
// decoration from the branding, swallows Escape, reports close requests
// instead of closing, and owns a please-wait overlay, built when it first shows.
class AbstractSetupDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(AbstractSetupDialog)

public:
    AbstractSetupDialog(bool unused, QWidget* parent);
    ~AbstractSetupDialog() override;

signals:
    void signal_LostAndFoundToLoad();
    void signal_languageChanged();
    void signal_setupDone();
    void signal_hideSystemTray();
    void signal_windowClosed();

public slots:
    virtual void slot_quitApplication() = 0;
    virtual void slot_setNewlanguage(int language) = 0;
    virtual void slot_openLostAndFound() = 0;
    virtual void slot_loadEmailOptions() = 0;
    virtual void slot_loadFileOptions() = 0;
    virtual void slot_changeWidget(vl::view::setupState_t state) = 0;
    virtual void slot_changeStep(vl::view::setupStep_t step) = 0;
    virtual void slot_enableNext(bool enabled) = 0;
    virtual void slot_enableBack(bool enabled) = 0;
    virtual void slot_showNext(bool shown) = 0;
    virtual void slot_showBack(bool shown) = 0;
    virtual void slot_localize() = 0;
    virtual void slot_showPleaseWait(bool pWithStopActionButton);
    void slot_showPleaseWait() { slot_showPleaseWait(false); }
    virtual void slot_hidePleaseWait();

public:
    virtual void createStepIndicator(QStringList steps) = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // The overlay, made on first use in the window's language and following
    // its changes.
    PleaseWaitDialog* pleaseWait();

    // Set by the derived wizard on its own header; null disables dragging.
    QSharedPointer<WindowMover> m_windowMover;
    // Owned by the wizard and released with it; null until first needed.
    std::unique_ptr<PleaseWaitDialog> m_pleaseWait;
};

} // namespace vl::view
