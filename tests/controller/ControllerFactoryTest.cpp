// Which application controller runs, and the language used before a profile
// is opened.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/AppController.h"
#include "controller/ControllerFactory.h"
#include "controller/DesktopAppController.h"
#include "controller/DesktopSetupController.h"
#include "core/LanguageUtils.h"

namespace {

using vl::controller::ControllerFactory;

// The fixture supplies fake windows and a locale handler that reads its locale field, so the
// factory and language tests depend neither on a desktop nor on the computer's own language.
class AppControllerChoice : public vl::test::ControllerFixture
{ };

// The tray agent has no controller in this build yet.
class PersonalityBranding : public vl::test::TestBranding
{
public:
    // Read on each call, so a test can turn it on after the branding is installed.
    bool trayAgent = false;
    bool isBackupManager() const override { return trayAgent; }
};

TEST_F(AppControllerChoice, FullApplicationGetsANewControllerEachTime)
{
    vl::test::installTestBranding();
    const auto first = ControllerFactory().createAppController();
    const auto second = ControllerFactory().createAppController();
    ASSERT_TRUE(first);
    // Both controllers are still held here, so different addresses mean two objects, not one
    // address used again.
    EXPECT_NE(first, second);
    EXPECT_TRUE(qobject_cast<vl::controller::AppController*>(first.data()));
}

TEST_F(AppControllerChoice, PersonalitiesWithoutTheirControllerGetNone)
{
    auto branding = QSharedPointer<PersonalityBranding>::create();
    vl::branding::BrandingSingleton::setBranding(branding);
    branding->trayAgent = true;
    // No controller is a null pointer, which the caller has to expect.
    EXPECT_FALSE(ControllerFactory().createAppController());
}

TEST_F(AppControllerChoice, DesktopPersonalityGetsItsOwnControllers)
{
    auto branding = vl::test::installTestBranding();
    branding->desktop = true;
    const auto application = ControllerFactory().createAppController();
    EXPECT_TRUE(qobject_cast<vl::controller::DesktopAppController*>(application.data()));
    const auto wizard = ControllerFactory().createSetupController(true, true, true);
    EXPECT_TRUE(qobject_cast<vl::controller::DesktopSetupController*>(wizard.data()));
}

TEST_F(AppControllerChoice, SetupControllerOnlyOnTheBackupLine)
{
    auto branding = vl::test::installTestBranding();
    const auto wizard = ControllerFactory().createSetupController(false, false, false);
    ASSERT_TRUE(wizard);
    // The cast gives null for any other class; the assertion before it rules out that the pointer
    // itself was null.
    EXPECT_FALSE(qobject_cast<vl::controller::DesktopSetupController*>(wizard.data()));
    // The installed branding is the same object, so changing its line takes effect without
    // installing it again.
    branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
    EXPECT_FALSE(ControllerFactory().createSetupController(true, true, true));
}

TEST_F(AppControllerChoice, StartUpLanguage)
{
    struct Case {
        const char* name;
        bool u3;
        const char* u3Language; // null: unset
        std::string locale;
        // An empty map limits nothing: de_DE gives GE with it, but EN when only French is offered.
        QMap<int, QString> languages;
        const char* expected;
    };
    const QMap<int, QString> none;
    const QMap<int, QString> frenchOnly { { vl::core::LANG_FR, QStringLiteral("FR") } };
    const QMap<int, QString> norwegian { { vl::core::LANG_NO, QStringLiteral("NO") } };
    // The U3 rows keep a German locale on purpose: an answer of GE there would show that the
    // locale was used instead of the variable. With the variable unset or not a number the answer
    // is EN.
    const Case cases[] = {
        { "u3 unset", true, nullptr, "de_DE", none, "EN" },
        { "u3 French", true, "1036", "de_DE", none, "FR" },
        { "u3 simplified Chinese", true, "2052", "de_DE", none, "SC" },
        { "u3 garbage", true, "x", "de_DE", none, "EN" },
        { "German, every language", false, nullptr, "de_DE", none, "GE" },
        { "German, not offered", false, nullptr, "de_DE", frenchOnly, "EN" },
        { "French offered", false, nullptr, "fr_CA", frenchOnly, "FR" },
        { "Bokmal, every language", false, nullptr, "nb_NO", none, "NO" },
        { "Bokmal offered", false, nullptr, "nb_NO", norwegian, "NO" },
        { "unknown locale", false, nullptr, "xx_YY", none, "EN" },
    };
    // One controller answers every row, so a language it kept from an earlier row would show as a
    // wrong answer in a later one.
    auto branding = vl::test::installTestBranding();
    vl::controller::AppController controller;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branding->setIsU3(c.u3);
        branding->languages = c.languages;
        if (c.u3Language)
            qputenv("U3_ENV_LANGUAGE", c.u3Language);
        else
            qunsetenv("U3_ENV_LANGUAGE");
        // The fixture's handler returns this field when asked, so assigning it is enough to change
        // the system locale.
        locale = c.locale;
        EXPECT_EQ(controller.getLocalLanguage(), QLatin1String(c.expected));
    }
    // The environment belongs to the whole process and would reach the tests that run after this
    // one.
    qunsetenv("U3_ENV_LANGUAGE");
}

} // namespace
