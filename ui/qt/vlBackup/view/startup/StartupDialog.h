#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace vl::view {

// The plain frame of the first windows until their full views exist: the
// product's name as title and one translated message.
class StartupDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(StartupDialog)

public:
    StartupDialog(const QString& messageKey, QWidget* parent);

    // Shows `text` as the message instead of the translation of the key.
    void setMessage(const QString& text);

signals:
    // The window was closed.
    void signal_windowClosed();

public slots:
    virtual void slot_localize();

protected:
    // Every way out (close button, Escape) ends here, once.
    void done(int result) override;

private:
    QString m_messageKey;
    QLabel* m_message = nullptr;
};

} // namespace vl::view
