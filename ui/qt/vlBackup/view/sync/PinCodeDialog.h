#pragma once

#include <QDialog>

namespace Ui {
class PinCodeDialog;
}

namespace vl::view {

// A small keypad of twelve keys, "0" to "9", "*" and "#", in an order
// shuffled anew for every keypad; a click reports the key's label. Shown on
// its own it is a frameless window; a page may embed it as a child.
class PinCodeDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(PinCodeDialog)

public:
    explicit PinCodeDialog(QWidget* parent);
    ~PinCodeDialog() override;

    // Labels the keys with a new arrangement.
    void randomPinCode();
    // For a keypad placed inside a page: no border lines of its own.
    void hideLineBorder();
    // The form's own texts again: the title, and keys without labels.
    void retranslatePinCode();

signals:
    void signal_pinCode(QString key);

private slots:
    void slot_sendPinCode();

private:
    Ui::PinCodeDialog* ui = nullptr;
};

} // namespace vl::view
