#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace vl::model {

// One restore request: where to, and which items (ids) or which selection (targets text).
class RestoreModel : public QObject
{
public:
    RestoreModel() = default;

    void setPath(QString path) { m_path = std::move(path); }
    [[nodiscard]] QString getPath() const { return m_path; }
    void setTargets(QString targets) { m_targets = std::move(targets); }
    [[nodiscard]] QString getTargets() const { return m_targets; }

    // Moves the id to the end; an id is never held twice.
    void addItemId(QString id);
    void removeItemId(QString id);
    void clearItemId() { m_itemIds.clear(); }
    // A null text outside the list.
    [[nodiscard]] QString getItemAt(int index) const;

    // Why the engine refused to start this restore, in its words; empty when it did not.
    void setRefusal(QString reason) { m_refusal = std::move(reason); }
    [[nodiscard]] const QString& refusal() const { return m_refusal; }

private:
    QString m_path;
    QStringList m_itemIds;
    QString m_targets;
    QString m_refusal;
};

} // namespace vl::model
