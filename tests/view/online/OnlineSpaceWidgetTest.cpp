/*
 * Checks the online storage panel through its child widgets: the bar and the sentence that follow
 * a pair of byte counts, the fixed texts, and which purchase links reach the browser. Each test
 * builds the widget without a parent and finds its children by object name, so renaming a child
 * breaks these tests. Amounts go in through updateSpaceBar, while links come from a queued engine
 * answer and end up in the fixture's list of opened addresses.
 */
#include "view/online/OnlineSpaceWidget.h"
#include "OnlineFixture.h"

#include <QProgressBar>

namespace vl::test {
namespace {

using vl::view::OnlineSpaceWidget;

class OnlineSpaceWidgetTest : public OnlineViewTest
{
};

// Typed as qint64 so that products such as 8000 * GiB, about 8.6e12, are computed in 64 bits.
constexpr qint64 MiB = 1048576;
constexpr qint64 GiB = 1024 * MiB;

TEST_F(OnlineSpaceWidgetTest, BarAndSentenceFollowTheAmounts)
{
    struct Case {
        const char* name;
        qint64 used;
        qint64 total;
        bool barShown;
        int maximum;
        int value;
        QString message;
    };
    // The bar counts in MiB: 10 GiB gives a maximum of 10 * 1024 = 10240. A total of 500 KiB holds
    // no whole MiB, so that row expects 0 of 100. Use beyond the total gives a full bar, 1 of 1,
    // while the sentence keeps the real amounts.
    const Case cases[] = {
        { "unlimited", 2 * GiB, -1, false, 0, 0, QStringLiteral("2048.0 MB used (unlimited storage)") },
        { "0 of 0", 0, 0, true, 100, 0, QStringLiteral("0 B used of 0 B") },
        { "used beyond the total", 5 * MiB, 2 * MiB, true, 1, 1, QStringLiteral("5.0 MB used of 2.0 MB") },
        { "512 MiB of 10 GiB", 512 * MiB, 10 * GiB, true, 10240, 512, QStringLiteral("512.0 MB used of 10.0 GB") },
        { "3 GiB shown in MB", GiB, 3 * GiB, true, 3072, 1024, QStringLiteral("1024.0 MB used of 3072.0 MB") },
        { "total under 1 MiB", 1000, 500 * 1024, true, 100, 0, QStringLiteral("1000 B used of 500.0 KB") },
        { "beyond 32 bits", 3000 * GiB, 8000 * GiB, true, 8192000, 3072000,
            QStringLiteral("3000.0 GB used of 8000.0 GB") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineSpaceWidget widget(nullptr);
        // A child of a hidden window reports isVisible as false, so without this the bar's
        // visibility could not be tested.
        widget.show();
        widget.updateSpaceBar(c.used, c.total);
        auto* bar = child<QProgressBar>(widget, "progressBar");
        EXPECT_EQ(bar->isVisible(), c.barShown);
        if (c.barShown) {
            EXPECT_EQ(bar->maximum(), c.maximum);
            EXPECT_EQ(bar->value(), c.value);
        }
        EXPECT_EQ(child<QLabel>(widget, "sizeMessageLabel")->text(), c.message);
    }
}

TEST_F(OnlineSpaceWidgetTest, LimitedTotalAfterAnUnlimitedOneShowsTheBarAgain)
{
    OnlineSpaceWidget widget(nullptr);
    widget.show();
    widget.updateSpaceBar(MiB, -1);
    ASSERT_FALSE(child<QProgressBar>(widget, "progressBar")->isVisible());
    widget.updateSpaceBar(MiB, 10 * MiB);
    EXPECT_TRUE(child<QProgressBar>(widget, "progressBar")->isVisible());
    EXPECT_EQ(child<QProgressBar>(widget, "progressBar")->maximum(), 10);
}

TEST_F(OnlineSpaceWidgetTest, FixedTextsAndTheFirstBar)
{
    OnlineSpaceWidget widget(nullptr);
    EXPECT_EQ(child<QLabel>(widget, "availableSpaceLabel")->text(), text("QT_BACKUP_BCKP_ONLINE_AVAILABLE_SPACE"));
    EXPECT_EQ(child<QPushButton>(widget, "buyMoreButton")->text(), text("QT_BCKP_ONLINE_BUY_MORE_SPACE"));
    EXPECT_EQ(child<QPushButton>(widget, "buyMoreButton")->toolTip(),
        QStringLiteral("<html>") + text("QT_BACKUP_BCKP_LH_BUY_ONLINE") + QStringLiteral("</html>"));
    // No amounts have been given yet, so these are the values the bar is built with.
    EXPECT_EQ(child<QProgressBar>(widget, "progressBar")->maximum(), 100);
    EXPECT_EQ(child<QProgressBar>(widget, "progressBar")->value(), 1);
}

TEST_F(OnlineSpaceWidgetTest, BuyMoreOpensOnlyAnAbsoluteHttpsPurchaseLink)
{
    struct Case {
        const char* name;
        const wchar_t* link;
        bool opened;
    };
    const Case cases[] = {
        { "https page", L"https://shop.velmora.example/online?x=1", true },
        { "empty", L"", false },
        { "plain http", L"http://shop.velmora.example/", false },
        { "relative", L"/shop/online", false },
        { "another scheme", L"file:///etc/passwd", false },
        { "script", L"javascript:alert(1)", false },
        { "no host", L"https:///path", false },
    };
    OnlineSpaceWidget widget(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.opened.clear();
        // Queued after the widget exists, so the click itself has to fetch the link.
        vlBackupControl_QueueAnswer("vlBackup_OnlineGetPurchaseLink", c.link);
        QTest::mouseClick(child<QPushButton>(widget, "buyMoreButton"), Qt::LeftButton);
        ASSERT_EQ(browser.opened.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(browser.opened.front(), QUrl(QString::fromWCharArray(c.link)));
        }
    }
}

} // namespace
} // namespace vl::test
