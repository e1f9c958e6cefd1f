#pragma once

#include <QDialog>

namespace vl::view {

// The on-screen keypad beside the sync line's login window, first form:
// twelve keys in a shuffled order, each click reported with the key's text.
class PinCodeDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(PinCodeDialog)

public:
    explicit PinCodeDialog(QWidget* parent);

signals:
    void signal_pinCode(QString key);

private slots:
    void slot_sendPinCode();
};

} // namespace vl::view
