#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"

#include <string>

namespace ArkelioNative {

class Configuration;

class ARKELIO_API ServerInteractive
{
public:
    // "path=" + encoded path + "&ts=" + size + "&cs=" + fingerprint + "&pc=" + computer name;
    // a file that cannot be read is described with size 0 and no fingerprint.
    static std::string ShareFile(const std::string& path, Configuration* configuration);
};

// Deletes one online file; true only for an answer whose resp is "1".
class ARKELIO_API DeletePost : public Model::WebserviceRequestPoster
{
public:
    bool Check(const std::string& body);
};

} // namespace ArkelioNative
