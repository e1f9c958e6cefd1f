/*
 * Converts between language values, two-letter codes, LCIDs, PIM values and Qt locales, and writes
 * dates in the form a language uses. One table describes each language for output, a second lists
 * the codes accepted as input. Input that matches nothing falls back to English. The date and
 * locale functions pass their code through stringToLangue first, so they follow the same rule.
 * Nothing here changes after start, so calls can come in any order.
 */
#include "core/LanguageUtils.h"

#include <iterator>

namespace vl::core {

namespace {

// One row per language. Its position must equal the value in `language`, because langueToPIM,
// langueToString and stringToLocale use that value as the index; a row out of place would give
// another language's facts.
struct LanguageFacts {
    ELanguageDef language;
    const char* code;
    ELanguageDefPIM pim;
    QLocale::Language qtLanguage;
};

// Indexed by ELanguageDef.
constexpr LanguageFacts kLanguages[] = {
    { LANG_EN, "EN", PIM_EN, QLocale::English },
    { LANG_CS, "CS", PIM_CS, QLocale::Czech },
    { LANG_DA, "DA", PIM_DA, QLocale::Danish },
    { LANG_GE, "GE", PIM_GE, QLocale::German },
    { LANG_NL, "NL", PIM_NL, QLocale::Dutch },
    { LANG_ES, "ES", PIM_ES, QLocale::Spanish },
    { LANG_FR, "FR", PIM_FR, QLocale::French },
    { LANG_IT, "IT", PIM_IT, QLocale::Italian },
    { LANG_NO, "NO", PIM_NO, QLocale::NorwegianBokmal },
    { LANG_PL, "PL", PIM_PL, QLocale::Polish },
    { LANG_PT, "PT", PIM_PT, QLocale::Portuguese },
    { LANG_RU, "RU", PIM_RU, QLocale::Russian },
    { LANG_SV, "SV", PIM_SV, QLocale::Swedish },
    { LANG_TR, "TR", PIM_TR, QLocale::Turkish },
    { LANG_AR, "AR", PIM_AR, QLocale::Arabic },
    { LANG_SC, "SC", PIM_SC, QLocale::Chinese },
    { LANG_ZH, "ZH", PIM_ZH, QLocale::Chinese },
    { LANG_JP, "JP", PIM_JP, QLocale::Japanese },
    { LANG_KO, "KO", PIM_KO, QLocale::Korean },
};
constexpr int kLanguageCount = int(std::size(kLanguages));

// Accepted input codes, in matching order; "DE", "JA", "NN" and "NB" are
// read but never written.
struct CodeAlias {
    const char* code;
    ELanguageDef language;
};
constexpr CodeAlias kInputCodes[] = {
    { "EN", LANG_EN },
    { "FR", LANG_FR },
    { "IT", LANG_IT },
    { "DE", LANG_GE },
    { "GE", LANG_GE },
    { "ES", LANG_ES },
    { "SC", LANG_SC },
    { "JA", LANG_JP },
    { "JP", LANG_JP },
    { "ZH", LANG_ZH },
    { "AR", LANG_AR },
    { "DA", LANG_DA },
    { "KO", LANG_KO },
    { "RU", LANG_RU },
    { "PT", LANG_PT },
    { "NL", LANG_NL },
    { "NN", LANG_NO },
    { "NB", LANG_NO },
    { "NO", LANG_NO },
    { "PL", LANG_PL },
    { "SV", LANG_SV },
    { "TR", LANG_TR },
    { "CS", LANG_CS },
};

// Guards the table index: an enum variable can hold a number outside the table, for instance after
// a cast from stored data.
bool isKnown(int language) { return language >= 0 && language < kLanguageCount; }

} // namespace

ELanguageDef LanguageUtils::u3ToLangue(U3LanguageDef lcid)
{
    // The whole value must match, so a regional form that is not listed gives English even if its
    // main language is.
    switch (lcid) {
    case 0x407: return LANG_GE;
    case 0x40A:
    case 0xC0A: return LANG_ES;
    case 0x40C: return LANG_FR;
    case 0x410: return LANG_IT;
    case 0x411: return LANG_JP;
    case 0x804: return LANG_SC;
    default: return LANG_EN;
    }
}

ELanguageDefPIM LanguageUtils::langueToPIM(ELanguageDef language)
{
    return isKnown(language) ? kLanguages[language].pim : PIM_EN;
}

ELanguageDef LanguageUtils::PIMToLangue(ELanguageDefPIM language)
{
    // Searched, not indexed, since the rows are ordered by ELanguageDef and not by the PIM value.
    for (const LanguageFacts& facts : kLanguages) {
        if (facts.pim == language)
            return facts.language;
    }
    return LANG_EN;
}

QString LanguageUtils::langueToString(ELanguageDef language)
{
    return QString::fromLatin1(isKnown(language) ? kLanguages[language].code : "EN");
}

ELanguageDef LanguageUtils::stringToLangue(const QString& code)
{
    // Matching ignores case but needs the whole code: "de" becomes "DE" and gives LANG_GE, while
    // "de_DE" matches nothing and gives English.
    const QString upper = code.toUpper();
    for (const CodeAlias& alias : kInputCodes) {
        if (upper == QLatin1String(alias.code))
            return alias.language;
    }
    return LANG_EN;
}

QString LanguageUtils::convertDateInLanguage(const QDateTime& dateTime, const QString& code)
{
    if (!dateTime.isValid())
        return {};
    // Date and time are taken as the object holds them, with no conversion to another time zone.
    return convertDateInLanguage(dateTime.date(), dateTime.time(), code);
}

namespace {

// Fills the buffer from the right and pads with zeros: value 7 with 2 digits gives "07". `digits`
// must not exceed 4, the buffer's size, and `value` must not be negative; higher digits that do
// not fit are dropped.
void appendDigits(QString& text, int value, int digits)
{
    QChar buffer[4];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        buffer[i] = QLatin1Char(char('0' + value % 10));
    text.append(buffer, digits);
}

} // namespace

// Written field by field: the three formats are fixed and a formatting
// engine per row costs more than the rest of a log line or a tree row.
QString LanguageUtils::convertDateInLanguage(QDate date, QTime time, const QString& code)
{
    if (!date.isValid() || !time.isValid())
        return {};
    // appendDigits can write only years from 0 to 9999, so others go through Qt's formatter. UTC
    // keeps a local daylight-saving gap from shifting the time.
    if (date.year() < 0 || date.year() > 9999) {
        const QDateTime dateTime(date, time, Qt::UTC);
        switch (stringToLangue(code)) {
        case LANG_EN: return dateTime.toString(QStringLiteral("MM/dd/yyyy - hh:mm:ss ap"));
        case LANG_SC:
        case LANG_ZH:
        case LANG_JP: return dateTime.toString(QStringLiteral("yyyy/MM/dd - hh:mm:ss"));
        default: return dateTime.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss"));
        }
    }
    const QChar slash(u'/');
    const QChar colon(u':');
    QString text;
    // Enough for the longest form, the English one: 10 characters of date, 3 of separator, 8 of
    // time and 3 for " am" or " pm".
    text.reserve(24);
    // The hour is a parameter because the English form passes it on a 12-hour clock.
    const auto appendTime = [&](int hour) {
        text += QLatin1String(" - ");
        appendDigits(text, hour, 2);
        text += colon;
        appendDigits(text, time.minute(), 2);
        text += colon;
        appendDigits(text, time.second(), 2);
    };
    switch (stringToLangue(code)) {
    case LANG_EN: // MM/dd/yyyy - hh:mm:ss ap
        appendDigits(text, date.month(), 2);
        text += slash;
        appendDigits(text, date.day(), 2);
        text += slash;
        appendDigits(text, date.year(), 4);
        // Hours 0 and 12 both show as 12, and 13 shows as 01: five past midnight reads "12:05:00
        // am".
        appendTime(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
        text += time.hour() < 12 ? QLatin1String(" am") : QLatin1String(" pm");
        return text;
    case LANG_SC:
    case LANG_ZH:
    case LANG_JP: // yyyy/MM/dd - hh:mm:ss
        appendDigits(text, date.year(), 4);
        text += slash;
        appendDigits(text, date.month(), 2);
        text += slash;
        appendDigits(text, date.day(), 2);
        appendTime(time.hour());
        return text;
    // Serves the remaining known languages; an unknown code has already become LANG_EN and takes
    // the month-first form.
    default: // dd/MM/yyyy - hh:mm:ss
        appendDigits(text, date.day(), 2);
        text += slash;
        appendDigits(text, date.month(), 2);
        text += slash;
        appendDigits(text, date.year(), 4);
        appendTime(time.hour());
        return text;
    }
}

QLocale LanguageUtils::stringToLocale(const QString& code)
{
    // stringToLangue returns only languages of the table, so the index needs no check. "SC" and
    // "ZH" give the same locale, as both rows name Chinese and no country is set.
    return QLocale(kLanguages[stringToLangue(code)].qtLanguage, QLocale::AnyCountry);
}

} // namespace vl::core
