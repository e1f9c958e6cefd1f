#pragma once

// Test helpers for the stand-in backup engine: a fresh engine on a temporary
// data folder with application events delivered on the test's thread.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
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

    // Makes and opens the profile `name` backing up `folder`, keeping
    // `revisions` older versions.
    void openProfileOn(const QString& folder, const wchar_t* name, const wchar_t* password, int revisions)
    {
        const wchar_t* success = L"<result><status>SUCCESS</status></result>";
        ASSERT_STREQ(vlBackup_CreateProfile(name, password, L""), L"SUCCESS");
        ASSERT_STREQ(vlBackup_SetCurrentProfile(name, password), success);
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"%1\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" nbRevisionToKeep=\"%2\"/><syncRules>"
                                           "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%3"
                                           "</target></targets><filters/></syncRule></syncRules></options></profile>")
                                .arg(QString::fromWCharArray(name))
                                .arg(revisions)
                                .arg(folder);
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), success);
        backupEvents();
    }

    // The texts of the `name` elements of a read-items answer for `id`.
    static QStringList itemTexts(const QString& id, const QString& name)
    {
        const QString answer = QString::fromWCharArray(
            vlBackup_ReadItems(wide(QStringLiteral("<children><id>%1</id></children>").arg(id)).c_str(), 0));
        QStringList texts;
        const QRegularExpression element(QLatin1Char('<') + name + QStringLiteral(">([^<]*)<"));
        for (auto it = element.globalMatch(answer); it.hasNext();)
            texts << it.next().captured(1);
        return texts;
    }

    // The backup events not handed out yet, each "event" element on its own:
    // those an earlier read took past the one it waited for, then the engine's.
    std::vector<std::wstring> backupEvents()
    {
        std::vector<std::wstring> events = std::move(m_unread);
        m_unread.clear();
        const std::wstring answer = vlBackup_GetEvents(250);
        for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos; at = answer.find(L"<event ", at + 1))
            events.push_back(answer.substr(at, answer.find(L"<event ", at + 1) - at));
        return events;
    }

    // Backup events until the first of type `type` that holds `part`
    // (included), or until the time-out. The events read past it are kept
    // for the next read: the engine hands over a whole batch at once.
    std::vector<std::wstring> eventsUntil(
        const std::wstring& type, const std::wstring& part = {}, int timeoutMs = 20000)
    {
        std::vector<std::wstring> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::wstring> batch = backupEvents();
            for (auto event = batch.begin(); event != batch.end(); ++event) {
                all.push_back(std::move(*event));
                if (typeOf(all.back()) == type && all.back().find(part) != std::wstring::npos) {
                    m_unread.assign(std::make_move_iterator(event + 1), std::make_move_iterator(batch.end()));
                    return all;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no " << std::string(type.begin(), type.end())
                      << (part.empty() ? std::string() : " with " + QString::fromStdWString(part).toStdString());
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
    std::vector<std::wstring> m_unread;
};

} // namespace vl::test
