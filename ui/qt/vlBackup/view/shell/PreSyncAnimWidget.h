#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class PreSyncAnimWidget;
}

namespace vl::view {

class ProgressAnimWidget;

// The please-wait strip a run shows before it reports items: a small busy
// indicator, a background picture and a waiting text side by side. Its
// pictures come from the style sheet; its owner localises it.
class PreSyncAnimWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(PreSyncAnimWidget)

public:
    explicit PreSyncAnimWidget(QWidget* parent);
    ~PreSyncAnimWidget() override;

    void start();
    void stop();

public slots:
    void slot_localize();

private:
    std::unique_ptr<Ui::PreSyncAnimWidget> m_ui;
    ProgressAnimWidget* m_animation = nullptr;
};

} // namespace vl::view
