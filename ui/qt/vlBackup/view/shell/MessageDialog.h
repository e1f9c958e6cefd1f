#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>
#include <QStringList>

class QLabel;

namespace vl::view {

// The application's message and confirmation box: a branded frame around one
// word-wrapped label. Callers choose the bar, optionally a title, set the
// message by text key and run exec(): 1 is OK, 0 Cancel or closed.
class MessageDialog : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageDialog)

public:
    explicit MessageDialog(QWidget* parent);
    ~MessageDialog() override;

    void setInfo(QString key);
    void setInfo(QStringList keys);
    // Shows a text the caller has already translated, as plain text.
    void setInfoText(const QString& text);
    // Shows caller-made rich text as it is; links still open only when they are http(s).
    void setMessageWithURL(QString text);
    // Sizes the label to the text's number of lines.
    void resizeMessage(const QString& text);

protected slots:
    virtual void slot_localize();
    void slot_quitApplication() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void init();
    // Hands the label to the frame, header kept.
    void placeMessage();
    void openLink(const QString& link);

    QSharedPointer<QLabel> m_info;
};

} // namespace vl::view
