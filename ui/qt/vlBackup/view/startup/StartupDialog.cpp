/*
 * Shows one message found by a translation key and reports its own end. The key is kept, so
 * slot_localize() can translate title and message again at any time.
 */
#include "StartupDialog.h"

#include "engine/AppActionController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vl::view {

StartupDialog::StartupDialog(const QString& messageKey, QWidget* parent)
    : QDialog(parent)
    , m_messageKey(messageKey)
    , m_message(new QLabel(this))
{
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    setMinimumWidth(420);
    // Inside this constructor the call reaches this class's version, even if a derived class
    // overrides it.
    slot_localize();
}

// Lasts until the next slot_localize(), which puts the key's translation back.
void StartupDialog::setMessage(const QString& text) { m_message->setText(text); }

void StartupDialog::slot_localize()
{
    const auto engine = vl::core::AppActionController::getInstance();
    setWindowTitle(engine->translate(QStringLiteral("PRODUCTNAME")));
    m_message->setText(engine->translate(m_messageKey));
}

void StartupDialog::done(int result)
{
    QDialog::done(result);
    // Sent last, when the dialog is already hidden and its result set.
    emit signal_windowClosed();
}

} // namespace vl::view
