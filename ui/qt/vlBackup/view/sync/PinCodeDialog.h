#pragma once

#include <QDialog>
#include <QList>

class QPushButton;

namespace Ui {
class PinCodeDialog;
}

namespace vl::view {

// A small keypad of twelve keys, "0" to "9", "*" and "#", in an order
// shuffled anew for every keypad; a click reports the key's label. Shown on
// its own it is a frameless window; a page may embed it as a child, and then
// it is no dialog any more: its keys leave the keyboard where it is and the
// dialog keys (Escape, Return) go on to the page's window.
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

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slot_sendPinCode();

private:
    [[nodiscard]] QList<QPushButton*> keys() const;

    Ui::PinCodeDialog* ui = nullptr;
};

} // namespace vl::view
