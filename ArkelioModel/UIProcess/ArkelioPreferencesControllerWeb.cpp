// The controller's web pages, account addresses, file sharing and online drive.
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"

#include "ArkelioModel/Mac/MacDav.h"
#include "ArkelioModel/UIProcess/ArkID.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/ServerInteractive.h"
#include "ArkelioModel/Utility/FileSystemUtils.h"
#include "ArkelioModel/Utility/UrlEncode.h"

#include <cstring>
#include <map>

namespace ArkelioNative {

namespace {

const char* const FileBrowserPage = "/f/";
const char* const InvitePage = "/c/invite.php";

// Constructing a std::string from a null pointer is undefined, so null becomes the empty string
// here.
std::string Text(const char* text) { return text ? text : ""; }

// The rest of a page address from the service must stay on the web host.
bool IsAddressPath(const std::string& rest)
{
    // The text is appended straight to the host, so without a leading slash it could lengthen the
    // host name and lead to another server.
    if (rest.empty() || rest[0] != '/')
        return false;
    for (const char c : rest) {
        // The cast matters where char is signed: byte 0xC3 would be -61 and count as a control
        // character. With it, spaces, control characters and DEL are refused, while bytes above
        // 127 pass.
        if (static_cast<unsigned char>(c) <= ' ' || c == 127)
            return false;
    }
    return true;
}

} // namespace

// Describes a file as form fields for a share request. Path "a", size 12, fingerprint F and PC
// name "b" give path=a&ts=12&cs=F&pc=b.
std::string ServerInteractive::ShareFile(const std::string& path, Configuration* configuration)
{
    std::string fingerprint;
    long long size = 0;
    // What survives a failure depends on the step: if the fingerprint throws, it stays empty and
    // the size 0; if only the file information fails, the fingerprint is kept and the size is 0.
    try {
        fingerprint = Model::ArkID(path).GetArkID();
        Utility::FileInformation information;
        if (!Utility::FileSystemUtils::GetFileInformation(path, information))
            throw SolvikException("Error accessing file for checksum");
        size = information.size;
    } catch (const SolvikException&) {
        // Shared all the same, with what is known.
    }
    // The map sorts by key, so "path" comes before "pc" whatever the order here. The ts and cs
    // fields are joined on after encoding, because encoding them would turn their separators into
    // part of the path.
    const std::map<std::string, std::string> pairs = {
        { "pc", UrlEncode::Encode(configuration->GetPC()) },
        { "path", UrlEncode::Encode(path) + "&ts=" + std::to_string(size) + "&cs=" + fingerprint },
    };
    std::string result;
    for (const auto& [name, value] : pairs)
        result += (result.empty() ? "" : "&") + name + "=" + value;
    return result;
}

// True only when the answer holds a resp entry of exactly "1". A missing entry, another value or a
// WebException gives false; other exceptions reach the caller.
bool DeletePost::Check(const std::string& body)
{
    SetURL(BuildConfiguration::BaseWebURL() + "/f/rd.php");
    try {
        const Model::ResponseTable response = ParseResponse(DoPost(body, false));
        const auto found = response.find(Model::resp);
        return found != response.end() && found->second == "1";
    } catch (const Solvik::WebException&) {
        return false;
    }
}

// Compares whole strings, so "/s/" is known and "/s/x" is not. Null is never known.
bool ArkelioPreferencesController::IsKnownPage(const char* page)
{
    static const char* const pages[] = { "/c/panel.php", "/s/", FileBrowserPage, InvitePage };
    for (const char* known : pages) {
        if (page && std::strcmp(page, known) == 0)
            return true;
    }
    return false;
}

void ArkelioPreferencesController::LaunchURLInPopup(const char* page, const char* params, bool viaToken)
{
    // One local copy, so the pointer that was tested is the one used. Without a user interface the
    // call ends before any token is requested.
    MacCocoaUI* hook = ui;
    if (!hook)
        return;
    if (!viaToken) {
        hook->LaunchURLInPopup(page, params, false);
        return;
    }
    bool ok = false;
    const std::string address = LaunchURLViaToken(page, params, ok);
    // With a token the address already carries the parameters, so they are not passed a second
    // time.
    hook->LaunchURLInPopup(address.c_str(), "", false);
}

// Trades the user name and password for a token and puts the token into the address. Page "/s/",
// token T and parameters "q=1" give the base address followed by /s/?a=T&q=1; empty parameters
// leave the "&" at the end.
std::string ArkelioPreferencesController::LaunchURLViaToken(const char* page, const char* params, bool& ok)
{
    const std::string body = "u=" + UrlEncode::Encode(GetUsername()) + "&p=" + UrlEncode::Encode(GetPassword());
    std::string answer;
    PostGetProxy::Post("/l/l1.php", body, answer);
    const Model::ResponseTable response = Model::ResponseParser::ParseResponse(answer);
    const auto token = response.find(Model::token);
    if (token == response.end()) {
        // Without a token the caller gets the bare page, with neither host nor parameters, and
        // must look at ok to tell the two results apart.
        ok = false;
        return Text(page);
    }
    ok = true;
    return BuildConfiguration::BaseWebURL() + Text(page) + "?a=" + UrlEncode::Encode(token->second) + "&"
        + Text(params);
}

// Despite the name this takes the token route, not the proxy request that LaunchURLViaProxy makes.
std::string ArkelioPreferencesController::GetUrlViaProxy(const char* page, const char* params, bool& ok)
{
    return LaunchURLViaToken(page, params, ok);
}

std::string ArkelioPreferencesController::LaunchURLViaProxy(const char* page, const char* params)
{
    // Only the exact page "/s/" selects the search; any other value, null included, selects
    // "fyrnel".
    const std::string body = Text(params) + "&a=" + (Text(page) == "/s/" ? "search" : "fyrnel");
    std::string answer;
    PostGetProxy::Post("/l/proxyin.php", body, answer);
    if (!IsAddressPath(answer)) {
        // An empty answer fails the path check as well, but is dropped without a log line. Either
        // way the result is the bare base address.
        if (!answer.empty())
            Log("Ignored a page address from the service that does not stay on its web host");
        answer.clear();
    }
    return BuildConfiguration::BaseWebURL() + answer;
}

std::string ArkelioPreferencesController::GetMyAccountPageURL(bool& ok)
{
    return LaunchURLViaToken(BuildConfiguration::MyAccountPageLocal().c_str(), "", ok);
}

std::string ArkelioPreferencesController::GetSearchPageURL(bool& ok)
{
    return LaunchURLViaToken(BuildConfiguration::SearchServerLocal().c_str(), "", ok);
}

std::string ArkelioPreferencesController::GetAccountRenewURL()
{
    // The address ends in an empty mode value.
    return BuildConfiguration::PurchaseWebserviceURL() + "?un=" + UrlEncode::Encode(GetUsername()) + "&mode=";
}

std::string ArkelioPreferencesController::GetBuyMoreSpacePageURL()
{
    return BuildConfiguration::PurchaseWebserviceURL() + "?a=buymorespace&un=" + UrlEncode::Encode(GetUsername());
}

void ArkelioPreferencesController::ShowMyAccountPage()
{
    LaunchURLInPopup(BuildConfiguration::MyAccountPageLocal().c_str(), "", true);
}

void ArkelioPreferencesController::ShowSearchPage()
{
    LaunchURLInPopup(BuildConfiguration::SearchServerLocal().c_str(), "", true);
}

void ArkelioPreferencesController::ShowFileBrowser() { LaunchURLInPopup(FileBrowserPage, "", true); }
void ArkelioPreferencesController::ShowInvitePage() { LaunchURLInPopup(InvitePage, "", true); }

void ArkelioPreferencesController::ShowFyrnel(const std::string& path, bool fyrnelPage)
{
    // The upload is requested before the file is described and its page opened.
    DoUploadNow(path);
    const std::string params = ServerInteractive::ShareFile(path, configuration)
        + "&u=" + UrlEncode::Encode(GetUsername()) + "&p=" + UrlEncode::Encode(GetPassword());
    // "fyrnel" is not a path here; it only has to differ from "/s/" to select the other kind of
    // page.
    const std::string address = LaunchURLViaProxy(fyrnelPage ? "fyrnel" : "/s/", params.c_str());
    // The address is complete, so no token is requested for it.
    LaunchURLInPopup(address.c_str(), "", false);
}

bool ArkelioPreferencesController::DeleteOnlineFile(const char* path)
{
    // Each value is encoded on its own so that an "&" or "=" inside it cannot split the fields. A
    // null path is sent as an empty one.
    const std::string body = "u=" + UrlEncode::Encode(GetUsername()) + "&p=" + UrlEncode::Encode(GetPassword())
        + "&pc=" + UrlEncode::Encode(configuration->GetPC()) + "&path=" + UrlEncode::Encode(Text(path)) + "&dummy=dummy";
    DeletePost poster;
    return poster.Check(body);
}

std::string ArkelioPreferencesController::GetDavURL()
{
    return std::string(BuildConfiguration::HTTPS) + BuildConfiguration::DevelopmentServerPrefix() + "dav."
        + BuildConfiguration::BaseServer() + "/";
}

std::string ArkelioPreferencesController::GetDavPath() { return GetLocalDavPath(GetDavURL()); }

bool ArkelioPreferencesController::CreateDavShortcut()
{
    application->InitializeUserDataFolder();
    return true;
}

bool ArkelioPreferencesController::ShowZentrova()
{
    CreateDavShortcut();
    ConnectToDav(GetDavURL(), GetDavPath(), GetUsername(), GetPassword());
    return true;
}

} // namespace ArkelioNative
