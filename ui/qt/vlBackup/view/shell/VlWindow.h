#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QSize>

#include <memory>

class QLayout;

namespace Ui {
class VlWindow;
}

namespace vl::view {

class PleaseWaitDialog;
class WindowMover;

// The branded frame of the application's popups: a header with icon, title
// and close button, one content widget, an optional OK/Cancel bar, a footer,
// side lines, a please-wait overlay, dragging by the header, and a size
// fitted around the content. Close requests are reported, not performed.
class VlWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(VlWindow)

public:
    enum DialogButton : int {
        NO_BUTTON = 0,
        OK_BUTTON = 1,
        CANCEL_BUTTON = 2,
        OK_CANCEL_BUTTON = 3,
    };
    enum TypeMessage : int {
        SUCCESS_MESSAGE = 0,
        WARNING_MESSAGE = 1,
        ERROR_MESSAGE = 2,
    };

    // The first flag has no effect; every frame passes true, false, 0, false.
    VlWindow(QWidget* parent, bool unused, bool minimize, DialogButton buttons, bool resizable);
    VlWindow(QSharedPointer<QWidget> content, QWidget* parent, bool unused, bool minimize, DialogButton buttons,
        bool resizable);
    ~VlWindow() override;

    // Sets or replaces the content and fits the frame around the size the
    // content has now; a null content changes nothing. Set it again to fit
    // around a new size.
    void setWidget(QSharedPointer<QWidget> content, bool unused = false);
    // Fits the frame around the content's size, with header, footer, bar
    // and side lines as they are now shown.
    void resizeMe();
    // Fits the frame around the size the content has given itself since it
    // was set, the content staying where it is.
    void refitContent();

    void setTitle(const QString& title);
    void setShowTitle(bool show);
    void setCloseButtonVisible(bool visible);
    void setShowMinimizeButtons(bool show);
    void setTypeTitleMessage(TypeMessage type);
    void setHeaderVisible(bool visible, bool refit);
    void setLeftRightBorderVisible(bool visible, bool refit);
    void setFooterVisible(bool visible, bool refit);

    void setOKCancelButton(DialogButton buttons);
    void translateButton(const QString& okKey, const QString& cancelKey);
    void setCloseOnOKButton(bool close);
    void setStyledButtonFrame(bool styled);

    virtual void centerScreen();
    virtual void centerInParentWindow();
    virtual void activateOkButton(bool enabled);

signals:
    void signal_clickOkButton();
    void signal_clickCancelButton();
    void signal_windowClosed();

public slots:
    virtual void slot_quitApplication();
    virtual void slot_showPleaseWait(bool pWithStopActionButton);
    void slot_showPleaseWait() { slot_showPleaseWait(false); }
    virtual void slot_hidePleaseWait();
    void slot_localizeVL();

protected slots:
    virtual void slot_clickOkButton();
    virtual void slot_clickCancelButton();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Height of the whole desktop, all screens together; frames on desktops
    // lower than 768 px drop their header and footer.
    [[nodiscard]] virtual int getDesktopHeight() const;

private:
    void init();
    // True when the user can leave the frame without a close request: a
    // button that ends it, or someone who decides on signal_windowClosed.
    [[nodiscard]] bool hasWayOut() const;

    QLayout* m_middleLayout = nullptr;
    QSharedPointer<PleaseWaitDialog> m_pleaseWait;
    std::unique_ptr<Ui::VlWindow> m_ui;
    bool m_resizable = false;
    bool m_buttonBarShown = false;
    bool m_bordersShown = false;
    bool m_headerShown = false;
    bool m_footerShown = false;
    bool m_closeOnOk = false;
    QSharedPointer<QWidget> m_content;
    QSize m_contentSize;
    QSharedPointer<WindowMover> m_windowMover;
    bool m_closeRequestUnderWay = false;
};

} // namespace vl::view
