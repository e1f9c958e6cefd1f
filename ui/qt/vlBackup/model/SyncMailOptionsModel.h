#pragma once

#include "model/MailerFolderItem.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace vl::core {
class SyncActionController;
}

namespace vl::model {

class EmailOptionTreeModel;
class SyncRule;

// What changed in the mail options; also what the views re-read.
enum SMOM_changed_t : int {
    SMOM_SOURCE = 0,
    SMOM_MAIL = 1,
    SMOM_CONTACT = 2,
    SMOM_CALENDAR = 3,
    SMOM_TASK = 4,
    SMOM_NOTE = 5,
    SMOM_POST = 6,
    SMOM_OWA = 7,
    SMOM_CANCEL = 8,
    SMOM_SAVE = 9,
};

// The mail part of a sync profile: the mail program, the item kinds it
// supports and those synchronised, their filters, and the Exchange / Outlook
// Web Access account. Changes are announced for the bridge to write; folder
// questions are relayed to it through signals.
class SyncMailOptionsModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncMailOptionsModel)

public:
    // The engine's item-kind bits of the kinds a mail program can hold.
    enum itemKind_t : int {
        ITEM_MAIL = 0x2,
        ITEM_CONTACT = 0x4,
        ITEM_NOTES = 0x20,
        ITEM_CALENDAR = 0x40,
        ITEM_TASK = 0x80,
        ITEM_POST = 0x4000,
    };

    SyncMailOptionsModel();
    ~SyncMailOptionsModel() override;

    [[nodiscard]] QString getSelectedSource() const { return m_selectedSource; }
    [[nodiscard]] QStringList getAvailableSource() const { return m_availableSources; }
    [[nodiscard]] QString getOWAMail() const { return m_owaMail; }
    [[nodiscard]] QString getOWAServer() const { return m_owaServer; }
    [[nodiscard]] QString getOWALogin() const { return m_owaLogin; }
    [[nodiscard]] QString getOWAPass() const { return m_owaPassword; }
    [[nodiscard]] int getOWAPort() const { return m_owaPort; }
    [[nodiscard]] bool getOwaConfigOk() const { return m_owaConfigOk; }
    [[nodiscard]] bool isOWAThroughOutlook() const { return m_owaThroughOutlook; }
    [[nodiscard]] int getMailDateFilter() const { return m_mailDateFilter; }
    [[nodiscard]] int getMailSizeFilter() const { return m_mailSizeFilter; }
    [[nodiscard]] int getCalendarDateFilter() const { return m_calendarDateFilter; }
    [[nodiscard]] bool isMailDateFiltered() const { return m_mailDateFiltered; }
    [[nodiscard]] bool isMailSizeFiltered() const { return m_mailSizeFiltered; }
    [[nodiscard]] bool isCalendarDateFiltered() const { return m_calendarDateFiltered; }

    [[nodiscard]] bool isMailToSync() const { return m_mail; }
    [[nodiscard]] bool isContactToSync() const { return m_contact; }
    [[nodiscard]] bool isCalendarToSync() const { return m_calendar; }
    [[nodiscard]] bool isTaskToSync() const { return m_task; }
    [[nodiscard]] bool isNoteToSync() const { return m_note; }
    [[nodiscard]] bool isPostToSync() const { return m_post; }
    [[nodiscard]] bool isItemTypeToSync(unsigned long itemType) const;

    [[nodiscard]] int getSupportedItems() const { return m_supportedItems; }
    [[nodiscard]] bool isMailSupported() const { return m_supportedItems & ITEM_MAIL; }
    [[nodiscard]] bool isContactSupported() const { return m_supportedItems & ITEM_CONTACT; }
    [[nodiscard]] bool isCalendarSupported() const { return m_supportedItems & ITEM_CALENDAR; }
    [[nodiscard]] bool isTaskSupported() const { return m_supportedItems & ITEM_TASK; }
    [[nodiscard]] bool isNoteSupported() const { return m_supportedItems & ITEM_NOTES; }
    [[nodiscard]] bool isPostSupported() const { return m_supportedItems & ITEM_POST; }

    // The text key naming a mail program; "QT_SYNC_IHM_TASK_NONE" for none or an unknown one.
    [[nodiscard]] static QString getSourceTag(const QString& source);

    // Each kind is forced off when the source does not support it.
    void syncMail(bool on);
    void syncContact(bool on);
    void syncCalendar(bool on);
    void syncTask(bool on);
    void syncNote(bool on);
    void syncPost(bool on);
    void syncItemType(unsigned long itemType, bool on);
    void setMailDateFilter(int days);
    void setMailSizeFilter(int bytes);
    void setCalendarDateFilter(int days);
    void setSupportedItems(int mask);

    // Flags that reach the engine with the next change of their kind.
    void setMailDateFiltered(bool on) { m_mailDateFiltered = on; }
    void setMailSizeFiltered(bool on) { m_mailSizeFiltered = on; }
    void setCalendarDateFiltered(bool on) { m_calendarDateFiltered = on; }
    void setOwaConfigOk(bool ok) { m_owaConfigOk = ok; }
    void setOWAThroughOutlook(bool on) { m_owaThroughOutlook = on; }

    void setOWAConfig(QString address, QString server, QString login, QString password, int port);
    void setSelectedSource(const QString& source);

    void clearAvailableSource() { m_availableSources.clear(); }
    void addAvailableSource(const QString& id) { m_availableSources.append(id); }

    // The mail part of the size estimate.
    [[nodiscard]] QSharedPointer<SyncRule> getSyncRule() const { return m_rule; }

    // Attaches the mail options dialog's folder tree.
    void setTreeModel(QSharedPointer<EmailOptionTreeModel> tree);
    // Ends a long operation of the tree.
    void stopAction();

    [[nodiscard]] QList<MailerFolderItem> getFolders();
    [[nodiscard]] bool isFolderSelected(QString id, QString parentId);
    void setFolderSelected(QString id, QString parentId, bool selected);

    void beginUpdate();
    void endUpdate();

    void initializeData();
    void forceSave();
    void cancelModifications();

signals:
    void signal_modelChanged(vl::model::SMOM_changed_t kind = vl::model::SMOM_SAVE);
    void signal_modelUpdated(vl::model::SMOM_changed_t kind = vl::model::SMOM_SAVE);
    void signal_getMailerFolders(QList<vl::model::MailerFolderItem>& folders);
    void signal_isFolderSelected(QString id, QString parentId, bool& selected);
    void signal_setFolderSelected(QString id, QString parentId, bool selected);
    void signal_exchangeAdvanced(bool throughOutlook);
    void signal_exchangeThroughOutlook();
    void signal_modelInitialized();

private:
    void storeItemFlag(bool& flag, int bit, bool on, SMOM_changed_t kind);
    void storeFilter(int& filter, int value, SMOM_changed_t kind);
    void announce(SMOM_changed_t kind);
    void announceRuleChange();
    // Asks for the Exchange settings; false when they are still not accepted.
    bool acceptExchangeSettings();

    int m_updateDepth = 0;
    QStringList m_availableSources;
    QString m_selectedSource;
    int m_supportedItems = 0;
    bool m_mail = false;
    int m_mailDateFilter = 0;
    int m_mailSizeFilter = 0;
    bool m_contact = false;
    bool m_calendar = false;
    int m_calendarDateFilter = 0;
    bool m_task = false;
    bool m_note = false;
    bool m_post = false;
    bool m_mailDateFiltered = false;
    bool m_mailSizeFiltered = false;
    bool m_calendarDateFiltered = false;
    bool m_updating = false;
    bool m_owaThroughOutlook = false;
    QString m_owaMail;
    QString m_owaServer;
    QString m_owaLogin;
    QString m_owaPassword;
    int m_owaPort = 0;
    bool m_owaConfigOk = false;
    // Held weakly: the tree holds these options, and a cycle would keep both alive.
    QWeakPointer<EmailOptionTreeModel> m_tree;
    QSharedPointer<SyncRule> m_rule;
    QSharedPointer<vl::core::SyncActionController> m_actionController;
};

} // namespace vl::model

Q_DECLARE_METATYPE(vl::model::SMOM_changed_t)
