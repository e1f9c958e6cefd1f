#pragma once

#include <string>

namespace ArkelioNative {

// The table of numbered interface texts.
class ResourcesRepository
{
public:
    virtual ~ResourcesRepository() = default;
    virtual std::string GetResource(int id) = 0;
};

} // namespace ArkelioNative
