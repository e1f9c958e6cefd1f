// The login window's notice of profiles that cannot be opened on a screen
// 600 pixels high: whole after every step of the person's, its first line
// below the carousel and its last above the password and summary panels,
// however many lines the engine's reasons and the login's sentence take, and
// however long the paths they name: a drive mounted deep, names of 255.

#include "LongPaths.h"
#include "ViewFixture.h"

#include "core/VelmoraBackupBranding.h"
#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/LoginWindow.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using vl::branding::IBranding;
using vl::view::LoginWindow;

// What keeps a person from reading a label whole: fewer pixels than its
// lines need at its width, a frame around it that cuts it (up to the
// window), a neighbour drawn over it, or a window larger than the screen.
QString cutOf(const QLabel& label, const QWidget& window)
{
    if (label.heightForWidth(label.width()) > label.height())
        return QStringLiteral("%1 px high for %2 px of lines").arg(label.height()).arg(label.heightForWidth(label.width()));
    for (const QWidget* around = label.parentWidget(); around; around = around->parentWidget()) {
        if (!around->rect().contains(QRect(label.mapTo(around, QPoint(0, 0)), label.size())))
            return QStringLiteral("cut off by ") + around->objectName();
        if (around == &window)
            break;
    }
    const QRect seen(label.mapTo(&window, QPoint(0, 0)), label.size());
    for (const QWidget* other : window.findChildren<QWidget*>()) {
        if (other == &label || !other->isVisibleTo(&window) || other->isAncestorOf(&label) || label.isAncestorOf(other)
            || !qobject_cast<const QFrame*>(other) || other->objectName().isEmpty())
            continue;
        // Only frames that are no frame around the notice: the carousel and the panels.
        if (QRect(other->mapTo(&window, QPoint(0, 0)), other->size()).intersects(seen))
            return QStringLiteral("under ") + other->objectName();
    }
    if (!QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()))
        return QStringLiteral("window beyond the screen");
    return {};
}

// Where the test's drive and data folder are: so many characters of the
// test's own below its temporary folder, in names of at most so many.
struct PathShape {
    const char* name;
    int length;
    int longestName;
};

class LoginNoticeFitTest : public vl::test::ViewTest, public ::testing::WithParamInterface<PathShape>
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_LT(QGuiApplication::primaryScreen()->geometry().height(), 768);
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(drive.isValid());
        data = vl::test::deepFolder(folder.path(), GetParam().length, GetParam().longestName);
        driveRoot = vl::test::deepFolder(drive.path(), GetParam().length, GetParam().longestName);
        ASSERT_FALSE(data.isEmpty());
        ASSERT_FALSE(driveRoot.isEmpty());
        vlBackupControl_SetDataFolder(wide(data + QStringLiteral("/engine")).c_str());
        vl::core::VlApplication::commandLine.resetAutoLoginPolicy();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::model::ModelLazyFactory::getLoginProfileModel()->setTypedPassword(QString());
        useBackupLine();
        qApp->setStyleSheet(
            vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        if (const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT))
            engine->tearDownEngine();
        vl::core::ActionControllerLazyFactory::release();
        vl::core::VlApplication::commandLine.resetAutoLoginPolicy();
        ViewTest::TearDown();
    }

    // Far above what the sanitizer build on a busy machine takes: a wait ends as soon as its state is there.

    static constexpr int kWaitMs = 120000;

    static bool waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < kWaitMs)
            QTest::qWait(5);
        return done();
    }

    // The engine on a drive of the test's own, as the program starts it.
    void startOnTheDrive() const
    {
        const std::wstring root = wide(driveRoot);
        vlAPP_Setup(root.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        vlBackup_Start(root.c_str(), L"VelmoraBackup", L"1", L"1.0");
    }

    // The drive's profiles folder turned into a link to one elsewhere, seen
    // from a computer that never saw it: its profile cannot be opened.
    void linkTheProfilesFolder()
    {
        const QString place = driveRoot + QStringLiteral("/profiles");
        const QString outside = data + QStringLiteral("/elsewhere with a long name to make the reason long");
        ASSERT_TRUE(QDir().rename(place, outside));
        ASSERT_TRUE(QFile::link(outside, place));
        vlBackupControl_SetDataFolder(wide(data + QStringLiteral("/other")).c_str());
        startOnTheDrive();
    }

    // Reads the notice after each step: shown, and whole.
    void expectWhole(const LoginWindow& window, const char* step) const
    {
        SCOPED_TRACE(step);
        const auto* notice = window.findChild<QLabel*>(QStringLiteral("unopenedProfiles"));
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(notice->isVisible());
        const QString cut = cutOf(*notice, window);
        EXPECT_TRUE(cut.isEmpty()) << cut.toStdString() << "\n" << notice->text().toStdString() << "\nnotice "
                                   << notice->width() << "x" << notice->height() << " window " << window.width() << "x"
                                   << window.height();
        // A path shortened in the notice is whole in its tool tip.
        const QString shown = QString(notice->text()).remove(QChar(0x200B));
        const QString whole
            = shown.contains(QChar(0x2026)) ? shownTip(notice->toolTip()).remove(QChar(0x200B)) : shown;
        EXPECT_TRUE(whole.contains(data) || whole.contains(driveRoot)) << whole.toStdString();
    }

    QTemporaryDir folder;
    QTemporaryDir drive;
    // The data folder and the drive, deep in the temporary folders.
    QString data;
    QString driveRoot;
};

// Only a profile behind a link: the notice, then "Log in" adds why nothing opened.
TEST_P(LoginNoticeFitTest, LinkedProfilesNoticeStaysWholeAfterLogIn)
{
    startOnTheDrive();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    linkTheProfilesFolder();
    vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT)->setupEngine();

    LoginWindow window(nullptr);
    window.startLogin();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 120000));
    expectWhole(window, "opened");
    auto* notice = window.findChild<QLabel*>(QStringLiteral("unopenedProfiles"));
    const QString none = QStringLiteral("No profile was opened");
    for (const char* step : { "Log in", "Log in again" }) {
        window.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        ASSERT_TRUE(waitUntil([&] { return notice->text().contains(none); })) << notice->text().toStdString();
        QApplication::processEvents();
        expectWhole(window, step);
    }
}

// A profile that opens beside one cut short: the notice shares the window
// with the password and summary panels, before and after a wrong password.
TEST_P(LoginNoticeFitTest, NoticeBesideAProfileStaysWholeAfterAWrongPassword)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Travel", L"secret2", L""), L"SUCCESS");
    QFile account(data + QStringLiteral("/engine/profiles/Home/account.xml"));
    ASSERT_TRUE(account.open(QIODevice::ReadWrite));
    ASSERT_TRUE(account.resize(account.size() / 2));
    account.close();
    vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT)->setupEngine();

    LoginWindow window(nullptr);
    window.startLogin();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 120000));
    expectWhole(window, "opened");
    auto* error = window.findChild<QLabel*>(QStringLiteral("labelPasswordError"));
    ASSERT_NE(error, nullptr);
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("passwordField")), QStringLiteral("wrong"));
    window.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    QApplication::processEvents();
    expectWhole(window, "wrong password");
}

// A drive at 200 characters, one whose label and folders take the 255 a name
// may have, and one as deep as the system lets a path be (4,096 bytes).
INSTANTIATE_TEST_SUITE_P(Paths, LoginNoticeFitTest,
    ::testing::Values(PathShape{ "at200", 200, 40 }, PathShape{ "names255", 700, 255 },
        PathShape{ "deepest", 3800, 255 }),
    [](const ::testing::TestParamInfo<PathShape>& info) { return std::string(info.param.name); });

} // namespace
