#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class OnlineSpaceWidget;
}

namespace vl::view {

// How much of the online account's storage is used: a bar of used against
// total and a sentence with both amounts, or the used amount alone for an
// account without a limit (total -1); a button opens the storage shop.
class OnlineSpaceWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineSpaceWidget)

public:
    explicit OnlineSpaceWidget(QWidget* parent);
    ~OnlineSpaceWidget() override;

    // Byte counts; a total of -1 is an account without a limit.
    void updateSpaceBar(qint64 used, qint64 total);
    void set_message(QString message);

public slots:
    void slot_localize();

private slots:
    void slot_buyMoreSpace();

private:
    std::unique_ptr<Ui::OnlineSpaceWidget> m_ui;
};

} // namespace vl::view
