// Windows on a screen 600 pixels high, where the setup wizard is pinned low
// and frames drop their header: every page of the backup setup wizard keeps
// its controls whole and within reach, and a message keeps its type, its
// title and, on a frameless frame, its close button.

#include "ViewFixture.h"

#include "core/VelmoraBackupBranding.h"
#include "engine/AppActionController.h"
#include "view/backup/BackupSetupWindow.h"
#include "view/shell/MessageDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

namespace {

using vl::view::BackupSetupWindow;
using vl::view::MessageDialog;
using vl::view::VlWindow;

template <class Widget> Widget* child(const QWidget& window, const char* name)
{
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

bool isControl(const QWidget& widget)
{
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QLineEdit*>(&widget)
        || qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QComboBox*>(&widget);
}

// The content of a scroll area: all of it comes into sight by scrolling.
bool isScrolledContent(const QWidget& widget)
{
    const QWidget* viewport = widget.parentWidget();
    const auto* area = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->widget() == &widget;
}

// What keeps a person from using a control: squeezed below the height its
// text needs (or the usual window gives it), a box's text cut, or cut off by a frame around it, up to the
// window or to the content of a scroll area.
QString faultOf(const QWidget& control, const QWidget& window, int usualHeight = QWIDGETSIZE_MAX)
{
    // What it needs, unless its form sizes it lower on purpose, as the
    // window of a usual screen shows it.
    const int needed = qMin(
        qMin(qMax(control.minimumSizeHint().height(), control.minimumHeight()), control.maximumHeight()), usualHeight);
    if (control.height() < needed)
        return QStringLiteral("squeezed to %1 of %2 px high").arg(control.height()).arg(needed);
    if ((qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control))
        && control.width() < control.minimumSizeHint().width())
        return QStringLiteral("text cut to %1 px").arg(control.width());
    for (const QWidget* around = control.parentWidget(); around; around = around->parentWidget()) {
        const QRect seen(control.mapTo(around, QPoint(0, 0)), control.size());
        if (!around->rect().contains(seen))
            return QStringLiteral("cut off by ") + around->objectName();
        if (around == &window || isScrolledContent(*around))
            break;
    }
    return {};
}

class LowScreenTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_LT(QGuiApplication::primaryScreen()->geometry().height(), 768);
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        ViewTest::TearDown();
    }
    // The backup line with its own look, whose fonts and spacing decide the heights.
    void useBackupLook()
    {
        useBackupLine();
        qApp->setStyleSheet(
            vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    }
};

TEST_F(LowScreenTest, SetupWizardPagesKeepTheirControlsWholeAndWithinReach)
{
    useBackupLook();
    struct Case {
        const char* name;
        bool installed;
        vl::view::setupState_t page;
        int tab;
    };
    const Case cases[] = {
        { "welcome", true, vl::view::SETUP_WELCOME, -1 },
        { "drive", false, vl::view::SETUP_INSTALL, -1 },
        { "profile", true, vl::view::SETUP_PROFILE, -1 },
        { "options, files", true, vl::view::SETUP_OPTIONS, 0 },
        { "options, settings", true, vl::view::SETUP_OPTIONS, 1 },
        { "online", true, vl::view::SETUP_ONLINE_OR_SERVICES, -1 },
        { "first backup", true, vl::view::SETUP_RUN, -1 },
    };
    // The page's controls as the window shows them: the usual window's
    // heights are what the forms mean them to have.
    const auto controlsOf = [](const BackupSetupWindow& window) {
        QList<const QWidget*> controls;
        const QWidget* page = child<QStackedWidget>(window, "layoutWidget_")->currentWidget();
        for (const QWidget* control : page->findChildren<QWidget*>())
            // The parts Qt builds into its own controls go with them.
            if (isControl(*control) && control->isVisibleTo(&window)
                && !control->objectName().startsWith(QLatin1String("qt_")))
                controls << control;
        return controls;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, int> usual;
        for (const bool low : { false, true }) {
            BackupSetupWindow window(c.installed, true, false);
            if (!low)
                window.setFixedSize(955, 665);
            window.slot_changeWidget(c.page);
            if (c.tab >= 0)
                window.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(c.tab);
            window.show();
            QApplication::processEvents();
            const auto controls = controlsOf(window);
            EXPECT_FALSE(controls.isEmpty());
            if (!low) {
                for (const QWidget* control : controls)
                    usual.insert(control->objectName(), control->height());
                continue;
            }
            EXPECT_LE(window.height(), QGuiApplication::primaryScreen()->geometry().height());
            for (const QWidget* control : controls) {
                const QString fault = faultOf(*control, window, usual.value(control->objectName(), QWIDGETSIZE_MAX));
                EXPECT_TRUE(fault.isEmpty()) << control->objectName().toStdString() << ": " << fault.toStdString();
            }
        }
    }
}

// The welcome banner is one picture with the product's name across it: the
// low window scrolls the page and keeps the banner at its picture's height,
// rather than cut its letters.
TEST_F(LowScreenTest, WelcomeBannerKeepsItsWholeHeight)
{
    useBackupLook();
    BackupSetupWindow window(true, true, false);
    window.show();
    QApplication::processEvents();
    const auto* banner = child<QWidget>(window, "topWelcome");
    ASSERT_TRUE(banner->isVisibleTo(&window));
    EXPECT_GE(banner->height(), QPixmap(QStringLiteral(":/res/images/Backup/welcome-top.png")).height());
    EXPECT_TRUE(faultOf(*child<QCheckBox>(window, "checkContrat"), window).isEmpty());
}

// The low window takes the height the screen has free, and the welcome
// page uses it: the licence's accept box is in sight without scrolling.
TEST_F(LowScreenTest, WelcomePageShowsTheAcceptBoxWithoutScrolling)
{
    useBackupLook();
    BackupSetupWindow window(true, true, false);
    window.show();
    QApplication::processEvents();
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    EXPECT_EQ(window.height(), qMin(available, 665));
    const auto* box = child<QCheckBox>(window, "checkContrat");
    const auto* area = window.findChild<QScrollArea*>(QStringLiteral("WelcomeWidgetScroll"));
    ASSERT_NE(area, nullptr);
    const QWidget* viewport = area->viewport();
    const QRect seen(box->mapTo(viewport, QPoint(0, 0)), box->size());
    EXPECT_TRUE(viewport->rect().contains(seen)) << seen.bottom() << " below " << viewport->height();
}

TEST_F(LowScreenTest, MessageKeepsItsTypeTitleAndAWayToCloseIt)
{
    for (const bool backup : { false, true }) {
        SCOPED_TRACE(backup ? "backup line" : "sync line, frameless");
        if (backup)
            useBackupLine();
        MessageDialog dialog(nullptr);
        dialog.setOKCancelButton(VlWindow::OK_BUTTON);
        dialog.setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
        dialog.setInfo(QStringLiteral("QT_SYNC_MAIN_INVALID_PASSWORD"));
        dialog.show();
        QApplication::processEvents();
        for (const char* name : { "containerHeader", "iconMessage", "titleMessage" }) {
            SCOPED_TRACE(name);
            const auto* widget = child<QWidget>(dialog, name);
            EXPECT_TRUE(widget->isVisibleTo(&dialog));
            EXPECT_TRUE(dialog.rect().contains(QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size())));
        }
        EXPECT_EQ(child<QLabel>(dialog, "titleMessage")->text(),
            vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_OB_ERR")));
        auto* info = child<QLabel>(dialog, "info");
        EXPECT_TRUE(dialog.rect().contains(QRect(info->mapTo(&dialog, QPoint(0, 0)), info->size())));
        auto* close = child<QPushButton>(dialog, "closeButton");
        if (backup)
            continue; // the system's window frame carries the close button
        ASSERT_TRUE(close->isVisibleTo(&dialog));
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
