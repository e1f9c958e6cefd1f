// The welcome, licence and profile pages and the backup setup wizard window,
// driven as a person would, on the stand-in engine's texts.

#include "EngineFixture.h"
#include "TestBranding.h"
#include "TrayIconShown.h"
#include "controller/BackupSetupController.h"
#include "core/VelmoraBackupBranding.h"
#include "core/InstallPathSingleton.h"
#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/BackupProfileWidget.h"
#include "view/backup/BackupSetupWindow.h"
#include "view/backup/SyncLogWidget.h"
#include "view/sync/InstallWidgetv2.h"
#include "view/online/OnlinePanelWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/EulaDialog.h"
#include "view/sync/EulaWidget.h"
#include "view/sync/WelcomeTopBackup.h"
#include "view/sync/WelcomeWidget.h"
#include "vlBackup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

// The pictures the pages' style sheets name.
static void registerPictures()
{
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(styleSheets);
}

namespace {

using vl::view::BackupProfileWidget;
using vl::view::BackupSetupWindow;

// Runs the event loop until `done` holds or `milliseconds` have passed.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

QString translated(const char* key)
{
    return QString::fromWCharArray(vlAPP_Translate(QString::fromLatin1(key).toStdWString().c_str()));
}

class NamedBranding : public vl::test::TestBranding
{
public:
    QString name = QStringLiteral("VELMORA");
    const QString& getBrandingName() const override { return name; }
    // A first backup that ends by itself, instead of watching for changes.
    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override
    {
        TestBranding::applyBrandingSpecificOptions(options);
        options->setLiveBackup(false);
        options->updateOptions();
    }
};

class SetupPages : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        registerPictures();
        branding = QSharedPointer<NamedBranding>::create();
        vl::branding::BrandingSingleton::setBranding(branding);
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->hide();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    template <class T> static T* child(QWidget* parent, const char* name)
    {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

    // Runs the pending validation pass now instead of waiting for its delay.
    static void validateNow(BackupProfileWidget& page)
    {
        auto* timer = page.findChild<QTimer*>(QStringLiteral("validationTimer"));
        ASSERT_NE(timer, nullptr);
        timer->start(0);
        ASSERT_TRUE(waitUntil([timer] { return !timer->isActive(); }));
    }

    QSharedPointer<NamedBranding> branding;
};

// --- Profile creation page -------------------------------------------------

TEST_F(SetupPages, ProfileForm_ValidationVerdictAndErrorText)
{
    struct Case {
        const char* name;
        QString profileName;
        bool encrypted;
        QString password;
        QString confirmation;
        bool verdict;
        bool errorShown;
    };
    const Case cases[] = {
        { "valid name, no encryption", "Home", false, "", "", true, false },
        { "name with a full stop", "my.home", false, "", "", false, true },
        { "name too short", "Ho", false, "", "", false, true },
        { "encrypted, blank password: the name check speaks", "Home", true, "", "", false, false },
        { "encrypted, good password", "Home", true, "Secret12", "Secret12", true, false },
        { "encrypted, weak password", "Home", true, "secret", "secret", false, true },
        { "encrypted, confirmation differs", "Home", true, "Secret12", "Secret13", false, true },
        { "bad name, good password: line hidden", "a/b", true, "Secret12", "Secret12", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        BackupProfileWidget page(profile, nullptr);
        page.show();
        QSignalSpy verdicts(&page, &BackupProfileWidget::signal_profileValidated);
        if (c.encrypted)
            QTest::mouseClick(child<QCheckBox>(&page, "encryptCheckBox"), Qt::LeftButton, {}, QPoint(5, 5));
        auto* name = child<QLineEdit>(&page, "profileNameValue");
        name->clear();
        QTest::keyClicks(name, c.profileName);
        QTest::keyClicks(child<QLineEdit>(&page, "passwordValue"), c.password);
        QTest::keyClicks(child<QLineEdit>(&page, "passwordConfValue"), c.confirmation);
        verdicts.clear();
        validateNow(page);
        ASSERT_FALSE(verdicts.isEmpty());
        EXPECT_EQ(verdicts.last().at(0).toBool(), c.verdict);
        auto* error = child<QLabel>(&page, "errorTxt");
        EXPECT_EQ(error->isVisible(), c.errorShown) << error->text().toStdString();
        if (c.errorShown) {
            EXPECT_FALSE(error->text().isEmpty());
        }
        EXPECT_EQ(profile->getProfileName(), c.profileName);
    }
}

TEST_F(SetupPages, ProfileForm_TypingDefersTheCheckAndHidesTheError)
{
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    BackupProfileWidget page(profile, nullptr);
    page.show();
    auto* timer = page.findChild<QTimer*>(QStringLiteral("validationTimer"));
    ASSERT_NE(timer, nullptr);
    // A show schedules one pass almost at once.
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
    auto* name = child<QLineEdit>(&page, "profileNameValue");
    name->clear();
    QTest::keyClicks(name, QStringLiteral("a."));
    validateNow(page);
    auto* error = child<QLabel>(&page, "errorTxt");
    EXPECT_TRUE(error->isVisible());

    QSignalSpy verdicts(&page, &BackupProfileWidget::signal_profileValidated);
    QTest::keyClick(name, Qt::Key_Backspace);
    // The check waits for a pause in typing; the old error goes at once.
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_TRUE(verdicts.isEmpty());
    QTest::keyClicks(name, QStringLiteral("bcd"));
    EXPECT_TRUE(verdicts.isEmpty());
    validateNow(page);
    ASSERT_FALSE(verdicts.isEmpty());
    EXPECT_TRUE(verdicts.last().at(0).toBool());
    EXPECT_EQ(profile->getProfileName(), QStringLiteral("abcd"));
    // Typing a hint starts nothing.
    QTest::keyClicks(child<QLineEdit>(&page, "hintValue"), QStringLiteral("x"));
    EXPECT_FALSE(timer->isActive());
}

TEST_F(SetupPages, ProfileForm_CreationCodeChoosesTheMessage)
{
    struct Case {
        const char* code;
        const char* key;
    };
    const Case cases[] = {
        { "65719", "QT_BACKUP_BCKP_PROFILE_CREATE_ERROR" },
        { "65737", "QT_SYNC_ERROR_PROFILE_NOT_CREATED" },
        { "0", "QT_BACKUP_BCKP_PROFILE_CREATE_FAILED" },
        { "00", "QT_BACKUP_BCKP_PROFILE_CREATE_FAILED" },
        { "", "QT_BACKUP_BCKP_PROFILE_CREATE_FAILED" },
        { "65719x", "QT_BACKUP_BCKP_PROFILE_CREATE_FAILED" },
    };
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    BackupProfileWidget page(profile, nullptr);
    page.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        page.slot_displayProfileCreationMessage(vl::core::RequestResult::fromValue(
            QString::fromLatin1(c.code), QStringLiteral("MEDIUM"), QStringLiteral("refused")));
        auto* error = child<QLabel>(&page, "errorTxt");
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), translated(c.key));
        EXPECT_FALSE(error->text().isEmpty());
    }
}

TEST_F(SetupPages, ProfileForm_ModeButtonsExcludeEachOther)
{
    BackupProfileWidget page(QSharedPointer<vl::model::BackupProfileModel>::create(), nullptr);
    page.show();
    QSignalSpy modes(&page, &BackupProfileWidget::signal_customModeSelected);
    auto* automatic = child<QRadioButton>(&page, "automaticRadio");
    auto* custom = child<QRadioButton>(&page, "customRadio");
    EXPECT_TRUE(automatic->isChecked());
    const auto click = [](QRadioButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5)); };
    click(custom);
    EXPECT_TRUE(custom->isChecked());
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(page.getBackupMode(), 1);
    click(custom);
    EXPECT_TRUE(custom->isChecked());
    click(automatic);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(custom->isChecked());
    EXPECT_EQ(page.getBackupMode(), 0);
    ASSERT_EQ(modes.count(), 2);
    EXPECT_TRUE(modes.at(0).at(0).toBool());
    EXPECT_FALSE(modes.at(1).at(0).toBool());
}

TEST_F(SetupPages, ProfileForm_SomeEditionsOfferOnlyTheAutomaticMode)
{
    struct Case {
        const char* name;
        bool customOffered;
    };
    const Case cases[] = { { "VADIDOVURER", false }, { "DUDODOZUDEV", false }, { "ZUDIRADURIRA", false },
        { "TOVENK", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branding->name = QString::fromLatin1(c.name);
        BackupProfileWidget page(QSharedPointer<vl::model::BackupProfileModel>::create(), nullptr);
        page.show();
        EXPECT_EQ(child<QWidget>(&page, "customWidget")->isVisible(), c.customOffered);
        EXPECT_EQ(child<QRadioButton>(&page, "automaticRadio")->isVisible(), c.customOffered);
        EXPECT_EQ(page.getBackupMode(), 0);
    }
}

// --- Welcome page, licence panel and dialog ---------------------------------

TEST_F(SetupPages, Welcome_OneLanguageSignalPerChoiceWithItsNumber)
{
    // The page takes the header over as its child.
    vl::view::WelcomeWidget page(new vl::view::WelcomeTopBackup(nullptr), nullptr);
    page.slot_localize();
    QSignalSpy languages(&page, &vl::view::WelcomeWidget::signal_languageChanged);
    page.slot_localize();
    EXPECT_TRUE(languages.isEmpty());
    auto* list = page.findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    const int french = list->findData(int(vl::core::LANG_FR));
    const int german = list->findData(int(vl::core::LANG_GE));
    ASSERT_GE(french, 0);
    list->setCurrentIndex(french);
    list->setCurrentIndex(german);
    ASSERT_EQ(languages.count(), 2);
    EXPECT_EQ(languages.at(0).at(0).toInt(), int(vl::core::LANG_FR));
    EXPECT_EQ(languages.at(1).at(0).toInt(), int(vl::core::LANG_GE));
}

// The closed list keeps the width of its form whatever language is current:
// each language's own name shows whole in it, in the backup line's look.
TEST_F(SetupPages, Welcome_ClosedLanguageListShowsEachNameWhole)
{
    qApp->setStyleSheet(
        vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    vl::view::WelcomeWidget page(new vl::view::WelcomeTopBackup(nullptr), nullptr);
    page.slot_localize();
    page.show();
    auto* list = page.findChild<QComboBox*>(QStringLiteral("choixLangCB"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 1);
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(list->itemText(row).toStdString());
        list->setCurrentIndex(row);
        QApplication::processEvents();
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.currentText = list->currentText();
        const QRect field
            = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->currentText()), field.width());
        EXPECT_GE(list->width(), list->minimumWidth());
    }
}

TEST_F(SetupPages, Welcome_AcceptanceBoxSignalsEachClickAndResetsOnShow)
{
    // The page takes the header over as its child.
    vl::view::WelcomeWidget page(new vl::view::WelcomeTopBackup(nullptr), nullptr);
    page.slot_localize();
    page.show();
    QSignalSpy accepted(&page, &vl::view::WelcomeWidget::signal_checkEula);
    auto* box = child<QCheckBox>(&page, "checkContrat");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(accepted.count(), 2);
    EXPECT_TRUE(accepted.at(0).at(0).toBool());
    EXPECT_FALSE(accepted.at(1).at(0).toBool());

    // Coming back to a checked box: it is cleared and the window hears of it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    page.hide();
    accepted.clear();
    page.show();
    EXPECT_FALSE(box->isChecked());
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_FALSE(accepted.at(0).at(0).toBool());
    // An unchecked box is left alone.
    page.hide();
    page.show();
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(SetupPages, Licence_TextIsEscapedAndOnlyItsAddressesAreLinks)
{
    vlBackupControl_SetTranslation(L"TEST_EULA", L"<b>Terms</b> at http://www.velmora.example/licence, see it");
    vl::view::EulaWidget panel(QStringLiteral("TEST_EULA"), false, nullptr);
    auto* text = child<QLabel>(&panel, "introContrat");
    EXPECT_EQ(text->text(), QStringLiteral("LICENCE_AGREEMENT_TEXT"));
    QSignalSpy localized(&panel, &vl::view::EulaWidget::signal_languageChanged);
    panel.slot_localize();
    EXPECT_EQ(localized.count(), 1);
    EXPECT_FALSE(text->text().contains(QStringLiteral("<b>")));
    EXPECT_TRUE(text->text().contains(QStringLiteral("&lt;b&gt;Terms")));
    EXPECT_TRUE(text->text().contains(
        QStringLiteral("<a href=\"http://www.velmora.example/licence\">http://www.velmora.example/licence</a>")));
    EXPECT_FALSE(text->openExternalLinks());
    EXPECT_TRUE(child<QCheckBox>(&panel, "checkContrat")->isHidden());
}

TEST_F(SetupPages, LicenceDialog_OpensAgainAndAgainWithOneClosingButton)
{
    vl::view::EulaDialog dialog(QStringLiteral("QT_SYNC_LICENCE_AGREEMENT_1"), nullptr);
    dialog.slot_localize();
    auto* ok = child<QPushButton>(&dialog, "okButton");
    auto* close = child<QPushButton>(&dialog, "rejectButton");
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(close->isHidden());
    EXPECT_EQ(close->text(), translated("QT_SYNC_IHM_DIALOG_OK"));
    auto* panel = dialog.findChild<vl::view::EulaWidget*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(400, 300));
    EXPECT_FALSE(child<QLabel>(&dialog, "introContrat")->text().isEmpty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTimer::singleShot(0, close, [close] { close->click(); });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(dialog.findChild<vl::view::EulaWidget*>(), panel);
}

// --- Wizard window -----------------------------------------------------------

class SetupWindow : public SetupPages
{
protected:
    static QStackedWidget* stack(QWidget* window) { return child<QStackedWidget>(window, "layoutWidget_"); }
    // The page at an index of the stack, out of its scroll area on a low screen.
    static QWidget* pageAt(QWidget* window, int index)
    {
        QWidget* held = stack(window)->widget(index);
        if (auto* area = qobject_cast<QScrollArea*>(held))
            return area->widget();
        return held;
    }
    static QList<QWidget*> enabledSteps(QWidget* window)
    {
        QList<QWidget*> enabled;
        for (int n = 1; n <= 5; ++n)
            if (auto* step = window->findChild<QWidget*>(QStringLiteral("step_%1").arg(n)); step && step->isEnabled())
                enabled << step;
        return enabled;
    }
};

// The wizard's pages: the state that shows each, its place in the stack and its class.
struct PageKind {
    vl::view::setupState_t state;
    int index;
    const char* className;
};
const PageKind pageKinds[] = { { vl::view::SETUP_WELCOME, 0, "vl::view::WelcomeWidget" },
    { vl::view::SETUP_INSTALL, 1, "vl::view::InstallWidgetv2" },
    { vl::view::SETUP_PROFILE, 2, "vl::view::BackupProfileWidget" },
    { vl::view::SETUP_OPTIONS, 3, "vl::view::AdvancedSettingsWidget" },
    { vl::view::SETUP_RUN, 4, "vl::view::SyncLogWidget" },
    { vl::view::SETUP_ONLINE_OR_SERVICES, 5, "vl::view::OnlinePanelWidget" } };

// How many pages of that class the window holds.
int builtPages(const QWidget& window, const char* className)
{
    int count = 0;
    for (const QWidget* widget : window.findChildren<QWidget*>())
        count += qstrcmp(widget->metaObject()->className(), className) == 0;
    return count;
}

// A wizard whose controller a test may speak for.
class ScriptedWizard : public BackupSetupWindow
{
public:
    using BackupSetupWindow::BackupSetupWindow;
    using BackupSetupWindow::setupController;
};

TEST_F(SetupWindow, StatesShowTheirPages)
{
    BackupSetupWindow window(true, true, false);
    struct Case {
        vl::view::setupState_t state;
        int index;
    };
    const Case cases[] = { { vl::view::SETUP_INSTALL, 1 }, { vl::view::SETUP_PROFILE, 2 },
        { vl::view::SETUP_OPTIONS, 3 }, { vl::view::SETUP_RUN, 4 }, { vl::view::SETUP_ONLINE_OR_SERVICES, 5 },
        { vl::view::setupState_t(2), 5 }, { vl::view::setupState_t(3), 5 }, { vl::view::SETUP_WELCOME, 0 },
        { vl::view::setupState_t(9), 0 } };
    EXPECT_EQ(stack(&window)->currentIndex(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        window.slot_changeWidget(c.state);
        EXPECT_EQ(stack(&window)->currentIndex(), c.index);
    }
    EXPECT_EQ(stack(&window)->widget(2)->objectName(), QStringLiteral("BackupProfileWidget"));
    // The options editor and the online panel are pages, not windows of their own.
    auto* options = qobject_cast<vl::view::AdvancedSettingsWidget*>(stack(&window)->widget(3));
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->isWindow());
    auto* online = qobject_cast<vl::view::OnlinePanelWidget*>(stack(&window)->widget(5));
    ASSERT_NE(online, nullptr);
    EXPECT_FALSE(online->isWindow());
    EXPECT_NE(qobject_cast<vl::view::InstallWidgetv2*>(stack(&window)->widget(1)), nullptr);
    EXPECT_NE(qobject_cast<vl::view::SyncLogWidget*>(stack(&window)->widget(4)), nullptr);
}

TEST_F(SetupWindow, DriveAndRunPagesReachTheControllerAndTheWindow)
{
    BackupSetupWindow window(false, true, false);
    window.show();
    auto* next = child<QPushButton>(&window, "nextButton");
    auto* drivePage = qobject_cast<vl::view::InstallWidgetv2*>(window.page(vl::view::SETUP_INSTALL));
    auto* runPage = qobject_cast<vl::view::SyncLogWidget*>(window.page(vl::view::SETUP_RUN));
    ASSERT_NE(drivePage, nullptr);
    ASSERT_NE(runPage, nullptr);
    // Both are localised as they are built, the window shown.
    EXPECT_EQ(child<QPushButton>(runPage, "closeSetupButton")->text(), translated("QT_SYNC_IHM_DIALOG_CLOSE"));

    window.slot_changeWidget(vl::view::SETUP_INSTALL);
    window.slot_enableNext(false);
    emit drivePage->signal_dirSelected();
    EXPECT_TRUE(next->isEnabled());

    QSignalSpy done(&window, &vl::view::AbstractSetupDialog::signal_setupDone);
    QSignalSpy tray(&window, &vl::view::AbstractSetupDialog::signal_hideSystemTray);
    vlBackupControl_ClearJournal();
    emit runPage->signal_stopAction();
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StopSync"), 1u);
    emit runPage->signal_syncLogclose(true);
    EXPECT_EQ(done.count(), 1);
    emit runPage->signal_systemTray();
    // No icon in the tray: hiding would leave nothing to come back through.
    EXPECT_EQ(tray.count(), 0);
    EXPECT_TRUE(window.isVisible());
    const vl::test::TrayIconShown trayIcon;
    emit runPage->signal_systemTray();
    EXPECT_EQ(tray.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SetupWindow, StepIndicatorHasThreeOrFourStepsAndMarksOne)
{
    struct Case {
        const char* name;
        bool installed;
        int steps;
    };
    const Case cases[] = { { "installed", true, 3 }, { "to install", false, 4 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupSetupWindow window(c.installed, true, false);
        for (int n = 1; n <= c.steps; ++n)
            EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("step_%1").arg(n)), nullptr);
        EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("step_%1").arg(c.steps + 1)), nullptr);
        EXPECT_EQ(child<QLabel>(&window, "text_step_backup")->text(), translated("QT_BACKUP_BCKP_SETUP_BACKUP"));
        // The welcome page is marked from the start.
        EXPECT_EQ(enabledSteps(&window), QList<QWidget*> { window.findChild<QWidget*>(QStringLiteral("step_1")) });
        window.slot_changeStep(c.steps);
        EXPECT_EQ(enabledSteps(&window).size(), 1);
        for (int unmarked : { 0, c.steps + 1 }) {
            window.slot_changeStep(unmarked);
            EXPECT_TRUE(enabledSteps(&window).isEmpty());
        }
    }
}

TEST_F(SetupWindow, LanguageChangeRenamesNextAgainAndLocalisesThePages)
{
    BackupSetupWindow window(true, true, false);
    // Localised as it is built: no page keeps a form placeholder.
    for (const auto state : { vl::view::SETUP_PROFILE, vl::view::SETUP_OPTIONS })
        ASSERT_NE(window.page(state), nullptr);
    EXPECT_EQ(child<QCheckBox>(&window, "checkContrat")->text(), translated("QT_SYNC_VL_CHECK_EULA"));
    EXPECT_EQ(child<QLabel>(&window, "createTitle")->text(), translated("QT_BACKUP_BCKP_PROFILE_CREATE_PROFILE"));
    EXPECT_EQ(child<QLabel>(&window, "backupManagerLabel")->text(), translated("QT_BCKP_OPTIONS_BACKUPMANAGER_TITLE"));
    auto* next = child<QPushButton>(&window, "nextButton");
    window.slot_changeNextName(QStringLiteral("QT_BACKUP_AND_INSTALL"));
    EXPECT_EQ(next->text(), translated("QT_BACKUP_AND_INSTALL"));
    window.slot_setNewlanguage(vl::core::LANG_EN);
    EXPECT_EQ(next->text(), translated("QT_SYNC_BUTTON_NEXT"));
    EXPECT_EQ(child<QPushButton>(&window, "backButton")->text(), translated("QT_SYNC_BUTTON_BACK"));
}

// Top to bottom the banner, the language choice and the licence with its
// box, each whole and below the one before, within the page. (On a screen
// lower than 768 pixels the window is lower and the page scrolls: the tests
// on such a screen see to it.)
TEST_F(SetupWindow, WelcomePageShowsTheWholeLicence)
{
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = { { "usual", QSize(955, 665) } };
    // The backup line's own look, whose fonts and spacing decide the heights.
    qApp->setStyleSheet(vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupSetupWindow window(true, true, false);
        window.setFixedSize(c.size);
        window.show();
        QApplication::processEvents();
        auto* page = child<QWidget>(&window, "WelcomeWidget");
        int above = 0;
        for (const char* name : { "topWelcome", "SelectLanguageWidget", "labelContrat", "scrollAreaWelcome", "installVL",
                 "checkContrat" }) {
            SCOPED_TRACE(name);
            auto* widget = child<QWidget>(&window, name);
            ASSERT_NE(widget, nullptr);
            ASSERT_TRUE(widget->isVisible());
            const QRect seen(widget->mapTo(page, QPoint(0, 0)), widget->size());
            EXPECT_GE(seen.top(), above);
            EXPECT_LE(seen.bottom(), page->height() - 1);
            EXPECT_GE(seen.height(), widget->minimumSizeHint().height());
            above = seen.bottom() + 1;
        }
    }
}

// The profile page with encryption on has five lines in its form; in the
// window of a low screen too, each gets the height its text needs and the
// mode boxes below keep theirs.
TEST_F(SetupWindow, LowWindowKeepsTheEncryptedProfileFormWhole)
{
    qApp->setStyleSheet(vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (const QSize size : { QSize(955, 525), QSize(955, 665) }) {
        SCOPED_TRACE(size.height());
        BackupSetupWindow window(true, true, false);
        window.setFixedSize(size);
        window.show();
        window.slot_changeWidget(vl::view::SETUP_PROFILE);
        QApplication::processEvents();
        QTest::mouseClick(child<QCheckBox>(&window, "encryptCheckBox"), Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        for (const char* name : { "profileNameLbl", "passwordLbl", "passwordConfLbl", "hintLbl", "requiredLbl" }) {
            SCOPED_TRACE(name);
            auto* label = child<QLabel>(&window, name);
            ASSERT_TRUE(label->isVisible());
            EXPECT_GE(label->height(), label->fontMetrics().height());
        }
        for (const char* name : { "automaticWidget", "customWidget" }) {
            SCOPED_TRACE(name);
            auto* box = child<QWidget>(&window, name);
            EXPECT_GE(box->height(), box->minimumHeight());
            const QRect page(stack(&window)->mapTo(&window, QPoint(0, 0)), stack(&window)->size());
            EXPECT_LE(box->mapTo(&window, QPoint(0, box->height() - 1)).y(), page.bottom());
        }
    }
}

TEST_F(SetupWindow, AcceptingTheLicenceEnablesNext)
{
    BackupSetupWindow window(true, true, false);
    window.show();
    auto* next = child<QPushButton>(&window, "nextButton");
    auto* back = child<QPushButton>(&window, "backButton");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(back->isHidden());
    auto* box = child<QCheckBox>(&window, "checkContrat");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(next->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(SetupWindow, OptionsVerdictCountsOnlyOnTheOptionsPage)
{
    BackupSetupWindow window(true, true, false);
    auto* next = child<QPushButton>(&window, "nextButton");
    window.slot_changeWidget(vl::view::SETUP_WELCOME);
    window.slot_enableNext(false);
    auto* options = qobject_cast<vl::view::AdvancedSettingsWidget*>(window.page(vl::view::SETUP_OPTIONS));
    ASSERT_NE(options, nullptr);
    // A late estimate must not skip the licence.
    emit options->signal_nextStepAllowed(true);
    EXPECT_FALSE(next->isEnabled());
    window.slot_changeWidget(vl::view::SETUP_OPTIONS);
    window.slot_enableNext(true);
    emit options->signal_nextStepAllowed(false);
    EXPECT_FALSE(next->isEnabled());
    emit options->signal_nextStepAllowed(true);
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(SetupWindow, DecliningTheQuitQuestionChangesNothing)
{
    BackupSetupWindow window(true, true, false);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        auto* question = window.findChild<vl::view::MessageDialog*>();
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(question->isVisible());
        EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("info"))->text(), translated("QT_SYNC_QUIT_APPLICATION"));
        question->findChild<QPushButton*>(QStringLiteral("rejectButton"))->click();
    });
    window.slot_quitApplication();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(stack(&window)->currentIndex(), 0);
}

// Pages are built when they first show or are asked for: a fresh wizard has
// only the page it opens on, and the others come each once, in their place.
TEST_F(SetupWindow, FreshWizardHasBuiltOnlyItsFirstPage)
{
    struct Case {
        const char* name;
        bool installed;
        bool pastWelcome;
        int first;
    };
    const Case cases[] = { { "installed", true, false, 0 }, { "to install", false, false, 0 },
        { "installed, past the welcome", true, true, 2 }, { "to install, past the welcome", false, true, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupSetupWindow window(c.installed, true, c.pastWelcome);
        ASSERT_EQ(stack(&window)->count(), 6);
        EXPECT_EQ(stack(&window)->currentIndex(), c.first);
        for (const auto& kind : pageKinds) {
            SCOPED_TRACE(kind.className);
            EXPECT_EQ(builtPages(window, kind.className), kind.index == c.first ? 1 : 0);
        }
        EXPECT_STREQ(pageAt(&window, c.first)->metaObject()->className(), pageKinds[c.first].className);
        // Asked for last page first: each is built once, at its own index,
        // and asking shows nothing.
        for (auto kind = std::rbegin(pageKinds); kind != std::rend(pageKinds); ++kind) {
            SCOPED_TRACE(kind->className);
            QWidget* page = window.page(kind->state);
            ASSERT_NE(page, nullptr);
            EXPECT_STREQ(page->metaObject()->className(), kind->className);
            EXPECT_EQ(window.page(kind->state), page);
            EXPECT_EQ(pageAt(&window, kind->index), page);
            EXPECT_EQ(builtPages(window, kind->className), 1);
        }
        EXPECT_EQ(stack(&window)->count(), 6);
        EXPECT_EQ(stack(&window)->currentIndex(), c.first);
        EXPECT_EQ(window.page(vl::view::setupState_t(2)), nullptr);
    }
}

// The quit question and the please-wait overlay are made when first needed,
// not with the window: each comes in the language the person chose on the
// welcome page before, follows a later choice, and answers as before (the
// controller's wait shows and hides the overlay; Cancel leaves the wizard).
TEST_F(SetupWindow, PartsBuiltLateSpeakTheLanguageChosenBeforeAndFollowLaterChoices)
{
    const auto overlays = [] {
        QList<vl::view::PleaseWaitDialog*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* overlay = qobject_cast<vl::view::PleaseWaitDialog*>(widget))
                found << overlay;
        return found;
    };
    ScriptedWizard window(true, true, false);
    window.show();
    EXPECT_EQ(window.findChild<vl::view::MessageDialog*>(), nullptr);
    EXPECT_TRUE(overlays().isEmpty());

    // Choosing a language in the list, the engine answering its texts.
    struct Language {
        vl::core::ELanguageDef language;
        const wchar_t* question;
        const wchar_t* wait;
        const wchar_t* cancel;
    };
    const Language french{ vl::core::LANG_FR, L"Quitter l'assistant ?", L"Veuillez patienter", L"Annuler" };
    const Language german{ vl::core::LANG_GE, L"Assistent beenden?", L"Bitte warten", L"Abbrechen" };
    const auto choose = [&window](const Language& chosen) {
        vlBackupControl_SetTranslation(L"QT_SYNC_QUIT_APPLICATION", chosen.question);
        vlBackupControl_SetTranslation(L"QT_SYNC_IHM_PLEASE_WAIT_GENERAL", chosen.wait);
        vlBackupControl_SetTranslation(L"QT_SYNC_IHM_DIALOG_CANCEL", chosen.cancel);
        auto* list = child<QComboBox>(&window, "choixLangCB");
        list->setCurrentIndex(list->findData(int(chosen.language)));
    };
    choose(french);

    emit window.setupController()->signal_showPleaseWait();
    ASSERT_EQ(overlays().size(), 1);
    vl::view::PleaseWaitDialog* overlay = overlays().first();
    EXPECT_TRUE(overlay->isVisible());
    auto* waitText = child<QLabel>(overlay, "pleaseWaitTxt");
    EXPECT_EQ(waitText->text(), QString::fromWCharArray(french.wait));
    emit window.setupController()->signal_hidePleaseWait();
    EXPECT_FALSE(overlay->isVisible());

    QString asked;
    QString cancel;
    QTimer::singleShot(0, &window, [&] {
        auto* question = window.findChild<vl::view::MessageDialog*>();
        ASSERT_NE(question, nullptr);
        asked = child<QLabel>(question, "info")->text();
        auto* reject = child<QPushButton>(question, "rejectButton");
        cancel = reject->text();
        reject->click();
    });
    window.slot_quitApplication();
    EXPECT_EQ(asked, QString::fromWCharArray(french.question));
    EXPECT_EQ(cancel, QString::fromWCharArray(french.cancel));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(stack(&window)->currentIndex(), 0);

    choose(german);
    auto* question = window.findChild<vl::view::MessageDialog*>();
    EXPECT_EQ(child<QLabel>(question, "info")->text(), QString::fromWCharArray(german.question));
    EXPECT_EQ(child<QPushButton>(question, "rejectButton")->text(), QString::fromWCharArray(german.cancel));
    EXPECT_EQ(waitText->text(), QString::fromWCharArray(german.wait));
    // Still one of each, made once.
    EXPECT_EQ(window.findChildren<vl::view::MessageDialog*>().size(), 1);
    EXPECT_EQ(overlays().size(), 1);
}

// The options editor fills its controls when the options announce
// themselves; read before the options page is built, they still show on it.
TEST_F(SetupWindow, OptionsReadBeforeTheOptionsPageIsBuiltShowOnIt)
{
    ScriptedWizard window(true, true, false);
    const auto options = window.setupController()->getProfileModel()->getOptionModel();
    // As reading the profile does: the rule announced, then the branding's choices.
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    options->selectAllFiles(true);
    options->setNbRevisionsToKeep(7);
    options->updateOptions();
    window.slot_changeWidget(vl::view::SETUP_OPTIONS);
    QWidget* editor = window.page(vl::view::SETUP_OPTIONS);
    ASSERT_EQ(pageAt(&window, stack(&window)->currentIndex()), editor);
    EXPECT_TRUE(child<QRadioButton>(editor, "allFileRadioButton")->isChecked());
    auto* videos = child<QCheckBox>(editor, "videoCheckBox");
    EXPECT_TRUE(videos->isChecked());
    EXPECT_FALSE(videos->isEnabled());
    EXPECT_EQ(child<QSpinBox>(editor, "revisionNumber")->value(), 7);
}

} // namespace

// --- The whole wizard on the stand-in engine ---------------------------------

#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "view/shell/AppWindowFactory.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace {

class SetupWalk : public SetupPages
{
protected:
    void SetUp() override
    {
        SetupPages::SetUp();
        ASSERT_TRUE(folder.isValid());
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        vlBackupControl_SetMachineProcesses(0);
        QDir().mkpath(source());
        QDir().mkpath(drive());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
        vl::core::ActionControllerLazyFactory::release();
        vl::core::BackupActionController::getInstance()->setupEngine();
    }
    void TearDown() override
    {
        vl::core::BackupActionController::getInstance()->stopSync();
        vl::core::ActionControllerLazyFactory::release();
        vl::controller::IWindowFactory::setInstance({});
        SetupPages::TearDown();
    }
    QString source() const { return folder.filePath(QStringLiteral("home")); }
    QString drive() const { return folder.filePath(QStringLiteral("drive")); }
    static void write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("some music");
    }
    // With `backAndOn` the user goes back from the profile to the licence
    // and on again (not with `onDrive`).
    // With `refused` the engine refuses the first backup.
    void walk(bool custom, bool onDrive = false, bool backAndOn = false, bool refused = false);
    // The drive keeps each copy under its original's whole path, which may
    // run through hidden folders (a temporary folder under one).
    QStringList copiedNames() const
    {
        QStringList names;
        QDirIterator files(drive(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            names << QFileInfo(files.next()).fileName();
        return names;
    }

    QTemporaryDir folder;
};

// Walks the wizard from the licence to the first backup. With `custom` the
// user passes the options page and leaves the videos out of the backup.
void SetupWalk::walk(bool custom, bool onDrive, bool backAndOn, bool refused)
{
    ASSERT_FALSE(onDrive && backAndOn);
    write(source() + QStringLiteral("/Music/song.mp3"));
    write(source() + QStringLiteral("/Videos/clip.avi"));
    // The program that the drive step copies onto the drive.
    const QString program = folder.filePath(QStringLiteral("Program.app"));
    write(program + QStringLiteral("/Contents/MacOS/Program"));
    vl::core::InstallPathSingleton::setCurrentExecutablePath(program);
    const auto forget = qScopeGuard([] { vl::core::InstallPathSingleton::setCurrentExecutablePath(QString()); });
    // The engine lists one drive: the demo drive folder.
    vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives",
        wide(QStringLiteral("<drives><drive name=\"KEY\" description=\"\" capacity=\"15258\" free=\"700\" "
                            "isSystemDisk=\"false\" fileSystem=\"vfat\" path=\"%1\" driveType=\"REMOVABLE\"/>"
                            "</drives>")
                .arg(drive().toHtmlEscaped()))
            .c_str());
    BackupSetupWindow window(!onDrive, false, false);
    window.show();
    auto* next = child<QPushButton>(&window, "nextButton");
    auto* pages = child<QStackedWidget>(&window, "layoutWidget_");
    const auto click = [](QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5)); };

    click(child<QCheckBox>(&window, "checkContrat"));
    ASSERT_TRUE(next->isEnabled());
    click(next);
    if (onDrive) {
        // The drive step: the listed drive is picked, Next copies the program onto it.
        ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 1; }));
        ASSERT_TRUE(waitUntil([next] { return next->isEnabled(); }));
        click(next);
    }
    ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 2; }, 120000));
    if (onDrive) {
        EXPECT_TRUE(QFileInfo::exists(drive() + QStringLiteral("/Program.app/Contents/MacOS/Program")))
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
    }

    auto* name = child<QLineEdit>(&window, "profileNameValue");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Home"));
    if (custom)
        child<QRadioButton>(&window, "customRadio")->click();
    if (backAndOn) {
        // The licence is asked again on each visit; the profile page keeps
        // its name and mode.
        auto* back = child<QPushButton>(&window, "backButton");
        ASSERT_TRUE(back->isVisible() && back->isEnabled());
        click(back);
        ASSERT_EQ(pages->currentIndex(), 0);
        auto* licence = child<QCheckBox>(&window, "checkContrat");
        EXPECT_FALSE(licence->isChecked());
        EXPECT_FALSE(next->isEnabled());
        click(licence);
        ASSERT_TRUE(next->isEnabled());
        click(next);
        ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 2; }, 120000));
        EXPECT_EQ(name->text(), QStringLiteral("Home"));
        EXPECT_EQ(child<QRadioButton>(&window, "customRadio")->isChecked(), custom);
    }
    // The engine's new profile covers the user's home folder; the automatic
    // mode picks the kinds of files in it.
    const QString made = QStringLiteral(
        "<profile><profileinfo><login name=\"Home\"/></profileinfo><options><engine isSetupDone=\"false\"/>"
        "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target></targets>"
        "<filters/></syncRule></syncRules></options></profile>")
                             .arg(source());
    vlBackupControl_QueueAnswer("vlBackup_ReadProfile", wide(made).c_str());
    auto* profilePage = window.findChild<BackupProfileWidget*>();
    validateNow(*profilePage);
    ASSERT_TRUE(next->isEnabled());
    click(next);
    if (custom) {
        // The options editor is the page, inside the wizard, not a popup.
        ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 3; }, 120000));
        auto* editor = window.findChild<vl::view::AdvancedSettingsWidget*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(pages->currentWidget(), editor);
        EXPECT_TRUE(editor->isVisible());
        // Kinds of files rather than every file, and no videos.
        child<QRadioButton>(editor, "selectFileRadioButton")->click();
        auto* videos = child<QCheckBox>(editor, "videoCheckBox");
        ASSERT_TRUE(videos->isEnabled());
        if (videos->isChecked())
            videos->click();
        ASSERT_TRUE(child<QCheckBox>(editor, "musicCheckBox")->isChecked());
        ASSERT_FALSE(videos->isChecked());
        // The music is still chosen: the editor's verdict lets the user on.
        ASSERT_TRUE(next->isEnabled());
        click(next);
    }
    // The online account page follows the created profile (and its options).
    ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 5; }, 120000));
    EXPECT_FALSE(child<QLabel>(&window, "errorTxt")->isVisible());
    const QString reason = QStringLiteral("A backup run or a restore is in progress");
    if (refused)
        vlBackupControl_QueueAnswer("vlBackup_StartSync",
            wide(QStringLiteral("<error code=\"65750\" criticity=\"MEDIUM\">%1</error>").arg(reason)).c_str());
    click(next);
    ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 4; }, 120000));
    EXPECT_TRUE(next->isHidden());
    if (refused) {
        // The run page leaves its please-wait for the engine's reason; the wizard goes on to the program.
        EXPECT_EQ(vlBackupControl_PendingAnswers("vlBackup_StartSync"), 0u);
        const auto* wait = window.findChild<QWidget*>(QStringLiteral("preSyncWidget"));
        EXPECT_FALSE(wait && wait->isVisible());
        const auto* outcome = window.findChild<QLabel*>(QStringLiteral("runOutcomeLabel"));
        ASSERT_TRUE(outcome && outcome->isVisible());
        // Read without the marks where a long path may break.
        const QString said = QString(outcome->text()).remove(QChar(0x200B));
        EXPECT_TRUE(said.startsWith(vl::core::AppActionController::getInstance()->translate(
                        QStringLiteral("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP"))))
            << said.toStdString();
        EXPECT_TRUE(said.contains(reason))
            << said.toStdString() << "\n"
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        auto* open = child<QPushButton>(&window, "openButton");
        ASSERT_TRUE(open->isVisible() && open->isEnabled());
        QSignalSpy done(&window, &vl::view::AbstractSetupDialog::signal_setupDone);
        click(open);
        EXPECT_EQ(done.count(), 1);
        EXPECT_FALSE(copiedNames().contains(QStringLiteral("song.mp3")))
            << copiedNames().join(QLatin1Char(' ')).toStdString();
        return;
    }
    ASSERT_TRUE(waitUntil([this] { return copiedNames().contains(QStringLiteral("song.mp3")); }, 120000))
        << copiedNames().join(QLatin1Char(' ')).toStdString() << "\n"
        << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
    // The run has ended before looking at what it copied or left out: the
    // clip may come after the song.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    EXPECT_EQ(copiedNames().contains(QStringLiteral("clip.avi")), !custom);
    EXPECT_GE(vlBackupControl_CallCount("vlBackup_CreateProfile"), 1u);
    // The run page ends the wizard: on to the program.
    auto* open = child<QPushButton>(&window, "openButton");
    ASSERT_TRUE(waitUntil([open] { return open->isVisible() && open->isEnabled(); }, 120000));
    QSignalSpy done(&window, &vl::view::AbstractSetupDialog::signal_setupDone);
    click(open);
    EXPECT_EQ(done.count(), 1);
    // Each page the walk showed was built once; the others never.
    for (const auto& kind : pageKinds) {
        SCOPED_TRACE(kind.className);
        const bool shown = (kind.state != vl::view::SETUP_INSTALL || onDrive)
            && (kind.state != vl::view::SETUP_OPTIONS || custom);
        EXPECT_EQ(builtPages(window, kind.className), shown ? 1 : 0);
    }
}

TEST_F(SetupWalk, NewUserWalksToTheFirstBackup) { walk(false); }

TEST_F(SetupWalk, NewUserChoosesTheOptionsOnTheWayToTheFirstBackup) { walk(true); }

TEST_F(SetupWalk, NewUserInstallsOnTheDriveThenChoosesTheOptions) { walk(true, true); }

TEST_F(SetupWalk, NewUserGoesBackFromTheProfileAndOnToTheFirstBackup) { walk(true, false, true); }

// The first backup the engine refuses is said, with the engine's reason, on the run page.
TEST_F(SetupWalk, FirstBackupTheEngineRefusesIsSaidOnTheRunPage) { walk(false, false, false, true); }

} // namespace

namespace {

// Next pressed right after typing the password, before the pause that checks
// it: the press checks what was typed and goes on when it is right; when it
// is not, the page says why and stays.
TEST_F(SetupWalk, NextPressedRightAfterTypingThePasswordActs)
{
    struct Case {
        const char* name;
        QString confirmation;
        bool goesOn;
    };
    const Case cases[] = { { "confirmed", QStringLiteral("Secret12"), true },
        { "confirmation differs", QStringLiteral("Secret13"), false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_ClearJournal();
        BackupSetupWindow window(true, false, false);
        window.show();
        auto* next = child<QPushButton>(&window, "nextButton");
        auto* pages = child<QStackedWidget>(&window, "layoutWidget_");
        const auto click = [](QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5)); };
        click(child<QCheckBox>(&window, "checkContrat"));
        click(next);
        ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 2; }))
            << "waited for the profile page; on page " << pages->currentIndex();
        auto* name = child<QLineEdit>(&window, "profileNameValue");
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Home"));
        click(child<QCheckBox>(&window, "encryptCheckBox"));
        QTest::keyClicks(child<QLineEdit>(&window, "passwordValue"), QStringLiteral("Secret12"));
        QTest::keyClicks(child<QLineEdit>(&window, "passwordConfValue"), c.confirmation);
        auto* timer = window.findChild<QTimer*>(QStringLiteral("validationTimer"));
        ASSERT_NE(timer, nullptr);
        // Typed a moment ago: the check is still to come, and Next looks ready.
        ASSERT_TRUE(timer->isActive());
        ASSERT_TRUE(next->isEnabled());
        click(next);
        if (c.goesOn) {
            EXPECT_TRUE(waitUntil([pages] { return pages->currentIndex() == 5; }))
                << "waited for the online page; on page " << pages->currentIndex() << "; the engine's journal: "
                << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
            EXPECT_GE(vlBackupControl_CallCount("vlBackup_CreateProfile"), 1u);
        } else {
            auto* error = child<QLabel>(&window, "errorTxt");
            EXPECT_TRUE(error->isVisible());
            EXPECT_FALSE(error->text().isEmpty());
            EXPECT_FALSE(next->isEnabled());
            EXPECT_FALSE(timer->isActive());
            EXPECT_EQ(pages->currentIndex(), 2);
            EXPECT_EQ(vlBackupControl_CallCount("vlBackup_CreateProfile"), 0u);
        }
    }
}

} // namespace

namespace {

// Holds the engine where it makes a key from a password until released. A
// key made on the window's thread is only counted: held there, it would hold
// the test too.
class KeyHold
{
public:
    static void hook(const char* point, void* user)
    {
        if (qstrcmp(point, "key-from-password") == 0)
            static_cast<KeyHold*>(user)->reached();
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    int held() const
    {
        const std::lock_guard lock(mutex);
        return heldCount;
    }
    int onWindowThread() const
    {
        const std::lock_guard lock(mutex);
        return windowThreadCount;
    }

private:
    void reached()
    {
        std::unique_lock lock(mutex);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++windowThreadCount;
            return;
        }
        ++heldCount;
        changed.wait_for(lock, std::chrono::minutes(5), [this] { return released; });
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    int heldCount = 0;
    int windowThreadCount = 0;
    bool released = false;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted += event->type() == QEvent::Paint;
        return false;
    }
};

vl::view::PleaseWaitDialog* shownPleaseWait()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<vl::view::PleaseWaitDialog*>(widget); overlay && overlay->isVisible())
            return overlay;
    return nullptr;
}

// Next on the profile page of an encrypted profile: the engine makes the
// key from the password, which takes long on a busy computer. It does so off
// the window's thread: the window shows the please-wait and repaints it,
// Next and Back do nothing more meanwhile, and the wizard goes on once the
// key is made. Closed meanwhile, the wizard waits for the work, whose answer
// goes nowhere.
TEST_F(SetupWalk, KeyIsMadeOffTheWindowThreadWhileThePleaseWaitShows)
{
    struct Case {
        const char* name;
        // A profile of its own: the drive keeps the records of the one before.
        QString profile;
        bool closedMeanwhile;
    };
    const Case cases[] = { { "goes on", QStringLiteral("Home"), false },
        { "closed meanwhile", QStringLiteral("Work"), true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine-%1").arg(c.name))).c_str());
        vlBackupControl_ClearJournal();
        KeyHold hold;
        auto window = std::make_unique<BackupSetupWindow>(true, false, false);
        // Never left held, whatever fails: the window waits for the work as it goes.
        const auto released = qScopeGuard([&hold] {
            hold.release();
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        });
        window->show();
        auto* next = child<QPushButton>(window.get(), "nextButton");
        auto* back = child<QPushButton>(window.get(), "backButton");
        auto* pages = child<QStackedWidget>(window.get(), "layoutWidget_");
        const auto click = [](QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5)); };
        click(child<QCheckBox>(window.get(), "checkContrat"));
        click(next);
        ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 2; }, 10000));
        auto* name = child<QLineEdit>(window.get(), "profileNameValue");
        name->selectAll();
        QTest::keyClicks(name, c.profile);
        click(child<QCheckBox>(window.get(), "encryptCheckBox"));
        QTest::keyClicks(child<QLineEdit>(window.get(), "passwordValue"), QStringLiteral("Secret12"));
        QTest::keyClicks(child<QLineEdit>(window.get(), "passwordConfValue"), QStringLiteral("Secret12"));
        validateNow(*window->findChild<BackupProfileWidget*>());
        ASSERT_TRUE(next->isEnabled());
        // Set once the engine has started: its start forgets the hook.
        vlBackupControl_SetCopyPointHook(&KeyHold::hook, &hold);
        click(next);
        ASSERT_TRUE(waitUntil([&hold] { return hold.held() > 0 || hold.onWindowThread() > 0; }))
            << "waited for the engine to make the profile's key\n"
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        ASSERT_EQ(hold.onWindowThread(), 0) << "the key was made on the window's thread";

        // The key is being made: the window's thread paints the please-wait.
        vl::view::PleaseWaitDialog* overlay = shownPleaseWait();
        ASSERT_NE(overlay, nullptr) << "no please-wait shows while the key is made";
        PaintCounter paints;
        overlay->installEventFilter(&paints);
        overlay->update();
        EXPECT_TRUE(waitUntil([&paints] { return paints.painted > 0; })) << "waited for the please-wait to repaint";
        overlay->removeEventFilter(&paints);
        // Next (as Enter gives it) and Back do nothing more.
        next->click();
        back->click();
        EXPECT_EQ(pages->currentIndex(), 2);
        EXPECT_EQ(hold.held(), 1);

        if (c.closedMeanwhile) {
            hold.release();
            window.reset();
            // Whatever the work would have said is past: a queued call posted now runs after it.
            bool passed = false;
            QTimer::singleShot(0, [&passed] { passed = true; });
            ASSERT_TRUE(waitUntil([&passed] { return passed; }));
            EXPECT_EQ(vlBackupControl_CallCount("vlBackup_CreateProfile"), 1u);
            EXPECT_EQ(vlBackupControl_CallCount("vlBackup_SetCurrentProfile"), 0u);
            EXPECT_EQ(shownPleaseWait(), nullptr);
            continue;
        }
        hold.release();
        ASSERT_TRUE(waitUntil([pages] { return pages->currentIndex() == 5; }))
            << "waited for the online page\n"
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_EQ(shownPleaseWait(), nullptr);
        EXPECT_FALSE(child<QLabel>(window.get(), "errorTxt")->isVisible());
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_CreateProfile"), 1u);
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_SetCurrentProfile"), 1u);
        EXPECT_TRUE(next->isVisible() && next->isEnabled());
    }
}

} // namespace
