/*
 * Builds a plain Qt message box whose texts come from the engine's translations by key. The
 * constructor sets OK and Cancel as the default, and the setters may change title, text, buttons
 * and icon before exec() runs the box.
 */
#include "StartupMessageBox.h"

#include "engine/AppActionController.h"

#include <QAbstractButton>

namespace vl::view {

StartupMessageBox::StartupMessageBox(QWidget* parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("StartupMessageBox"));
    setTextFormat(Qt::PlainText);
    setOKCancelButton(OK_CANCEL_BUTTON);
}

void StartupMessageBox::setTitle(const QString& title) { setWindowTitle(title); }

void StartupMessageBox::setInfo(const QString& key)
{
    QString text = vl::core::AppActionController::getInstance()->translate(key);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(text);
}

void StartupMessageBox::setOKCancelButton(DialogButton buttons)
{
    StandardButtons shown = NoButton;
    if (buttons == OK_BUTTON || buttons == OK_CANCEL_BUTTON)
        shown |= Ok;
    if (buttons == CANCEL_BUTTON || buttons == OK_CANCEL_BUTTON)
        shown |= Cancel;
    // The standard buttons must be set first: button() returns null for one that is not shown, so
    // only the buttons present get a translated label.
    setStandardButtons(shown);
    const auto engine = vl::core::AppActionController::getInstance();
    if (auto* ok = button(Ok))
        ok->setText(engine->translate(QStringLiteral("QT_SYNC_IHM_DIALOG_OK")));
    if (auto* cancel = button(Cancel))
        cancel->setText(engine->translate(QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL")));
}

void StartupMessageBox::setTypeTitleMessage(TypeMessage type)
{
    setIcon(type == ERROR_MESSAGE ? Critical : type == WARNING_MESSAGE ? Warning : Information);
}

// Closing the box in any way other than OK, Escape included, gives 0.
int StartupMessageBox::exec() { return QMessageBox::exec() == Ok ? 1 : 0; }

} // namespace vl::view
