// The size estimate bar: megabytes truncated from the byte estimates, the
// range and warning texts, the fit test against the install drive's free
// space, and drive figures that are missing, odd or contradictory.

#include "ViewFixture.h"

#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"
#include "view/shell/SizeEstimatorWidget.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using vl::view::SizeEstimatorWidget;

// Bytes in a megabyte, 1024 * 1024, in 64 bits so that products such as 100 * kMB are computed in
// 64 bits too.
constexpr quint64 kMB = 1048576;

// Expected texts come from the same engine lookup, so the tests do not depend on its wording.
QString tr(const char* key)
{
    return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
}

class SizeEstimatorWidgetTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    // The install drive as the engine's drive list gives it.
    void installDrive(const QString& capacity, const QString& free)
    {
        // The figures go in as strings, so a case can pass an empty or non-numeric one. The
        // drive's path is the test folder, the same one set as install path below.
        const QString xml = QStringLiteral("<drives><drive name=\"KEY\" driveType=\"REMOVABLE\" capacity=\"%1\" "
                                           "free=\"%2\" path=\"%3\" fileSystem=\"vfat\"/></drives>")
                                .arg(capacity, free, folder.path());
        // The answer has to be queued before the install path is set, so that it is there when the
        // drive list is asked for.
        vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", wide(xml).c_str());
        vl::core::InstallPathSingleton::setInstallPath(folder.path(), false);
        // Confirms that the figures arrived unchanged, so a later failure points at the panel and
        // not at this setup.
        ASSERT_EQ(vl::core::InstallPathSingleton::getCapacity(), capacity);
        ASSERT_EQ(vl::core::InstallPathSingleton::getFreeSpace(), free);
    }

    static QString label(const SizeEstimatorWidget& panel, const char* name)
    {
        // The name must be that of an existing label, since the result of the lookup is used
        // directly.
        return panel.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static const QProgressBar& bar(const SizeEstimatorWidget& panel)
    {
        return *panel.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    }

    QTemporaryDir folder;
};

TEST_F(SizeEstimatorWidgetTest, FreshPanelShowsItsFormUntilTold)
{
    SizeEstimatorWidget panel;
    // Until the first estimate arrives the panel keeps the form's own range and placeholder texts.
    EXPECT_EQ(bar(panel).maximum(), 100);
    EXPECT_EQ(bar(panel).value(), 0);
    EXPECT_EQ(panel.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), "FORECAST_SPACE");
    EXPECT_EQ(label(panel, "estimation"), "OPTION_FORECAST_BETWEEN");
    EXPECT_EQ(label(panel, "diskInfo"), "OPTION_FORCAST_ABOUT");
}

TEST_F(SizeEstimatorWidgetTest, EstimateAgainstTheDrive)
{
    const QString less = tr("QT_SYNC_OPTION_FORECAST_LESS");
    const QString warning = tr("QT_SYNC_FORECAST_WARNING");
    // Takes the smaller figure first, as the text reads, while slot_refreshEstimation takes the
    // larger one first.
    const auto between = [](quint64 min, quint64 max) {
        return tr("QT_SYNC_OPTION_FORECAST_BETWEEN").arg(QString::number(min), QString::number(max));
    };
    const auto used = [](int usedMB, int capacity) {
        return tr("QT_SYNC_USED_SPACE").arg(QString::number(usedMB), QString::number(capacity));
    };
    // Capacity, free space and the bar's figures are in megabytes; max and min are in bytes, in
    // the order the slot takes them.
    struct Case {
        const char* name;
        QString capacity, free;
        quint64 max, min;
        int barMaximum, barValue;
        QString estimation, diskInfo;
    };
    // The bar shows used space plus the larger estimate, capped at the capacity: 1000 - 400 + 12 =
    // 612 in the second case, while 901 + 100 stops at 1000 with 99 free. The estimate fits only
    // when free space is strictly greater, so 100 against 100 warns. The larger estimate alone
    // picks the "less" text: below one megabyte it is used even with a minimum of 5 MB.
    const Case cases[] = {
        { "fits", "1000", "400", 100 * kMB, 0, 1000, 700, between(0, 100), used(600, 1000) },
        { "range in whole megabytes", "1000", "400", 12582912, 5242880, 1000, 612, between(5, 12), used(600, 1000) },
        { "truncated, not rounded", "1000", "400", 2097151, 2097151, 1000, 601, between(1, 1), used(600, 1000) },
        { "under a megabyte", "1000", "400", kMB - 1, 5 * kMB, 1000, 600, less, used(600, 1000) },
        { "nothing selected", "1000", "400", 0, 0, 1000, 600, less, used(600, 1000) },
        { "free space equal to the estimate", "1000", "100", 100 * kMB, 0, 1000, 1000, between(0, 100), warning },
        { "free space under the estimate", "1000", "99", 100 * kMB, 0, 1000, 1000, between(0, 100), warning },
        // With no drive known, or nothing free, nothing fits, not even less than a megabyte.
        { "no install drive, nothing selected", "", "", 0, 0, 0, 0, less, warning },
        { "no install drive", "", "", 5 * kMB, 0, 0, 0, between(0, 5), warning },
        { "figures that are not numbers", "lots", "12x", 0, 0, 0, 0, less, warning },
        { "full drive, under a megabyte", "1000", "0", kMB - 1, 0, 1000, 1000, less, warning },
        { "a megabyte free, under a megabyte", "1000", "1", kMB - 1, 0, 1000, 999, less, used(999, 1000) },
        // Nothing is used: the bar shows the estimate, not a wrapped-around count.
        { "more free space than capacity", "1000", "1500", 100 * kMB, 0, 1000, 100, between(0, 100), used(0, 1000) },
        { "huge estimate", "1000", "400", quint64(1) << 63, 0, 1000, 1000, between(0, quint64(1) << 43), warning },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installDrive(c.capacity, c.free);
        // A new panel for each case, so no estimate carries over from the case before.
        SizeEstimatorWidget panel;
        panel.slot_refreshEstimation(c.max, c.min);
        EXPECT_EQ(bar(panel).maximum(), c.barMaximum);
        EXPECT_EQ(bar(panel).value(), c.barValue);
        EXPECT_EQ(label(panel, "estimation"), c.estimation);
        EXPECT_EQ(label(panel, "diskInfo"), c.diskInfo);
    }
}

TEST_F(SizeEstimatorWidgetTest, LocalizeRetranslatesFromTheLastEstimate)
{
    installDrive(QStringLiteral("1000"), QStringLiteral("400"));
    SizeEstimatorWidget panel;
    // slot_localize takes no figures, so the panel has to remember these for the second half of
    // the test.
    panel.slot_refreshEstimation(12 * kMB, 5 * kMB);
    // Another language, and the drive filled up meanwhile.
    setText("QT_SYNC_FORECAST_SPACE", QStringLiteral("Platzbedarf"));
    setText("QT_SYNC_OPTION_FORECAST_BETWEEN", QStringLiteral("zwischen %1 und %2 MB"));
    setText("QT_SYNC_USED_SPACE", QStringLiteral("%1 von %2 MB belegt"));
    // Setting the same path again with a new queued answer renews the drive's figures: 300 free
    // means 700 used.
    installDrive(QStringLiteral("1000"), QStringLiteral("300"));

    // Records the texts at the moment of the signal, so they must be renewed before it is emitted.
    // A second signal would append three more entries and fail the comparison.
    QStringList seenAtSignal;
    QObject::connect(&panel, &SizeEstimatorWidget::signal_languageChanged, &panel, [&] {
        seenAtSignal << panel.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title() << label(panel, "estimation")
                     << label(panel, "diskInfo");
    });
    panel.slot_localize();
    EXPECT_EQ(seenAtSignal, QStringList({ "Platzbedarf", "zwischen 5 und 12 MB", "700 von 1000 MB belegt" }));
    // The new used space plus the remembered larger estimate: 700 + 12.
    EXPECT_EQ(bar(panel).value(), 712);
}

TEST_F(SizeEstimatorWidgetTest, EngineTextsAreNotMarkup)
{
    installDrive(QStringLiteral("1000"), QStringLiteral("400"));
    setText("QT_SYNC_OPTION_FORECAST_LESS", QStringLiteral("<img src=\"http://example.invalid/x.png\">"));
    SizeEstimatorWidget panel;
    // An estimate of zero selects the "less" text, the one replaced with markup above.
    panel.slot_refreshEstimation(0, 0);
    // A label's default format guesses from the content and would render this string as rich text,
    // so plain text has to be set explicitly.
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("estimation"))->textFormat(), Qt::PlainText);
}

} // namespace
