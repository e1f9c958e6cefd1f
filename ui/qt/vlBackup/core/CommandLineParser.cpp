#include "core/CommandLineParser.h"

#include "core/InstallPathSingleton.h"

#include <QIODevice>

namespace vl::parser {

void CommandLineParser::parse(const QStringList& args)
{
    for (const QString& argument : args)
        parseArgument(argument);
}

void CommandLineParser::parseArgument(const QString& argument)
{
    // A switch is the argument up to its first "=", compared whole; the value
    // is everything after that "=", byte for byte (passwords may hold "=",
    // quotes or switch texts).
    const int equals = argument.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? argument : argument.left(equals);
    const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
    const auto is = [&name](const char* option) { return name == QLatin1String(option); };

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
    // The whole input up to its end is the password, as the launcher wrote it.
    QByteArray bytes;
    while (bytes.size() <= kMaxPasswordBytes) {
        const QByteArray part = input.read(kMaxPasswordBytes + 1 - bytes.size());
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (bytes.size() > kMaxPasswordBytes)
        return false;
    loginPolicy.password = QString::fromUtf8(bytes);
    return true;
}

void CommandLineParser::setDatapath(const QString& path)
{
    datapath = path;
    vl::core::InstallPathSingleton::setInstallPath(datapath, u3);
    skipInstaller = true;
}

} // namespace vl::parser
