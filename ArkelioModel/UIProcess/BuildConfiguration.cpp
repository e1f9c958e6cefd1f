/*
 * Builds each web-service address on demand from a scheme, the server prefix, a subdomain and the
 * base domain, reading the parts from the application's configuration at each call. The one state
 * kept here is a mutex-guarded string that the login check may replace and that is appended to the
 * prefix. An address fetched earlier therefore keeps its old host until it is asked for again.
 */
#include "ArkelioModel/UIProcess/BuildConfiguration.h"

#include "ArkelioModel/UIProcess/Application.h"
#include "ArkelioModel/UIProcess/Configuration.h"

#include <mutex>

namespace ArkelioNative {

namespace {
std::mutex settingMutex;
std::string DomainSubstringSetting; // set by the login check

const Configuration& Conf()
{
    return *Model::Application::Instance()->GetConfiguration();
}

std::string Address(const char* scheme, const std::string& subdomain)
{
    // No separator goes between prefix and subdomain: prefix "t-", setting "eu-" and subdomain
    // "apps" give a host starting "t-eu-apps.".
    return scheme + BuildConfiguration::DevelopmentServerPrefix() + subdomain + "." + BuildConfiguration::BaseServer();
}
} // namespace

std::string BuildConfiguration::BaseServer()
{
    return Conf().baseServerDomain;
}

void BuildConfiguration::SetDomainSubprefix(const std::string& subprefix)
{
    std::lock_guard<std::mutex> lock(settingMutex);
    DomainSubstringSetting = subprefix;
}

std::string BuildConfiguration::DevelopmentServerPrefix()
{
    std::lock_guard<std::mutex> lock(settingMutex);
    return Conf().serverPrefix + DomainSubstringSetting;
}

std::string BuildConfiguration::BaseWebURL()
{
    return Address(HTTPS, Conf().appsSubdomain);
}

std::string BuildConfiguration::BaseWebURL_NoS()
{
    return Address(HTTP, Conf().appsSubdomain);
}

std::string BuildConfiguration::WebserviceURL()
{
    return Address(HTTPS, Conf().wsSubdomain);
}

std::string BuildConfiguration::WebserviceURLLogin()
{
    return Address(HTTPS, Conf().appsSubdomain) + "/l/l.php";
}

std::string BuildConfiguration::GetDavURL()
{
    return Address(HTTPS, Conf().davSubdomain);
}

std::string BuildConfiguration::PurchaseWebserviceURL()
{
    return BaseWebURL() + "/b/";
}

} // namespace ArkelioNative
