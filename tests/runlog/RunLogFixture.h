#pragma once

#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "model/SyncStartModel.h"

#include "EngineFixture.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

namespace vl::test {

// Writes every signal of a run model as one short line, so that a scripted
// event sequence can be compared with the calls the model received.
class RunRecorder : public QObject
{
public:
    explicit RunRecorder(const vl::model::SyncStartModel* model)
    {
        using M = vl::model::SyncStartModel;
        using Part = vl::model::SSEP_syncType_t;
        connect(model, &M::signal_syncStarted, this, [this](int parts) { add("start", parts); });
        connect(model, &M::signal_syncMaxItemSetted, this, [this](int total, Part part) { add("max", total, part); });
        connect(model, &M::signal_syncProgressed, this, [this](int count, Part part) { add("progress", count, part); });
        connect(model, &M::signal_preSyncEnded, this, [this] { lines << QStringLiteral("preSyncEnd"); });
        connect(model, &M::signal_itemAdded, this, [this] { lines << QStringLiteral("itemAdded"); });
        connect(model, &M::signal_syncEnded, this,
            [this](const QString& status) { lines << QStringLiteral("end(%1)").arg(status); });
    }

    QStringList lines;

private:
    void add(const char* what, int first) { lines << QStringLiteral("%1(%2)").arg(QLatin1String(what)).arg(first); }
    void add(const char* what, int first, int second)
    {
        lines << QStringLiteral("%1(%2,%3)").arg(QLatin1String(what)).arg(first).arg(second);
    }
};

// A reset engine and an empty process-wide run log without its error flag.
class RunLogFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        log = vl::model::ModelLazyFactory::getSyncLogModel();
        log->clear();
        log->setError(false);
    }
    void TearDown() override
    {
        log->clear();
        log->setError(false);
        EngineFixture::TearDown();
    }

    // The run log, newest first, as "name|action|error" lines.
    QStringList logRows() const
    {
        QStringList rows;
        for (int row = 0; row < log->rowCount(); ++row) {
            const auto item = log->getAt(row);
            rows << QStringLiteral("%1|%2|%3")
                        .arg(item->getDiplayName())
                        .arg(item->getActionType(), 0, 16)
                        .arg(item->getErrorCode());
        }
        return rows;
    }

    QSharedPointer<vl::model::SyncLogModel> log;
};

} // namespace vl::test
