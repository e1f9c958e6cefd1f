#include "core/CommandLineParser.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <tuple>

using vl::parser::CommandLineParser;

namespace {

// The parsed values a test looks at, in one comparable record.
struct Parsed {
    int action = CommandLineParser::ACTION_NONE;
    bool u3 = false;
    bool skipInstaller = false;
    bool skipSplashscreen = false;
    bool autoUpdate = true;
    int autoLogin = 0;
    bool forceBackup = false;
    bool noAutoScan = false;
    QString profile;
    QString password;
    QString newPassword;
    QString revision;
    QString branding;

    bool operator==(const Parsed& o) const
    {
        return std::tie(action, u3, skipInstaller, skipSplashscreen, autoUpdate, autoLogin, forceBackup, noAutoScan,
                   profile, password, newPassword, revision, branding)
            == std::tie(o.action, o.u3, o.skipInstaller, o.skipSplashscreen, o.autoUpdate, o.autoLogin, o.forceBackup,
                o.noAutoScan, o.profile, o.password, o.newPassword, o.revision, o.branding);
    }
};

void PrintTo(const Parsed& p, std::ostream* out)
{
    *out << "action " << p.action << " u3 " << p.u3 << " skipInstaller " << p.skipInstaller << " splash "
         << p.skipSplashscreen << " autoUpdate " << p.autoUpdate << " autoLogin " << p.autoLogin << " force "
         << p.forceBackup << " noAutoScan " << p.noAutoScan << " profile '" << p.profile.toStdString() << "' password '"
         << p.password.toStdString() << "' new '" << p.newPassword.toStdString() << "' revision '"
         << p.revision.toStdString() << "' branding '" << p.branding.toStdString() << "'";
}

Parsed parse(const QStringList& arguments)
{
    CommandLineParser parser;
    parser.parse(QStringList{ "/Applications/VelmoraBackup.app/Contents/MacOS/VelmoraBackup" } + arguments);
    const auto& login = parser.getLoginPolicy();
    return { parser.getAction(), parser.isU3(), parser.isSkipInstaller(), parser.isSkipSplashscreen(),
        parser.isAutoUpdateEnabled(), login.autoLogin, login.forceBackup, login.noAutoScan, login.profile,
        login.password, login.newPassword, parser.getSvnRevision(), parser.getBrandingName() };
}

template <class Change> Parsed with(Change change)
{
    Parsed parsed;
    change(parsed);
    return parsed;
}

} // namespace

TEST(CommandLineParser, ArgumentsGiveTheirActionsAndValues)
{
    struct Case {
        const char* name;
        QStringList arguments;
        Parsed expected;
    };
    const Case cases[] = {
        { "no arguments", {}, Parsed() },
        { "stop", { "--stop" }, with([](Parsed& p) { p.action = 1; }) },
        { "quick stop", { "--quickstop" }, with([](Parsed& p) { p.action = 4; }) },
        { "stop must be the whole argument", { "--stopnow", "x--stop" }, Parsed() },
        { "a switch only at the start of its argument", { "x--reset", "my--u3", "a--pwd=x" }, Parsed() },
        { "a switch is the whole name before its equals sign", { "--resetnow", "--pwdx=1", "--profiles=A" },
            Parsed() },
        { "move keeps no value", { "--moveto=/somewhere" }, with([](Parsed& p) { p.action = 2; }) },
        { "change password", { "--changepassword", "--oldpwd=old", "--newpwd=new" }, with([](Parsed& p) {
             p.action = 5;
             p.password = "old";
             p.newPassword = "new";
         }) },
        { "uninstall", { "--uninstall" }, with([](Parsed& p) { p.action = 6; }) },
        { "the last action wins", { "--reset", "--stop" }, with([](Parsed& p) { p.action = 1; }) },
        { "flags", { "--u3", "--skipInstaller", "--skipSplashscreen", "--no-auto-update", "--no-autoscan" },
            with([](Parsed& p) {
                p.u3 = p.skipInstaller = p.skipSplashscreen = p.noAutoScan = true;
                p.autoUpdate = false;
            }) },
        { "tray agent's immediate backup", { "--force-backup", "--profile=Home", "--pwd=secret" }, with([](Parsed& p) {
             p.forceBackup = true;
             p.autoLogin = 1;
             p.profile = "Home";
             p.password = "secret";
         }) },
        { "profile without a value", { "--profile" }, with([](Parsed& p) { p.autoLogin = 1; }) },
        { "values are kept byte for byte", { "--pwd=\"a=b\" c", "--profile==x=\"" }, with([](Parsed& p) {
             p.password = "\"a=b\" c";
             p.profile = "=x=\"";
             p.autoLogin = 1;
         }) },
        { "a password holding a switch is only a password", { "--force-backup", "--profile=Home", "--pwd=my--reset1" },
            with([](Parsed& p) {
                p.forceBackup = true;
                p.autoLogin = 1;
                p.profile = "Home";
                p.password = "my--reset1";
            }) },
        { "oldpwd and pwd write one field", { "--pwd=one", "--oldpwd=two" },
            with([](Parsed& p) { p.password = "two"; }) },
        { "a value holding an earlier switch is only a value", { "--profile=--reset" }, with([](Parsed& p) {
             p.profile = "--reset";
             p.autoLogin = 1;
         }) },
        { "revision and branding", { "--revision=16189", "--branding=TOVENK" }, with([](Parsed& p) {
             p.revision = "16189";
             p.branding = "TOVENK";
         }) },
        { "unknown arguments are ignored", { "-psn_0_123", "--verbose", "--STOP" }, Parsed() },
        { "switch text is case-sensitive", { "--Profile=Home", "--PWD=x" }, Parsed() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.arguments), c.expected);
    }
}

TEST(CommandLineParser, ProgramPathIsNoSwitch)
{
    CommandLineParser parser;
    parser.parse({ "/Volumes/--u3/VelmoraBackup.app/Contents/MacOS/VelmoraBackup" });
    EXPECT_FALSE(parser.isU3());
}

// The tray agent hands the password over on standard input.
TEST(CommandLineParser, PasswordOnInputIsReadWholeAndOnlyWhenAsked)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        bool read;
        QString password;
    };
    const Case cases[] = {
        { "asked", { "--profile=Home", "--pwd-stdin" }, "my--reset1 \"=\xc3\xa9", true,
            QString::fromUtf8("my--reset1 \"=\xc3\xa9") },
        { "empty input", { "--pwd-stdin" }, "", true, QString() },
        { "not asked: the typed password stays", { "--pwd=typed" }, "other", false, "typed" },
        { "too long: nothing is read", { "--pwd-stdin" }, QByteArray(5000, 'x'), false, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLineParser parser;
        parser.parse(QStringList { "prog" } + c.arguments);
        QBuffer input;
        input.setData(c.input);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        EXPECT_EQ(parser.readPasswordFrom(input), c.read);
        EXPECT_EQ(parser.getLoginPolicy().password, c.password);
    }
}

TEST(CommandLineParser, AutoLoginIsResetOnce)
{
    CommandLineParser parser;
    parser.parse({ "prog", "--profile=Home" });
    ASSERT_EQ(parser.getLoginPolicy().autoLogin, 1);
    parser.resetAutoLoginPolicy();
    EXPECT_EQ(parser.getLoginPolicy().autoLogin, 0);
    EXPECT_EQ(parser.getLoginPolicy().profile, "Home");
}
