// The file types a sync profile chose: the options page's estimate counts
// them, and the synchronisation takes exactly those files, no others.

#include "SyncMachineFixture.h"

#include "core/FileUtils.h"
#include "model/SyncRule.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

using vl::core::FileUtils;
using vl::test::SyncMachineTest;

// Compares two routes to the same selection: a mask saved in the open profile and used by a real
// run, and a rule built from that mask and handed to the size estimator. The setup fills the home
// with files of known sizes and opens one profile, which all cases share. Each case saves its
// choice, synchronises, and adds up the recorded sizes of the files reported. That sum must equal
// the estimator's figure.
class SyncFileTypes : public SyncMachineTest
{
protected:
    void SetUp() override
    {
        SyncMachineTest::SetUp();
        // One file of every extension the file options name, each of its own
        // size, and some of no chosen type at all.
        int size = 100;
        for (const QStringList* list : { &FileUtils::TEXT_DOC, &FileUtils::SPREADSHEETS, &FileUtils::PRESENTATION,
                 &FileUtils::PHOTOS, &FileUtils::MUSIC, &FileUtils::VIDEO, &FileUtils::ARCHIVE }) {
            // Sizes run upwards from 101, so swapping one extension for another changes the byte
            // total even when the number of files stays the same.
            for (const QString& extension : *list)
                addFile(QStringLiteral("Kinds/file.") + extension, ++size);
        }
        addFile(QStringLiteral("archive.zip"), 5000);
        // The upper-case extension checks that a photo is recognised whatever the case of its
        // name.
        addFile(QStringLiteral("Pictures/HOLIDAY.JPG"), 6000);
        addFile(QStringLiteral("notes.unknown"), 7000);
        addFile(QStringLiteral("README"), 8000);
        vlSync_Start(drive().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Travel", L"4711", L"", 1, -1);
        ASSERT_EQ(open(L"Travel", L"4711"), L"");
    }

    void addFile(const QString& name, int size)
    {
        ASSERT_TRUE(write(path("home/") + name, QByteArray(size, 'f')));
        sizes[name] = size;
    }

    // As the program writes a choice and saves the options.
    static void choose(int mask)
    {
        // Clears every other bit first, because the profile keeps its choice between cases: going
        // from 0x3F to 0x1, the bits 0x3E would otherwise stay on.
        vlSync_File_SetFileTypeToSync(~mask, false, -1);
        vlSync_File_SetFileTypeToSync(mask, true, -1);
        vlSync_Option_Save(-1);
        ASSERT_EQ(status(), L"");
    }

    // The size the options page is told for the rule the program builds from the mask.
    static quint64 estimated(int mask)
    {
        vl::model::SyncRule rule(vl::model::LOCAL, vl::model::FILE);
        rule.setAllFilesSelected(mask & 0x1000);
        rule.setDocSelected(mask & 0x1);
        rule.setSpreadSheetSelected(mask & 0x2);
        rule.setPresentationSelected(mask & 0x4);
        rule.setPhotosSelected(mask & 0x8);
        rule.setMusicSelected(mask & 0x10);
        rule.setVideoSelected(mask & 0x20);
        rule.setArchiveSelected(mask & 0x40);
        QDomDocument document;
        // This element only holds the target, so that its child nodes can be passed to the rule;
        // it is never attached to the document.
        QDomElement targets = document.createElement(QStringLiteral("targets"));
        QDomElement home = document.createElement(QStringLiteral("target"));
        home.appendChild(document.createTextNode(QString::fromLocal8Bit(qgetenv("HOME"))));
        targets.appendChild(home);
        rule.setTargets(targets.childNodes());
        vlSync_StartSizeEstimator(rule.toXML().toString().toStdWString().c_str());
        const QString events = QString::fromStdWString(eventsUntil(L"<finish"));
        const auto found = QRegularExpression(QStringLiteral("<size_min>(\\d+)</size_min>")).match(events);
        // A missing figure becomes the largest 64-bit value rather than 0, so it cannot pass for
        // an empty selection.
        return found.hasMatch() ? found.captured(1).toULongLong() : ~quint64(0);
    }

    // The files a synchronisation reported, by their names in the home.
    QSet<QString> synchronised() const
    {
        const QString events = QString::fromStdWString(synchronise());
        EXPECT_FALSE(events.contains(QLatin1String("<error"))) << events.toStdString();
        QSet<QString> names;
        const QString home = path("home/");
        static const QRegularExpression name(QStringLiteral("<name>([^<]*)</name>"));
        // Cutting off the home's path leaves names such as Pictures/HOLIDAY.JPG, the form used as
        // keys in the size map. The set keeps a name reported twice only once.
        for (auto it = name.globalMatch(events); it.hasNext();)
            names << it.next().captured(1).mid(home.size());
        return names;
    }

    // Bytes written per file, keyed by its name relative to the home.
    std::map<QString, int> sizes;
};

TEST_F(SyncFileTypes, SynchronisationTakesExactlyTheChosenTypesTheEstimateCounted)
{
    struct Case {
        const char* name;
        int mask;
        int files; // of the home's 98
    };
    // 82 is 81 generated files plus HOLIDAY.JPG, and 14 is 13 plus archive.zip; with notes.unknown
    // and README that makes 98. The second case expects 17 documents although the first run
    // already took them, so a run has to report unchanged files too.
    const Case cases[] = {
        { "office files and media", 0x3F, 82 },
        { "documents only", 0x1, 17 },
        { "archives only", 0x40, 14 },
        { "all files", 0x1000, 98 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.mask);
        const QSet<QString> taken = synchronised();
        EXPECT_EQ(taken.size(), c.files);
        // Each mask joins the all-files bit 0x1000 with the file's own type: 0x40 for archives,
        // 0x8 for photos. README has no extension, so only 0x1000 brings it in.
        EXPECT_EQ(taken.contains(QStringLiteral("archive.zip")), bool(c.mask & 0x1040));
        EXPECT_EQ(taken.contains(QStringLiteral("Pictures/HOLIDAY.JPG")), bool(c.mask & 0x1008));
        EXPECT_EQ(taken.contains(QStringLiteral("README")), bool(c.mask & 0x1000));
        quint64 bytes = 0;
        // A name missing from the map adds 0 instead of making at() throw, so the case still ends
        // in a readable mismatch.
        for (const QString& name : taken)
            bytes += quint64(sizes.count(name) ? sizes.at(name) : 0);
        EXPECT_EQ(estimated(c.mask), bytes) << "the run took other files than the estimate counted";
    }
}

} // namespace
