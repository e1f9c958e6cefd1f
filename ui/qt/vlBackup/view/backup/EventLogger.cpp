#include "view/backup/EventLogger.h"

#include "model/EventLoggerModel.h"
#include "view/backup/EventLoggerTableView.h"
#include "view/shell/FileDialogs.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/ViewText.h"

#include "ui_EventLogger.h"

#include <QPointer>

namespace vl::view {

namespace {

// Tool tips are rich text; the engine's words in them are not markup.
QString richTip(const char* key) { return QStringLiteral("<html>%1</html>").arg(translate(key).toHtmlEscaped()); }

void showError(const char* key)
{
    MessageDialog message(nullptr);
    message.setOKCancelButton(VlWindow::OK_BUTTON);
    message.setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
    message.setInfo(QString::fromLatin1(key));
    message.exec();
}

} // namespace

EventLogger::EventLogger(QSharedPointer<vl::model::EventLoggerModel> model, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , m_ui(std::make_unique<Ui::EventLogger>())
    , m_model(std::move(model))
{
    m_ui->setupUi(this);
    m_tableView = new EventLoggerTableView(m_model, nullptr);
    m_tableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_ui->tableViewLayout->addWidget(m_tableView);
    connect(m_ui->eventLoggerClear, &QPushButton::clicked, this, &EventLogger::slot_clearButtonClicked);
    connect(m_ui->eventLoggerExport, &QPushButton::clicked, this, &EventLogger::slot_exportButtonClicked);
    slot_localize();
}

EventLogger::~EventLogger() = default;

void EventLogger::slot_localize()
{
    m_ui->eventLoggerClear->setText(translate("QT_BACKUP_BCKP_EVENTLOGGER_BUTTONCLEAR"));
    m_ui->eventLoggerClear->setToolTip(richTip("QT_BACKUP_BCKP_LH_EVENT_LOGGER_CLEAR"));
    m_ui->eventLoggerExport->setText(translate("QT_BACKUP_BCKP_EVENTLOGGER_BUTTONSAVE"));
    m_ui->eventLoggerExport->setToolTip(richTip("QT_BACKUP_BCKP_LH_EVENT_LOGGER_SAVE"));
}

EventLogger::Export EventLogger::exportLog()
{
    // The file choice runs the event loop, where the panel may go: nothing
    // of it is touched afterwards, the shared log is still written.
    const QSharedPointer<vl::model::EventLoggerModel> model = m_model;
    const QString path = FileDialogs::getSaveFileName(parentWidget(),
        translate("BCKP_EVENTLOGGER_MSGCONFIRMTITLESAVE"), translate("QT_BACKUP_BCKP_EVENTLOGGER_UNTITLED"),
        QStringLiteral("*.txt"));
    if (path.isEmpty())
        return Export::Cancelled;
    return model && model->writeTofile(path) ? Export::Saved : Export::Failed;
}

void EventLogger::slot_exportButtonClicked()
{
    if (exportLog() == Export::Failed)
        showError("QT_BACKUP_BCKP_EVENTLOGGER_SAVE_FAILED");
}

void EventLogger::slot_clearButtonClicked()
{
    const QPointer<EventLogger> self(this);
    // The model is shared: it outlives this panel if the panel goes during a dialog.
    const QSharedPointer<vl::model::EventLoggerModel> model = m_model;
    int answer = 0;
    {
        MessageDialog confirm(nullptr);
        confirm.setInfo(QStringLiteral("QT_BACKUP_BCKP_EVENTLOGGER_MSGCONFIRMCLEAR"));
        answer = confirm.exec();
    }
    if (!self)
        return;
    if (answer == 1) {
        // A log that was not saved as asked is not thrown away.
        const Export saved = exportLog();
        if (saved != Export::Saved) {
            showError(saved == Export::Cancelled ? "QT_BACKUP_BCKP_EVENTLOGGER_KEPT_NOT_SAVED"
                                                 : "QT_BACKUP_BCKP_EVENTLOGGER_KEPT_SAVE_FAILED");
            return;
        }
    }
    if (model)
        model->clear();
}

} // namespace vl::view
