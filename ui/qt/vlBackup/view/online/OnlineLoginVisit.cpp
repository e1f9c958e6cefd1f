/*
 * Shows which account the login profile uses and opens two web pages from buttons. The profile is
 * read once, in the constructor, while both addresses are fetched at the click. The texts other
 * than the account name are set by slot_localize(), which is left to the owner, as the constructor
 * does not call it.
 */
#include "view/online/OnlineLoginVisit.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/online/OnlineLink.h"
#include "view/shell/ViewText.h"

#include "ui_OnlineLoginVisit.h"

#include <QDesktopServices>

namespace vl::view {

OnlineLoginVisit::OnlineLoginVisit(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineLoginVisit>())
{
    m_ui->setupUi(this);
    // A profile of another type casts to null; the name then stays empty and the account label
    // hidden.
    m_profile = qSharedPointerDynamicCast<vl::model::BackupProfileModel>(
        vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile());
    m_ui->onlineLoginNameLabel->setText(m_profile ? m_profile->getOnlineLogin() : QString());
    m_ui->onlineAccountLbl->setVisible(m_profile && m_profile->isOnlineLogged());
    connect(m_ui->onlineAccessLink, &QPushButton::clicked, this, &OnlineLoginVisit::slot_openOnlineAccess);
    connect(m_ui->knowAboutLink, &QPushButton::clicked, this, &OnlineLoginVisit::slot_openOnlineWebsite);
}

OnlineLoginVisit::~OnlineLoginVisit() = default;

void OnlineLoginVisit::slot_localize()
{
    m_ui->onlineMarketingTxt->setText(translate("QT_OB_VISITINGPC"));
    m_ui->knowAboutLink->setText(translate("QT_BACKUP_BCKP_ONLINE_LEARN_MORE"));
    m_ui->onlineAccountLbl->setText(translate("QT_BACKUP_BCKP_ONLINE_LOGED_AS"));
    m_ui->onlineAccessLink->setText(translate("QT_BACKUP_BCKP_ONLINE_SETTINGS_ACCESS_DATA"));
}

void OnlineLoginVisit::slot_openOnlineAccess()
{
    // Without an engine there is no address to ask for, and the click does nothing.
    if (const auto engine = vl::core::BackupActionController::getInstance())
        openOnlineLink(engine->onlineGetSearchLink());
}

void OnlineLoginVisit::slot_openOnlineWebsite()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return;
    // Read at the click, so the page follows a language change made since this widget was built.
    const QString language = vl::core::AppActionController::getInstance()->getLanguage();
    QDesktopServices::openUrl(branding->getRedirectWebPage(QStringLiteral("whatisonline"), language));
}

} // namespace vl::view
