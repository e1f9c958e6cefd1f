#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <memory>
#include <mutex>
#include <string>

namespace ArkelioNative {

class ResourcesRepository;

// The singleton through which every Part asks for an interface text; it passes
// the request to the installed repository ("nop" while none is installed).
class ARKELIO_API UIResourcesManager
{
public:
    static UIResourcesManager& Instance();
    static std::string GetResource(int id);

    void SetRepository(std::unique_ptr<ResourcesRepository> repository);
    bool HasRepository();

private:
    std::mutex mutex;
    std::unique_ptr<ResourcesRepository> repository;
};

} // namespace ArkelioNative
