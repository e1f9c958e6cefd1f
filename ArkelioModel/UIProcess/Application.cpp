/*
 * Holds the process-wide application object and the pointers to the configurations in use. The
 * configuration pointers are globals, so every Application gives out the same ones, and setting
 * the configuration through one changes it for all. The instance itself is made on demand or
 * supplied through SetInstance.
 */
#include "ArkelioModel/UIProcess/Application.h"

#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/RuntimeConfiguration.h"
#include "ArkelioModel/Utility/InactiveTimer.h"

#include <atomic>

namespace ArkelioNative {

Configuration* conf = GetStaticConf();

namespace {
RuntimeConfiguration runtimeConfiguration;
std::atomic<Model::Application*> instance{nullptr};
} // namespace

RuntimeConfiguration* runtimeConfStatic = &runtimeConfiguration;

namespace Model {

Application::Application() = default;
Application::~Application() = default;

Application* Application::Instance()
{
    static Application* made = [] {
        auto* application = new Application; // lives until the process ends
        Application* expected = nullptr;
        // Takes effect only while no instance is set, so an application installed earlier through
        // SetInstance stays in place.
        instance.compare_exchange_strong(expected, application);
        return application;
    }();
    (void)made;
    // Reads the shared pointer rather than the object made above, so a later SetInstance is seen
    // here.
    return instance.load();
}

void Application::SetInstance(Application* application)
{
    instance = application;
}

Configuration* Application::GetConfiguration() const
{
    return conf;
}

void Application::SetConfigurationRef(Configuration* configuration)
{
    // Only the pointer is taken; the configuration must outlive its use here.
    conf = configuration;
}

RuntimeConfiguration* Application::GetRuntimeConfiguration() const
{
    return runtimeConfStatic;
}

void Application::InitializeUserDataFolder()
{
    const std::string folder = Configuration::GetUserDataFolder();
    if (!Solvik::FileNames::CheckFolderExists(folder))
        Solvik::FileNames::CreateDirectory(folder);
}

void Application::Initialize()
{
    Utility::InactiveTimer::Instance();
}

} // namespace Model
} // namespace ArkelioNative
