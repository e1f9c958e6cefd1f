#include "view/sync/PinCodeDialog.h"

#include "ui_PinCodeDialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRandomGenerator>

namespace vl::view {

PinCodeDialog::PinCodeDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
    , ui(new Ui::PinCodeDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    randomPinCode();
    for (QPushButton* key : keys())
        connect(key, &QPushButton::clicked, this, &PinCodeDialog::slot_sendPinCode);
}

PinCodeDialog::~PinCodeDialog() { delete ui; }

QList<QPushButton*> PinCodeDialog::keys() const
{
    return { ui->pinButton_1, ui->pinButton_2, ui->pinButton_3, ui->pinButton_4, ui->pinButton_5, ui->pinButton_6,
        ui->pinButton_7, ui->pinButton_8, ui->pinButton_9, ui->pinButton_10, ui->pinButton_11, ui->pinButton_12 };
}

void PinCodeDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ParentChange)
        return;
    // Inside a page the keys type into the field being edited: a key that
    // took the keyboard would end that field's selection, and as the dialog's
    // default button it would type again on Return.
    const bool embedded = !isWindow();
    for (QPushButton* key : keys()) {
        key->setFocusPolicy(embedded ? Qt::NoFocus : Qt::StrongFocus);
        key->setAutoDefault(!embedded);
        key->setDefault(false);
    }
}

void PinCodeDialog::keyPressEvent(QKeyEvent* event)
{
    if (isWindow()) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Embedded: Escape must not hide the keypad, Return belongs to the window.
    event->ignore();
}

void PinCodeDialog::randomPinCode()
{
    QStringList labels;
    for (int digit = 0; digit <= 9; ++digit)
        labels << QString::number(digit);
    labels << QStringLiteral("*") << QStringLiteral("#");
    // The arrangement hides the code from someone watching the clicks, so it
    // comes from the system's generator: a clock-seeded one would repeat the
    // same keypad for every keypad made within a second, and be guessable.
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 1; i < labels.size(); ++i)
        labels.swapItemsAt(i, int(random->bounded(i + 1)));
    const QList<QPushButton*> buttons = keys();
    for (int k = 0; k < labels.size(); ++k)
        buttons.at(k)->setText(labels.at(k));
}

void PinCodeDialog::hideLineBorder()
{
    ui->line_1->hide();
    ui->line_2->hide();
    ui->line_3->hide();
    ui->line_4->hide();
}

void PinCodeDialog::retranslatePinCode() { ui->retranslateUi(this); }

void PinCodeDialog::slot_sendPinCode()
{
    if (const auto* key = qobject_cast<QPushButton*>(sender()))
        emit signal_pinCode(key->text());
}

} // namespace vl::view
