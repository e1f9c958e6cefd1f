#include "view/shell/QtWidgetFactory.h"

#include "model/DownloadUpdateModel.h"
#include "model/LoginProfileModel.h"
#include "view/startup/StartupChooseProfile.h"
#include "view/startup/StartupDownloadProgressDialog.h"

namespace vl::view {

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
    return QSharedPointer<StartupDownloadProgressDialog>(
        new StartupDownloadProgressDialog(std::move(model), parent), &QObject::deleteLater);
}

} // namespace vl::view
