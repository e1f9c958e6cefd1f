/*
 * Turns the argument list into stored options and, on request, reads the password from an input
 * instead. parse() must run before either read method, since both do nothing unless it has met
 * --pwd-stdin. Both collect bytes up to a line end, the end of the input or the size limit, and
 * hand them to takePassword(), which stores the result over a password given as an argument.
 */
#include "core/CommandLineParser.h"

#include "core/InstallPathSingleton.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::parser {

void CommandLineParser::parse(const QStringList& args)
{
    // When switches set the same field, the last one wins. Arguments that match no switch, such as
    // the program path, are ignored.
    for (const QString& argument : args)
        parseArgument(argument);
}

void CommandLineParser::parseArgument(const QString& argument)
{
    // A switch is the argument up to its first "=", compared whole; the value
    // is everything after that "=", byte for byte (passwords may hold "=",
    // quotes or switch texts).
    const int equals = argument.indexOf(QLatin1Char('='));
    // For example, "--pwd=a=b" gives the name "--pwd" and the value "a=b".
    const QString name = equals < 0 ? argument : argument.left(equals);
    const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
    const auto is = [&name](const char* option) { return name == QLatin1String(option); };

    // The switches compared through argument instead of is() take no value: "--stop=1" is not a
    // stop.
    if (argument == QLatin1String("--stop"))
        action = ACTION_STOP;
    else if (argument == QLatin1String("--quickstop"))
        action = ACTION_QUICK_STOP;
    else if (is("--moveto"))
        action = ACTION_MOVE_TO;
    else if (is("--reset"))
        action = ACTION_RESET;
    else if (is("--changepassword"))
        action = ACTION_CHANGE_PASSWORD;
    else if (is("--u3"))
        u3 = true;
    else if (is("--skipInstaller"))
        skipInstaller = true;
    else if (is("--skipSplashscreen"))
        skipSplashscreen = true;
    else if (is("--datapath") || is("--data-path"))
        setDatapath(value);
    else if (is("--profile")) {
        loginPolicy.profile = value;
        loginPolicy.autoLogin = 1;
    } else if (is("--pwd") || is("--oldpwd"))
        loginPolicy.password = value;
    else if (argument == QLatin1String("--pwd-stdin"))
        passwordOnInput = true;
    else if (is("--newpwd"))
        loginPolicy.newPassword = value;
    else if (is("--force-backup"))
        loginPolicy.forceBackup = true;
    else if (is("--no-autoscan"))
        loginPolicy.noAutoScan = true;
    else if (is("--uninstall"))
        action = ACTION_UNINSTALL;
    else if (is("--no-auto-update"))
        autoUpdateEnabled = false;
    else if (is("--revision"))
        svnRevision = value;
    else if (is("--branding"))
        brandingName = value;
}

bool CommandLineParser::readPasswordFrom(QIODevice& input)
{
    if (!passwordOnInput)
        return false;
    QByteArray bytes;
    while (bytes.size() <= kMaxPasswordBytes && !bytes.contains('\n')) {
        // Reads up to one byte past the limit, so that takePassword() can tell an input of exactly
        // 4096 bytes from a longer one.
        const QByteArray part = input.read(kMaxPasswordBytes + 1 - bytes.size());
        if (part.isEmpty())
            break;
        bytes += part;
    }
    return takePassword(bytes);
}

bool CommandLineParser::readPasswordFromDescriptor(int descriptor, int timeoutMs)
{
    if (!passwordOnInput)
        return false;
    struct stat status {
    };
    if (::fstat(descriptor, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode))) {
        qWarning("--pwd-stdin: standard input is not a pipe or a file; no password read");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    while (bytes.size() <= kMaxPasswordBytes && !bytes.contains('\n')) {
        // The time limit covers the whole read, not each wait: after 1200 of 5000 ms, poll gets
        // 3800. A writer that sends single bytes therefore cannot extend it.
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd ready{ descriptor, POLLIN, 0 };
        const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        // A timeout drops the bytes received so far, so a partial password is not used.
        if (polled <= 0) {
            qWarning("--pwd-stdin: no whole password on standard input within %d ms; none read", timeoutMs);
            return false;
        }
        char part[512];
        const ssize_t size
            = ::read(descriptor, part, std::min<qsizetype>(sizeof part, kMaxPasswordBytes + 1 - bytes.size()));
        // An interrupted read, or one with no data ready, goes back to poll under the same
        // deadline.
        if (size < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (size < 0)
            return false;
        // The writer has closed its end, so what has arrived is the whole password, even without a
        // line end.
        if (size == 0)
            break;
        bytes.append(part, static_cast<qsizetype>(size));
    }
    return takePassword(bytes);
}

bool CommandLineParser::takePassword(const QByteArray& input)
{
    // A launcher writes the password alone; a person or a script ends it with a line end.
    QByteArray line = input;
    const int end = line.indexOf('\n');
    if (end >= 0) {
        line.truncate(end);
        // A carriage return is removed only before a line feed: "abc\r\n" gives "abc", while a
        // lone "\r" at the end stays.
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Tested before the assignment, so an overlong input leaves the earlier password in place.
    if (line.size() > kMaxPasswordBytes)
        return false;
    loginPolicy.password = QString::fromUtf8(line);
    return true;
}

void CommandLineParser::setDatapath(const QString& path)
{
    datapath = path;
    // Takes effect during parsing and passes u3 as read so far, so --u3 counts here only when it
    // precedes the path.
    vl::core::InstallPathSingleton::setInstallPath(datapath, u3);
    skipInstaller = true;
}

} // namespace vl::parser
