#pragma once

// The scripted sync engine as a program finds it (a fresh one, or restarted):
// a sync engine on this machine, in a person's own home, XDG data folder and
// drive, driven through its C interface as the program drives it.

#include "vlSync.h"
#include "vlSyncControl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace vl::test {

class SyncMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : { "home", "data", "drive" })
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
        saved = { qgetenv("HOME"), qgetenv("XDG_DATA_HOME") };
        qputenv("HOME", path("home").toLocal8Bit());
        qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
        vlSyncControl_Restart();
        s_unread.clear();
    }

    void TearDown() override
    {
        vlSyncControl_Reset();
        qputenv("HOME", saved.first);
        qputenv("XDG_DATA_HOME", saved.second);
        // Names that are not UTF-8 are beyond what QTemporaryDir can remove.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(root.path()).toStdString(), ignored);
    }

    [[nodiscard]] QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    [[nodiscard]] QString path(const char* relative) const { return path(QString::fromUtf8(relative)); }
    [[nodiscard]] std::wstring drive() const { return path("drive").toStdWString(); }
    [[nodiscard]] QString profileFolder(const QString& profile) const
    {
        return path("drive/VelmoraData/profiles/") + profile;
    }

    static bool write(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }

    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    static std::wstring status() { return vlSync_GetLastAPIResult_XML(); }

    // How many times `what` stands in `text`.
    static int occurrences(const std::wstring& text, const std::wstring& what)
    {
        int found = 0;
        for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size()))
            ++found;
        return found;
    }

    // The longest wait for a run's events: the sanitizer build on a busy
    // machine is slow, and a wait ends as soon as its text is there.
    static constexpr int kEventWaitMs = 120000;
    // What the last wait read past the text it waited for, as an answer of its own.
    static inline std::wstring s_unread;

    // Thrown out of a test body by a wait that ran out of time: GoogleTest
    // reports it as the test's failure, with this text.
    struct TimedOut : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Every event up to the text that ends them, in order. When the time
    // runs out the test stops there, saying so, where, and what it saw,
    // rather than going on to name a fault of a run that never ended.
    // The events an answer held past the awaited one are kept, whole, for
    // the next wait: the engine hands over a batch at once.
    static std::wstring eventsUntil(
        const std::wstring& last, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        std::wstring all;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            std::wstring answer = s_unread.empty() ? std::wstring(vlSync_GetEvents(10)) : std::exchange(s_unread, {});
            if (const auto at = answer.find(last); at != std::wstring::npos) {
                if (const auto next = answer.find(L"<event ", at); next != std::wstring::npos) {
                    s_unread = L"<events>" + answer.substr(next);
                    answer = answer.substr(0, next) + L"</events>";
                }
                return all + answer;
            }
            all += answer;
            if (clock.elapsed() >= kEventWaitMs)
                break;
            QThread::msleep(5);
        }
        // The start and the end of what it saw; the rest, counted.
        constexpr std::size_t kEnds = 2000;
        std::wstring seen = all.empty() ? std::wstring(L"no event") : all;
        if (seen.size() > 2 * kEnds)
            seen = seen.substr(0, kEnds) + L"\n  ... " + std::to_wstring(seen.size() - 2 * kEnds)
                + L" characters more ...\n" + seen.substr(seen.size() - kEnds);
        throw TimedOut(std::string(file) + ':' + std::to_string(line) + ": timed out after "
            + std::to_string(kEventWaitMs / 1000) + " s waiting for " + QString::fromStdWString(last).toStdString()
            + "; saw: " + QString::fromStdWString(seen).toStdString());
    }

    // The engine started on the drive, and the profile "Travel" made and
    // opened, taking every file whatever its type.
    void openTravelForEveryFile() const
    {
        vlSync_Start(drive().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Travel", L"4711", L"", 1, -1);
        ASSERT_EQ(status(), L"");
        ASSERT_EQ(open(L"Travel", L"4711"), L"");
        vlSync_File_SetFileTypeToSync(0x1000, true, -1);
        vlSync_Option_Save(-1);
        ASSERT_EQ(status(), L"");
    }

    // Makes the profile current and opens it; answers the engine's status.
    // The tests' homes keep their files at the top: an opened profile
    // synchronises the whole home, not the program's first choice of its
    // Documents (openAsMade leaves the choice as it is).
    static std::wstring open(const wchar_t* profile, const wchar_t* pin)
    {
        const std::wstring opened = openAsMade(profile, pin);
        if (opened.empty()) {
            vlSync_File_AddFolderToSync(QString::fromLocal8Bit(qgetenv("HOME")).toStdWString().c_str(), -1);
            vlSync_Option_Save(-1);
        }
        return opened;
    }

    static std::wstring openAsMade(const wchar_t* profile, const wchar_t* pin)
    {
        vlSync_SetCurentProfile_CheckValidity(profile, -1);
        vlSync_LoadCurrentProfile(pin, -1);
        return status();
    }

    // Synchronises; answers the events, up to its end, whole or not.
    static std::wstring synchronise()
    {
        vlSync_StartSync(0);
        return eventsUntil(L"<sync state=\"end\"");
    }

    // Restores into `folder` (the files' own places when empty); answers the
    // events, up to its end, whole or not.
    static std::wstring restoreInto(const QString& folder)
    {
        vlSync_File_StartRestore(folder.toStdWString().c_str());
        if (!status().empty())
            return status();
        return eventsUntil(L"<restore state=\"end\"");
    }

    // Deletes a profile as the program does: the answer, then the engine's
    // begin and end. Answers the refusal, or the end's error; empty once gone.
    static std::wstring deleteProfile(const wchar_t* profile)
    {
        vlSync_DeleteProfile(profile, -1);
        if (!status().empty())
            return status();
        eventsUntil(L"<delete state=\"start\"/>");
        const std::wstring caller = L"caller=\"vlSync_DeleteProfile\">";
        const std::wstring events = eventsUntil(caller);
        const std::wstring end = events.substr(events.rfind(caller) + caller.size());
        return end.rfind(L"<delete state=\"end\"/>", 0) == 0 ? std::wstring() : end.substr(0, end.find(L"</event>"));
    }

    QTemporaryDir root;
    std::pair<QByteArray, QByteArray> saved;
};

} // namespace vl::test
