#include "core/CommandLineParser.h"

#include "core/InstallPathSingleton.h"

namespace vl::parser {

void CommandLineParser::parse(const QStringList& args)
{
    for (const QString& argument : args)
        parseArgument(argument);
}

void CommandLineParser::parseArgument(const QString& argument)
{
    // Equals signs and double quotes never survive in a value.
    QString valueText = argument;
    valueText.remove(QLatin1Char('=')).remove(QLatin1Char('"'));
    const auto has = [&argument](const char* option) { return argument.contains(QLatin1String(option)); };
    const auto value = [&valueText](const char* option) { return QString(valueText).remove(QLatin1String(option)); };

    // First matching row wins, in this order.
    if (argument == QLatin1String("--stop"))
        action = ACTION_STOP;
    else if (argument == QLatin1String("--quickstop"))
        action = ACTION_QUICK_STOP;
    else if (has("--moveto"))
        action = ACTION_MOVE_TO;
    else if (has("--reset"))
        action = ACTION_RESET;
    else if (has("--changepassword"))
        action = ACTION_CHANGE_PASSWORD;
    else if (has("--u3"))
        u3 = true;
    else if (has("--skipInstaller"))
        skipInstaller = true;
    else if (has("--skipSplashscreen"))
        skipSplashscreen = true;
    else if (has("--datapath"))
        setDatapath(value("--datapath"));
    else if (has("--data-path"))
        setDatapath(value("--data-path"));
    else if (has("--profile")) {
        loginPolicy.profile = value("--profile");
        loginPolicy.autoLogin = 1;
    } else if (has("--pwd"))
        loginPolicy.password = value("--pwd");
    else if (has("--oldpwd"))
        loginPolicy.password = value("--oldpwd");
    else if (has("--newpwd"))
        loginPolicy.newPassword = value("--newpwd");
    else if (has("--force-backup"))
        loginPolicy.forceBackup = true;
    else if (has("--no-autoscan"))
        loginPolicy.noAutoScan = true;
    else if (has("--uninstall"))
        action = ACTION_UNINSTALL;
    else if (has("--no-auto-update"))
        autoUpdateEnabled = false;
    else if (has("--revision"))
        svnRevision = value("--revision");
    else if (has("--branding"))
        brandingName = value("--branding");
}

void CommandLineParser::setDatapath(const QString& path)
{
    datapath = path;
    vl::core::InstallPathSingleton::setInstallPath(datapath, u3);
    skipInstaller = true;
}

} // namespace vl::parser
