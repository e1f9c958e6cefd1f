/*
 * Makes the concrete widgets behind the login and update flows and returns them as shared pointers
 * to a wider type. The profile chooser depends on the product line. The download dialog is joined
 * to the controller's interface by a small adapter class, so the update flow can drive it without
 * knowing the Qt dialog. The model share passed in is moved on into the new widget.
 */
#include "view/shell/QtWidgetFactory.h"

#include "model/DownloadUpdateModel.h"
#include "model/LoginProfileModel.h"
#include "controller/IDownloadProgressDialog.h"
#include "view/shell/DownloadProgressDialog.h"
#include "core/BrandingSingleton.h"
#include "view/backup/ChooseProfileCarouselWidget.h"
#include "view/backup/ChooseProfile.h"

namespace vl::view {

namespace {

// The download dialog as the update flow drives it.
class UpdateDownloadDialog : public DownloadProgressDialog, public vl::controller::IDownloadProgressDialog
{
public:
    using DownloadProgressDialog::DownloadProgressDialog;

    // The class name in front reaches the dialog's own version; a plain call would come straight
    // back here without end.
    void setProgressMessage(const QString& message) override { DownloadProgressDialog::setProgressMessage(message); }
    int exec() override { return DownloadProgressDialog::exec(); }
};

} // namespace

QSharedPointer<QWidget> QtWidgetFactory::createChooseProfileWidget(
    QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent)
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // Without any branding the test fails before getProductLine() is called, and the caller gets
    // ChooseProfile.
    if (branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP)
        return QSharedPointer<ChooseProfileCarouselWidget>::create(std::move(model), parent);
    return QSharedPointer<ChooseProfile>::create(std::move(model), parent);
}

QSharedPointer<vl::controller::IDownloadProgressDialog> QtWidgetFactory::createDownloadProgressDialog(
    QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
{
    // Released with deleteLater(): the dialog may end inside one of its own notices.
    return QSharedPointer<UpdateDownloadDialog>(
        new UpdateDownloadDialog(std::move(model), parent), &QObject::deleteLater);
}

} // namespace vl::view
