// The sync engine's size estimate of the home, as the options page weighs it
// against the drive: every selected file counts, however many there are.

#include "SyncMachineFixture.h"

namespace {

using vl::test::SyncMachineTest;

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
    constexpr int kFiles = 15000;
    const QByteArray bytes(1000, 'f');
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("home/Documents/%1/note-%2.txt").arg(i / 500).arg(i);
        ASSERT_TRUE(write(path(name), bytes)) << name.toStdString();
    }
    ASSERT_TRUE(write(path("home/Documents/.cache/skipped.txt"), bytes));
    vlSync_Start(drive().c_str(), L"velmora", -1);

    struct Case {
        const char* name;
        QString rule;
    };
    const Case cases[] = {
        { "the whole home",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters/></syncRule>") },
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

} // namespace
