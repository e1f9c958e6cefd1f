/*
 * Checks the conversions between the forms in which a language appears (enumerator, two-letter
 * code, sync-engine number and Qt locale) and the date and time text that depends on it. One table
 * of languages drives the two-way checks, and smaller tables cover aliases, unknown input and date
 * patterns. Unknown input falls back to English in these conversions. The clock and the engine's
 * time stamps are checked against Qt's own reading of the same moment or text.
 */
#include "core/LanguageUtils.h"
#include "core/LocalTime.h"

#include <gtest/gtest.h>

using namespace vl::core;

namespace {

// One row per language: enumerator, code written, sync-engine number, Qt language.
struct LanguageRow {
    ELanguageDef language;
    const char* code;
    int pim;
    QLocale::Language qtLanguage;
};
const LanguageRow kRows[] = {
    { LANG_EN, "EN", 1, QLocale::English },
    { LANG_CS, "CS", 20, QLocale::Czech },
    { LANG_DA, "DA", 11, QLocale::Danish },
    { LANG_GE, "GE", 7, QLocale::German },
    { LANG_NL, "NL", 15, QLocale::Dutch },
    { LANG_ES, "ES", 3, QLocale::Spanish },
    { LANG_FR, "FR", 2, QLocale::French },
    { LANG_IT, "IT", 4, QLocale::Italian },
    { LANG_NO, "NO", 16, QLocale::NorwegianBokmal },
    { LANG_PL, "PL", 17, QLocale::Polish },
    { LANG_PT, "PT", 14, QLocale::Portuguese },
    { LANG_RU, "RU", 13, QLocale::Russian },
    { LANG_SV, "SV", 18, QLocale::Swedish },
    { LANG_TR, "TR", 19, QLocale::Turkish },
    { LANG_AR, "AR", 9, QLocale::Arabic },
    { LANG_SC, "SC", 5, QLocale::Chinese },
    { LANG_ZH, "ZH", 8, QLocale::Chinese },
    { LANG_JP, "JP", 6, QLocale::Japanese },
    { LANG_KO, "KO", 12, QLocale::Korean },
};

} // namespace

TEST(LanguageUtils, EveryLanguageConvertsBothWaysInEveryForm)
{
    // The number of rows is fixed here, so a language dropped from the table is noticed. It also
    // makes 19 the first value past the last enumerator, which the out-of-range test uses.
    ASSERT_EQ(std::size(kRows), 19u);
    for (const LanguageRow& row : kRows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(LanguageUtils::langueToString(row.language), QLatin1String(row.code));
        EXPECT_EQ(LanguageUtils::stringToLangue(QLatin1String(row.code)), row.language);
        EXPECT_EQ(LanguageUtils::stringToLangue(QString::fromLatin1(row.code).toLower()), row.language);
        EXPECT_EQ(int(LanguageUtils::langueToPIM(row.language)), row.pim);
        EXPECT_EQ(LanguageUtils::PIMToLangue(ELanguageDefPIM(row.pim)), row.language);
        EXPECT_EQ(LanguageUtils::stringToLocale(QLatin1String(row.code)).language(), row.qtLanguage);
        // The mapping is indexed by enumerator, so its entries must stay in the order of the
        // enumeration; an entry out of place would give another language's data.
        EXPECT_EQ(static_language_mapping[row.language].language, row.language);
    }
}

TEST(LanguageUtils, InputAliasesAndUnknownCodes)
{
    struct Case {
        const char* input;
        ELanguageDef expected;
    };
    // Codes are read without regard to case but otherwise exactly: "ENG" and " FR" with its
    // leading space are unknown and give English. "de", "ja", "nb" and "NN" are read as aliases of
    // GE, JP and NO.
    const Case cases[] = {
        { "de", LANG_GE },
        { "GE", LANG_GE },
        { "ja", LANG_JP },
        { "nb", LANG_NO },
        { "NN", LANG_NO },
        { "", LANG_EN },
        { "xx", LANG_EN },
        { "ENG", LANG_EN },
        { " FR", LANG_EN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(LanguageUtils::stringToLangue(QString::fromUtf8(c.input)), c.expected);
    }
    // Aliases are read, never written.
    EXPECT_EQ(LanguageUtils::langueToString(LANG_GE), "GE");
    EXPECT_EQ(LanguageUtils::langueToString(LANG_NO), "NO");
}

TEST(LanguageUtils, OutOfRangeValuesFallBackToEnglish)
{
    EXPECT_EQ(LanguageUtils::langueToString(ELanguageDef(19)), "EN");
    EXPECT_EQ(LanguageUtils::langueToString(ELanguageDef(-1)), "EN");
    EXPECT_EQ(LanguageUtils::langueToPIM(ELanguageDef(42)), PIM_EN);
    // The numbers in use run from 1 to 20 without 10, so the list takes the gap, both sides of the
    // range and values far outside it.
    for (int pim : { 0, 10, 21, -3, 1000 }) {
        SCOPED_TRACE(pim);
        EXPECT_EQ(LanguageUtils::PIMToLangue(ELanguageDefPIM(pim)), LANG_EN);
    }
}

TEST(LanguageUtils, PimNumbersRoundTripExceptTheEmptySlot)
{
    for (int pim = 1; pim <= 20; ++pim) {
        // This slot belongs to no language. It would read as English and come back as 1, so it
        // cannot survive the round trip.
        if (pim == PIM_NONE)
            continue;
        SCOPED_TRACE(pim);
        EXPECT_EQ(int(LanguageUtils::langueToPIM(LanguageUtils::PIMToLangue(ELanguageDefPIM(pim)))), pim);
    }
}

TEST(LanguageUtils, U3IdentifiersMapToTheirLanguage)
{
    struct Case {
        int lcid;
        ELanguageDef expected;
    };
    // Several identifiers may lead to one language, as 0x40A and 0xC0A do for Spanish. The last
    // three rows, two of them written in decimal, end at English.
    const Case cases[] = {
        { 0x407, LANG_GE },
        { 0x40A, LANG_ES },
        { 0xC0A, LANG_ES },
        { 0x40C, LANG_FR },
        { 0x410, LANG_IT },
        { 0x411, LANG_JP },
        { 0x804, LANG_SC },
        { 2057, LANG_EN },
        { 1043, LANG_EN },
        { 0, LANG_EN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(LanguageUtils::u3ToLangue(c.lcid), c.expected);
    }
}

TEST(LanguageUtils, DatesFollowEachLanguagesPattern)
{
    // Day and month differ and the hour is past noon, so a swapped field or a wrong clock shows:
    // 14:05:09 is 02:05:09 pm in the English pattern and stays 14 in the others. The unknown code
    // "zz" takes the English pattern.
    const QDateTime date(QDate(2009, 3, 7), QTime(14, 5, 9));
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        { "EN", "03/07/2009 - 02:05:09 pm" },
        { "JP", "2009/03/07 - 14:05:09" },
        { "SC", "2009/03/07 - 14:05:09" },
        { "ZH", "2009/03/07 - 14:05:09" },
        { "FR", "07/03/2009 - 14:05:09" },
        { "KO", "07/03/2009 - 14:05:09" },
        { "zz", "03/07/2009 - 02:05:09 pm" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LanguageUtils::convertDateInLanguage(date, QLatin1String(c.code)), QLatin1String(c.expected));
    }
    EXPECT_EQ(LanguageUtils::convertDateInLanguage(QDateTime(QDate(2009, 3, 7), QTime(9, 0, 0)), "EN"),
        "03/07/2009 - 09:00:00 am");
}

TEST(LanguageUtils, DatesFromFieldsMatchTheFormattedForm)
{
    // Every hour of the day, the edges of the calendar and each pattern: the
    // text written field by field is the text of the date formats.
    const QDate dates[] = { QDate(2009, 3, 7), QDate(1999, 12, 31), QDate(2024, 2, 29), QDate(5, 1, 1) };
    const char* const codes[] = { "EN", "JP", "FR" };
    for (const QDate& date : dates) {
        for (int hour = 0; hour < 24; ++hour) {
            // Minutes and seconds are derived from the hour so that the fields seldom agree: hour
            // 13 gives 13:26:46. The minutes reach 46 at most, so the remainder never comes into
            // play for these hours.
            const QTime time(hour, hour * 2 % 60, 59 - hour);
            for (const char* code : codes) {
                SCOPED_TRACE(
                    QStringLiteral("%1 %2 %3").arg(date.toString(Qt::ISODate)).arg(hour).arg(code).toStdString());
                // The three codes stand for the three patterns. In Qt's format "ap" turns "hh"
                // into a 12-hour clock, so hour 0 is expected as 12 am.
                const char* format = QLatin1String(code) == QLatin1String("EN") ? "MM/dd/yyyy - hh:mm:ss ap"
                    : QLatin1String(code) == QLatin1String("JP")                ? "yyyy/MM/dd - hh:mm:ss"
                                                                                : "dd/MM/yyyy - hh:mm:ss";
                EXPECT_EQ(LanguageUtils::convertDateInLanguage(date, time, QLatin1String(code)),
                    QDateTime(date, time).toString(QLatin1String(format)));
            }
        }
    }
    // A null date gives empty text instead of a pattern filled with zeros, even when the time is
    // valid.
    EXPECT_TRUE(LanguageUtils::convertDateInLanguage(QDate(), QTime(1, 0), "EN").isEmpty());
    EXPECT_TRUE(LanguageUtils::convertDateInLanguage(QDateTime(), "EN").isEmpty());
}

TEST(LocalTime, EngineStampsAreReadExactly)
{
    struct Case {
        const char* text;
        bool read;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        { "20091231T235959", true, QDate(2009, 12, 31), QTime(23, 59, 59) },
        { "00010101T000000", true, QDate(1, 1, 1), QTime(0, 0, 0) },
        { "20090230T120000", false, {}, {} }, // no such day
        { "20091231T245959", false, {}, {} },
        { "20091231 235959", false, {}, {} },
        { "20091231T23595", false, {}, {} },
        { "2009123xT235959", false, {}, {} },
        { "", false, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both start with valid values, so the null ones expected for a refused stamp show that
        // the reader clears its outputs and does not just leave them alone.
        QDate date(2000, 1, 1);
        QTime time(1, 1);
        EXPECT_EQ(vl::core::LocalTime::readEngineStamp(QString::fromLatin1(c.text), date, time), c.read);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
        // What the date reader of Qt makes of the same text.
        const QDateTime qt = QDateTime::fromString(QString::fromLatin1(c.text), QStringLiteral("yyyyMMdd'T'hhmmss"));
        // For a refused row Qt's date is invalid and the left side is false, like c.read. For an
        // accepted row both parts must match as well.
        EXPECT_EQ(qt.isValid() && qt.date() == c.date && qt.time() == c.time, c.read);
    }
}

TEST(LocalTime, NowIsTheLocalWallClock)
{
    // The call is enclosed between two readings of Qt's clock, so the result must lie between them
    // whatever the speed of the machine.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = vl::core::LocalTime::now();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_EQ(now.offsetFromUtc(), after.offsetFromUtc());
    // The same fields as the local time: what the log shows and exports.
    EXPECT_LE(now.date(), after.date());
    // Leaves two seconds between the readings, as time passes from one call to the next.
    EXPECT_LE(qAbs(now.time().msecsTo(after.time())), 2000);
}

TEST(LanguageUtils, BothChineseCodesGiveOneLocale)
{
    // Simplified and traditional codes differ as enumerators and numbers but share one locale, so
    // a locale cannot be turned back into its code.
    EXPECT_EQ(LanguageUtils::stringToLocale("ZH"), LanguageUtils::stringToLocale("SC"));
    EXPECT_EQ(LanguageUtils::stringToLocale("??").language(), QLocale::English);
}

TEST(LanguageUtils, NativeNamesAreUtf8)
{
    // The names are stored as UTF-8 bytes; decoding them in another encoding would give other
    // characters than these literals.
    EXPECT_EQ(QString::fromUtf8(static_language_mapping[LANG_RU].name), QStringLiteral("Русский"));
    EXPECT_EQ(QString::fromUtf8(static_language_mapping[LANG_JP].name), QStringLiteral("日本語"));
}
