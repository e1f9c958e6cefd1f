// The folders a person chooses are the folders the run takes: the estimate
// the options page shows and the run count the same files, an unchosen
// folder is never copied, and the choice lives with the profile on the drive.

#include "SyncMachineFixture.h"

#include "TestBranding.h"
#include "model/FileOptionTreeModel.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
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
    [[nodiscard]] bool chosen(const char* folder) const
    {
        vlSync_File_IsFolderToSync(home(folder).c_str(), -1);
        return vlSync_GetLastAPIResult_BOOL() != 0;
    }
    [[nodiscard]] bool copied(const char* name) const
    {
        return QFileInfo::exists(profileFolder(QStringLiteral("Travel")) + QStringLiteral("/files/") + name);
    }

    // The bytes the estimate counts for the program's targets, as its event
    // says; a folder written "-Name" is one the rule leaves out.
    [[nodiscard]] std::wstring estimate(const std::vector<const char*>& folders) const
    {
        QString targets;
        for (const char* folder : folders) {
            const bool out = folder[0] == '-';
            targets += QStringLiteral("<target%1>%2</target>")
                           .arg(out ? QStringLiteral(" exclude=\"true\"") : QString(),
                               path("home/").append(QLatin1String(out ? folder + 1 : folder)));
        }
        const QString rule
            = QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets>%1</targets><filters/></syncRule>")
                  .arg(targets);
        return estimateOf(rule);
    }
    [[nodiscard]] static std::wstring estimateOf(const QString& rule)
    {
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

// The folder page's tree is the home's folders, each chosen as the run takes
// it: a folder is checked when it or one above it is chosen.
TEST_F(SyncChosenFolders, TreeListsTheHomesFoldersCheckedAsTheRunTakesThem)
{
    ASSERT_TRUE(QDir().mkpath(path("home/.config/app")));
    ASSERT_TRUE(QDir().mkpath(path("outside/Hidden away")));
    ASSERT_TRUE(QFile::link(path("outside"), path("home/Linked")));
    const QString odd = QStringLiteral("Empty & <odd> \"name\"");
    ASSERT_TRUE(QDir().mkpath(path("home/") + odd));

    vlSync_GetRootID(L"file", 1, -1);
    const QString top = QDir(path("home")).canonicalPath();
    ASSERT_EQ(QString::fromStdWString(vlSync_GetLastAPIResult_XML()), top);

    // Each child as "id|parent id|name" with its item type checked.
    const auto folders = [](const QString& id) {
        vlSync_GetChildren(id.toStdWString().c_str(), L"file", 1, L"<items><item>ITEM_FOLDER</item></items>", -1);
        QStringList rows;
        QXmlStreamReader reader(QString::fromStdWString(vlSync_GetLastAPIResult_XML()));
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("child"))
                continue;
            const QXmlStreamAttributes a = reader.attributes();
            EXPECT_EQ(a.value(QLatin1String("itemtype")), QLatin1String("ITEM_FOLDER"));
            rows << QStringList { a.value(QLatin1String("id")).toString(), a.value(QLatin1String("idParent")).toString(),
                a.value(QLatin1String("name")).toString() }
                        .join(QLatin1Char('|'));
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        return rows;
    };
    const auto row = [](const QString& parent, const QString& name) {
        return parent + QLatin1Char('/') + name + QLatin1Char('|') + parent + QLatin1Char('|') + name;
    };
    // No hidden folder, no link; a name with markup comes back as it is.
    EXPECT_EQ(folders(top),
        QStringList({ row(top, QStringLiteral("Documents")), row(top, odd), row(top, QStringLiteral("Music")),
            row(top, QStringLiteral("Private")) }));
    const QString documents = top + QStringLiteral("/Documents");
    EXPECT_EQ(folders(documents), QStringList({ row(documents, QStringLiteral("Taxes")) }));
    // Nothing outside the home, nor through a link.
    EXPECT_EQ(folders(path("outside")), QStringList());
    EXPECT_EQ(folders(top + QStringLiteral("/Linked")), QStringList());
    EXPECT_EQ(folders(QStringLiteral("ROOT")), QStringList());

    const auto chosen = [&top](const char* folder) {
        vlSync_File_IsFolderToSync((top + QLatin1Char('/') + QLatin1String(folder)).toStdWString().c_str(), -1);
        return vlSync_GetLastAPIResult_BOOL() != 0;
    };
    const auto chosenBelow = [](const QString& folder) {
        vlSync_File_HasChildrenIncludedToSync(folder.toStdWString().c_str(), -1);
        return vlSync_GetLastAPIResult_BOOL() != 0;
    };
    // A fresh profile takes its Documents.
    EXPECT_TRUE(chosen("Documents"));
    EXPECT_TRUE(chosen("Documents/Taxes"));
    EXPECT_FALSE(chosen("Music"));
    EXPECT_FALSE(chosen("Private"));
    EXPECT_TRUE(chosenBelow(top));
    EXPECT_FALSE(chosenBelow(documents));

    vlSync_File_AddFolderToSync(home("Music").c_str(), -1);
    vlSync_File_RemoveFolderToSync(home("Documents").c_str(), -1);
    EXPECT_TRUE(chosen("Music"));
    EXPECT_FALSE(chosen("Documents"));
    EXPECT_FALSE(chosen("Documents/Taxes"));
}

// The options' folder tree gives the estimate the profile's own choice, not
// the first one, however deep it lies: the estimate then sizes what the run
// takes.
TEST_F(SyncChosenFolders, FolderTreeGivesTheEstimateTheProfilesChoice)
{
    ASSERT_TRUE(write(path("home/Documents/Old/Inner/kept.txt"), QByteArray(300, 'k')));
    // Unticking a folder unticks what lies inside it: the deep folder is
    // ticked once its folder is not.
    vlSync_File_AddFolderToSync(home("Music").c_str(), -1);
    vlSync_File_RemoveFolderToSync(home("Documents").c_str(), -1);
    vlSync_File_AddFolderToSync(home("Documents/Old/Inner").c_str(), -1);
    vlSync_Option_Save(-1);
    ASSERT_EQ(status(), L"");

    vl::test::installTestBranding()->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
    auto rule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    rule->setAllFilesSelected(true);
    vl::model::FileOptionTreeModel tree;
    tree.setSyncrule(rule);
    tree.InitAllFolderDisplay();
    QStringList targets;
    const QDomNodeList nodes = rule->getTargets();
    for (int i = 0; i < nodes.size(); ++i)
        targets << nodes.item(i).toElement().text();
    const QString top = QDir(path("home")).canonicalPath();
    EXPECT_EQ(targets, QStringList({ top + QStringLiteral("/Documents/Old/Inner"), top + QStringLiteral("/Music") }));

    QString text;
    QTextStream stream(&text);
    rule->toXML().save(stream, 2);
    vlSync_StartSizeEstimator(text.toStdWString().c_str());
    const std::wstring sized = eventsUntil(L"<finish");
    EXPECT_NE(sized.find(L"<size_min>5300</size_min>"), std::wstring::npos) << QString::fromStdWString(sized).toStdString();
    const std::wstring run = synchronise();
    EXPECT_NE(run.find(L"<progress max=\"2\""), std::wstring::npos) << QString::fromStdWString(run).toStdString();
}

// A folder unticked inside a chosen one is left out of it: the engine no
// longer counts it chosen, the estimate and the run leave it out; ticked
// again it is taken again, and so is a folder ticked inside the one left out.
TEST_F(SyncChosenFolders, FolderUntickedInsideAChosenOneIsLeftOut)
{
    ASSERT_TRUE(write(path("home/Documents/Taxes/Receipts/shop.pdf"), QByteArray(50, 'r')));
    struct Step {
        const char* name;
        std::vector<const char*> add;
        std::vector<const char*> remove;
        std::vector<const char*> taken;
        std::vector<const char*> left;
        // The program's rule after the same ticks, and what the run takes of it.
        std::vector<const char*> targets;
        const char* bytes;
        const char* files;
    };
    const Step steps[] = {
        { "Taxes unticked inside Documents", {}, { "Documents/Taxes" }, { "Documents" },
            { "Documents/Taxes", "Documents/Taxes/Receipts" }, { "Documents", "-Documents/Taxes" }, "600", "1" },
        { "Receipts ticked inside the left-out Taxes", { "Documents/Taxes/Receipts" }, {},
            { "Documents", "Documents/Taxes/Receipts" }, { "Documents/Taxes" },
            { "Documents", "-Documents/Taxes", "Documents/Taxes/Receipts" }, "650", "2" },
        { "Taxes ticked again", { "Documents/Taxes" }, {},
            { "Documents", "Documents/Taxes", "Documents/Taxes/Receipts" }, {}, { "Documents" }, "1050", "3" },
        { "Documents unticked with what was said below it", {}, { "Documents" }, {},
            { "Documents", "Documents/Taxes", "Documents/Taxes/Receipts" }, {}, "0", "0" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const char* folder : step.add)
            vlSync_File_AddFolderToSync(home(folder).c_str(), -1);
        for (const char* folder : step.remove)
            vlSync_File_RemoveFolderToSync(home(folder).c_str(), -1);
        for (const char* folder : step.taken)
            EXPECT_TRUE(chosen(folder)) << folder;
        for (const char* folder : step.left)
            EXPECT_FALSE(chosen(folder)) << folder;
        vlSync_Option_Save(-1);
        ASSERT_EQ(status(), L"");
        EXPECT_EQ(estimate(step.targets), QString::fromLatin1(step.bytes).toStdWString());
        const std::wstring run = synchronise();
        const QString said = QString::fromStdWString(run);
        EXPECT_NE(
            run.find(L"<progress max=\"" + QString::fromLatin1(step.files).toStdWString() + L"\""), std::wstring::npos)
            << said.toStdString();
        const auto takes = [&step](const char* folder) {
            return std::find_if(step.taken.cbegin(), step.taken.cend(),
                       [folder](const char* t) { return qstrcmp(t, folder) == 0; })
                != step.taken.cend();
        };
        EXPECT_EQ(said.contains(QStringLiteral("2025.pdf")), takes("Documents/Taxes")) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("shop.pdf")), takes("Documents/Taxes/Receipts")) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("letter.txt")), takes("Documents")) << said.toStdString();
    }
}

// What is left out lives with the profile's choice: dropped with a cancel,
// kept on the drive once saved, and given back to the folder tree of a later
// start, whose rule then sizes what the run takes.
TEST_F(SyncChosenFolders, LeftOutFolderIsKeptWithTheProfileOnceSaved)
{
    vlSync_File_RemoveFolderToSync(home("Documents/Taxes").c_str(), -1);
    EXPECT_FALSE(chosen("Documents/Taxes"));
    vlSync_Option_CancelModifications(-1);
    EXPECT_TRUE(chosen("Documents/Taxes"));

    vlSync_File_RemoveFolderToSync(home("Documents/Taxes").c_str(), -1);
    vlSync_Option_Save(-1);
    ASSERT_EQ(status(), L"");
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(openAsMade(L"Travel", L"4711"), L"");
    EXPECT_TRUE(chosen("Documents"));
    EXPECT_FALSE(chosen("Documents/Taxes"));

    vl::test::installTestBranding()->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
    auto rule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    rule->setAllFilesSelected(true);
    vl::model::FileOptionTreeModel tree;
    tree.setSyncrule(rule);
    tree.InitAllFolderDisplay();
    QStringList targets;
    const QDomNodeList nodes = rule->getTargets();
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement target = nodes.item(i).toElement();
        targets << target.attribute(QStringLiteral("exclude")) + QLatin1Char('|') + target.text();
    }
    const QString top = QDir(path("home")).canonicalPath();
    EXPECT_EQ(targets,
        QStringList({ QLatin1Char('|') + top + QStringLiteral("/Documents"),
            QStringLiteral("true|") + top + QStringLiteral("/Documents/Taxes") }));
    QString text;
    QTextStream stream(&text);
    rule->toXML().save(stream, 2);
    EXPECT_EQ(estimateOf(text), L"600");
    const std::wstring run = synchronise();
    EXPECT_NE(run.find(L"<progress max=\"1\""), std::wstring::npos) << QString::fromStdWString(run).toStdString();
}

// Unticked in the options' folder tree, a folder inside a chosen one stays
// unticked and the rule the estimate sizes leaves it out; ticked again, it
// is back in both.
TEST_F(SyncChosenFolders, TreeKeepsAFolderUntickedInsideAChosenOne)
{
    vl::test::installTestBranding()->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
    auto rule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    rule->setAllFilesSelected(true);
    vl::model::FileOptionTreeModel tree;
    tree.setSyncrule(rule);
    tree.InitAllFolderDisplay();
    const QString top = QDir(path("home")).canonicalPath();
    const auto item = [&tree](const QString& id) -> vl::model::TreeItem* {
        const QModelIndexList hits = tree.match(tree.index(0, 0), Qt::DisplayRole, QFileInfo(id).fileName(), -1,
            Qt::MatchExactly | Qt::MatchRecursive);
        for (const QModelIndex& hit : hits)
            if (auto* found = dynamic_cast<vl::model::TreeItem*>(tree.itemFromIndex(hit)); found && found->getId() == id)
                return found;
        return nullptr;
    };
    tree.slot_expanded(tree.index(0, 0));
    auto* documents = item(top + QStringLiteral("/Documents"));
    ASSERT_NE(documents, nullptr);
    tree.slot_expanded(documents->index());
    auto* taxes = item(top + QStringLiteral("/Documents/Taxes"));
    ASSERT_NE(taxes, nullptr);
    ASSERT_EQ(taxes->data(Qt::CheckStateRole).toInt(), Qt::Checked);

    QString text;
    QTextStream stream(&text);
    const auto sized = [&] {
        text.clear();
        rule->toXML().save(stream, 2);
        return estimateOf(text);
    };
    tree.setData(taxes->index(), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(taxes->data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(documents->data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(sized(), L"600");

    tree.setData(taxes->index(), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(taxes->data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(sized(), L"1000");
}

} // namespace

namespace {

// Links and folders with nothing a run takes are not on the drive after it:
// the run says how many it left out, once, before the files and its end,
// whether chosen in the home or in a chosen folder. Hidden names, folders
// left out by choice and files of other types are the person's choice, not
// counted.
TEST_F(SyncChosenFolders, RunSaysHowManyLinksAndFoldersHoldingNothingItLeftOut)
{
    const QString root = path("home");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Documents/Empty/Emptier")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Documents/OnlyLinks")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Documents/.hidden-empty")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Documents/letter.txt"), root + QStringLiteral("/Documents/OnlyLinks/a")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Music"), root + QStringLiteral("/Documents/OnlyLinks/b")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere"), root + QStringLiteral("/Documents/Taxes/dangling")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Music"), root + QStringLiteral("/Documents/.hidden-link")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Music/Unchosen-Empty")));
    vlSync_File_AddFolderToSync(home("Documents").c_str(), -1);
    vlSync_Option_Save(-1);

    const std::wstring run = synchronise();
    const std::wstring said = L"<event caller=\"vlSync_StartSync\"><leftout links=\"3\" folders=\"3\"/></event>";
    const std::size_t at = run.find(said);
    ASSERT_NE(at, std::wstring::npos) << QString::fromStdWString(run).toStdString();
    EXPECT_EQ(run.find(said, at + 1), std::wstring::npos) << "said once";
    EXPECT_LT(at, run.find(L"<log>"));
    EXPECT_TRUE(copied("Documents/letter.txt"));
    EXPECT_TRUE(copied("Documents/Taxes/2025.pdf"));

    // Nothing left out: nothing said.
    ASSERT_TRUE(QDir(root + QStringLiteral("/Documents/Empty")).removeRecursively());
    ASSERT_TRUE(QDir(root + QStringLiteral("/Documents/OnlyLinks")).removeRecursively());
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Documents/Taxes/dangling")));
    EXPECT_EQ(synchronise().find(L"<leftout"), std::wstring::npos);
}

} // namespace
