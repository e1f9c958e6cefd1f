/*
 * Holds the mail part of a sync profile and turns setter calls into signals. A setter stores its
 * value and announces the kind of change; item and filter setters also make the mailer rule
 * signal, which the size estimator follows. Choosing a source is the longest path: Exchange
 * settings must be accepted first, then the engine is asked for the supported kinds before the
 * selected ones, inside a beginUpdate/endUpdate pair that replaces single announcements with one
 * refresh. Folder questions and the Exchange dialogs are answered by listeners while the signal is
 * still being emitted.
 */
#include "model/SyncMailOptionsModel.h"

#include "engine/SyncActionController.h"
#include "model/EmailOptionTreeModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncRule.h"

namespace vl::model {

namespace {

const QString kExchange = QStringLiteral("exchange");
constexpr int kDefaultOwaPort = 443;

} // namespace

// The rule is handed to the size estimator at once, so that its later signals can change the
// estimate.
SyncMailOptionsModel::SyncMailOptionsModel()
    : m_rule(QSharedPointer<SyncRule>::create(LOCAL, MAILER))
    , m_actionController(vl::core::SyncActionController::getInstance())
{
    ModelLazyFactory::getSizeEstimatorModel()->addSyncRule(m_rule);
}

SyncMailOptionsModel::~SyncMailOptionsModel() = default;

// The caller must keep the tree alive; once it is gone, stopAction does nothing.
void SyncMailOptionsModel::setTreeModel(QSharedPointer<EmailOptionTreeModel> tree) { m_tree = tree; }

void SyncMailOptionsModel::stopAction()
{
    if (const auto tree = m_tree.toStrongRef())
        tree->stopAction();
}

// Matches one exact kind, not a mask: ITEM_MAIL | ITEM_CONTACT is 0x6, fits no case and gives
// false.
bool SyncMailOptionsModel::isItemTypeToSync(unsigned long itemType) const
{
    switch (itemType) {
    case ITEM_MAIL: return m_mail;
    case ITEM_CONTACT: return m_contact;
    case ITEM_CALENDAR: return m_calendar;
    case ITEM_NOTES: return m_note;
    case ITEM_TASK: return m_task;
    case ITEM_POST: return m_post;
    default: return false;
    }
}

QString SyncMailOptionsModel::getSourceTag(const QString& source)
{
    if (source == QLatin1String("outlook_express"))
        return QStringLiteral("QT_SYNC_SOURCE_PIM_OUTLOOK_EXPRESS_TAG");
    if (source == QLatin1String("outlook"))
        return QStringLiteral("QT_SYNC_SOURCE_PIM_OUTLOOK_TAG");
    if (source == QLatin1String("windows_mail"))
        return QStringLiteral("QT_SYNC_SOURCE_PIM_WINDOWS_MAILCONTACTCALENDAR_TAG");
    if (source == kExchange)
        return QStringLiteral("QT_SYNC_SOURCE_PIM_EXCHANGE_TAG");
    return QStringLiteral("QT_SYNC_IHM_TASK_NONE");
}

// During an update both signals are dropped, not queued; endUpdate sends one general refresh
// instead. Otherwise the changed signal goes first, so directly connected writers run before the
// views re-read.
void SyncMailOptionsModel::announce(SMOM_changed_t kind)
{
    if (m_updating)
        return;
    emit signal_modelChanged(kind);
    emit signal_modelUpdated(kind);
}

// The rule is never muted, so this always reaches the size estimator.
void SyncMailOptionsModel::announceRuleChange() { m_rule->reactivateChangeSignalEmission(true); }

void SyncMailOptionsModel::storeItemFlag(bool& flag, int bit, bool on, SMOM_changed_t kind)
{
    // With a supported mask of 0x6, syncCalendar(true) tests 0x6 & 0x40, gets 0 and stores false.
    // The mask therefore has to be set before the item flags.
    flag = on && (m_supportedItems & bit);
    announce(kind);
    // Not held back by an open update, so the estimate also follows values loaded from the engine.
    announceRuleChange();
}

void SyncMailOptionsModel::storeFilter(int& filter, int value, SMOM_changed_t kind)
{
    filter = value;
    announce(kind);
    announceRuleChange();
}

void SyncMailOptionsModel::syncMail(bool on) { storeItemFlag(m_mail, ITEM_MAIL, on, SMOM_MAIL); }

void SyncMailOptionsModel::syncContact(bool on) { storeItemFlag(m_contact, ITEM_CONTACT, on, SMOM_CONTACT); }

void SyncMailOptionsModel::syncCalendar(bool on) { storeItemFlag(m_calendar, ITEM_CALENDAR, on, SMOM_CALENDAR); }

void SyncMailOptionsModel::syncTask(bool on) { storeItemFlag(m_task, ITEM_TASK, on, SMOM_TASK); }

void SyncMailOptionsModel::syncNote(bool on) { storeItemFlag(m_note, ITEM_NOTES, on, SMOM_NOTE); }

void SyncMailOptionsModel::syncPost(bool on) { storeItemFlag(m_post, ITEM_POST, on, SMOM_POST); }

// The matching on/off flag announces nothing by itself; set it before the value if both are to go
// out with this signal.
void SyncMailOptionsModel::setMailDateFilter(int days) { storeFilter(m_mailDateFilter, days, SMOM_MAIL); }

void SyncMailOptionsModel::setMailSizeFilter(int bytes) { storeFilter(m_mailSizeFilter, bytes, SMOM_MAIL); }

void SyncMailOptionsModel::setCalendarDateFilter(int days) { storeFilter(m_calendarDateFilter, days, SMOM_CALENDAR); }

void SyncMailOptionsModel::syncItemType(unsigned long itemType, bool on)
{
    switch (itemType) {
    case ITEM_MAIL: syncMail(on); break;
    case ITEM_CONTACT: syncContact(on); break;
    case ITEM_CALENDAR: syncCalendar(on); break;
    case ITEM_NOTES: syncNote(on); break;
    case ITEM_TASK: syncTask(on); break;
    case ITEM_POST: syncPost(on); break;
    default: break;
    }
    // Reached for an unknown kind too, which changes no flag but still makes the rule signal.
    announceRuleChange();
}

// Leaves the item flags as they are; they are checked against the new mask when next stored.
void SyncMailOptionsModel::setSupportedItems(int mask)
{
    m_supportedItems = mask;
    if (!m_updating)
        emit signal_modelUpdated(SMOM_SAVE);
    announceRuleChange();
}

void SyncMailOptionsModel::setOWAConfig(QString address, QString server, QString login, QString password, int port)
{
    m_owaMail = std::move(address);
    m_owaServer = std::move(server);
    m_owaLogin = std::move(login);
    m_owaPassword = std::move(password);
    m_owaPort = port;
    announce(SMOM_OWA);
}

// Both emissions need direct connections, because the flags their listeners set are read right
// after them.
bool SyncMailOptionsModel::acceptExchangeSettings()
{
    m_actionController->retrieveOWAConf(this);
    if (!m_owaServer.isEmpty()) {
        // The wizard asks the user and sets the through-Outlook flag before this returns.
        emit signal_exchangeThroughOutlook();
        // Without Outlook in between, the loaded account is dropped and the dialog starts from
        // empty fields and port 443.
        if (!m_owaThroughOutlook) {
            m_owaMail.clear();
            m_owaServer.clear();
            m_owaLogin.clear();
            m_owaPassword.clear();
            m_owaPort = kDefaultOwaPort;
        }
    }
    // The settings dialog runs modally inside this emission and records the engine's verdict.
    emit signal_exchangeAdvanced(m_owaThroughOutlook);
    if (m_owaConfigOk)
        return true;
    // A refusal leaves the selected source unchanged, so the views are told to re-read.
    emit signal_modelUpdated(SMOM_OWA);
    return false;
}

void SyncMailOptionsModel::setSelectedSource(const QString& source)
{
    // The dialog is skipped while m_owaConfigOk is set. A refusal returns before the new source is
    // stored.
    if (source == kExchange && !m_owaConfigOk && !acceptExchangeSettings())
        return;

    m_selectedSource = source;
    // Sent before the engine is asked for items, so a directly connected listener has dealt with
    // the new source by then.
    if (!m_updating)
        emit signal_modelChanged(SMOM_SOURCE);

    // The supported mask comes first because storeItemFlag checks the selected kinds against it.
    // Inside this pair, loaded values are not announced as changes to write.
    beginUpdate();
    m_actionController->retrieveSupportedItemsMailer(this);
    m_actionController->retrieveSelectedItemsMailer(this);
    endUpdate();
    announceRuleChange();
}

// The listener fills the list through the reference, which needs a direct connection; with no
// listener the list stays empty.
QList<MailerFolderItem> SyncMailOptionsModel::getFolders()
{
    QList<MailerFolderItem> folders;
    emit signal_getMailerFolders(folders);
    return folders;
}

bool SyncMailOptionsModel::isFolderSelected(QString id, QString parentId)
{
    // Stays false when no listener answers.
    bool selected = false;
    emit signal_isFolderSelected(std::move(id), std::move(parentId), selected);
    return selected;
}

void SyncMailOptionsModel::setFolderSelected(QString id, QString parentId, bool selected)
{
    emit signal_setFolderSelected(std::move(id), std::move(parentId), selected);
}

void SyncMailOptionsModel::beginUpdate()
{
    m_updating = true;
    ++m_updateDepth;
}

void SyncMailOptionsModel::endUpdate()
{
    // Calls nest: with two updates open, the first end takes the depth from 2 to 1 and returns,
    // the second reaches 0 and sends the refresh.
    if (--m_updateDepth >= 1)
        return;
    // Still marked as updating, so a listener that calls a setter writes nothing back.
    emit signal_modelUpdated(SMOM_SAVE);
    m_updateDepth = 0;
    m_updating = false;
}

void SyncMailOptionsModel::initializeData()
{
    m_actionController->retrieveAvailableMailer(this);
    // With no mail program available, initialisation ends here and signal_modelInitialized is not
    // sent.
    if (m_availableSources.isEmpty())
        return;
    m_actionController->retrieveSelectedMailer(this);
    // Every new sync profile starts without a mail program.
    setSelectedSource(QString());
    emit signal_modelInitialized();
    announceRuleChange();
}

// Bypasses announce, so it is sent even during an update.
void SyncMailOptionsModel::forceSave() { emit signal_modelChanged(SMOM_SAVE); }

void SyncMailOptionsModel::cancelModifications()
{
    // The cancel goes out first, so that the mail program read back below is the one left after
    // the pending changes are dropped.
    emit signal_modelChanged(SMOM_CANCEL);
    // The engine has dropped the Exchange settings with the other pending
    // changes: choosing Exchange again must ask for them again.
    m_owaConfigOk = false;
    m_actionController->retrieveSelectedMailer(this);
    announceRuleChange();
}

} // namespace vl::model
