#include "view/backup/AbstractChooseProfileWidget.h"

#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ProfileModel.h"

namespace vl::view {

AbstractChooseProfileWidget::AbstractChooseProfileWidget(
    QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent)
    : QWidget(parent)
    , m_loginProfileModel(std::move(loginProfileModel))
{
}

AbstractChooseProfileWidget::~AbstractChooseProfileWidget()
{
    m_actionController.reset();
    m_profileList.clear();
    m_loginProfileModel.reset();
}

} // namespace vl::view
