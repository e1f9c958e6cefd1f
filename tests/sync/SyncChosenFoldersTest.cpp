// The folders a person chooses are the folders the run takes: the estimate
// the options page shows and the run count the same files, an unchosen
// folder is never copied, and the choice lives with the profile on the drive.

#include "SyncMachineFixture.h"

#include <vector>

namespace {

using vl::test::SyncMachineTest;

class SyncChosenFolders : public SyncMachineTest
{
protected:
    void SetUp() override
    {
        SyncMachineTest::SetUp();
        ASSERT_TRUE(write(path("home/Documents/letter.txt"), QByteArray(600, 'l')));
        ASSERT_TRUE(write(path("home/Documents/Taxes/2025.pdf"), QByteArray(400, 't')));
        ASSERT_TRUE(write(path("home/Private/diary.txt"), QByteArray(70000, 'd')));
        ASSERT_TRUE(write(path("home/Music/song.mp3"), QByteArray(5000, 'm')));
        vlSync_Start(drive().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Travel", L"4711", L"the door", 1, -1);
        ASSERT_EQ(status(), L"");
        // As the program leaves a fresh profile: no folder told to the engine.
        ASSERT_EQ(openAsMade(L"Travel", L"4711"), L"");
    }

    [[nodiscard]] std::wstring home(const char* folder) const { return path("home/").append(folder).toStdWString(); }
    [[nodiscard]] bool copied(const char* name) const
    {
        return QFileInfo::exists(profileFolder(QStringLiteral("Travel")) + QStringLiteral("/files/") + name);
    }

    // The bytes the estimate counts for the program's targets, as its event says.
    [[nodiscard]] std::wstring estimate(const std::vector<const char*>& folders) const
    {
        QString targets;
        for (const char* folder : folders)
            targets += QStringLiteral("<target>%1</target>").arg(path("home/").append(folder));
        const QString rule
            = QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets>%1</targets><filters/></syncRule>")
                  .arg(targets);
        vlSync_StartSizeEstimator(rule.toStdWString().c_str());
        const std::wstring events = eventsUntil(L"<finish");
        const auto from = events.find(L"<size_min>");
        const auto to = events.find(L"</size_min>");
        return from == std::wstring::npos || to == std::wstring::npos ? events
                                                                      : events.substr(from + 10, to - from - 10);
    }
};

TEST_F(SyncChosenFolders, RunTakesExactlyWhatTheEstimateCounts)
{
    struct Step {
        const char* name;
        std::vector<const char*> add;
        std::vector<const char*> remove;
        // What the program's rule then holds, and what the run takes of it.
        std::vector<const char*> targets;
        const char* bytes;
        const char* files;
        bool music;
    };
    // The program starts a profile on its home's Documents without telling
    // the engine; each check after that adds or removes one folder.
    const Step steps[] = {
        { "the program's first choice", {}, {}, { "Documents" }, "1000", "2", false },
        { "Music added", { "Music" }, {}, { "Documents", "Music" }, "6000", "3", true },
        { "a folder inside a chosen one, taken once", { "Documents/Taxes" }, {},
            { "Documents", "Documents/Taxes", "Music" }, "6000", "3", true },
        { "Music removed", {}, { "Music" }, { "Documents", "Documents/Taxes" }, "1000", "2", false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const char* folder : step.add)
            vlSync_File_AddFolderToSync(home(folder).c_str(), -1);
        for (const char* folder : step.remove)
            vlSync_File_RemoveFolderToSync(home(folder).c_str(), -1);
        vlSync_Option_Save(-1);
        ASSERT_EQ(status(), L"");
        EXPECT_EQ(estimate(step.targets), QString::fromLatin1(step.bytes).toStdWString());
        // Copies of an earlier run stay on the drive: the run's own count and
        // rows say what it took.
        const std::wstring run = synchronise();
        EXPECT_NE(
            run.find(L"<progress max=\"" + QString::fromLatin1(step.files).toStdWString() + L"\""), std::wstring::npos)
            << QString::fromStdWString(run).toStdString();
        EXPECT_EQ(run.find(L"diary.txt"), std::wstring::npos) << QString::fromStdWString(run).toStdString();
        EXPECT_EQ(run.find(L"song.mp3") != std::wstring::npos, step.music);
        EXPECT_TRUE(copied("Documents/letter.txt"));
        EXPECT_FALSE(copied("Private/diary.txt"));
    }
}

TEST_F(SyncChosenFolders, ChoiceIsKeptWithTheProfileOnceSaved)
{
    vlSync_File_AddFolderToSync(home("Music").c_str(), -1);
    vlSync_File_RemoveFolderToSync(home("Documents").c_str(), -1);
    // Not saved: the run takes what the profile holds.
    vlSync_Option_CancelModifications(-1);
    std::wstring run = synchronise();
    EXPECT_NE(run.find(L"<progress max=\"2\""), std::wstring::npos) << QString::fromStdWString(run).toStdString();

    vlSync_File_AddFolderToSync(home("Music").c_str(), -1);
    vlSync_File_RemoveFolderToSync(home("Documents").c_str(), -1);
    vlSync_Option_Save(-1);
    ASSERT_EQ(status(), L"");
    // The engine starts again, as in a new process, and finds the choice on the drive.
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(openAsMade(L"Travel", L"4711"), L"");
    run = synchronise();
    EXPECT_NE(run.find(L"<progress max=\"1\""), std::wstring::npos) << QString::fromStdWString(run).toStdString();
    EXPECT_NE(run.find(L"song.mp3"), std::wstring::npos);
    EXPECT_EQ(run.find(L"letter.txt"), std::wstring::npos);
    EXPECT_FALSE(copied("Private/diary.txt"));
}

} // namespace
