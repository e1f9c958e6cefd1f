#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

#include <memory>

namespace Ui {
class ExchangeSettingsWidget;
}

namespace vl::model {
class SyncMailOptionsModel;
}

namespace vl::view {

class PleaseWaitDialog;

// The Exchange / Outlook Web Access account of the sync profile's mail: the
// address, server, login, password and port. OK hands them to the model,
// whose bridge has the engine test them; the dialog closes only on the
// engine's yes. Every close shows the model's values again. The stored
// password is never shown: the model's stays in force until the user types
// another.
class ExchangeSettingsWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(ExchangeSettingsWidget)

public:
    ExchangeSettingsWidget(QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions, QWidget* parent);
    ~ExchangeSettingsWidget() override;

    void setWidgetData();
    void enableConfigEditBox(bool enable);
    void show_pleaseWait();
    void hide_pleaseWait();

signals:
    void signal_languageChanged();

public slots:
    void slot_localize();
    void slot_setMailOptions();
    void slot_clickOkButton() override;
    void slot_clickCancelButton() override;
    // Fills the fields, then runs modally; the outcome is the model's accepted flag.
    int exec() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The server address must name a host over https; plain http only when
    // the user agrees to it.
    [[nodiscard]] bool serverAccepted();
    int showMessage(const QStringList& keys, DialogButton buttons);

    std::unique_ptr<Ui::ExchangeSettingsWidget> m_ui;
    QSharedPointer<vl::model::SyncMailOptionsModel> m_mailOptions;
    std::unique_ptr<PleaseWaitDialog> m_pleaseWait;
    bool m_passwordTyped = false;
};

} // namespace vl::view
