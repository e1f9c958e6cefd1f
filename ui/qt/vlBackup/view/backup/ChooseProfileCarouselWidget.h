#pragma once

#include "view/backup/AbstractChooseProfileWidget.h"

#include <QStringList>
#include <QTimer>

#include <memory>

namespace Ui {
class ChooseProfileCarouselWidget;
}

namespace vl::view {

class BackupSummaryWidget;
class CarouselPassword;
class CarouselWidget;
class PleaseWaitDialog;

// The backup line's profile chooser: the carousel of the engine's profiles,
// the selected profile's password panel and summary, and the New and
// Delete buttons.
class ChooseProfileCarouselWidget : public AbstractChooseProfileWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ChooseProfileCarouselWidget)

public:
    // How long the deletion overlay waits for the engine's report.
    static constexpr int kDeletionTimeoutMs = 60000;
    // Room above and below the notice of profiles that cannot be opened.
    static constexpr int kNoticeSpacing = 6;

    ChooseProfileCarouselWidget(QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent);
    ~ChooseProfileCarouselWidget() override;

    void setDeletionTimeout(int milliseconds) { m_deletionTimeout.setInterval(milliseconds); }

signals:
    void signal_languageChanged();

public slots:
    void slot_profileDeletedUpdate();
    void slot_profileOpenError();

private slots:
    void slot_selectedProfileChanged();
    void slot_changePassword();
    void slot_newButton();
    void slot_deleteButton();
    void slot_localize();

private:
    // No profile to offer: nothing selected, nothing to delete or unlock.
    void showEmptyState();
    // Says which listed profiles cannot be opened, and why; hidden when none.
    void showUnopenedProfiles();
    void localizeUnopenedProfiles();
    void hideDeletionOverlay();
    void showDeletionRefused();

    std::unique_ptr<Ui::ChooseProfileCarouselWidget> m_ui;
    QSharedPointer<BackupSummaryWidget> m_summary;
    QSharedPointer<CarouselPassword> m_password;
    QSharedPointer<CarouselWidget> m_carousel;
    QSharedPointer<PleaseWaitDialog> m_pleaseWait;
    QTimer m_deletionTimeout;
    QStringList m_unopenedReasons;
    // "Log in" was pressed with no profile that opens: the notice says why nothing opened.
    bool m_loginRefused = false;
};

} // namespace vl::view
