#include "StandInDrives.h"
#include "SyncViewFixture.h"

#include "controller/SyncSetupController.h"
#include "core/BrandingSingleton.h"
#include "core/BrisaulBranding.h"
#include "core/LanguageUtils.h"
#include "core/OmbrixBranding.h"
#include "core/TovenkBranding.h"
#include "core/VelmoraBackupBranding.h"
#include "core/VelmoraSyncBranding.h"
#include "engine/AppActionController.h"
#include "model/ProfileModel.h"
#include "view/sync/SyncSetupWindow.h"
#include "view/sync/WelcomeTopSync.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

// The compiled-in pictures and style sheets, for the tests of the look.
static void initLookResources()
{
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(styleSheets);
}

namespace {

using namespace vl::view;
using Drive = vl::test::StandInDrives::Drive;

class Wizard : public SyncSetupWindow
{
public:
    Wizard()
        : SyncSetupWindow(false, true, nullptr)
    { }
    using SyncSetupWindow::controller;
};

// The welcome, drive and profile pages inside the wizard, with the
// controller deciding Next from what they report.
class SyncWizardPagesTest : public vl::test::SyncViewTest
{
protected:
    void TearDown() override
    {
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        SyncViewTest::TearDown();
    }
    template <class T = QWidget> static T* child(QWidget* window, const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    static QPushButton* next(QWidget* window) { return child<QPushButton>(window, "nextButton"); }
    static QString currentPage(QWidget* window)
    {
        return child<QStackedWidget>(window, "layoutWidget_")->currentWidget()->objectName();
    }

    vl::test::StandInDrives drives;
};

TEST_F(SyncWizardPagesTest, PagesSitInTheStackInOrder)
{
    Wizard window;
    auto* stack = child<QStackedWidget>(&window, "layoutWidget_");
    EXPECT_EQ(stack->widget(0)->objectName(), QStringLiteral("WelcomeWidget"));
    EXPECT_EQ(stack->widget(1)->objectName(), QStringLiteral("InstallWidgetv2"));
    EXPECT_EQ(stack->widget(2)->objectName(), QStringLiteral("ProfileWidget"));
    EXPECT_EQ(stack->widget(3)->objectName(), QStringLiteral("SyncOptionsWidget"));
    EXPECT_EQ(stack->widget(4)->objectName(), QStringLiteral("ServicesInstallWidget"));
    EXPECT_EQ(stack->widget(5)->objectName(), QStringLiteral("SyncLogWidget"));
    EXPECT_EQ(stack->count(), 6);
}

// The demo link hands on the page's address as built: no "&amp;" sent to the
// web site. The address is read as Qt reads the markup for a click.
TEST_F(SyncWizardPagesTest, DemoLinkOpensTheAnimationPage)
{
    WelcomeTopSync top(nullptr);
    top.slot_localize();
    auto* demo = child<QLabel>(&top, "demo");
    ASSERT_NE(demo, nullptr);
    QTextDocument document;
    document.setHtml(demo->text());
    const QString clicked = document.begin().begin().fragment().charFormat().anchorHref();
    const QUrl expected = vl::branding::BrandingSingleton::getBranding()->getRedirectWebPage(
        QStringLiteral("animation"), vl::core::AppActionController::getInstance()->getLanguage());
    EXPECT_EQ(clicked.toStdString(), expected.toString().toStdString());
    EXPECT_FALSE(clicked.contains(QStringLiteral("&amp;")));
}

TEST_F(SyncWizardPagesTest, AgreementOnTheWelcomePageEnablesNext)
{
    Wizard window;
    window.show();
    auto* accept = child<QCheckBox>(&window, "checkContrat");
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton, {}, QPoint(5, accept->height() / 2));
    EXPECT_TRUE(next(&window)->isEnabled());
    QTest::mouseClick(accept, Qt::LeftButton, {}, QPoint(5, accept->height() / 2));
    EXPECT_FALSE(next(&window)->isEnabled());
}

// The header fits the page area: a long welcome text wraps inside it and
// the demo link stands in its middle.
TEST_F(SyncWizardPagesTest, WelcomeHeaderTakesThePageAreasWidth)
{
    vlBackupControl_SetTranslation(L"QT_SYNC_UFD_WELCOME_MESSAGE",
        L"Welcome! This long welcome text tells everything about carrying your data with you on the drive, "
        L"keeping it in step with your computer and finding it again wherever you are.");
    Wizard window;
    window.show();
    auto* stack = child<QStackedWidget>(&window, "layoutWidget_");
    auto* header = child(&window, "topWelcome");
    auto* text = child<QLabel>(&window, "introVL");
    auto* link = child(&window, "imageLink");
    ASSERT_TRUE(stack && header && text && link);
    const QRect area = stack->rect();
    const auto inArea = [stack](QWidget* widget) { return QRect(widget->mapTo(stack, QPoint(0, 0)), widget->size()); };
    EXPECT_LE(inArea(header).right(), area.right());
    EXPECT_LE(inArea(text).right(), area.right());
    EXPECT_GE(inArea(text).left(), area.left());
    EXPECT_LE(qAbs(inArea(link).center().x() - area.center().x()), 12);
    // The text wraps instead of running past the edge.
    EXPECT_GE(text->heightForWidth(text->width()), text->fontMetrics().height() * 2);
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
}

// The sync product's style sheet gives the welcome header and the licence
// panel their look.
TEST_F(SyncWizardPagesTest, SyncStyleSheetDressesTheWelcomePage)
{
    initLookResources();
    const QString sheet = vl::branding::VelmoraSyncBranding().getStyleSheet();
    ASSERT_TRUE(sheet.contains(QLatin1String("QFrame#imageLink")));
    Wizard window;
    window.setStyleSheet(sheet);
    window.show();
    for (const char* name : { "demo", "installVL", "labelContrat" }) {
        SCOPED_TRACE(name);
        auto* label = child<QLabel>(&window, name);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->font().bold());
    }
    auto* accept = child<QCheckBox>(&window, "checkContrat");
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    for (const char* name : { "introContrat", "scrollAreaContrat" }) {
        SCOPED_TRACE(name);
        auto* area = child(&window, name);
        ASSERT_NE(area, nullptr);
        const QImage picture = area->grab().toImage();
        EXPECT_EQ(QColor(picture.pixel(2, 2)), QColor(192, 192, 192));
    }
    // The demo link's bar: white where the frame would otherwise show the window.
    auto* bar = child(&window, "imageLink");
    ASSERT_NE(bar, nullptr);
    const QImage picture = bar->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(12, picture.height() / 2)), QColor(Qt::white));
}

// Pixels that plainly differ between two pictures of one box.
int plainlyDifferent(const QImage& one, const QImage& other)
{
    if (one.size() != other.size())
        return one.width() * one.height();
    int count = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QColor a = one.pixelColor(x, y);
            const QColor b = other.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 90)
                ++count;
        }
    return count;
}

// Every box and radio button of the options and services pages shows its
// state: ticked, unticked and, for a three-state box, partly ticked look
// plainly different, with the style sheet as the program applies it (to the
// whole application, on the platform's own style) for the sync product and
// for each branding's look.
TEST_F(SyncWizardPagesTest, EveryBoxShowsWhetherItIsTicked)
{
    initLookResources();
    const QString bundle = QStringLiteral("/Applications/VelmoraBackup.app");
    const struct {
        const char* name;
        QString sheet;
    } looks[] = {
        { "sync", vl::branding::VelmoraSyncBranding().getStyleSheet() },
        { "backup", vl::branding::VelmoraBackupBranding(bundle).getStyleSheet() },
        { "Tovenk", vl::branding::TovenkBranding(bundle).getStyleSheet() },
        { "Brisaul", vl::branding::BrisaulBranding(bundle).getStyleSheet() },
        { "Ombrix", vl::branding::OmbrixBranding(bundle).getStyleSheet() },
    };
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // A ticked box shows a tick, not only another ground: at least this many
    // pixels tell two states apart.
    constexpr int kMark = 12;
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        qApp->setStyleSheet(look.sheet);
        Wizard window;
        window.show();
        for (const auto state : { SETUP_OPTIONS, SETUP_ONLINE_OR_SERVICES }) {
            window.controller()->changeStep(state);
            QApplication::processEvents();
            QWidget* page = child<QStackedWidget>(&window, "layoutWidget_")->currentWidget();
            const auto buttons = page->findChildren<QAbstractButton*>();
            int seen = 0;
            for (QAbstractButton* button : buttons) {
                auto* box = qobject_cast<QCheckBox*>(button);
                if (!box && !qobject_cast<QRadioButton*>(button))
                    continue;
                SCOPED_TRACE(button->objectName().toStdString());
                ++seen;
                // A checked radio of a group can only be unticked on its own.
                const bool exclusive = button->autoExclusive();
                button->setAutoExclusive(false);
                QList<QImage> pictures;
                const auto states = box && box->isTristate()
                    ? QList<Qt::CheckState>{ Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked }
                    : QList<Qt::CheckState>{ Qt::Unchecked, Qt::Checked };
                for (const Qt::CheckState checkState : states) {
                    if (box)
                        box->setCheckState(checkState);
                    else
                        button->setChecked(checkState == Qt::Checked);
                    pictures << button->grab().toImage();
                }
                button->setAutoExclusive(exclusive);
                for (int i = 0; i < pictures.size(); ++i)
                    for (int j = i + 1; j < pictures.size(); ++j)
                        EXPECT_GE(plainlyDifferent(pictures.at(i), pictures.at(j)), kMark)
                            << "states " << i << " and " << j;
            }
            EXPECT_GE(seen, 3);
        }
    }
}

// The owner-details button stands clear of the bottom bar.
TEST_F(SyncWizardPagesTest, OwnerDetailsButtonIsClearOfTheBottomBar)
{
    Wizard window;
    window.show();
    window.controller()->changeStep(SETUP_PROFILE);
    auto* button = child(&window, "objetbutton");
    auto* bar = child(&window, "containerFooterSetup");
    auto* stack = child(&window, "layoutWidget_");
    ASSERT_TRUE(button && bar && stack);
    const int bottom = button->mapTo(&window, QPoint(0, button->height())).y();
    EXPECT_LE(bottom + 4, bar->y());
    EXPECT_LE(bottom + 4, stack->mapTo(&window, QPoint(0, stack->height())).y());
}

TEST_F(SyncWizardPagesTest, DrivePageEnablesNextAndLosingEveryDriveDisablesIt)
{
    Wizard window;
    window.show();
    drives.queue({ { "DISK", "FIXED" }, { "KEY", "REMOVABLE" } });
    window.controller()->slot_checkEulaWelcome(true);
    QTest::mouseClick(next(&window), Qt::LeftButton);
    ASSERT_EQ(currentPage(&window), QStringLiteral("InstallWidgetv2"));
    // The default drive was picked as the page came up.
    EXPECT_TRUE(next(&window)->isEnabled());

    vl::test::StandInDrives::queueNone();
    QTest::mouseClick(child<QPushButton>(&window, "refreshButton"), Qt::LeftButton);
    EXPECT_FALSE(next(&window)->isEnabled());

    drives.queue({ { "KEY", "REMOVABLE" } });
    QTest::mouseClick(child<QPushButton>(&window, "refreshButton"), Qt::LeftButton);
    EXPECT_TRUE(next(&window)->isEnabled());
}

TEST_F(SyncWizardPagesTest, ProfileChecksDecideNext)
{
    Wizard window;
    window.show();
    window.controller()->changeStep(SETUP_PROFILE);
    ASSERT_EQ(currentPage(&window), QStringLiteral("ProfileWidget"));
    EXPECT_FALSE(next(&window)->isEnabled());

    auto* name = child<QLineEdit>(&window, "name");
    auto* password = child<QLineEdit>(&window, "password_1");
    auto* confirmation = child<QLineEdit>(&window, "password_2");
    QTest::keyClicks(password, QStringLiteral("secret"));
    EXPECT_FALSE(next(&window)->isEnabled());
    QTest::keyClicks(confirmation, QStringLiteral("secret"));
    // The default name was never copied: the first edit of the name does it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Travel"));
    EXPECT_TRUE(next(&window)->isEnabled());
    EXPECT_EQ(window.controller()->getProfileModel()->getProfileName(), QStringLiteral("Travel"));

    QTest::keyClick(confirmation, Qt::Key_Backspace);
    EXPECT_FALSE(next(&window)->isEnabled());
}

TEST_F(SyncWizardPagesTest, LanguagePickedOnTheWelcomePageReachesEveryPage)
{
    Wizard window;
    window.show();
    auto* name = child<QLineEdit>(&window, "name");
    auto* question = child<QLabel>(&window, "labelInstall");
    vlBackupControl_SetTranslation(L"QT_SYNC_INSTALL_QUESTION", L"Sur quel disque ?");
    vlBackupControl_SetTranslation(L"QT_SYNC_DEFAULT_PROFILENAME", L"Mon profil");

    auto* languages = child<QComboBox>(&window, "choixLangCB");
    languages->setCurrentIndex(languages->findData(int(vl::core::LANG_FR)));
    EXPECT_EQ(vl::core::AppActionController::getInstance()->getLanguage(), QStringLiteral("FR"));
    EXPECT_EQ(question->text(), QStringLiteral("Sur quel disque ?"));
    EXPECT_EQ(name->text(), QStringLiteral("Mon profil"));

    // A name the user typed survives the next change.
    window.controller()->changeStep(SETUP_PROFILE);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Travel"));
    languages->setCurrentIndex(languages->findData(int(vl::core::LANG_EN)));
    EXPECT_EQ(name->text(), QStringLiteral("Travel"));
}

} // namespace
