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

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <stdexcept>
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

    // The longest wait for an engine event: a run of the sanitizer build on a
    // busy machine is slow, and a wait ends as soon as its event is there.
    static constexpr int kEventWaitMs = 120000;

    // What a bounded wait read: the events up to and with the awaited one,
    // or every event until the time ran out.
    struct Awaited {
        std::vector<std::wstring> events;
        bool timedOut = false;
        // "timed out after N s waiting for X; saw: ..." when it timed out.
        std::string account;
    };

    // Backup events until the first of type `type` that holds `part`
    // (included), or until the time-out. The events read past it are kept
    // for the next read: the engine hands over a whole batch at once.
    Awaited awaitEvent(const std::wstring& type, const std::wstring& part = {}, int timeoutMs = kEventWaitMs)
    {
        Awaited awaited;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::vector<std::wstring> batch = backupEvents();
            for (auto event = batch.begin(); event != batch.end(); ++event) {
                awaited.events.push_back(std::move(*event));
                if (typeOf(awaited.events.back()) == type && awaited.events.back().find(part) != std::wstring::npos) {
                    m_unread.assign(std::make_move_iterator(event + 1), std::make_move_iterator(batch.end()));
                    return awaited;
                }
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        awaited.timedOut = true;
        awaited.account = timedOutAccount(type, part, timeoutMs, awaited.events);
        return awaited;
    }

    // The events until the awaited one, as awaitEvent reads them. When the
    // time runs out the test stops there, saying so, where, and what it saw,
    // rather than going on to name a fault of a run that never ended.
    std::vector<std::wstring> eventsUntil(const std::wstring& type, const std::wstring& part = {},
        int timeoutMs = kEventWaitMs, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        Awaited awaited = awaitEvent(type, part, timeoutMs);
        if (awaited.timedOut)
            throw TimedOut(std::string(file) + ':' + std::to_string(line) + ": " + awaited.account);
        return std::move(awaited.events);
    }

    // Deletes the profile `name` and waits for the deletion's end or its
    // refusal: the engine removes the profile as a job of its own once the
    // call has answered. The events read meanwhile, the end with them, are
    // kept for the next read. The call's answer.
    std::wstring deleteProfile(const std::wstring& name, int timeoutMs = kEventWaitMs,
        const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        const std::wstring answer = vlBackup_DeleteProfile(name.c_str());
        const std::wstring ofIt = L" name=\"" + name + L"\"";
        const auto isEnd = [&ofIt](const std::wstring& event) {
            const std::wstring type = typeOf(event);
            return (type == L"deleteprofile_end" || type == L"deleteprofile_error") && event.find(ofIt) != std::wstring::npos;
        };
        std::vector<std::wstring> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (auto& event : backupEvents())
                seen.push_back(std::move(event));
            if (std::any_of(seen.begin(), seen.end(), isEnd))
                break;
            if (std::chrono::steady_clock::now() >= deadline)
                throw TimedOut(std::string(file) + ':' + std::to_string(line) + ": "
                    + timedOutAccount(L"deleteprofile_end or deleteprofile_error", ofIt, timeoutMs, seen));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_unread = std::move(seen);
        return answer;
    }

    // Makes an online account, or signs in to one, and waits for the end:
    // the engine does either as a job of its own once the call has answered.
    // The events until that end, the end last; those read past it are kept.
    std::vector<std::wstring> createOnlineAccount(const wchar_t* email, const wchar_t* password,
        const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        vlBackup_OnlineCreateAccount(email, password, L"0", L"en_US");
        return eventsUntil(L"create_online_account_end_event", {}, kEventWaitMs, file, line);
    }
    std::vector<std::wstring> signInOnline(const wchar_t* email, const wchar_t* password,
        const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        vlBackup_OnlineSetCredential(email, password);
        return eventsUntil(L"online_set_credential_end_event", {}, kEventWaitMs, file, line);
    }

    // Waits until `done` holds, a state the engine's work leaves; when the
    // time runs out the test stops there, saying what it waited for.
    static void waitFor(const std::function<bool()>& done, const char* what, int timeoutMs = kEventWaitMs,
        const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw TimedOut(std::string(file) + ':' + std::to_string(line) + ": timed out after "
                    + std::to_string(timeoutMs / 1000) + " s waiting for " + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Thrown out of a test body by a wait that ran out of time: GoogleTest
    // reports it as the test's failure, with this text.
    struct TimedOut : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static std::string timedOutAccount(
        const std::wstring& type, const std::wstring& part, int timeoutMs, const std::vector<std::wstring>& seen)
    {
        const auto narrow = [](const std::wstring& text) { return QString::fromStdWString(text).toStdString(); };
        std::string account = "timed out after " + std::to_string(timeoutMs / 1000) + " s waiting for " + narrow(type)
            + (part.empty() ? std::string() : " with " + narrow(part)) + "; saw: ";
        if (seen.empty())
            return account + "no event";
        // The first and the last events whole; those between, counted.
        constexpr std::size_t kEnds = 10;
        account += std::to_string(seen.size()) + " events";
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (i == kEnds && seen.size() > 2 * kEnds) {
                account += "\n  ... " + std::to_string(seen.size() - 2 * kEnds) + " more ...";
                i = seen.size() - kEnds;
            }
            std::string event = narrow(seen[i]);
            // The last event of an answer holds the answer's end.
            if (const auto end = event.rfind("</events>"); end != std::string::npos)
                event.erase(end);
            account += "\n  " + event;
        }
        return account;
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
