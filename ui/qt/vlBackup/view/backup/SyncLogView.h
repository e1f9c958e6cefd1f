#pragma once

#include <QSharedPointer>
#include <QTableView>

namespace vl::model {
class SyncLogModel;
}

namespace vl::view {

// The items a run handled, newest on top: the action with its success or
// error picture and the item's name, in the view's width: it never scrolls
// sideways, and a long name loses its middle. It only shows the process-wide run log;
// nothing in it can be selected, sorted, edited or focused.
class SyncLogView : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncLogView)

public:
    explicit SyncLogView(QWidget* parent = nullptr);
    ~SyncLogView() override;

    // Empties the run log, for every view of it.
    void initializeLog();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    virtual void slot_doubleClicked(const QModelIndex& index);

private:
    // The action column fits the longest action text in the current font
    // and language, within a quarter of the width; the name column takes
    // the rest, so that paths keep their folders.
    void fitActionColumn();
    void measureActionTexts();

    int m_actionTextWidth = 0;

    QSharedPointer<vl::model::SyncLogModel> m_model;
};

} // namespace vl::view
