#pragma once

#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class OnlineLoginVisit;
}

namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

// The online page on a computer that is not the logged-in profile's own host:
// names the account and links to its web access and to the service's page.
class OnlineLoginVisit : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineLoginVisit)

public:
    explicit OnlineLoginVisit(QWidget* parent);
    ~OnlineLoginVisit() override;

public slots:
    void slot_localize();

private slots:
    void slot_openOnlineAccess();
    void slot_openOnlineWebsite();

private:
    std::unique_ptr<Ui::OnlineLoginVisit> m_ui;
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
};

} // namespace vl::view
