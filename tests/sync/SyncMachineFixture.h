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

    // Every event up to the text that ends them, in order.
    static std::wstring eventsUntil(const std::wstring& last)
    {
        std::wstring all;
        QElapsedTimer clock;
        clock.start();
        while (all.find(last) == std::wstring::npos && clock.elapsed() < 120000) {
            all += vlSync_GetEvents(10);
            QThread::msleep(5);
        }
        return all;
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

    static std::wstring synchronise()
    {
        vlSync_StartSync(0);
        return eventsUntil(L"<sync state=\"end\"/>");
    }

    // Restores into `folder` (the files' own places when empty); answers the events.
    static std::wstring restoreInto(const QString& folder)
    {
        vlSync_File_StartRestore(folder.toStdWString().c_str());
        if (!status().empty())
            return status();
        return eventsUntil(L"<restore state=\"end\"/>");
    }

    QTemporaryDir root;
    std::pair<QByteArray, QByteArray> saved;
};

} // namespace vl::test
