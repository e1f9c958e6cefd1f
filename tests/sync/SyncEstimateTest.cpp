// The sync engine's size estimate of the home, as the options page weighs it
// against the drive: every selected file counts, however many there are.

#include "SyncMachineFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::SyncMachineTest;

// Builds a home on disk, starts the engine, sends it a sync rule as XML and looks for the exact
// size_min figure in the events that come back. The fixture adds one helper, which starts the
// estimator and gathers events up to its finish. No profile is created or opened, since the rule
// itself carries the targets and filters. File sizes are picked so that a wrong selection changes
// the total.
class SyncEstimate : public SyncMachineTest
{
protected:
    // The estimate's two figures, from its events.
    static std::wstring estimate(const QString& rule)
    {
        vlSync_StartSizeEstimator(rule.toStdWString().c_str());
        return eventsUntil(L"<finish");
    }
};

TEST_F(SyncEstimate, CountsEveryFileOfALargeHome)
{
    // Dividing by 500 spreads the files over folders 0 to 29, 500 in each, so the expected total
    // is 15000 * 1000 = 15000000 bytes.
    constexpr int kFiles = 15000;
    const QByteArray bytes(1000, 'f');
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("home/Documents/%1/note-%2.txt").arg(i / 500).arg(i);
        ASSERT_TRUE(write(path(name), bytes)) << name.toStdString();
    }
    // This file must stay out of the total: were the hidden folder counted, the figure would be
    // 15001000 and both cases would fail.
    ASSERT_TRUE(write(path("home/Documents/.cache/skipped.txt"), bytes));
    vlSync_Start(drive().c_str(), L"velmora", -1);

    struct Case {
        const char* name;
        QString rule;
    };
    // A single arg() fills every %1, so the second rule names Documents and Documents/3. Counting
    // folder 3 twice would add 500000 bytes. Its filter says TXT while the files end in .txt, so
    // the match must ignore case.
    const Case cases[] = {
        { "the whole home",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target></targets>"
                           "<filters/></syncRule>")
                .arg(path("home")) },
        { "a folder and one inside it, counted once",
            QStringLiteral(
                "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target><target>%1/3</target>"
                "</targets><filters><filter type=\"EXTENSION\">TXT</filter></filters></syncRule>")
                .arg(path("home/Documents")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring events = estimate(c.rule);
        EXPECT_NE(
            events.find(L"<size_min>" + std::to_wstring(quint64(kFiles) * 1000) + L"</size_min>"), std::wstring::npos)
            << QString::fromStdWString(events).toStdString();
    }
}

// Folders whose names differ only where a reader might tidy them: each
// chosen one is sized as itself, named as the program names it.
TEST_F(SyncEstimate, ChosenFolderIsSizedUnderItsOwnName)
{
    const QByteArray home = QFile::encodeName(path("home"));
    // Each folder holds one file of a size no other has, so the total tells which folder was read.
    // For instance, 1000 where 3000 is expected means the trailing space was lost, and 11000 for
    // the Latin-1 name means its last byte was dropped.
    const struct {
        QByteArray folder;
        int bytes;
    } folders[] = { { "Docs", 1000 }, { "Docs ", 3000 }, { " Docs", 5000 }, { "Caf\xe9", 7000 }, { "Caf", 11000 } };
    for (const auto& folder : folders) {
        ASSERT_EQ(::mkdir((home + '/' + folder.folder).constData(), 0755), 0);
        // Plain system calls take the name as raw bytes; the lone byte E9 is not valid UTF-8 and
        // might not survive a trip through QString.
        const int fd
            = ::open((home + '/' + folder.folder + "/note.txt").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray bytes(folder.bytes, 'n');
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    vlSync_Start(drive().c_str(), L"velmora", -1);

    const QString docs = path("home/Docs");
    struct Case {
        const char* name;
        QString targets;
        int bytes;
    };
    // In the Latin-1 case arg() replaces only the lowest marker, %1, so %2F stays as the escaped
    // leading slash, which is why mid(1) cuts the real one off the path.
    const Case cases[] = {
        { "a name ending in a space", QStringLiteral("<target>%1 </target>").arg(docs), 3000 },
        { "the same in a uri, laid out on lines",
            QStringLiteral("<target id=\"1\">\n    <uri>%1 </uri>\n  </target>").arg(docs), 3000 },
        { "a name starting with a space", QStringLiteral("<target>%1/ Docs</target>").arg(path("home")), 5000 },
        { "the name without the space", QStringLiteral("<target>%1</target>").arg(docs), 1000 },
        // The escaped form ids take for a name that is not UTF-8.
        { "a Latin-1 name",
            QStringLiteral("<target>%2F%1/Caf%E9</target>").arg(path("home").mid(1).toHtmlEscaped()), 7000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring events
            = estimate(QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets>%1</targets><filters/>"
                                      "</syncRule>")
                           .arg(c.targets));
        // The closing tag belongs to the search text, so a figure that merely begins with the
        // expected digits does not pass.
        EXPECT_NE(events.find(L"<size_min>" + std::to_wstring(c.bytes) + L"</size_min>"), std::wstring::npos)
            << QString::fromStdWString(events).toStdString();
    }
}

} // namespace
