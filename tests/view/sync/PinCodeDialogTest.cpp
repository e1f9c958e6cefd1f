/*
 * Tests the on-screen PIN keypad, whose twelve labels are dealt to the keys in random order. No
 * test can therefore expect a certain label on a certain key: they compare sorted sets of labels,
 * or read a key's label and check that a click sends just that.
 */
#include "SyncViewFixture.h"

#include "view/sync/PinCodeDialog.h"

#include <QFrame>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::view::PinCodeDialog;

class PinCodeDialogTest : public vl::test::SyncViewTest
{
protected:
    // Object names count from 1 and the list from 0, so at(11) is pinButton_12.
    static QList<QPushButton*> keys(PinCodeDialog& keypad)
    {
        QList<QPushButton*> list;
        for (int k = 1; k <= 12; ++k)
            list << keypad.findChild<QPushButton*>(QStringLiteral("pinButton_%1").arg(k));
        return list;
    }
    static QStringList labels(PinCodeDialog& keypad)
    {
        QStringList list;
        for (auto* key : keys(keypad))
            list << key->text();
        return list;
    }
    static QStringList twelve()
    {
        return { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "#" };
    }
};

TEST_F(PinCodeDialogTest, KeysShowEachOfTheTwelveLabelsOnce)
{
    PinCodeDialog keypad(nullptr);
    QStringList shown = labels(keypad);
    ASSERT_EQ(shown.size(), 12);
    // Both lists are sorted because the arrangement is random. Equal sorted lists mean that no
    // label is missing and none appears twice.
    std::sort(shown.begin(), shown.end());
    QStringList expected = twelve();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);

    keypad.randomPinCode();
    shown = labels(keypad);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);

    EXPECT_EQ(keypad.size(), QSize(115, 120));
    EXPECT_EQ(keypad.windowFlags(), Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
}

TEST_F(PinCodeDialogTest, KeypadsMadeTogetherAreNotAllAlike)
{
    // Twenty keypads within the same second: a clock-seeded generator would
    // lay them all out alike.
    QSet<QString> arrangements;
    for (int i = 0; i < 20; ++i) {
        PinCodeDialog keypad(nullptr);
        // Each label is a single character, so the joined string identifies one arrangement
        // without ambiguity.
        arrangements.insert(labels(keypad).join(QString()));
    }
    EXPECT_GT(arrangements.size(), 1);
}

TEST_F(PinCodeDialogTest, EachClickSendsThatKeysLabelOnce)
{
    PinCodeDialog keypad(nullptr);
    keypad.show();
    QSignalSpy sent(&keypad, &PinCodeDialog::signal_pinCode);
    for (auto* key : keys(keypad)) {
        SCOPED_TRACE(key->objectName().toStdString());
        sent.clear();
        QTest::mouseClick(key, Qt::LeftButton);
        ASSERT_EQ(sent.count(), 1);
        // The label is read after the click, so the keys must also stay in place when one is
        // pressed.
        EXPECT_EQ(sent.at(0).at(0).toString(), key->text());
        EXPECT_TRUE(twelve().contains(key->text()));
    }
}

TEST_F(PinCodeDialogTest, HiddenBorderLeavesTheKeysUsable)
{
    PinCodeDialog keypad(nullptr);
    // Children of a hidden window are never visible, so without this show() the check on the lines
    // would pass by itself.
    keypad.show();
    keypad.hideLineBorder();
    for (const char* line : { "line_1", "line_2", "line_3", "line_4" })
        EXPECT_FALSE(keypad.findChild<QFrame*>(QString::fromLatin1(line))->isVisible()) << line;
    EXPECT_EQ(keypad.size(), QSize(115, 120));
    QSignalSpy sent(&keypad, &PinCodeDialog::signal_pinCode);
    for (auto* key : keys(keypad))
        EXPECT_TRUE(key->isVisible());
    QTest::mouseClick(keys(keypad).at(11), Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);
}

} // namespace
