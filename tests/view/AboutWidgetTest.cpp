// The about box: its frame per product line, its links per branding, the
// update button and the arguments of the update check it starts.

#include "ViewFixture.h"

#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"
#include "view/shell/AboutWidget.h"
#include "vlBackup.h"

#include "BrowserRecorder.h"
#include "LinkClick.h"

#include <QLabel>
#include <QTextDocument>
#include <QPushButton>

namespace {

using vl::view::AboutWidget;

// A branding with an OEM web site of the test's choice.
class OemBranding : public vl::test::ViewBranding
{
public:
    // Set before a box is built; left empty, the box hides its OEM link.
    QString webSite;
    QString getWebSite() const override { return webSite; }
};

class AboutWidgetTest : public vl::test::ViewTest
{
protected:
    // The base set-up runs first, then its branding is replaced. The fixture's pointer and the
    // singleton must name the same object, otherwise a line or web site set by a test would not
    // reach the box.
    void SetUp() override
    {
        ViewTest::SetUp();
        oem = QSharedPointer<OemBranding>::create();
        oem->line = vl::branding::IBranding::PRODUCT_LINE_BACKUP;
        branding = oem;
        vl::branding::BrandingSingleton::setBranding(oem);
    }

    // The result is null when the form has no label of that name, and callers use it unchecked, so
    // the names must match the form's object names exactly.
    static QLabel* label(const AboutWidget& box, const char* name)
    {
        return box.findChild<QLabel*>(QLatin1String(name));
    }
    // Builds the expected address through the branding, with the language in force at that moment,
    // so the tests hold no copy of the query.
    QUrl page(const char* origin) const
    {
        return oem->getRedirectWebPage(QLatin1String(origin), vl::core::AppActionController::getInstance()->getLanguage());
    }
    // Runs the label's text through a rich text document to get what a user reads, without tags
    // and with entities resolved.
    static QString shownText(const QLabel& label)
    {
        QTextDocument document;
        document.setHtml(label.text());
        return document.toPlainText();
    }

    // The same object as the fixture's branding, under its own type so that tests can reach the
    // web site.
    QSharedPointer<OemBranding> oem;
};

// A click on each link opens the branding's page, its query intact: no
// "&amp;" in it, and nothing swallowed from the next link.
TEST_F(AboutWidgetTest, LinksFollowTheBrandingsWebSite)
{
    struct Case {
        const char* name;
        QString webSite;
        bool oemLink;
    };
    const Case cases[] = { { "maker's edition", QString(), false }, { "OEM brand", "www.brand.example", true } };
    // Clicks on http and https links are collected in its opened list. It is made once for the
    // cases, so that list has to be cleared before each click.
    vl::test::BrowserRecorder browser({ "http", "https" });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oem->webSite = c.webSite;
        AboutWidget box(QStringLiteral("3.1 (16189)"), false, nullptr);
        // The box is never shown, so isVisible() would be false for each label; isHidden() tells
        // whether the label itself was hidden.
        EXPECT_FALSE(label(box, "linkVelmora")->isHidden());
        EXPECT_FALSE(label(box, "growlLink")->isHidden());
        EXPECT_EQ(label(box, "linkOEM")->isHidden(), !c.oemLink);
        struct Link {
            const char* label;
            const char* origin;
            QString caption;
        };
        QList<Link> links { { "linkVelmora", "velmora_url", "www.velmora.example" },
            { "growlLink", "growl", "Get Growl for notifications" } };
        // The OEM link is clicked only where it is shown, and its caption is the web site just as
        // the branding gives it.
        if (c.oemLink)
            links.append({ "linkOEM", "oem_url", c.webSite });
        for (const auto& link : links) {
            SCOPED_TRACE(link.label);
            browser.opened.clear();
            EXPECT_EQ(shownText(*label(box, link.label)), link.caption);
            // Has to be an assertion that stops the test: without an opened page, first() below
            // would read from an empty list.
            ASSERT_TRUE(vl::test::clickTheLink(*label(box, link.label), [&] { return !browser.opened.isEmpty(); }));
            EXPECT_EQ(browser.opened.first(), page(link.origin));
        }
        EXPECT_EQ(label(box, "version")->text(), QStringLiteral("3.1 (16189)"));
    }
}

TEST_F(AboutWidgetTest, OemWebSiteIsShownAsText)
{
    oem->webSite = QStringLiteral("<b>brand</b>");
    AboutWidget box(QStringLiteral("<i>3.1</i>"), false, nullptr);
    // The OEM label is rich text because it holds a link, so the web site must be escaped within
    // it. The version label escapes nothing and relies on its plain text format instead.
    EXPECT_TRUE(label(box, "linkOEM")->text().contains(QStringLiteral("&lt;b&gt;brand&lt;/b&gt;")));
    EXPECT_EQ(label(box, "version")->textFormat(), Qt::PlainText);
}

TEST_F(AboutWidgetTest, BackupLineShowsOnlyTheFormAndOk)
{
    struct Case {
        const char* name;
        vl::branding::IBranding::ProductLine line;
        bool frame;
    };
    const Case cases[] = { { "backup", vl::branding::IBranding::PRODUCT_LINE_BACKUP, false },
        { "sync", vl::branding::IBranding::PRODUCT_LINE_SYNC, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oem->line = c.line;
        AboutWidget box(QStringLiteral("3.1"), true, nullptr);
        // These parts make up the frame and are hidden together on the backup line. OK stays on
        // both lines, since without the frame's close button it is the way left to close the box
        // from within.
        for (const char* part : { "containerHeader", "containerFooter", "lineLeft", "lineRight", "closeButton" })
            EXPECT_EQ(!box.findChild<QWidget*>(QLatin1String(part))->isHidden(), c.frame) << part;
        auto* ok = box.findChild<QPushButton*>(QStringLiteral("okButton"));
        EXPECT_FALSE(ok->isHidden());
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_TRUE(box.findChild<QPushButton*>(QStringLiteral("rejectButton"))->isHidden());
        EXPECT_EQ(box.windowFlags(), oem->popupPolicy);
    }
}

TEST_F(AboutWidgetTest, UpdateButtonStartsAManualCheckWithTheBoxsVersion)
{
    // The second constructor argument decides whether the update button is offered; here it is
    // false.
    AboutWidget hidden(QStringLiteral("3.1"), false, nullptr);
    EXPECT_TRUE(hidden.findChild<QPushButton*>(QStringLiteral("updateButton"))->isHidden());

    AboutWidget box(QStringLiteral("3.1 (16189)"), true, nullptr);
    auto* update = box.findChild<QPushButton*>(QStringLiteral("updateButton"));
    ASSERT_FALSE(update->isHidden());
    EXPECT_EQ(update->text(), QStringLiteral("Update"));
    update->click();
    // The second click checks that the button stays usable and that each click starts a check of
    // its own, hence two calls below.
    update->click();
    const auto checks = vl::engine::control::callsOf("vlAPP_CheckForUpdate");
    ASSERT_EQ(checks.size(), 2u);
    using vl::core::InstallPathSingleton;
    // The order is that of the engine call, ten arguments in all. The version is the full text
    // given to the box, build number included, and the last one marks the check as started by
    // hand.
    const QStringList expected{ QString::number(oem->getProductID()), QStringLiteral("3.1 (16189)"),
        InstallPathSingleton::getVid(), InstallPathSingleton::getPid(), InstallPathSingleton::getSerial(),
        QStringLiteral("0"), QStringLiteral("0"), QString(), InstallPathSingleton::getTemporaryUpdatePath(),
        QStringLiteral("MANUALUPDATE") };
    QStringList arguments;
    // Goes by the number of recorded arguments, so one too many or too few makes the lists differ
    // instead of passing unseen.
    for (size_t i = 0; i < checks.front().arguments.size(); ++i)
        arguments << journalArgument(checks.front(), i);
    EXPECT_EQ(arguments, expected);
}

TEST_F(AboutWidgetTest, LanguageChangeRetranslatesMessageAndButtonOnly)
{
    AboutWidget box(QStringLiteral("3.1"), true, nullptr);
    const QString link = label(box, "linkVelmora")->text();
    // The new texts are set after the box was built, so they can only show up through the slot
    // that is called next.
    setText("QT_SYNC_MENU_ABOUT_MESSAGE_2", QStringLiteral("Alle Rechte vorbehalten."));
    setText("BCKP_UPDATE_UPDATE", QStringLiteral("Aktualisieren"));
    setText("QT_GROWL_LINK", QStringLiteral("Growl holen"));
    // Called by name through Qt's meta-object system, which works whatever the slot's access; box
    // and test share a thread, so it has finished when the call returns.
    QMetaObject::invokeMethod(&box, "slot_localize");
    EXPECT_EQ(label(box, "copyRight")->text(), QStringLiteral("Alle Rechte vorbehalten."));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("updateButton"))->text(), QStringLiteral("Aktualisieren"));
    EXPECT_EQ(label(box, "linkVelmora")->text(), link);
    EXPECT_FALSE(label(box, "growlLink")->text().contains(QStringLiteral("Growl holen")));
}

} // namespace
