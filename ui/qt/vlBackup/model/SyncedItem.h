#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace vl::model {

// One item handled by a run, as the run log shows it: its name, what was done
// to it and whether it failed. Action and type are kept as the engine's codes
// and words; the log asks for their text keys when it shows them.
class SyncedItem
{
public:
    SyncedItem() = default;
    virtual ~SyncedItem() = default;
    SyncedItem(const SyncedItem&) = default;
    SyncedItem& operator=(const SyncedItem&) = default;

    void setName(QString name) { m_name = std::move(name); }
    [[nodiscard]] const QString& getDiplayName() const { return m_name; }

    void setActionType(int action) { m_action = action; }
    [[nodiscard]] int getActionType() const { return m_action; }
    // Being backed up, updated, deleted or moved: the engine has not said how it ended.
    [[nodiscard]] bool isUnderWay() const
    {
        return m_action == 0x100 || m_action == 0x103 || m_action == 0x104 || m_action == 0x106;
    }

    // 0 is success; anything else is a failed item.
    void setErrorCode(int code) { m_errorCode = code; }
    [[nodiscard]] int getErrorCode() const { return m_errorCode; }
    [[nodiscard]] int getTranslatableErrorCode() const { return 0; }

    // For a file a run did not write: the engine's word for why (such as
    // "DAMAGED"); empty for every other item.
    void setFailureCause(QString cause) { m_failureCause = std::move(cause); }
    [[nodiscard]] const QString& getFailureCause() const { return m_failureCause; }

    // The engine's item type word, such as "ITEM_FILE".
    void setType(QString type) { m_type = std::move(type); }
    // The item-kind bit of the type word, 0 when no word matches.
    [[nodiscard]] int getType() const;

    [[nodiscard]] QString translateTypeToTranslatebleTag(QString type) const;
    [[nodiscard]] QString getTranslatableType() const { return translateTypeToTranslatebleTag(m_type); }
    [[nodiscard]] QString translateActionToTranslatebleTag(int code) const;
    [[nodiscard]] QString getTranslatableActionType() const { return translateActionToTranslatebleTag(m_action); }
    // Every text key an action can show, the unknown one included.
    [[nodiscard]] static QStringList actionTextKeys();

private:
    QString m_name = QStringLiteral("NoName");
    int m_action = 0;
    int m_errorCode = 0;
    QString m_type;
    QString m_failureCause;
};

} // namespace vl::model
