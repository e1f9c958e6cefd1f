#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vl::core {

// The application's own numbering of the interface languages.
enum ELanguageDef : int {
    LANG_EN = 0,
    LANG_CS = 1,
    LANG_DA = 2,
    LANG_GE = 3,
    LANG_NL = 4,
    LANG_ES = 5,
    LANG_FR = 6,
    LANG_IT = 7,
    LANG_NO = 8,
    LANG_PL = 9,
    LANG_PT = 10,
    LANG_RU = 11,
    LANG_SV = 12,
    LANG_TR = 13,
    LANG_AR = 14,
    LANG_SC = 15,
    LANG_ZH = 16,
    LANG_JP = 17,
    LANG_KO = 18,
};

// The sync engine's numbering, stored with a sync profile.
enum ELanguageDefPIM : int {
    PIM_EN = 1,
    PIM_FR = 2,
    PIM_ES = 3,
    PIM_IT = 4,
    PIM_SC = 5,
    PIM_JP = 6,
    PIM_GE = 7,
    PIM_ZH = 8,
    PIM_AR = 9,
    PIM_NONE = 10,
    PIM_DA = 11,
    PIM_KO = 12,
    PIM_RU = 13,
    PIM_PT = 14,
    PIM_NL = 15,
    PIM_NO = 16,
    PIM_PL = 17,
    PIM_SV = 18,
    PIM_TR = 19,
    PIM_CS = 20,
};

// A Windows language identifier (LCID) as the U3 environment gives it.
using U3LanguageDef = int;

struct LanguageMapping {
    const char* name; // UTF-8, in the language's own script
    ELanguageDef language;
};

// Every language's own name, for the language choosers; in ELanguageDef order.
static const LanguageMapping static_language_mapping[] = {
    { "English", LANG_EN },
    { "Čeština", LANG_CS },
    { "Dansk", LANG_DA },
    { "Deutsch", LANG_GE },
    { "Nederlands", LANG_NL },
    { "Español", LANG_ES },
    { "Français", LANG_FR },
    { "Italiano", LANG_IT },
    { "Norsk", LANG_NO },
    { "Polski", LANG_PL },
    { "Português", LANG_PT },
    { "Русский", LANG_RU },
    { "Svenska", LANG_SV },
    { "Türkçe", LANG_TR },
    { "العربية", LANG_AR },
    { "简体中文", LANG_SC },
    { "繁體中文", LANG_ZH },
    { "日本語", LANG_JP },
    { "한국어", LANG_KO },
};

class LanguageUtils
{
public:
    LanguageUtils() = delete;

    static ELanguageDef u3ToLangue(U3LanguageDef lcid);
    static ELanguageDefPIM langueToPIM(ELanguageDef language);
    static ELanguageDef PIMToLangue(ELanguageDefPIM language);
    static QString langueToString(ELanguageDef language);
    static ELanguageDef stringToLangue(const QString& code);
    static QString convertDateInLanguage(const QDateTime& dateTime, const QString& code);
    // The same text from a date and a time of day; empty when either is invalid.
    static QString convertDateInLanguage(QDate date, QTime time, const QString& code);
    static QLocale stringToLocale(const QString& code);
};

} // namespace vl::core
