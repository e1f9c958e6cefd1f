#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SizeEstimatorWidget;
}

namespace vl::view {

// How much the current selection is estimated to hold, how full the install
// drive already is, and a bar of used space plus the estimate against the
// drive's capacity. The embedding view feeds it the estimates.
class SizeEstimatorWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SizeEstimatorWidget)

public:
    explicit SizeEstimatorWidget(QWidget* parent = nullptr);
    ~SizeEstimatorWidget() override;

signals:
    void signal_languageChanged();

public slots:
    // Estimates in bytes.
    void slot_refreshEstimation(quint64 pMax, quint64 pMin);
    void slot_localize();

private:
    void refresh();

    std::unique_ptr<Ui::SizeEstimatorWidget> m_ui;
    // Drive figures in megabytes of 1,048,576 bytes; estimates in bytes.
    quint64 m_capacity = 100;
    quint64 m_usedSpace = 0;
    quint64 m_freeSpace = 0;
    quint64 m_maxEstimate = 0;
    quint64 m_minEstimate = 0;
};

} // namespace vl::view
