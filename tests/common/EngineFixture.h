#pragma once

#include "vlBackupControl.h"

#include <gtest/gtest.h>

#include <QString>

namespace vl::test {

// Every engine-driven test starts from a reset stand-in engine whose
// application events reach the callback on the test's own thread.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vlBackupControl_Reset();
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
    }
    void TearDown() override { vlBackupControl_Reset(); }

    static std::wstring wide(const QString& text) { return text.toStdWString(); }
    static QString journalArgument(const vl::engine::control::Call& call, size_t index)
    {
        return index < call.arguments.size() ? QString::fromStdWString(call.arguments[index]) : QString();
    }
};

} // namespace vl::test
