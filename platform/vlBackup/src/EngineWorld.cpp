// What the engine finds on the machine at its start: the person's home, the
// program's drive and its own settings file.

#include "Engine.h"

#include "RunJobs.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vl::engine {

namespace {

QString cleanAbsolute(const std::filesystem::path& path)
{
    return QDir::cleanPath(QDir(QString::fromStdString(path.string())).absolutePath());
}

std::filesystem::path personsHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

// The engine's settings file: "key=value" lines, the value taken as it
// stands up to the line's end (paths may hold any character).
std::map<std::string, std::string> readSettings(const std::filesystem::path& file)
{
    std::map<std::string, std::string> settings;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

} // namespace

void Engine::findWorld()
{
    auto settings = readSettings(m_dataFolder / "engine.ini");
    const QString chosenHome = QString::fromStdString(settings["home"]);
    home = QDir::isAbsolutePath(chosenHome) && QFileInfo(chosenHome).isDir()
        ? std::filesystem::path(QDir::cleanPath(chosenHome).toStdString())
        : personsHome();
    m_profiles.setMachine(hostId(), localRoot().toStdWString());
    const std::string online = settings["online"];
    RunJobs::instance().findOnlineService(online == "true" || online == "1" || online == "yes");
}

void Engine::setStartDrive(const std::wstring& installPath)
{
    const QString path = QString::fromStdWString(installPath);
    if (QDir::isAbsolutePath(path))
        startDrive = QDir::cleanPath(path).toStdString();
}

QString Engine::localRoot() const { return cleanAbsolute(!treeLocalRoot.empty() ? treeLocalRoot : home); }

QString Engine::drive() const
{
    if (!deviceFolder.empty())
        return cleanAbsolute(deviceFolder);
    return cleanAbsolute(!startDrive.empty() ? startDrive : m_dataFolder / "device");
}

void Engine::setDataFolder(std::filesystem::path folder)
{
    m_dataFolder = std::move(folder);
    m_profiles.open(m_dataFolder);
    drivePresence = -1; // no profile is open any more
}

} // namespace vl::engine
