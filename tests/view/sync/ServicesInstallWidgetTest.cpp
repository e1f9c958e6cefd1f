/*
 * Checks the page that offers two installations and an online account, each behind a checkbox. A
 * need is true while its offer stands and its box is ticked, and the three need methods are what a
 * receiver reads when signal_installServicesNeeded arrives. The signal carries no choices itself
 * and follows clicks only; withdrawing an offer by code changes the need silently. The page is
 * shown in SetUp, so visibility checks and mouse clicks act on real, visible widgets.
 */
#include "SyncViewFixture.h"

#include "engine/AppActionController.h"
#include "view/sync/ServicesInstallWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QUrlQuery>

namespace {

using vl::view::ServicesInstallWidget;

class ServicesInstallWidgetTest : public vl::test::SyncViewTest
{
protected:
    void SetUp() override
    {
        SyncViewTest::SetUp();
        page = std::make_unique<ServicesInstallWidget>(nullptr);
        page->slot_localize();
        page->show();
    }
    void TearDown() override
    {
        // The page is destroyed while the base fixture is still set up.
        page.reset();
        SyncViewTest::TearDown();
    }
    QCheckBox* box(const char* name) const { return page->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QLabel* label(const char* name) const { return page->findChild<QLabel*>(QString::fromLatin1(name)); }
    static QString translated(const char* key)
    {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    }

    std::unique_ptr<ServicesInstallWidget> page;
};

TEST_F(ServicesInstallWidgetTest, NewPageOffersAllThreeTicked)
{
    for (const char* name : { "installSkypeCheckbox", "installCorelCheckbox", "createOnlineAccountCheckbox" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(box(name)->isChecked());
        EXPECT_TRUE(box(name)->isEnabled());
        EXPECT_TRUE(box(name)->isVisible());
    }
    EXPECT_TRUE(page->needSkypeInstall());
    EXPECT_TRUE(page->needCorelInstall());
    EXPECT_TRUE(page->needOnlineAccountCreation());
    // Confirming an offer that already stands must change nothing: the boxes stay visible and
    // enabled.
    page->installSkype(true);
    page->installCorel(true);
    EXPECT_TRUE(box("installSkypeCheckbox")->isVisible());
    EXPECT_TRUE(box("installCorelCheckbox")->isEnabled());
}

// (withdrawn offers, boxes the user unticks first, box clicked) -> the three
// needs, read by a receiver inside the click's one emission.
TEST_F(ServicesInstallWidgetTest, EveryClickReportsTheThreeChoicesOnce)
{
    struct Case {
        const char* name;
        bool skypeOffered;
        bool corelOffered;
        std::vector<const char*> untick;
        const char* click;
        bool corel, skype, online;
    };
    // The last click toggles its box like any other. In "skype installed, corel off" Corel is
    // unticked first and then clicked, so it ends up wanted; in "tick kept" the click on the
    // account box removes its tick, so online is false.
    const Case cases[] = {
        { "tick kept", true, true, {}, "createOnlineAccountCheckbox", true, true, false },
        { "skype off", true, true, { "installSkypeCheckbox" }, "createOnlineAccountCheckbox", true, false, false },
        { "skype installed", false, true, {}, "createOnlineAccountCheckbox", true, false, false },
        { "skype installed, corel off", false, true, { "installCorelCheckbox" }, "installCorelCheckbox", true, false,
            true },
        { "both withdrawn", false, false, {}, "createOnlineAccountCheckbox", false, false, false },
        { "corel withdrawn", true, false, {}, "installSkypeCheckbox", false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new page in place of the last, since an offer once withdrawn does not
        // get its tick back by being offered again.
        page = std::make_unique<ServicesInstallWidget>(nullptr);
        page->slot_localize();
        page->show();
        page->installSkype(c.skypeOffered);
        page->installCorel(c.corelOffered);
        // These clicks send the signal too. They come before the connection below, so only the
        // final click is recorded.
        for (const char* name : c.untick)
            QTest::mouseClick(box(name), Qt::LeftButton);
        QList<std::array<bool, 3>> seen;
        // The needs are read inside the receiver, so they must already be up to date when the
        // signal is sent. The order is Corel, Skype, online, the same as in the expected array.
        QObject::connect(page.get(), &ServicesInstallWidget::signal_installServicesNeeded, page.get(), [&] {
            seen.append({ page->needCorelInstall(), page->needSkypeInstall(), page->needOnlineAccountCreation() });
        });
        QTest::mouseClick(box(c.click), Qt::LeftButton);
        const std::array<bool, 3> expected { c.corel, c.skype, c.online };
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.first(), expected);
        EXPECT_EQ(page->needCorelInstall(), c.corel);
        EXPECT_EQ(page->needSkypeInstall(), c.skype);
        EXPECT_EQ(page->needOnlineAccountCreation(), c.online);
    }
}

TEST_F(ServicesInstallWidgetTest, WithdrawnOfferIsHiddenAndNotWantedAtOnce)
{
    QSignalSpy spy(page.get(), &ServicesInstallWidget::signal_installServicesNeeded);
    page->installSkype(false);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("skypeFrame"))->isVisible());
    EXPECT_FALSE(page->needSkypeInstall());
    EXPECT_TRUE(page->needCorelInstall());
    page->installCorel(false);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("corelFrame"))->isVisible());
    EXPECT_FALSE(page->needCorelInstall());
    // Offering Skype again does not bring the tick back: the withdrawal cleared the choice, and
    // the need stays false.
    page->installSkype(true);
    EXPECT_FALSE(page->needSkypeInstall());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("onlinebackupFrame"))->isVisible());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ServicesInstallWidgetTest, TextsAndLinksComeFromTheCatalogueAndTheCurrentLanguage)
{
    EXPECT_EQ(label("skypeText")->text(), translated("QT_SERVICE_SKYPE_MSG"));
    EXPECT_EQ(box("installSkypeCheckbox")->text(), translated("SKYPE_USE_PORTABLE"));
    EXPECT_EQ(box("installCorelCheckbox")->text(), translated("QT_SERVICE_COREL_INSTALL"));
    EXPECT_EQ(box("createOnlineAccountCheckbox")->text(), translated("QT_SERVICE_CREATEONLINE"));
    const QString language = vl::core::AppActionController::getInstance()->getLanguage();
    const struct {
        const char* label;
        const char* page;
    } links[] = { { "learnMoreSkypeLabel", "whatisskype" }, { "learnMoreCorelLabel", "whatiscorel" },
        { "learnMoreOnlineBackupLabel", "whatisonline" } };
    // One caption, a key every engine knows, beside each offer.
    const QString caption = translated("QT_BACKUP_BCKP_SETTINGS_PANEL_LEARN_MORE");
    // An empty caption would also match a label whose link has no text.
    ASSERT_FALSE(caption.isEmpty());
    const QString before = label("learnMoreSkypeLabel")->text();
    // Localizing a second time must give the same markup, not a link appended to the one already
    // there.
    page->slot_localize();
    EXPECT_EQ(label("learnMoreSkypeLabel")->text(), before);
    for (const auto& link : links) {
        SCOPED_TRACE(link.label);
        const QString text = label(link.label)->text();
        EXPECT_TRUE(label(link.label)->openExternalLinks());
        // The address Qt reads from the markup, the one a click opens, and the caption.
        QTextDocument document;
        // Parsing the label as Qt does separates caption from address. The first fragment of the
        // first block is the link itself, so the markup must start with it.
        document.setHtml(text);
        EXPECT_EQ(document.toPlainText(), caption);
        const QUrl url(document.begin().begin().fragment().charFormat().anchorHref());
        const QUrlQuery query(url);
        // The page name differs for each offer, so this catches links that were swapped between
        // labels.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("origine")), QLatin1String(link.page));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("language")), language);
    }
}

} // namespace
