#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/UIProcess/ResourcesRepository.h"

#include <map>
#include <mutex>
#include <string>

// The 73 numbered interface texts, the same for every language code.
ARKELIO_API std::map<int, std::string> GetLocalizableResources(const std::string& language);

// The first call per process installs a MacResourcesRepository in
// UIResourcesManager::Instance(); later calls do nothing.
ARKELIO_API void InitResources();

// The folder (ending in "/") that holds "cacert.pem" in the main bundle;
// empty when the bundle holds no such file.
ARKELIO_API std::string GetBundleResourcesFolder();

class MacResourcesRepository : public ArkelioNative::ResourcesRepository
{
public:
    MacResourcesRepository();
    // The text of `id` with the program name and the base domain filled in;
    // an unknown id gives an empty text (and an empty entry).
    std::string GetResource(int id) override;

private:
    std::string language = "en";
    std::map<int, std::string> table;
    std::mutex mutex;
};
