// What the engine finds on the machine at its start: the person's home, the
// program's drive and its own settings file.

#include "Engine.h"

#include "DesktopProfiles.h"
#include "RunJobs.h"

#include "EngineSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace vl::engine {

namespace {

QString cleanAbsolute(const std::filesystem::path& path)
{
    if (path.empty())
        return {}; // not the working folder
    return QDir::cleanPath(QDir(QString::fromStdString(path.string())).absolutePath());
}

} // namespace

void Engine::findWorld()
{
    auto settings = scripting::readEngineSettings(m_dataFolder / "engine.ini");
    auto found = scripting::personsHome(settings);
    home = std::move(found.path);
    homeProblem = scripting::wideFromUtf8(found.problem);
    m_profiles.setMachine(hostId(), localRoot().toStdWString());
    const std::string online = settings["online"];
    RunJobs::instance().findOnlineService(online == "true" || online == "1" || online == "yes");
    campaign = scripting::campaignAddress(settings);
}

std::wstring Engine::campaignEvent()
{
    if (campaign.empty())
        return {};
    // The page is the campaign: a new address is a new campaign, one the
    // person has not turned down yet.
    const QByteArray id
        = QCryptographicHash::hash(QByteArray::fromStdString(campaign), QCryptographicHash::Sha1).toHex().left(16);
    m_catalogue.ensureLoaded();
    const auto element = [](const wchar_t* name, const std::wstring& value) {
        return L"<" + std::wstring(name) + L">" + scripting::xmlEscape(value) + L"</" + name + L">";
    };
    return L"<event type=\"marketing_campaign_check\">" + element(L"id", scripting::wideFromUtf8(id.toStdString()))
        + element(L"title", m_catalogue.text(L"PRODUCTNAME"))
        + element(L"language", language.empty() ? L"EN" : language) + element(L"url", scripting::wideFromUtf8(campaign))
        + L"</event>";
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
    // Each profile's record is kept with its copies too: the drive alone opens it.
    m_profiles.setDrive([this] { return std::filesystem::path(drive().toStdString()); },
        [this](const std::wstring& name) {
            const QString profile = QString::fromStdWString(name);
            if (!QFileInfo(desktop::watchedFolder(*this, profile)).isDir())
                return std::filesystem::path(); // the drive is not there
            return std::filesystem::path(desktop::backupFolder(*this, profile).toStdString());
        });
    m_profiles.open(m_dataFolder);
    drivePresence = -1; // no profile is open any more
}

} // namespace vl::engine
