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
    // Below this screen height the notice of profiles that cannot be opened
    // takes the panels' margins.
    static constexpr int kShortScreenHeight = 768;

    ChooseProfileCarouselWidget(QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent);
    ~ChooseProfileCarouselWidget() override;

    void setDeletionTimeout(int milliseconds) { m_deletionTimeout.setInterval(milliseconds); }

signals:
    void signal_languageChanged();
    // The height that shows its notice whole changed: the frame fits around it.
    void signal_heightWanted(int height);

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
    // "Log in" found no profile that opens: the notice says so.
    void sayNothingOpened();
    // The height that shows the notice whole, at least the form's.
    [[nodiscard]] int wantedHeight();
    // Asks for that height, of the frame once in one.
    void fitNotice();
    // Reads the profiles again after a deletion; false when the chooser was
    // left with none (and may be gone).
    bool readProfilesAgain();
    // No report from the engine in time: what it has now is shown rather than
    // the window left locked; its report, when it comes, is taken all the same.
    void deletionTimedOut();

    std::unique_ptr<Ui::ChooseProfileCarouselWidget> m_ui;
    QSharedPointer<BackupSummaryWidget> m_summary;
    QSharedPointer<CarouselPassword> m_password;
    QSharedPointer<CarouselWidget> m_carousel;
    QSharedPointer<PleaseWaitDialog> m_pleaseWait;
    QTimer m_deletionTimeout;
    // The profile whose deletion the engine took and has not reported yet.
    QString m_deleting;
    QStringList m_unopenedReasons;
    // "Log in" was pressed with no profile that opens: the notice says why nothing opened.
    bool m_loginRefused = false;
    // The form's own height, which the chooser never goes below.
    int m_formHeight = 0;
};

} // namespace vl::view
