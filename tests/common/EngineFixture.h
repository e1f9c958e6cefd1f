#pragma once

#include "vlBackupControl.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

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

    // Returns once the application has polled the engine twice since the
    // call: what the engine held by then was handed over and handled in the
    // first poll, and what that handling posted ran before the second. The
    // point after which an absence may be asserted.
    [[nodiscard]] static bool polledTwice(int milliseconds = 120000)
    {
        const size_t before = vlBackupControl_CallCount("vlBackup_GetEvents");
        return QTest::qWaitFor(
            [before] { return vlBackupControl_CallCount("vlBackup_GetEvents") >= before + 2; }, milliseconds);
    }

    static std::wstring wide(const QString& text) { return text.toStdWString(); }
    static QString journalArgument(const vl::engine::control::Call& call, size_t index)
    {
        return index < call.arguments.size() ? QString::fromStdWString(call.arguments[index]) : QString();
    }
};

} // namespace vl::test
