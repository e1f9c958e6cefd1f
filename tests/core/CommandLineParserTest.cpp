/*
 * Feeds argument lists to the command line parser and compares everything it understood with an
 * expected record. The first group of tests goes through parse() alone, where the first list entry
 * is the program path. The second group covers a password given on an input: parse() must have
 * seen --pwd-stdin first, then the password is read from a device or a file descriptor and lands
 * in the login policy. The last test resets the automatic login.
 */
#include "core/CommandLineParser.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <tuple>

using vl::parser::CommandLineParser;

namespace {

// The parsed values a test looks at, in one comparable record.
struct Parsed {
    // The defaults are what the parser must report when no argument is given, so an expected
    // record names only what a case changes. Automatic updates are the one flag that starts as
    // true.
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
        // A new field has to be added on both sides here and in PrintTo and parse(); left out
        // here, a difference in it would go unnoticed.
        return std::tie(action, u3, skipInstaller, skipSplashscreen, autoUpdate, autoLogin, forceBackup, noAutoScan,
                   profile, password, newPassword, revision, branding)
            == std::tie(o.action, o.u3, o.skipInstaller, o.skipSplashscreen, o.autoUpdate, o.autoLogin, o.forceBackup,
                o.noAutoScan, o.profile, o.password, o.newPassword, o.revision, o.branding);
    }
};

// gtest finds this function by argument-dependent lookup, so it must stay in the same namespace as
// Parsed. It makes a failed comparison readable field by field.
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
    // A program path goes in front, as in a real start, because parse() does not treat the first
    // entry as an argument.
    parser.parse(QStringList{ "/Applications/VelmoraBackup.app/Contents/MacOS/VelmoraBackup" } + arguments);
    const auto& login = parser.getLoginPolicy();
    // Filled by position, so the order must follow the declaration order of the fields in Parsed.
    // Two neighbouring fields of the same type could be swapped without a compile error.
    return { parser.getAction(), parser.isU3(), parser.isSkipInstaller(), parser.isSkipSplashscreen(),
        parser.isAutoUpdateEnabled(), login.autoLogin, login.forceBackup, login.noAutoScan, login.profile,
        login.password, login.newPassword, parser.getSvnRevision(), parser.getBrandingName() };
}

// Builds an expected record from the defaults and lets the callable change single fields.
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
    // Actions are written as plain numbers, so renumbering the parser's constants makes these rows
    // fail. The rows also fix the matching rule: a switch must start its argument and match by its
    // whole name, so "--resetnow" and "x--reset" do nothing.
    const Case cases[] = {
        { "no arguments", {}, Parsed() },
        { "stop", { "--stop" }, with([](Parsed& p) { p.action = 1; }) },
        { "quick stop", { "--quickstop" }, with([](Parsed& p) { p.action = 4; }) },
        { "stop must be the whole argument", { "--stopnow", "x--stop" }, Parsed() },
        { "a switch only at the start of its argument", { "x--reset", "my--u3", "a--pwd=x" }, Parsed() },
        { "a switch is the whole name before its equals sign", { "--resetnow", "--pwdx=1", "--profiles=A" }, Parsed() },
        { "move keeps no value", { "--moveto=/somewhere" }, with([](Parsed& p) { p.action = 2; }) },
        { "change password", { "--changepassword", "--oldpwd=old", "--newpwd=new" }, with([](Parsed& p) {
             p.action = 5;
             // The old password goes into the same field that --pwd fills; only the new one has a
             // field of its own.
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
             // Automatic login comes from --profile, not from --force-backup: the next row shows
             // --profile setting it alone, even without a value.
             p.autoLogin = 1;
             p.profile = "Home";
             p.password = "secret";
         }) },
        { "profile without a value", { "--profile" }, with([](Parsed& p) { p.autoLogin = 1; }) },
        { "values are kept byte for byte", { "--pwd=\"a=b\" c", "--profile==x=\"" }, with([](Parsed& p) {
             // The argument is split at its first equals sign and the rest is kept untouched,
             // quotes and blanks included. "--profile==x=\"" therefore gives the value that begins
             // with the second equals sign.
             p.password = "\"a=b\" c";
             p.profile = "=x=\"";
             p.autoLogin = 1;
         }) },
        { "a password holding a switch is only a password", { "--force-backup", "--profile=Home", "--pwd=my--reset1" },
            with([](Parsed& p) {
                p.forceBackup = true;
                p.autoLogin = 1;
                p.profile = "Home";
                // The action stays at its default although the text contains "--reset", since
                // values are not searched for switches.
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
    // The list holds nothing but the program path, and the switch text inside the path must have
    // no effect.
    parser.parse({ "/Volumes/--u3/VelmoraBackup.app/Contents/MacOS/VelmoraBackup" });
    EXPECT_FALSE(parser.isU3());
}

// The tray agent hands the password over on standard input, a person or a
// script as a line.
TEST(CommandLineParser, PasswordOnInputIsItsFirstLineAndOnlyWhenAsked)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        bool read;
        QString password;
    };
    // The read flag is the return value, so an empty input still counts as read, while 5000 bytes
    // are refused as a whole and not cut short. The two bytes c3 a9 must arrive as one character,
    // decoded from UTF-8.
    const Case cases[] = {
        { "asked", { "--profile=Home", "--pwd-stdin" }, "my--reset1 \"=\xc3\xa9", true,
            QString::fromUtf8("my--reset1 \"=\xc3\xa9") },
        { "empty input", { "--pwd-stdin" }, "", true, QString() },
        { "not asked: the typed password stays", { "--pwd=typed" }, "other", false, "typed" },
        { "too long: nothing is read", { "--pwd-stdin" }, QByteArray(5000, 'x'), false, QString() },
        { "the line end is no part of it", { "--pwd-stdin" }, "secret1\n", true, "secret1" },
        { "nor a carriage return before it", { "--pwd-stdin" }, "secret1\r\nmore\n", true, "secret1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLineParser parser;
        // Parsing comes first, because it records whether a password was asked for; without
        // --pwd-stdin the input is left alone and a typed password survives.
        parser.parse(QStringList{ "prog" } + c.arguments);
        QBuffer input;
        // The data must be set before the buffer is opened; QBuffer ignores setData() on an open
        // buffer.
        input.setData(c.input);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        EXPECT_EQ(parser.readPasswordFrom(input), c.read);
        EXPECT_EQ(parser.getLoginPolicy().password, c.password);
    }
}

// Standard input is read only when it is a pipe or a file, and never for
// longer than the bound: a start from a terminal or an open pipe goes on.
TEST(CommandLineParser, PasswordInputIsReadOnlyFromPipesAndFilesWithinItsBound)
{
    // Gives each block a fresh parser that has been asked for input and holds no password yet.
    const auto parserAskingForInput = [] {
        CommandLineParser parser;
        parser.parse({ "prog", "--pwd-stdin" });
        return parser;
    };
    {
        SCOPED_TRACE("pipe kept open after a line");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Eight bytes are the seven of the password and the line end. The write end stays open, so
        // no end of input arrives and only the line end can finish the read.
        ASSERT_EQ(::write(ends[1], "secret1\n", 8), 8);
        CommandLineParser parser = parserAskingForInput();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(parser.readPasswordFromDescriptor(ends[0], 60000));
        // Half the allowed time is the limit, which tells a return at the line end from one that
        // waited for the bound. The wide margin keeps slow machines from failing the test.
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_EQ(parser.getLoginPolicy().password, "secret1");
        ::close(ends[0]);
        ::close(ends[1]);
    }
    {
        SCOPED_TRACE("pipe kept open without a line end");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], "secr", 4), 4);
        CommandLineParser parser = parserAskingForInput();
        // The bound is short because this read has to wait it out. The four bytes that did arrive
        // are dropped: a password without a line end counts only once the input has ended.
        EXPECT_FALSE(parser.readPasswordFromDescriptor(ends[0], 100));
        EXPECT_TRUE(parser.getLoginPolicy().password.isEmpty());
        ::close(ends[0]);
        ::close(ends[1]);
    }
    {
        SCOPED_TRACE("closed pipe");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], "secret1", 7), 7);
        ::close(ends[1]);
        CommandLineParser parser = parserAskingForInput();
        // With the write end closed the reader meets the end of input after seven bytes, which
        // completes the password without a line end.
        EXPECT_TRUE(parser.readPasswordFromDescriptor(ends[0], 60000));
        EXPECT_EQ(parser.getLoginPolicy().password, "secret1");
        ::close(ends[0]);
    }
    {
        SCOPED_TRACE("file");
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write("secret1\n");
        // Moves the text out of Qt's buffer, so that the separate descriptor opened next can see
        // it.
        file.flush();
        // A descriptor of its own starts reading at the beginning, while the temporary file's
        // position is already behind the written text.
        const int descriptor = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
        ASSERT_GE(descriptor, 0);
        CommandLineParser parser = parserAskingForInput();
        EXPECT_TRUE(parser.readPasswordFromDescriptor(descriptor, 60000));
        EXPECT_EQ(parser.getLoginPolicy().password, "secret1");
        ::close(descriptor);
    }
    {
        SCOPED_TRACE("a device such as a terminal is not read");
        // Readable without end and never a line end, yet neither a pipe nor a regular file, so it
        // is refused because of its kind.
        const int descriptor = ::open("/dev/zero", O_RDONLY);
        ASSERT_GE(descriptor, 0);
        CommandLineParser parser = parserAskingForInput();
        EXPECT_FALSE(parser.readPasswordFromDescriptor(descriptor, 60000));
        EXPECT_TRUE(parser.getLoginPolicy().password.isEmpty());
        ::close(descriptor);
    }
}

TEST(CommandLineParser, AutoLoginIsResetOnce)
{
    CommandLineParser parser;
    parser.parse({ "prog", "--profile=Home" });
    ASSERT_EQ(parser.getLoginPolicy().autoLogin, 1);
    // Only the login flag is cleared; the profile name stays available afterwards.
    parser.resetAutoLoginPolicy();
    EXPECT_EQ(parser.getLoginPolicy().autoLogin, 0);
    EXPECT_EQ(parser.getLoginPolicy().profile, "Home");
}
