// The tray icon's menu rule (one entry, the one that fits the window) and
// its double click; the splash screen's window.

#include "ViewFixture.h"

#include "view/shell/SplashScreen.h"
#include "view/shell/SysTray.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

namespace {

using vl::view::SysTray;

// Both helpers read the live menu on each call, so a check made after a change sees the new
// entries; nothing is kept between calls.
class SysTrayTest : public vl::test::ViewTest
{
protected:
    // The menu's entries by object name.
    static QStringList entries(const SysTray& tray)
    {
        QStringList names;
        for (const QAction* action : tray.menu()->actions())
            names << action->objectName();
        return names;
    }
    // On an empty menu value(0) gives a null pointer, so a test that goes on to use the action
    // needs a menu with an entry in it.
    static QAction* entry(const SysTray& tray) { return tray.menu()->actions().value(0); }
};

TEST_F(SysTrayTest, WithoutWindowTheMenuIsEmptyAndNothingHappens)
{
    // The tray is built without a window, so the double click and all three slots below have
    // nothing to act on and must stay silent.
    SysTray tray(QStringLiteral(":/res/images/sync.png"), nullptr);
    EXPECT_TRUE(entries(tray).isEmpty());
    QSignalSpy shown(&tray, &SysTray::signal_showActiveWindow);
    QSignalSpy hidden(&tray, &SysTray::signal_hideActiveWindow);
    // The signal is emitted by hand, which takes the place of a real click in the desktop's tray
    // area.
    emit tray.activated(QSystemTrayIcon::DoubleClick);
    // Both slots are looked up by name at run time, so renaming one means changing its string here
    // too; the compiler does not compare them.
    QMetaObject::invokeMethod(&tray, "slot_show");
    QMetaObject::invokeMethod(&tray, "slot_hide");
    tray.slot_hideToSysTray();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_TRUE(entries(tray).isEmpty());
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Velmora"));
}

TEST_F(SysTrayTest, MenuOffersWhatFitsTheWindow)
{
    QWidget window;
    window.show();
    SysTray tray(QStringLiteral(":/res/images/sync.png"), nullptr);
    // The window is handed over after construction here, while the next test passes it to the
    // constructor; both ways must lead to the same menu.
    tray.setActiveWinwdow(&window);
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("hideAction") });
    EXPECT_EQ(entry(tray)->text(), QStringLiteral("Hide"));

    QSignalSpy shown(&tray, &SysTray::signal_showActiveWindow);
    QSignalSpy hidden(&tray, &SysTray::signal_hideActiveWindow);
    // Triggering the entry hides the window, swaps the menu's single entry and reports once. That
    // is why entry() is asked again below instead of keeping the first action.
    entry(tray)->trigger();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("showAction") });
    EXPECT_EQ(entry(tray)->text(), QStringLiteral("Show"));
    EXPECT_EQ(hidden.count(), 1);

    entry(tray)->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("hideAction") });
    EXPECT_EQ(shown.count(), 1);

    // Hiding to the tray goes the same way.
    tray.slot_hideToSysTray();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("showAction") });
    // Two in all: one from the menu entry above and one from this slot.
    EXPECT_EQ(hidden.count(), 2);

    // No window: the menu stays as it was.
    tray.setActiveWinwdow(nullptr);
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("showAction") });
}

TEST_F(SysTrayTest, OnlyADoubleClickBringsAHiddenWindowBack)
{
    QWidget window;
    window.show();
    SysTray tray(QStringLiteral(":/res/images/sync.png"), &window);
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("hideAction") });
    QSignalSpy shown(&tray, &SysTray::signal_showActiveWindow);

    // The window is still visible, so the double click has nothing to bring back and no signal
    // goes out.
    emit tray.activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(shown.count(), 0);

    // The window is hidden directly, without asking the tray, and the double click must still find
    // it hidden.
    window.hide();
    for (auto reason : { QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick }) {
        emit tray.activated(reason);
        EXPECT_TRUE(window.isHidden()) << reason;
    }
    emit tray.activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(entries(tray), QStringList{ QStringLiteral("hideAction") });
}

TEST_F(SysTrayTest, LanguageChangeRenamesBothEntries)
{
    QWidget window;
    SysTray tray(QStringLiteral(":/res/images/sync.png"), &window);
    QSignalSpy relayed(&tray, &SysTray::signal_languageChanged);
    setText("QT_SYNC_IHM_DIALOG_HIDE", QStringLiteral("Ausblenden"));
    setText("QT_SYNC_IHM_DIALOG_SHOW", QStringLiteral("Anzeigen"));
    // The new texts have to be set before this call, which reads them into the actions and relays
    // the language change once.
    tray.slot_localize();
    EXPECT_EQ(relayed.count(), 1);
    // The actions are looked up among the tray's children, since the menu holds only one of them
    // at a time; the one left out must be renamed as well.
    EXPECT_EQ(tray.findChild<QAction*>(QStringLiteral("hideAction"))->text(), QStringLiteral("Ausblenden"));
    EXPECT_EQ(tray.findChild<QAction*>(QStringLiteral("showAction"))->text(), QStringLiteral("Anzeigen"));
}

TEST_F(SysTrayTest, SplashScreenHasThePicturesSizeAndNoFrame)
{
    const QPixmap picture(QStringLiteral(":/res/images/velmorasyncv9_splash.bmp"));
    // A picture that failed to load has an empty size, and the comparisons below would then say
    // nothing, so the test stops here.
    ASSERT_FALSE(picture.isNull());
    vl::view::widget::SplashScreen splash(picture);
    EXPECT_EQ(splash.size(), picture.size());
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    splash.show();
    const QImage shown = splash.grab().toImage();
    // One pixel from the middle of the rendered window, compared with the same spot in the
    // picture, shows that the picture is really drawn.
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2),
        picture.toImage().pixel(picture.width() / 2, picture.height() / 2));
}

} // namespace
