#pragma once

#include "model/SyncOtherOptionsModel.h"

#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class SyncOptionsWidget;
}

namespace vl::model {
class SizeEstimatorModel;
class SyncFileOptionModel;
class SyncMailOptionsModel;
} // namespace vl::model

namespace vl::view {

class PleaseWaitDialog;
class SizeEstimatorWidget;

// The text as a link that looks like plain black text, so that a click on
// an option's label can tick its box.
QString Htmlise(QString text);

// The sync wizard's options page: mail program, file categories, browser
// favourites, wallpaper and start-up synchronisation, over the three option
// models of the wizard's controller, with the size estimate underneath.
// Every choice goes straight into its model; the page redraws whenever a
// model announces an update.
class SyncOptionsWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncOptionsWidget)

public:
    // The page's third ancestor is the wizard window, over which the
    // please-wait overlay is centred.
    SyncOptionsWidget(QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions,
        QSharedPointer<vl::model::SyncFileOptionModel> fileOptions,
        QSharedPointer<vl::model::SyncOtherOptionsModel> otherOptions,
        QSharedPointer<vl::model::SizeEstimatorModel> sizeEstimator, QWidget* parent);
    ~SyncOptionsWidget() override;

    // Source choices reach the model only once this has run.
    void connectMailer();

signals:
    void signal_openEmailOptions();
    void signal_openFileOptions();
    void signal_languageChanged();

public slots:
    void slot_setMailOptions();
    void slot_setFileOptions();
    void slot_setOtherOptions();
    void slot_setOtherOptionsChange(vl::model::SOOM_changed_t kind);
    void slot_localize();
    void slot_openEmailOptions();
    void slot_openFileOptions();
    // The combo's new current item; its id, not its text, names the source.
    void slot_mailerChangedByUser(int index);
    void slot_filetypeChanged(bool checked);
    void slot_browserUserChange();
    void slot_secureBrowseUserChange();
    void slot_wallpaperUserChange();
    void slot_autosyncUserChange();
    void slot_informUserBrowserOpen();
    void slot_stopAction();
    void slot_showPleaseWait(bool pWithStopActionButton);
    void slot_hidePleaseWait();

private slots:
    void slot_changedCursor();

private:
    void initWidget();
    void setFileOptions();
    void setOtherOptions();
    void showSelectedBrowser();
    void initConnections();
    [[nodiscard]] QWidget* wizardWindow() const;

    std::unique_ptr<Ui::SyncOptionsWidget> ui;
    QSharedPointer<vl::model::SyncMailOptionsModel> mailOptionsModel;
    QSharedPointer<vl::model::SyncFileOptionModel> fileOptionsModel;
    QSharedPointer<vl::model::SyncOtherOptionsModel> otherOptionsModel;
    QSharedPointer<vl::model::SizeEstimatorModel> sizeEstimatorModel;
    SizeEstimatorWidget* sizeEstimatorWidget = nullptr;
    bool userChangesEnabled = true;
    bool modelChangesEnabled = true;
    std::unique_ptr<PleaseWaitDialog> pleaseWaitDialog;
    // The sources the combo lists, once the model has named them.
    std::optional<QStringList> listedSources;
};

} // namespace vl::view
