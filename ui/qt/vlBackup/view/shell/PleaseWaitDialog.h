#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class QLabel;
class QPixmap;
class QPushButton;

namespace vl::view {

// The busy overlay: a frameless, application-modal window shaped by the
// branding's please-wait picture, centred over a given window, with an
// optional Stop button. Made without a parent; its owner holds and releases it.
class PleaseWaitDialog : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(PleaseWaitDialog)

public:
    explicit PleaseWaitDialog(QWidget* parent);
    ~PleaseWaitDialog() override;

    // The widget the next showPleaseWait centres over; not owned.
    void setParentGeometry(QWidget* source);
    void showPleaseWait(bool withStop);
    // What the wait is for; empty: the general words.
    void setWaitText(const QString& text);
    void centerWindow();

signals:
    void signal_languageChanged();
    void signal_buttonClicked();

public slots:
    void slot_localize();

protected slots:
    void slot_resendAction();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSharedPointer<QPixmap> m_picture;
    QSharedPointer<QLabel> m_pictureLabel;
    QSharedPointer<QLabel> m_text;
    QPointer<QWidget> m_geometrySource;
    QPushButton* m_stopButton = nullptr;
    QString m_waitText;
};

} // namespace vl::view
