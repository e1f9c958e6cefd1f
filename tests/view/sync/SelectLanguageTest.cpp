/*
 * Builds the language selector under a test branding and checks its entries, the number stored
 * with each and its two signals, both called signal_languageChanged. The branding's language map
 * has to be set before the selector is built, because the entries are filled in during
 * construction. The signal with an int reports a pick; the one without arguments follows
 * slot_localize.
 */
#include "SyncViewFixture.h"

#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "view/sync/SelectLanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

namespace {

using vl::view::SelectLanguage;

class SelectLanguageTest : public vl::test::SyncViewTest
{
protected:
    void SetUp() override
    {
        SyncViewTest::SetUp();
        // The test keeps this pointer so that it can change the language map before building a
        // selector.
        branding = vl::test::installTestBranding();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    }
    void TearDown() override
    {
        // Some tests switch the shared controller to another language, so it is put back for the
        // tests that follow.
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        SyncViewTest::TearDown();
    }
    static QComboBox* combo(SelectLanguage& selector)
    {
        return selector.findChild<QComboBox*>(QStringLiteral("choixLangCB"));
    }
    static QStringList entries(SelectLanguage& selector)
    {
        QStringList names;
        for (int i = 0; i < combo(selector)->count(); ++i)
            names << combo(selector)->itemText(i);
        return names;
    }

    QSharedPointer<vl::test::TestBranding> branding;
};

TEST_F(SelectLanguageTest, ListsTheBrandingsLanguagesInTableOrder)
{
    SelectLanguage all(nullptr);
    const QStringList names = entries(all);
    ASSERT_EQ(names.size(), 19);
    EXPECT_EQ(names.first(), QStringLiteral("English"));
    EXPECT_EQ(names.last(), QStringLiteral("한국어"));
    // With all 19 languages offered, the position in the list and the stored number are the same,
    // here 6 for French.
    EXPECT_EQ(combo(all)->itemData(6).toInt(), int(vl::core::LANG_FR));

    // The branding's map lists them in its own order; the entries keep the table's.
    branding->languages = { { vl::core::LANG_PT, "PT" }, { vl::core::LANG_FR, "FR" }, { vl::core::LANG_EN, "EN" },
        { vl::core::LANG_ES, "ES" } };
    SelectLanguage four(nullptr);
    // The map starts with Portuguese, yet English comes first. French is now at position 2, so the
    // position no longer equals the stored number.
    EXPECT_EQ(entries(four), QStringList({ "English", "Español", "Français", "Português" }));
    EXPECT_EQ(combo(four)->currentText(), QStringLiteral("English"));
}

// Each language under its own name in its own script; the number an entry
// stores is the one profiles and settings keep.
TEST_F(SelectLanguageTest, NamesAreTheLanguagesOwnWithTheirNumbersUnchanged)
{
    struct Case {
        vl::core::ELanguageDef language;
        int number;
        const char* name;
    };
    const Case cases[] = {
        { vl::core::LANG_CS, 1, "Čeština" },
        { vl::core::LANG_PT, 10, "Português" },
        { vl::core::LANG_SV, 12, "Svenska" },
        { vl::core::LANG_FR, 6, "Français" },
    };
    SelectLanguage all(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(c.language), c.number);
        // Looks the entry up by its stored number and not by its name, so a wrong name shows up as
        // a wrong text for a known number.
        const int index = combo(all)->findData(c.number);
        ASSERT_GE(index, 0);
        EXPECT_EQ(combo(all)->itemText(index), QString::fromUtf8(c.name));
        EXPECT_EQ(index, c.number);
    }
}

TEST_F(SelectLanguageTest, BuildingTellsNobodyAndAPickTellsOnce)
{
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("DA"));
    branding->languages = { { vl::core::LANG_EN, "EN" }, { vl::core::LANG_FR, "FR" } };
    SelectLanguage selector(nullptr);
    // Danish is not offered: no entry is current.
    EXPECT_EQ(combo(selector)->currentIndex(), -1);

    // qOverload is needed because the two signals differ only in their arguments.
    QSignalSpy picked(&selector, qOverload<int>(&SelectLanguage::signal_languageChanged));
    QSignalSpy localized(&selector, qOverload<>(&SelectLanguage::signal_languageChanged));
    // Goes from no entry to French and sends one pick. Setting the same index again changes
    // nothing, so the count stays at one.
    combo(selector)->setCurrentIndex(1);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), int(vl::core::LANG_FR));
    combo(selector)->setCurrentIndex(1);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(localized.count(), 0);
}

TEST_F(SelectLanguageTest, LocalizeChangesTheCaptionOnly)
{
    SelectLanguage selector(nullptr);
    auto* caption = selector.findChild<QLabel*>(QStringLiteral("labelLang"));
    EXPECT_EQ(caption->text(), QStringLiteral("PLEASE_SELECT_LANG"));
    // The pick is made before the spies exist, so it is not counted. It must survive the change of
    // language, along with the entries, which are never translated.
    combo(selector)->setCurrentIndex(6);
    const QStringList before = entries(selector);
    QSignalSpy localized(&selector, qOverload<>(&SelectLanguage::signal_languageChanged));
    QSignalSpy picked(&selector, qOverload<int>(&SelectLanguage::signal_languageChanged));

    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("FR"));
    selector.slot_localize();
    EXPECT_EQ(caption->text(),
        vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_PLEASE_SELECT_LANG")));
    EXPECT_EQ(localized.count(), 1);
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(entries(selector), before);
    EXPECT_EQ(combo(selector)->currentIndex(), 6);
}

} // namespace
