#pragma once

#include "controller/IMessageDialog.h"

#include <QMessageBox>

namespace vl::view {

// The message box of the controllers' notices until the branded one exists:
// a title, the translated text of one key, OK and Cancel by default.
class StartupMessageBox : public QMessageBox, public vl::controller::IMessageDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(StartupMessageBox)

public:
    explicit StartupMessageBox(QWidget* parent);

    void setTitle(const QString& title) override;
    void setInfo(const QString& key) override;
    void setOKCancelButton(DialogButton buttons) override;
    void setTypeTitleMessage(TypeMessage type) override;
    int exec() override;
};

} // namespace vl::view
