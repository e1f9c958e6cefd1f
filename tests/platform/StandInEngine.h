#pragma once

// Test helpers for the stand-in backup engine: a fresh engine on a temporary
// data folder with application events delivered on the test's thread.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vl::test {

inline std::wstring wide(const QString& text) { return text.toStdWString(); }

class StandInEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        vlAPP_SetEventCallBack(&StandInEngineTest::collect, this);
        vlBackupControl_ClearJournal();
    }

    void TearDown() override { vlBackupControl_Reset(); }

    std::wstring dataFolder() const { return wide(m_data.path()); }

    // A file with that content, its folders made; and a file's content.
    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The backup events waiting in the engine, each "event" element on its own.
    std::vector<std::wstring> backupEvents()
    {
        const std::wstring answer = vlBackup_GetEvents(250);
        std::vector<std::wstring> events;
        for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos; at = answer.find(L"<event ", at + 1))
            events.push_back(answer.substr(at, answer.find(L"<event ", at + 1) - at));
        return events;
    }

    // Backup events until one of type `last` (included), or until the time-out.
    std::vector<std::wstring> eventsUntil(const std::wstring& last, int timeoutMs = 20000)
    {
        std::vector<std::wstring> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& event : backupEvents()) {
                all.push_back(event);
                if (typeOf(event) == last)
                    return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no " << std::string(last.begin(), last.end());
        return all;
    }

    static std::wstring typeOf(const std::wstring& event)
    {
        const auto start = event.find(L"type=\"");
        if (start == std::wstring::npos)
            return {};
        const auto end = event.find(L'"', start + 6);
        return event.substr(start + 6, end - start - 6);
    }

    std::vector<std::wstring> appEvents;

private:
    static void collect(const wchar_t* event, void* user)
    {
        static_cast<StandInEngineTest*>(user)->appEvents.emplace_back(event ? event : L"");
    }

    QTemporaryDir m_data;
};

} // namespace vl::test
