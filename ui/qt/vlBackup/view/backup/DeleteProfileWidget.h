#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

#include <memory>

namespace Ui {
class DeleteProfileWidget;
}

namespace vl::model {
class ProfileModel;
}

namespace vl::view {

// Asks twice before a profile is deleted: first with a box to tick, then
// (after translateDeleteDialog()) with the final confirmation. It deletes
// nothing; the caller acts on the two answers of exec().
class DeleteProfileWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(DeleteProfileWidget)

public:
    DeleteProfileWidget(QSharedPointer<vl::model::ProfileModel> profile, QWidget* parent);
    ~DeleteProfileWidget() override;

    void translateDeleteDialog();

public slots:
    void slot_localize();

private slots:
    void slot_confirmCheckBoxClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::DeleteProfileWidget> m_ui;
};

} // namespace vl::view
