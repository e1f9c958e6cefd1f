#include "PinCodeDialog.h"

#include <QGridLayout>
#include <QPushButton>
#include <QRandomGenerator>

#include <algorithm>

namespace vl::view {

PinCodeDialog::PinCodeDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("PinCodeDialog"));
    QStringList keys{ QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
        QStringLiteral("9"), QStringLiteral("*"), QStringLiteral("#") };
    // A shuffled keypad shows no fixed pattern of clicks to someone looking on.
    std::shuffle(keys.begin(), keys.end(), *QRandomGenerator::global());
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < keys.size(); ++i) {
        auto* key = new QPushButton(keys.at(i), this);
        key->setObjectName(QStringLiteral("key_%1").arg(i + 1));
        key->setMinimumSize(40, 36);
        layout->addWidget(key, i / 3, i % 3);
        connect(key, &QPushButton::clicked, this, &PinCodeDialog::slot_sendPinCode);
    }
    adjustSize();
}

void PinCodeDialog::slot_sendPinCode()
{
    if (const auto* key = qobject_cast<QPushButton*>(sender()))
        emit signal_pinCode(key->text());
}

} // namespace vl::view
