#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <string>

namespace ArkelioNative {

// The program's names and every web-service address, built anew from the
// configuration in use (base domain, server prefix, subdomains) at each call.
class ARKELIO_API BuildConfiguration
{
public:
    static constexpr const char* ProgramNameNonLocalized = "Arkelio";
    static constexpr const char* HTTPS = "https://";
    static constexpr const char* HTTP = "http://";

    static std::string BaseServer();
    static void SetDomainSubprefix(const std::string& subprefix);
    static std::string DevelopmentServerPrefix();
    static std::string BaseWebURL();
    static std::string BaseWebURL_NoS();
    static std::string WebserviceURL();
    static std::string WebserviceURLLogin();
    static std::string GetDavURL();
    static std::string PurchaseWebserviceURL();
    static std::string MyAccountPageLocal() { return "/c/panel.php"; }
    static std::string SearchServerLocal() { return "/s/"; }
};

} // namespace ArkelioNative
