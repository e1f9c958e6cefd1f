#pragma once

#include <QObject>

namespace vl::model {

// Raised by any change in the backup options editor: a run is needed.
class NeedSyncModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(NeedSyncModel)

public:
    NeedSyncModel() = default;

    [[nodiscard]] bool isSyncNeeded() const { return syncNeeded_; }

public slots:
    void slot_setSyncNeeded() { syncNeeded_ = true; }
    void slot_setSyncNeeded(int) { syncNeeded_ = true; }

private:
    bool syncNeeded_ = false;
};

} // namespace vl::model
