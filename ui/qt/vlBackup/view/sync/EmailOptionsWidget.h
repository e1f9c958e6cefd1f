#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLineEdit;
class QStringListModel;
class QTreeView;

namespace Ui {
class EmailOptionsWidget;
}

namespace vl::model {
class EmailOptionTreeModel;
class SizeEstimatorModel;
class SyncMailOptionsModel;
} // namespace vl::model

namespace vl::view {

// The sync line's mail options: the mail program, the kinds of items, the
// mail and calendar filters and the mail folders. Every change goes into the
// mail options model at once and the model's update notice refreshes the
// controls; OK commits what the engine holds pending, every other way out
// discards it.
class EmailOptionsWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(EmailOptionsWidget)

public:
    EmailOptionsWidget(QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions,
        QSharedPointer<vl::model::SizeEstimatorModel> sizeEstimator, QWidget* parent);
    ~EmailOptionsWidget() override;

    // Source choices reach the model only once this has run.
    void connectMailer();
    // The filter numbers, each time the dialog is shown.
    void setDefaultData();
    void initAllData();
    void setItemTypes();
    void modelSizeEmailOptions();
    // Groups: 1 mail size, 2 mail age, 4 calendar age.
    void filterControl(unsigned char groups, bool enable);

signals:
    void signal_languageChanged();
    void signal_exchangeAdvanced();
    void signal_actionStarted(bool pWithStopActionButton);
    void signal_actionEnded();

public slots:
    void slot_quitApplication() override;
    void slot_showPleaseWait(bool pWithStopActionButton) override;
    void slot_hidePleaseWait() override;
    void slot_clickOkButton() override;
    void slot_clickCancelButton() override;
    void slot_setMailOptions();
    void slot_openExchange();
    void slot_localize();
    // Whoever ends the dialog without OK discards, like Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slot_changeEmail();
    void slot_checkEmail();
    void slot_checkContact();
    void slot_checkCalendar();
    void slot_checkTask();
    void slot_checkNotes();
    void slot_checkPost();
    void slot_checkDayEmail();
    void slot_checkSizeEmail();
    void slot_checkDayCalendar();
    void slot_setDaysEmail();
    void slot_setSizesEmail();
    void slot_setSizesEmailConverted();
    void slot_setDaysCalendar();

private:
    struct FilterGroup {
        QCheckBox* box;
        QList<QWidget*> values;
        QLineEdit* field;
    };
    [[nodiscard]] FilterGroup filterGroup(unsigned char group) const;
    void switchFilter(unsigned char group, const QString& proposal);
    // The size in the field times the current unit, in bytes; 64 bits so
    // that what the engine cannot take is seen rather than wrapped.
    [[nodiscard]] qint64 mailSizeInBytes() const;
    // Number and unit that show the model's size exactly.
    void showMailSize();
    // A size the engine cannot take: the whole size row goes back to the model.
    void refuseMailSize();
    void closeQuietly();

    std::unique_ptr<Ui::EmailOptionsWidget> m_ui;
    QWidget* m_sizeEstimator = nullptr;
    QSharedPointer<QTreeView> m_treeView;
    QStringList m_unitNames;
    QStringListModel* m_unitModel = nullptr;
    QSharedPointer<vl::model::SyncMailOptionsModel> m_mailOptions;
    QSharedPointer<vl::model::EmailOptionTreeModel> m_treeModel;
    QSharedPointer<vl::model::SizeEstimatorModel> m_sizeEstimatorModel;
    bool m_ready = false;
    // The source list is filled from the first non-empty answer and then kept.
    bool m_sourcesListed = false;
    bool m_closingQuietly = false;
};

} // namespace vl::view
