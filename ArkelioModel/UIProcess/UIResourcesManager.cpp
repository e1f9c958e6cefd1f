/*
 * Hands out interface texts by number from one process-wide manager. GetResource reaches it
 * through Instance and asks the repository that SetRepository last installed. A single mutex keeps
 * a lookup and a replacement apart.
 */
#include "ArkelioModel/UIProcess/UIResourcesManager.h"

#include "ArkelioModel/UIProcess/ResourcesRepository.h"

namespace ArkelioNative {

UIResourcesManager& UIResourcesManager::Instance()
{
    static UIResourcesManager* manager = new UIResourcesManager; // lives until the process ends
    return *manager;
}

std::string UIResourcesManager::GetResource(int id)
{
    UIResourcesManager& manager = Instance();
    std::lock_guard<std::mutex> lock(manager.mutex);
    // The lookup runs under the lock, so a repository must not call back into this manager: the
    // mutex is not recursive.
    return manager.repository ? manager.repository->GetResource(id) : std::string("nop");
}

void UIResourcesManager::SetRepository(std::unique_ptr<ResourcesRepository> newRepository)
{
    std::lock_guard<std::mutex> lock(mutex);
    repository = std::move(newRepository);
}

bool UIResourcesManager::HasRepository()
{
    std::lock_guard<std::mutex> lock(mutex);
    return repository != nullptr;
}

} // namespace ArkelioNative
