// The backup line's profile chooser and its panels: which profile is
// selected first, the password panel, the summary's date, the password
// change and deletion dialogs, and deletion through the stand-in engine.

#include "ViewFixture.h"

#include "core/LanguageUtils.h"
#include "core/VelmoraBackupBranding.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/backup/BackupSummaryWidget.h"
#include "view/backup/CarouselPassword.h"
#include "view/backup/CarouselWidget.h"
#include "view/backup/ChangePasswordWidget.h"
#include "view/backup/ChooseProfileCarouselWidget.h"
#include "view/backup/DeleteProfileWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "vlBackup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QFontMetrics>
#include <QPixmap>
#include <QPushButton>
#include <QKeySequence>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

using vl::branding::IBranding;
using vl::model::BackupProfileModel;
using vl::model::ProfileModel;
using vl::view::ChooseProfileCarouselWidget;
using ProfileList = QList<QSharedPointer<ProfileModel>>;

// Plain literals for makeProfile, so that a table can list profiles in braces. { "Two", true,
// true, "AR", true } is a profile flagged as default, available, with Arabic as its backup
// language and encrypted.
struct ProfileCase {
    const char* name;
    bool isDefault;
    bool available;
    const char* language;
    bool encrypted;
};

// Builds a profile in memory only; the engine knows nothing of it, so it suits the tests that
// never open or delete it there.
QSharedPointer<ProfileModel> makeProfile(const ProfileCase& wanted)
{
    // The plain model keeps the backup language it is given.
    auto profile = QSharedPointer<ProfileModel>::create();
    profile->setProfileName(QString::fromUtf8(wanted.name));
    profile->setDefaultProfile(wanted.isDefault);
    profile->setAvailable(wanted.available);
    profile->setProfileLanguageBackup(QLatin1String(wanted.language));
    profile->setEncrypted(wanted.encrypted);
    // Reads the name back from the model, so the name has to be set first. A test that renames the
    // profile afterwards keeps the old hint. The hint differs by name, which lets a test tell
    // whose hint a panel shows.
    profile->setProfileHint(QStringLiteral("hint of ") + profile->getProfileName());
    return profile;
}

// The login model, the action controller and the language are reached through factories and
// outlive a single widget, so this fixture puts them in a known state before a test and again
// after it. Engine data lives in a temporary folder of the test's own.
class ProfileChooserTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        useBackupLine();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder for the engine's data.
        ASSERT_TRUE(folder.isValid());
        // Set before a test creates a profile or builds a chooser, so that the engine's profiles
        // are kept per test and a name such as "Only" can be used again in the next one.
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        loginModel()->setProfile({});
        loginModel()->setTypedPassword(QString());
    }
    void TearDown() override
    {
        // The engine is torn down while the factory still has its controller. The pointer taken
        // here ends with the if statement, so it no longer holds the controller when release()
        // runs.
        if (const auto engine = actionController())
            engine->tearDownEngine();
        vl::core::ActionControllerLazyFactory::release();
        loginModel()->setProfile({});
        loginModel()->setTypedPassword(QString());
        // A test that stops half way through its language table can leave French or Arabic set, so
        // English is put back before the base class takes its turn.
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        ViewTest::TearDown();
    }

    static QSharedPointer<vl::model::LoginProfileModel> loginModel()
    {
        return vl::model::ModelLazyFactory::getLoginProfileModel();
    }
    // Asks the factory on each call instead of keeping a pointer in the fixture, which would hold
    // on to the controller past the release in TearDown.
    static QSharedPointer<vl::core::IActionController> actionController()
    {
        return vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    }
    // Far above what the sanitizer build on a busy machine takes: a wait ends as soon as its state is there.
    static constexpr int kWaitMs = 120000;
    // Runs the event loop in steps of 5 ms until the condition holds or kWaitMs has passed. The
    // condition is evaluated once more for the result, so a state reached during the last step
    // still counts. If it holds from the start, no events are processed at all.
    static bool waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < kWaitMs)
            QTest::qWait(5);
        return done();
    }
    // Searches the whole tree below the parent. The check is an EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value; a missing child is therefore
    // recorded as a failure and null is returned.
    template <class Widget> static Widget* child(const QObject& parent, const char* name)
    {
        auto* found = parent.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Answers the next modal dialog of a class from the event loop.
    template <class Dialog> static void answerNext(const std::function<void(Dialog&)>& answer)
    {
        // Has to be called before the click that opens the dialog: that click blocks in the
        // dialog's own event loop, and the zero timer fires inside it. The answer is captured by
        // copy because it runs after this function has returned.
        QTimer::singleShot(0, qApp, [answer] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) {
                    // One call answers one dialog: the return after it ends the chain of timers,
                    // while a pass that finds nothing starts the next timer.
                    answer(*dialog);
                    return;
                }
            // Not up yet: look again.
            answerNext<Dialog>(answer);
        });
    }

    // Removed from disk when the fixture is destroyed, which comes after TearDown, so the engine
    // has been torn down by then.
    QTemporaryDir folder;
};

TEST_F(ProfileChooserTest, DefaultSelectionAppliesTheProfilesLanguage)
{
    // `supported` fills the branding's language table. The rows that leave it empty still expect
    // French and Arabic to be applied, so an empty table restricts nothing here.
    struct Case {
        const char* name;
        QList<ProfileCase> profiles;
        QList<int> supported;
        const char* selected;
        const char* language;
        Qt::LayoutDirection direction;
    };
    // In the second row "Two" and "Three" are both flagged, and the earlier one wins; its Arabic
    // also turns the layout right to left. In the third row the flag on "Gone" counts for nothing
    // because that profile is not available.
    const Case cases[] = {
        { "none flagged: the first", { { "One", false, true, "FR", false }, { "Two", false, true, "EN", false } }, {},
            "One", "FR", Qt::LeftToRight },
        { "several flagged: the first flagged",
            { { "One", false, true, "EN", false }, { "Two", true, true, "AR", true }, { "Three", true, true, "FR", false } },
            {}, "Two", "AR", Qt::RightToLeft },
        { "unavailable default: the first available",
            { { "Gone", true, false, "FR", true }, { "Here", false, true, "AR", false } }, {}, "Here", "AR",
            Qt::RightToLeft },
        { "unsupported language: English", { { "One", false, true, "JP", false } },
            { vl::core::LANG_EN, vl::core::LANG_FR }, "One", "EN", Qt::LeftToRight },
    };
    // Kept for the whole test: the language lives in the instance.
    const auto app = vl::core::AppActionController::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branding->languages.clear();
        for (int language : c.supported)
            branding->languages.insert(language, QString());
        ChooseProfileCarouselWidget chooser(loginModel(), nullptr);
        // Connected before the list is set, so the count covers the selection that the list brings
        // about. Exactly one signal is expected from it, even where the language falls back to
        // English.
        QSignalSpy retranslated(&chooser, SIGNAL(signal_languageChanged()));
        ProfileList profiles;
        for (const auto& wanted : c.profiles)
            profiles.append(makeProfile(wanted));
        chooser.findChild<vl::view::CarouselWidget*>()->setProfileList(profiles);
        ASSERT_TRUE(loginModel()->getProfile());
        EXPECT_EQ(loginModel()->getProfile()->getProfileName(), QLatin1String(c.selected));
        EXPECT_EQ(app->getLanguage(), QLatin1String(c.language));
        EXPECT_EQ(QString::fromWCharArray(vlBackupControl_GetLanguage()), QLatin1String(c.language));
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
        EXPECT_EQ(retranslated.count(), 1);
        EXPECT_EQ(child<QLabel>(chooser, "nameProfile")->text(), QLatin1String(c.selected));
        // The checked button is the selected profile's.
        const auto buttons = chooser.findChild<QWidget*>(QStringLiteral("widgetProfilesList"))
                                 ->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), c.profiles.size());
        // Compared by the profileIndex property, which holds the full name, because the text on
        // the face may be shortened or have its ampersands doubled.
        for (auto* button : buttons)
            EXPECT_EQ(button->isChecked(), button->property("profileIndex").toString() == QLatin1String(c.selected));
    }
    // Takes the last row's restriction to English and French off the branding again.
    branding->languages.clear();
}

TEST_F(ProfileChooserTest, EmptyListShowsAnEmptyStateWithTheControlsDisabled)
{
    // The test's data folder is fresh and no profile was created in it, so the chooser finds
    // nothing to list.
    ChooseProfileCarouselWidget chooser(loginModel(), nullptr);
    EXPECT_FALSE(loginModel()->getProfile());
    EXPECT_FALSE(child<QPushButton>(chooser, "deleteProfileButton")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(chooser, "passwordField")->isEnabled());
    // The chooser is not shown here, so isVisible would be false for each child and prove nothing.
    // isVisibleTo tells whether the child would appear once the chooser did.
    EXPECT_FALSE(child<QLineEdit>(chooser, "passwordField")->isVisibleTo(&chooser));
    EXPECT_FALSE(child<QLabel>(chooser, "lastBackupValue")->isVisibleTo(&chooser));
    EXPECT_EQ(child<QLabel>(chooser, "chooseYourProfile")->text(), QStringLiteral("Choose your profile and enter its password."));
    // Nothing to refuse, nothing to delete.
    chooser.slot_profileOpenError();
    EXPECT_FALSE(child<QLabel>(chooser, "labelPasswordError")->isVisibleTo(&chooser));
    // A disabled button ignores click(), so no dialog opens. If one did open modally, the test
    // would hang here, since no answer has been arranged.
    child<QPushButton>(chooser, "deleteProfileButton")->click();
    EXPECT_TRUE(topLevels<vl::view::DeleteProfileWidget>().isEmpty());
}

TEST_F(ProfileChooserTest, CarouselElidesLongNamesAndEmptiesItsWholeLayout)
{
    vl::view::CarouselWidget carousel(loginModel(), nullptr);
    const QString longName = QString(200, QLatin1Char('W'));
    auto* layout = carousel.findChild<QWidget*>(QStringLiteral("widgetProfilesList"))->layout();
    ASSERT_NE(layout, nullptr);
    // A spacer is a layout item without a widget. Clearing that looks only at widgets would leave
    // it behind, and the count of 1 further down would then fail. The layout takes ownership of
    // it.
    layout->addItem(new QSpacerItem(10, 10));
    // Gives the second call a button to replace, so that the count also shows that lists do not
    // add up.
    carousel.setProfileList({ makeProfile({ "short", false, true, "EN", false }) });
    ProfileCase longProfile { "", false, true, "EN", true };
    auto profile = makeProfile(longProfile);
    profile->setProfileName(longName);
    carousel.setProfileList({ profile });
    ASSERT_EQ(layout->count(), 1);
    auto* button = qobject_cast<QPushButton*>(layout->itemAt(0)->widget());
    ASSERT_NE(button, nullptr);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), vl::view::CarouselWidget::kButtonWidth);
    EXPECT_TRUE(button->text().endsWith(QChar(0x2026)));
    // The property keeps the whole name although the face shows a cut one, so a profile can still
    // be found by its button.
    EXPECT_EQ(button->property("profileIndex").toString(), longName);
    // makeProfile sets no platform, so the model's own default shows here as "mac". The encrypted
    // flag changes both the button's object name and the picture.
    EXPECT_EQ(button->objectName(), QStringLiteral("macEncrypted"));
    EXPECT_EQ(profile->getLogoName(), QStringLiteral("ch-profile-mac-secure-mini.png"));
    EXPECT_EQ(loginModel()->getProfile(), profile);
    // An empty list empties the strip and selects nothing.
    loginModel()->setProfile({});
    carousel.setProfileList({});
    EXPECT_EQ(layout->count(), 0);
    // The model was emptied just before the call, so this shows that an empty list selects nothing
    // new, not that it clears an older selection.
    EXPECT_FALSE(loginModel()->getProfile());
}

TEST_F(ProfileChooserTest, LongNamesOfNarrowAndWideLettersAreCutWhereTheyStopFitting)
{
    vl::view::CarouselWidget carousel(loginModel(), nullptr);
    const QString arabic = QString::fromUtf8("\u0646\u0633\u062e\u0629 \u0627\u0644\u0645\u0646\u0632\u0644 ");
    // Far fewer of the wide letters fit than of the narrow ones, so cutting at a fixed number of
    // characters cannot satisfy both. The Arabic name adds letters that change shape when joined,
    // and "Short" is there as a name that may stay whole.
    const QString names[] = { QString(200, QLatin1Char('W')), QString(200, QLatin1Char('i')),
        QStringLiteral("Family photos ").repeated(15), arabic.repeated(20), QStringLiteral("Short") };
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(20).toStdString());
        auto profile = makeProfile({ "", false, true, "EN", false });
        profile->setProfileName(name);
        carousel.setProfileList({ profile });
        auto* button = carousel.findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        const QString shown = button->text();
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(shown), vl::view::CarouselWidget::kButtonWidth);
        // A name shown whole has passed already with the width check; what follows is about the
        // ellipsis and the part before it.
        if (shown == name)
            continue;
        ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
        // What is kept is the name's beginning (joining marks aside), and
        // most of the face is used.
        const QString kept = shown.chopped(1).remove(QChar(0x200D));
        EXPECT_TRUE(name.startsWith(kept));
        // The lower bound catches a cut that is far too early: a single letter and an ellipsis
        // would fit and be a true beginning, but would not fill half of the button.
        EXPECT_GT(metrics.horizontalAdvance(shown), vl::view::CarouselWidget::kButtonWidth / 2);
    }
}

// "R&D" shows as "R&D": no mnemonic on the face, no entity in the tool tip.
TEST_F(ProfileChooserTest, NamesAreShownAsTyped)
{
    vl::view::CarouselWidget carousel(loginModel(), nullptr);
    for (const QString& name : { QStringLiteral("R&D"), QStringLiteral("<b>Tom</b> & Jerry"), QStringLiteral("a&&b") }) {
        SCOPED_TRACE(name.toStdString());
        auto profile = makeProfile({ "", false, true, "EN", false });
        profile->setProfileName(name);
        carousel.setProfileList({ profile });
        auto* button = carousel.findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        // A button shows "&&" as "&" and takes a lone "&" as a mnemonic.
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
        // Undoes the doubling to get the name back. "a&&b" has to be on the face as "a&&&&b": each
        // pair becomes one ampersand, which gives "a&&b" again.
        EXPECT_EQ(QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), name);
        EXPECT_EQ(shownTip(button->toolTip()), name);
    }
}

TEST_F(ProfileChooserTest, EveryProfileLogoIsCompiledIn)
{
    vl::view::CarouselWidget carousel(loginModel(), nullptr);
    for (const auto platform : { ProfileModel::PLATFORM_MAC, ProfileModel::PLATFORM_LINUX, ProfileModel::PLATFORM_WIN32 }) {
        for (const bool encrypted : { false, true }) {
            // Gives each pair its own number in the trace, since platform * 2 leaves room for the
            // 0 or 1 of the encrypted flag.
            SCOPED_TRACE(int(platform) * 2 + int(encrypted));
            auto profile = makeProfile({ "p", false, true, "EN", encrypted });
            profile->setPlatform(platform);
            carousel.setProfileList({ profile });
            const QString picture = QStringLiteral(":/res/images/Backup/") + profile->getLogoName();
            // QPixmap reports a missing resource only by being null, so a misspelt or forgotten
            // picture would otherwise show as an empty place on the button.
            EXPECT_FALSE(QPixmap(picture).isNull()) << picture.toStdString();
        }
    }
}

TEST_F(ProfileChooserTest, PasswordPanelFollowsTheSelectionAndOpensOncePerKey)
{
    vl::view::CarouselPassword panel(nullptr);
    const auto locked = makeProfile({ "Locked", false, true, "EN", true });
    const auto open = makeProfile({ "Open", false, true, "EN", false });
    auto* field = child<QLineEdit>(panel, "passwordField");
    auto* frame = child<QWidget>(panel, "framePwd");

    panel.slot_selectedProfileChanged(locked);
    EXPECT_TRUE(frame->isEnabled());
    // Types key by key, as a person does, so the model has to follow the field's changes; no call
    // hands the password over.
    QTest::keyClicks(field, QStringLiteral("secret"));
    EXPECT_EQ(loginModel()->getTypedPassword(), QStringLiteral("secret"));
    // The same profile again keeps what was typed.
    panel.slot_selectedProfileChanged(locked);
    EXPECT_EQ(field->text(), QStringLiteral("secret"));

    QSignalSpy enter(&panel, &vl::view::CarouselPassword::signal_enterKeyPressed);
    // Return is the main key and Enter the one on the number pad. The letter is the counter-check:
    // it only goes into the field and must not send the signal.
    for (auto key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_A }) {
        SCOPED_TRACE(key);
        enter.clear();
        QTest::keyClick(field, key);
        EXPECT_EQ(enter.count(), key == Qt::Key_A ? 0 : 1);
    }

    // A refusal drops the password from the field and the model.
    panel.showMessageProfileError();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(loginModel()->getTypedPassword().isEmpty());
    // isHidden asks whether the label itself was hidden, which works although the panel is not on
    // screen.
    EXPECT_FALSE(child<QLabel>(panel, "labelPasswordError")->isHidden());

    // Typing again is what takes the refusal away; no new selection is needed for it.
    QTest::keyClicks(field, QStringLiteral("again"));
    EXPECT_TRUE(child<QLabel>(panel, "labelPasswordError")->isHidden());
    // The password typed for "Locked" has to leave both the field and the model here, or it would
    // remain as the typed password of a profile that has none.
    panel.slot_selectedProfileChanged(open);
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(loginModel()->getTypedPassword().isEmpty());
    EXPECT_EQ(child<QLabel>(panel, "hintField")->text(), QStringLiteral("hint of Open"));
    // Names are shown as they are, never as markup.
    EXPECT_EQ(child<QLabel>(panel, "nameProfile")->textFormat(), Qt::PlainText);
}

// A profile without a password has none to change: under the product's look
// the change-password link is drawn greyed, not in the link colour of a
// profile whose password it changes.
TEST_F(ProfileChooserTest, ChangePasswordLinkLooksDisabledWithoutAPassword)
{
    qApp->setStyleSheet(
        vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    // The style sheet belongs to the whole application. The guard removes it even when an ASSERT
    // leaves the test early, so later tests are drawn without it.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    vl::view::CarouselPassword panel(nullptr);
    panel.slot_localize();
    panel.show();
    auto* link = child<QPushButton>(panel, "changePwdButton");
    // Pixels of the link's own colour in the button as drawn.
    const auto linkColoured = [link] {
        const QImage drawn = link->grab().toImage();
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Allows 24 steps per channel around 82, 166, 198, since smoothed letter edges mix
                // with the background. (90, 170, 200) is off by 8, 4 and 2 and counts; (130, 166,
                // 198) is off by 48 in red and does not.
                count += qAbs(pixel.red() - 82) < 24 && qAbs(pixel.green() - 166) < 24 && qAbs(pixel.blue() - 198) < 24;
            }
        return count;
    };
    panel.slot_selectedProfileChanged(makeProfile({ "Locked", false, true, "EN", true }));
    ASSERT_TRUE(link->isEnabled());
    // Shows that the colour can be found at all. Without it the zero expected for the other
    // profile would also hold for a button with nothing drawn on it.
    EXPECT_GT(linkColoured(), 0);
    panel.slot_selectedProfileChanged(makeProfile({ "Open", false, true, "EN", false }));
    EXPECT_FALSE(link->isEnabled());
    EXPECT_EQ(linkColoured(), 0);
}

TEST_F(ProfileChooserTest, SummaryWritesTheDateInTheLanguagesFormat)
{
    struct Case {
        const char* language;
        const char* date;
        const char* shown;
    };
    // The stored form is year, month, day, then T and the time on a 24-hour clock. English turns
    // 15:30:05 into 03:30:05 pm, while the other two keep 24 hours and differ in the order of the
    // date. Text that is no date gives an empty label and not an error.
    const Case cases[] = {
        { "EN", "20250314T153005", "03/14/2025 - 03:30:05 pm" },
        { "JP", "20250314T153005", "2025/03/14 - 15:30:05" },
        { "FR", "20250314T153005", "14/03/2025 - 15:30:05" },
        { "EN", "not a date", "" },
        { "EN", "", "" },
    };
    const auto app = vl::core::AppActionController::getInstance();
    vl::view::BackupSummaryWidget summary(false, nullptr);
    EXPECT_TRUE(child<QWidget>(summary, "onlineStatusLabel")->isHidden());
    // One summary serves the whole table, so the row with "not a date" also shows that the French
    // date before it is removed from the label.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + std::string(" ") + c.date);
        // The language is set before the profile is handed over, because the date is written when
        // the profile arrives.
        app->setLanguage(QLatin1String(c.language));
        auto profile = QSharedPointer<BackupProfileModel>::create();
        profile->setLastBackupDate(QLatin1String(c.date));
        summary.slot_selectedProfileChanged(profile);
        // Lower case on this side makes the check independent of how the platform writes am and
        // pm.
        EXPECT_EQ(child<QLabel>(summary, "lastBackupValue")->text().toLower(), QString::fromLatin1(c.shown));
    }
}

// Adds a profile that exists in the engine, with the password "secret1", and selects it. The tests
// type that password to be right and another one to be wrong.
class PasswordChangeTest : public ProfileChooserTest
{
protected:
    void SetUp() override
    {
        ProfileChooserTest::SetUp();
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L"old hint"), L"SUCCESS");
        profile = QSharedPointer<BackupProfileModel>::create();
        ASSERT_TRUE(actionController()->readProfile(QStringLiteral("Home"), *profile, false));
        // The login model gets the same object that the fixture keeps, so a test can see through
        // `profile` what the dialog leaves in it.
        loginModel()->setProfile(profile);
    }

    QSharedPointer<BackupProfileModel> profile;
};

TEST_F(PasswordChangeTest, OkOnlyWhenValidAndTheBridgesAnswerDecides)
{
    struct Case {
        const char* name;
        QString answer;
        int result;
        const char* error;
    };
    // `answer` is what the bridge's signal carries, and an empty one means success. Where `error`
    // is empty for a failure, the test asks only for some text, not for a particular one.
    const Case cases[] = {
        { "success", QString(), 1, "" },
        { "wrong old password", QStringLiteral("WRONG_PWD"), -1, "The old password is wrong." },
        { "other failure", QStringLiteral("CHANGE_PWD_ERROR"), -1, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vl::view::ChangePasswordWidget dialog(loginModel(), nullptr);
        auto* ok = child<QPushButton>(dialog, "okButton");
        // OK is looked at after each field: an old and a new password are not enough, only the
        // matching confirmation enables it.
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(child<QLineEdit>(dialog, "oldPasswordEdit"), QStringLiteral("secret1"));
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordEdit"), QStringLiteral("better22"));
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordConfirmEdit"), QStringLiteral("better22"));
        EXPECT_TRUE(ok->isEnabled());

        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        ok->click();
        // Waiting for the answer: no second request.
        EXPECT_FALSE(ok->isEnabled());
        // The test sends the controller's signal itself, so the outcome depends on the answer in
        // the table and not on what the engine makes of the request.
        emit actionController()->signal_pwdChangeResult(c.answer);
        if (c.result == 1) {
            // The result is awaited instead of read at once, so the dialog is free to take the
            // answer from the event loop.
            ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
            EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
            // After a success neither the old nor the new password may stay behind in the shared
            // profile object.
            EXPECT_TRUE(profile->getProfilePasswordOld().isEmpty());
            EXPECT_TRUE(profile->getProfilePassword1().isEmpty());
            continue;
        }
        auto* error = child<QLabel>(dialog, "errorLabel");
        // The answer was taken once the dialog says why.
        ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
        EXPECT_TRUE(ok->isEnabled());
        if (*c.error)
            EXPECT_EQ(error->text(), QLatin1String(c.error));
        else
            EXPECT_FALSE(error->text().isEmpty());
        // And it stays open for another try.
        EXPECT_EQ(finished.count(), 0);
    }
}

TEST_F(PasswordChangeTest, RefusedRequestIsReportedAndHeaderCloseGivesZero)
{
    // Gone from the engine: the bridge cannot even open it.
    ASSERT_STREQ(vlBackup_DeleteProfile(L"Home"), L"<result><status>SUCCESS</status></result>");
    // Deleted as the engine's job: gone once it is no longer listed.
    ASSERT_TRUE(waitUntil([] { return std::wstring(vlBackup_ListProfiles()).find(L"Home") == std::wstring::npos; }))
        << "the profile was never deleted";
    vl::view::ChangePasswordWidget dialog(loginModel(), nullptr);
    QTest::keyClicks(child<QLineEdit>(dialog, "oldPasswordEdit"), QStringLiteral("not it"));
    QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordEdit"), QStringLiteral("better22"));
    QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordConfirmEdit"), QStringLiteral("better22"));
    child<QPushButton>(dialog, "okButton")->click();
    // Looked at straight after the click, without a wait: a request that cannot even start has to
    // be reported before the click returns.
    EXPECT_FALSE(child<QLabel>(dialog, "errorLabel")->isHidden());
    EXPECT_TRUE(child<QPushButton>(dialog, "okButton")->isEnabled());

    // exec() does not return until the dialog ends, so the closing is queued beforehand and runs
    // inside its event loop.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.slot_quitApplication(); });
    EXPECT_EQ(dialog.exec(), 0);
    // Giving up has to clear the typed password from the profile just as a success does.
    EXPECT_TRUE(profile->getProfilePassword1().isEmpty());
}

// This computer's folder of the profile is a link: the engine opens the
// profile but refuses to write the new password, and the dialog says that
// the link is why instead of "An error has occurred".
TEST_F(PasswordChangeTest, ChangeRefusedByALinkedProfileFolderSaysWhy)
{
    const QString place = folder.filePath(QStringLiteral("engine/profiles/Home"));
    const QString outside = folder.filePath(QStringLiteral("moved"));
    // The folder is moved and a link to it put in its old place, so the profile's files can still
    // be read under the same path. Only the refusal to write through the link is left to fail.
    ASSERT_TRUE(QDir().rename(place, outside));
    ASSERT_TRUE(QFile::link(outside, place));
    // The reason has to come from the engine this time, so the controller must be set up to pass
    // its reports on; here the test does not emit the signal itself.
    actionController()->setupEngine();
    vl::view::ChangePasswordWidget dialog(loginModel(), nullptr);
    // The engine's reason is awaited, not the dialog giving up: opening the
    // profile with its key is slow on a busy machine.
    dialog.setAnswerTimeout(2 * kWaitMs);
    QTest::keyClicks(child<QLineEdit>(dialog, "oldPasswordEdit"), QStringLiteral("secret1"));
    QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordEdit"), QStringLiteral("better22"));
    QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordConfirmEdit"), QStringLiteral("better22"));
    dialog.show();
    child<QPushButton>(dialog, "okButton")->click();
    auto* error = child<QLabel>(dialog, "errorLabel");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    // Compares the beginning only, up to the folder's full path and the word link; whatever advice
    // follows may change freely.
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("The password was not changed: the folder ") + place
                    + QStringLiteral(" on this computer is a link")))
        << error->text().toStdString();
    EXPECT_TRUE(child<QPushButton>(dialog, "okButton")->isEnabled());
    // Removes the link itself and not the folder it points to.
    ASSERT_TRUE(QFile::remove(place));
}

// The dialog gave up waiting and was cancelled: the engine's late answer must
// leave the password as it was, not change it (to an empty one, or at all).
TEST_F(PasswordChangeTest, LateAnswerAfterTheDialogGaveUpChangesNothing)
{
    actionController()->setupEngine();
    // The engine takes the request but answers only later.
    vlBackupControl_QueueAnswer("vlBackup_SetCurrentProfile", L"<result><status>SUCCESS</status></result>");
    {
        // The inner block ends the dialog's life before the late event is queued, so the event
        // finds a request whose dialog is gone.
        vl::view::ChangePasswordWidget dialog(loginModel(), nullptr);
        // With 10 ms the dialog gives up almost at once. The error label that appears is the sign
        // that the waiting is over, not an answer from the engine.
        dialog.setAnswerTimeout(10);
        QTest::keyClicks(child<QLineEdit>(dialog, "oldPasswordEdit"), QStringLiteral("secret1"));
        QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordEdit"), QStringLiteral("better22"));
        QTest::keyClicks(child<QLineEdit>(dialog, "newPasswordConfirmEdit"), QStringLiteral("better22"));
        dialog.show();
        child<QPushButton>(dialog, "okButton")->click();
        ASSERT_TRUE(waitUntil([&] { return !child<QLabel>(dialog, "errorLabel")->isHidden(); }));
        QTimer::singleShot(0, &dialog, [&dialog] { child<QPushButton>(dialog, "rejectButton")->click(); });
        EXPECT_EQ(dialog.exec(), 0);
    }
    vlBackupControl_QueueEvent(L"<event type=\"profile_loaded\"/>");
    // The event has to be fetched before the count means anything: directly after queueing, no
    // password change could have been asked for in any case.
    ASSERT_TRUE(polledTwice());
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ChangeCurrentProfilePassword"), 0u);
}

TEST_F(ProfileChooserTest, DeleteDialogAsksTwiceAndYesFollowsTheBox)
{
    vl::view::DeleteProfileWidget dialog(makeProfile({ "One", false, true, "EN", false }), nullptr);
    auto* ok = child<QPushButton>(dialog, "okButton");
    auto* box = child<QCheckBox>(dialog, "confirmDeleteCheckBox");
    EXPECT_FALSE(ok->isEnabled());
    // Ticked and then unticked, to show that OK follows the box both ways and does not stay
    // enabled after the first tick.
    box->click();
    EXPECT_TRUE(ok->isEnabled());
    box->click();
    EXPECT_FALSE(ok->isEnabled());
    // Turns the same dialog to its second question, which is asked without the box.
    dialog.translateDeleteDialog();
    EXPECT_TRUE(box->isHidden());
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    EXPECT_EQ(dialog.exec(), 0);
}

// For deletions that go through the engine. The tests create their profiles before they build the
// chooser, since it reads the list as it is built, and arrange the answers to its dialogs before
// they click Delete.
class ChooserDeletionTest : public ProfileChooserTest
{
protected:
    void SetUp() override
    {
        ProfileChooserTest::SetUp();
        actionController()->setupEngine();
    }

    static void confirmDeletion()
    {
        // Answers both questions. OK is disabled until the box is ticked, so the box comes first.
        // The second answer is arranged only after the first OK was pressed, so it cannot press OK
        // on the first question.
        answerNext<vl::view::DeleteProfileWidget>([](vl::view::DeleteProfileWidget& dialog) {
            dialog.findChild<QCheckBox*>(QStringLiteral("confirmDeleteCheckBox"))->click();
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            answerNext<vl::view::DeleteProfileWidget>([](vl::view::DeleteProfileWidget& second) {
                second.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
        });
    }
    // As the login window wires it.
    static void followDeletions(ChooseProfileCarouselWidget& chooser)
    {
        // Qt drops the connection when the chooser is destroyed, so a report that comes later does
        // not reach a dead object.
        QObject::connect(actionController().data(), SIGNAL(signal_profileDeleted()), &chooser,
            SLOT(slot_profileDeletedUpdate()));
    }
    static bool overlayShown()
    {
        // Only a visible overlay counts; one that was hidden but not yet deleted is still among
        // the top-level widgets.
        for (const auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
            if (overlay->isVisible())
                return true;
        return false;
    }
    // The next message's text, as a person reads it, answered; `overlayUnder`:
    // the please-wait was still up beneath it.
    static void readNextMessage(QString& said, bool& overlayUnder)
    {
        // Both results are written through references when the message appears, so the caller's
        // variables have to live until then.
        answerNext<vl::view::MessageDialog>([&said, &overlayUnder](vl::view::MessageDialog& message) {
            // The label holds rich text. Passing it through a document drops the tags and turns an
            // entity such as &amp; into its character, so the words can be compared as plain text.
            QTextDocument shown;
            shown.setHtml(child<QLabel>(message, "info")->text());
            said = shown.toPlainText();
            overlayUnder = overlayShown();
            // Ends the message's event loop, so that the code which opened it can go on. The
            // overlay is looked at before this, while the message is still up.
            message.done(1);
        });
    }
};

TEST_F(ChooserDeletionTest, OverlayStaysUntilTheEngineReportsAndTheListIsReadAgain)
{
    for (const wchar_t* name : { L"First", L"Second" })
        ASSERT_STREQ(vlBackup_CreateProfile(name, L"", L""), L"SUCCESS");
    ChooseProfileCarouselWidget chooser(loginModel(), nullptr);
    followDeletions(chooser);
    chooser.show();
    ASSERT_EQ(loginModel()->getProfile()->getProfileName(), QStringLiteral("First"));
    confirmDeletion();
    // Returns only when both questions are answered, because their event loops run inside the
    // click. The engine has been asked by then, but its report still has to come through the event
    // loop, so the overlay is up.
    child<QPushButton>(chooser, "deleteProfileButton")->click();
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_DeleteProfile"), 1u);
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(waitUntil([] { return !overlayShown(); }));
    const auto buttons
        = chooser.findChild<QWidget*>(QStringLiteral("widgetProfilesList"))->findChildren<QPushButton*>();
    // One button less shows that the list was read from the engine again, and the selection has
    // moved on to the profile that is left.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->property("profileIndex").toString(), QStringLiteral("Second"));
    EXPECT_EQ(loginModel()->getProfile()->getProfileName(), QStringLiteral("Second"));
}

// Accepted, but the engine never reports: the overlay goes after its time-out.
TEST_F(ChooserDeletionTest, NoReportTakesTheOverlayDownAfterTheTimeOut)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Only", L"", L""), L"SUCCESS");
    ChooseProfileCarouselWidget chooser(loginModel(), nullptr);
    chooser.setDeletionTimeout(50);
    // The queued answer stands in place of the engine's own work, so the request counts as
    // accepted but nothing is deleted and no report follows. That is why "Only" is still selected
    // at the end.
    vlBackupControl_QueueAnswer("vlBackup_DeleteProfile", L"");
    confirmDeletion();
    child<QPushButton>(chooser, "deleteProfileButton")->click();
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(waitUntil([] { return !overlayShown(); }));
    EXPECT_EQ(loginModel()->getProfile()->getProfileName(), QStringLiteral("Only"));
}

// Refused at once, so no report will come: the overlay goes at once and the
// person is told, rather than waiting for the time-out in silence.
TEST_F(ChooserDeletionTest, RefusedDeletionTakesTheOverlayDownAtOnceAndSaysSo)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Only", L"", L""), L"SUCCESS");
    ChooseProfileCarouselWidget chooser(loginModel(), nullptr);
    chooser.show();
    // Told with the engine's text, or by an engine without it in the program's English.
    const QString told[] = { vl::core::AppActionController::getInstance()->translate(
                                 QStringLiteral("QT_BACKUP_BCKP_PROFILE_DELETE_REFUSED")),
        QStringLiteral("The profile could not be deleted. Please try again.") };
    for (const QString& expected : told) {
        SCOPED_TRACE(expected.toStdString());
        // Comparing addresses picks out the second round. The engine's text is blanked only then,
        // after the first expected text was already fetched, so the chooser has to fall back on
        // its own English sentence.
        if (&expected != &told[0])
            vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_PROFILE_DELETE_REFUSED", L"");
        vlBackupControl_QueueAnswer("vlBackup_DeleteProfile", L"<error code=\"1\" criticity=\"HIGH\" message=\"no\"/>");
        confirmDeletion();
        QString said;
        // Starts as true so that the check below fails if no message ever appears.
        bool overlayUnderMessage = true;
        readNextMessage(said, overlayUnderMessage);
        // The two questions and the message all run inside this click, so what was said can be
        // checked right after it without waiting.
        child<QPushButton>(chooser, "deleteProfileButton")->click();
        // Without this, a missing translation would equal a message that never came, since both
        // would be empty.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(said, expected);
        EXPECT_FALSE(overlayUnderMessage);
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(loginModel()->getProfile()->getProfileName(), QStringLiteral("Only"));
    }
}

// Taken, then reported at its end as failed (a folder of its copies that
// cannot be removed): the overlay goes, the list is read again with the
// profile still there, and the person is told.
TEST_F(ChooserDeletionTest, DeletionReportedFailedAtItsEndIsSaid)
{
    for (const wchar_t* name : { L"First", L"Second" })
        ASSERT_STREQ(vlBackup_CreateProfile(name, L"", L""), L"SUCCESS");
    ChooseProfileCarouselWidget chooser(loginModel(), nullptr);
    followDeletions(chooser);
    chooser.show();
    // The engine's place is taken by an answer that accepts the request, so both profiles stay;
    // the failure is then sent by hand as an event.
    vlBackupControl_QueueAnswer("vlBackup_DeleteProfile", L"<result><status>SUCCESS</status></result>");
    confirmDeletion();
    child<QPushButton>(chooser, "deleteProfileButton")->click();
    EXPECT_TRUE(overlayShown());
    QString said;
    bool overlayUnderMessage = true;
    // Arranged before the event is queued, because the message opens from the event loop while the
    // test waits and would block there unanswered.
    readNextMessage(said, overlayUnderMessage);
    vlBackupControl_QueueEvent(L"<events><event type=\"deleteprofile_error\" name=\"First\"/></events>");
    ASSERT_TRUE(waitUntil([&said] { return !said.isEmpty(); })) << "the failure was never said";
    const QString told = vl::core::AppActionController::getInstance()->translate(
        QStringLiteral("QT_BACKUP_BCKP_PROFILE_DELETE_REFUSED"));
    EXPECT_EQ(said, told.isEmpty() ? QStringLiteral("The profile could not be deleted. Please try again.") : told);
    EXPECT_FALSE(overlayUnderMessage);
    EXPECT_FALSE(overlayShown());
    // Both buttons are back, the profile that could not be deleted included.
    EXPECT_EQ(chooser.findChild<QWidget*>(QStringLiteral("widgetProfilesList"))->findChildren<QPushButton*>().size(), 2);
}

TEST_F(ChooserDeletionTest, DeletingTheLastProfileReportsAnEmptyListAndMayEndTheChooser)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Only", L"", L""), L"SUCCESS");
    // Held by a shared pointer so that the handler below can destroy the chooser while the test is
    // still running.
    auto chooser = QSharedPointer<ChooseProfileCarouselWidget>::create(loginModel(), nullptr);
    followDeletions(*chooser);
    int emptied = 0;
    // As the application controller does: the login window and its chooser go at once.
    QObject::connect(chooser.data(), &vl::view::AbstractChooseProfileWidget::signal_profileListEmpty, qApp,
        [&chooser, &emptied] {
            ++emptied;
            chooser.reset();
        });
    confirmDeletion();
    child<QPushButton>(*chooser, "deleteProfileButton")->click();
    ASSERT_TRUE(waitUntil([&emptied] { return emptied > 0; }));
    // The signal is expected once, although it is the answer to both the report and the reading of
    // the list.
    EXPECT_EQ(emptied, 1);
    EXPECT_FALSE(chooser);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(loginModel()->getProfile());
}

// Deleting the last profile that opens leaves one whose record does not read:
// the chooser stays and goes on saying so, with nothing to select or delete.
TEST_F(ChooserDeletionTest, DeletingTheLastProfileThatOpensKeepsSayingWhatCannotBeOpened)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Only", L"", L""), L"SUCCESS");
    const QString broken
        = QString::fromWCharArray(vlBackupControl_GetDataFolder()) + QStringLiteral("/profiles/Broken/account.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(broken).path()));
    QFile half(broken);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    // The record breaks off inside an attribute value, so it is not well-formed XML, as after a
    // write that was cut short.
    half.write("<account name=\"Broken\" id=\"5f1c0e9a\" revision=\"4\" salt=\"9a8b");
    // Closing writes the buffered bytes to disk, so the chooser built next finds the broken
    // record.
    half.close();
    auto chooser = QSharedPointer<ChooseProfileCarouselWidget>::create(loginModel(), nullptr);
    followDeletions(*chooser);
    int emptied = 0;
    QObject::connect(chooser.data(), &vl::view::AbstractChooseProfileWidget::signal_profileListEmpty, qApp,
        [&emptied] { ++emptied; });
    chooser->show();
    auto* notice = child<QLabel>(*chooser, "unopenedProfiles");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("\"Broken\""))) << notice->text().toStdString();
    ASSERT_EQ(loginModel()->getProfile()->getProfileName(), QStringLiteral("Only"));

    confirmDeletion();
    child<QPushButton>(*chooser, "deleteProfileButton")->click();
    // Waits for both: the overlay is down and the list has been read again with nothing left to
    // select.
    ASSERT_TRUE(waitUntil([] { return !overlayShown() && !loginModel()->getProfile(); }));
    // The signal would make the application controller end the chooser, as in the test before, and
    // the notice about "Broken" would go with it.
    EXPECT_EQ(emptied, 0);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("\"Broken\"")));
    EXPECT_FALSE(child<QPushButton>(*chooser, "deleteProfileButton")->isEnabled());
}

} // namespace
