#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

#include <memory>

namespace Ui {
class LostAndFoundWidget;
}

namespace vl::core {
class IActionController;
}

namespace vl::model {
class LostAndFoundModel;
}

namespace vl::view {

// The owner's contact details that the sync engine keeps for whoever finds
// the drive. The opener asks it to load before showing it; Save sends the
// fields to the engine and closes once the engine has taken them.
class LostAndFoundWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(LostAndFoundWidget)

public:
    explicit LostAndFoundWidget(QWidget* parent);
    ~LostAndFoundWidget() override;

    // Form into record.
    void setModel();
    // Record into form.
    void getModel();
    [[nodiscard]] QSharedPointer<vl::model::LostAndFoundModel> record() const { return m_record; }

signals:
    void signal_languageChanged();

public slots:
    void slot_lostAndFoundSaved();
    void slot_lostAndFoundLoaded();
    void slot_localize();
    // The opener's load request.
    void on_loadButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_saveButton_clicked();

private:
    std::unique_ptr<Ui::LostAndFoundWidget> m_ui;
    QSharedPointer<vl::model::LostAndFoundModel> m_record;
    QSharedPointer<vl::core::IActionController> m_actionController;
    QSharedPointer<QWidget> m_content;
    // Set by the engine's confirmation while a save is under way.
    bool m_saveConfirmed = false;
};

} // namespace vl::view
