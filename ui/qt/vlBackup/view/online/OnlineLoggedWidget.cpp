/*
 * Composes the logged-in page from child widgets placed into the form's frames, and keeps the
 * space bar in step with the profile. The profile hands out its byte counts as text; each update
 * signal makes the page read both, turn them into numbers and pass them on. The online control is
 * made for the main window alone, and its pointer stays null elsewhere.
 */
#include "view/online/OnlineLoggedWidget.h"

#include "model/BackupProfileModel.h"
#include "view/online/OnlineLogOutWidget.h"
#include "view/online/OnlineRemoteWidget.h"
#include "view/online/OnlineSpaceWidget.h"

#include "ui_OnlineLoggedWidget.h"

namespace vl::view {

namespace {
// A stored byte count; a text that is not a number counts as 0.
qint64 bytesOf(const QString& text)
{
    bool ok = false;
    // The whole trimmed text must be a decimal number: " 2048 " gives 2048, "2 KB" gives 0.
    const qint64 bytes = text.trimmed().toLongLong(&ok, 10);
    return ok ? bytes : 0;
}
} // namespace

OnlineLoggedWidget::OnlineLoggedWidget(
    QSharedPointer<vl::model::BackupProfileModel> profile, WidgetLocation location, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineLoggedWidget>())
    , m_location(location)
    , m_profile(std::move(profile))
{
    m_ui->setupUi(this);
    initGraphic();
}

OnlineLoggedWidget::~OnlineLoggedWidget()
{
    // Deleting a child also takes it off the parent's list, so QWidget does not delete it again;
    // m_remoteWidget may be null, which delete accepts.
    delete m_logOutWidget;
    delete m_spaceWidget;
    delete m_remoteWidget;
}

void OnlineLoggedWidget::initGraphic()
{
    m_logOutWidget = new OnlineLogOutWidget(m_profile, m_location, this);
    m_spaceWidget = new OnlineSpaceWidget(this);
    if (m_profile)
        connect(m_profile.data(), &vl::model::BackupProfileModel::signal_updateOnlineSpace, this,
            &OnlineLoggedWidget::slot_updateOnlineSpace);
    m_ui->accountInfoFrame->layout()->addWidget(m_logOutWidget);
    m_ui->onlineSpaceFrame->layout()->addWidget(m_spaceWidget);
    if (m_location == MAIN_WINDOW) {
        m_remoteWidget = new OnlineRemoteWidget(this);
        m_ui->onlineRemoteCtrFrame->layout()->addWidget(m_remoteWidget);
    } else {
        m_ui->onlineRemoteCtrFrame->hide();
    }
    slot_updateOnlineSpace();
}

void OnlineLoggedWidget::slot_localize()
{
    m_logOutWidget->slot_localize();
    m_spaceWidget->slot_localize();
}

void OnlineLoggedWidget::slot_updateOnlineSpace()
{
    if (!m_spaceWidget || !m_profile)
        return;
    m_spaceWidget->updateSpaceBar(bytesOf(m_profile->getUsedOnlineSpace()), bytesOf(m_profile->getTotalOnlineSpace()));
}

} // namespace vl::view
