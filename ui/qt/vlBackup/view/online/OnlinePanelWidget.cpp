/*
 * Holds the account pages in one layout and swaps them when the online controller reports a new
 * state. The pages are built up front and live as long as the panel, so a switch only hides, moves
 * and shows widgets. The same slot sets the first state from the profile and later ones from the
 * controller's signal, and it checks for a visited computer before it looks at the login.
 */
#include "view/online/OnlinePanelWidget.h"

#include "controller/OnlineBackupController.h"
#include "engine/AppActionController.h"
#include "model/BackupProfileModel.h"
#include "view/online/OnlineCreationWidget.h"
#include "view/online/OnlineLoggedWidget.h"
#include "view/online/OnlineLoginVisit.h"
#include "view/shell/ViewText.h"

#include "ui_OnlinePanelWidget.h"

namespace vl::view {

OnlinePanelWidget::OnlinePanelWidget(
    QSharedPointer<vl::model::BackupProfileModel> profile, WidgetLocation location, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlinePanelWidget>())
    , m_location(location)
    , m_profile(std::move(profile))
{
    m_ui->setupUi(this);
    m_creationWidget = new OnlineCreationWidget(this);
    m_loggedWidget = new OnlineLoggedWidget(m_profile, m_location, this);
    m_visitWidget = new OnlineLoginVisit(this);
    m_loggedWidget->hide();
    m_visitWidget->hide();
    if (m_location != SETUP_WIZARD)
        m_ui->widgetToHide->hide();
    m_controller = vl::controller::OnlineBackupController::getInstance();
    slot_switchState(m_profile && m_profile->isOnlineLogged());
    // On a visited computer outside the main window the switch adds no page, so the creation page
    // is added here. After a logged-in start it goes in hidden and takes no room.
    if (m_ui->verticalLayout_2->indexOf(m_creationWidget) < 0)
        m_ui->verticalLayout_2->addWidget(m_creationWidget);
    initConnect();
}

OnlinePanelWidget::~OnlinePanelWidget()
{
    m_ui.reset();
    delete m_loggedWidget;
    delete m_visitWidget;
    delete m_creationWidget;
}

void OnlinePanelWidget::initConnect()
{
    connect(m_controller.data(), &vl::controller::OnlineBackupController::signal_switchOnlineState, this,
        &OnlinePanelWidget::slot_switchState);
}

void OnlinePanelWidget::slot_localize()
{
    m_creationWidget->slot_localize();
    m_loggedWidget->slot_localize();
    m_visitWidget->slot_localize();
    m_ui->starLabel->setText(translate("QT_ONLINE_STAR"));
    m_ui->clickNextLabel->setText(translate("QT_ONLINE_CLICK_NEXT"));
}

void OnlinePanelWidget::showPage(QWidget* shown, QWidget* replaced)
{
    replaced->hide();
    m_ui->verticalLayout_2->removeWidget(replaced);
    // Leaves the page where it is when the same state is reported again.
    if (m_ui->verticalLayout_2->indexOf(shown) < 0)
        m_ui->verticalLayout_2->addWidget(shown);
    shown->show();
}

void OnlinePanelWidget::slot_switchState(bool logged)
{
    if (m_controller->isVisitPc()) {
        if (m_location == MAIN_WINDOW) {
            // showPage() takes out one page only, so the logged-in page is removed separately
            // first.
            m_loggedWidget->hide();
            m_ui->verticalLayout_2->removeWidget(m_loggedWidget);
            showPage(m_visitWidget, m_creationWidget);
            m_ui->widgetToHide->hide();
        }
    } else if (logged) {
        showPage(m_loggedWidget, m_creationWidget);
        m_ui->widgetToHide->setVisible(m_location == SETUP_WIZARD);
    } else {
        showPage(m_creationWidget, m_loggedWidget);
        m_ui->widgetToHide->hide();
    }
    // Runs in each state, so the space bar is already filled when the logged-in page next appears.
    m_loggedWidget->slot_updateOnlineSpace();
}

} // namespace vl::view
