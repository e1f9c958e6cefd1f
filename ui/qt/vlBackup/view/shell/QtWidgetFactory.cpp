#include "view/shell/QtWidgetFactory.h"

#include "model/DownloadUpdateModel.h"
#include "model/LoginProfileModel.h"
#include "controller/IDownloadProgressDialog.h"
#include "view/shell/DownloadProgressDialog.h"
#include "view/startup/StartupChooseProfile.h"

namespace vl::view {

namespace {

// The download dialog as the update flow drives it.
class UpdateDownloadDialog : public DownloadProgressDialog, public vl::controller::IDownloadProgressDialog
{
public:
    using DownloadProgressDialog::DownloadProgressDialog;

    void setProgressMessage(const QString& message) override { DownloadProgressDialog::setProgressMessage(message); }
    int exec() override { return DownloadProgressDialog::exec(); }
};

} // namespace

// Both lines get the first-form chooser until the carousel and list choosers exist.
QSharedPointer<QWidget> QtWidgetFactory::createChooseProfileWidget(
    QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent)
{
    return QSharedPointer<StartupChooseProfile>::create(std::move(model), parent);
}

QSharedPointer<vl::controller::IDownloadProgressDialog> QtWidgetFactory::createDownloadProgressDialog(
    QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
{
    // Released with deleteLater(): the dialog may end inside one of its own notices.
    return QSharedPointer<UpdateDownloadDialog>(
        new UpdateDownloadDialog(std::move(model), parent), &QObject::deleteLater);
}

} // namespace vl::view
