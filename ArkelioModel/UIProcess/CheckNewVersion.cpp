/*
 * Asks the service about a newer program version and shows the outcome through the host's
 * interface. A request passes a three-hour gate and starts a self-deleting thread, whose worker
 * posts, parses the answer into a table and turns its fields into messages and opened addresses.
 * The time of the last check is shared by the whole process; the rest belongs to one worker. The
 * host's interface is used on that thread, so it must stay valid until the check ends.
 */
#include "ArkelioModel/UIProcess/CheckNewVersion.h"

#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/UIResourcesManager.h"
#include "ArkelioModel/Utility/DateTime.h"

#include <atomic>
#include <cstdio>

namespace ArkelioNative::Model {

namespace {

// Zero stands for no check yet and lies far enough back to let the next unforced one through.
std::atomic<long long> lastCheckTicks{ 0 };

const char* OriginWord(CheckNewVersionOrigin origin)
{
    switch (origin) {
    case CheckNewVersionOriginStartup: return "startup";
    case CheckNewVersionOriginInteractive: return "interactive";
    default: return "usercommand";
    }
}

// The pointer leads into the table and is valid as long as the entry is; null means a missing key,
// as opposed to an empty value.
const std::string* Find(const ResponseTable& response, ServerResponseParameter key)
{
    const auto found = response.find(key);
    return found == response.end() ? nullptr : &found->second;
}

} // namespace

std::string CheckNewVersionImpl::GetPostData()
{
    return std::string("a=checkversion&status=") + OriginWord(origin) + GetPostRequestUserInfo();
}

void CheckNewVersionImpl::Check()
{
    SetURL(BuildConfiguration::WebserviceURL() + "/check.php");
    try {
        ProcessResponse(ParseResponse(DoPost(GetPostData(), false)));
    } catch (const Solvik::WebException&) {
        // An unforced check fails silently, and so does an aborted one.
        if (!IsAborted() && forced)
            ShowMessageBox(UIResourcesManager::GetResource(14), 0);
    }
}

void CheckNewVersionImpl::ProcessResponse(const ResponseTable& response)
{
    // The address and the text are handled before the action, so they reach the user even with
    // mandatoryOnly set or the action missing.
    if (const std::string* address = Find(response, urlmesssage); address && !address->empty())
        LaunchURL(*address);
    if (const std::string* text = Find(response, textmesssage); text && !text->empty())
        ShowMessageBox(*text, 0);
    const std::string* actionText = Find(response, action);
    if (!actionText) {
        OnFailureUIResponse(false);
        return;
    }
    int code = -1;
    if (std::sscanf(actionText->c_str(), "%d", &code) != 1 || code == -1) {
        OnFailureUIResponse(false);
        // With -1 no branch below matches, so the failure message is the last thing shown.
        code = -1;
    }
    if (mandatoryOnly && code != 10)
        return;
    const std::string intro = UIResourcesManager::GetResource(10) + "\n";
    const std::string* updateAddress = Find(response, url);
    const std::string address = updateAddress ? *updateAddress : std::string();
    // Codes 2 and 5 offer a choice, while 10 is the mandatory update. Code 5, for example, shows
    // resource 11 with style 1, and the address opens if the answer is 1.
    if (code == 2 || code == 5 || code == 10) {
        const bool optional = code != 10;
        const int answer
            = ShowMessageBox(intro + UIResourcesManager::GetResource(optional ? 11 : 12), optional ? 1 : 0);
        if (answer == 1 && !address.empty())
            LaunchURL(address);
    } else if (code == 0 && forced) {
        ShowMessageBox(UIResourcesManager::GetResource(13), 0);
    }
}

int CheckNewVersionImpl::ShowMessageBox(const std::string& text, unsigned long style)
{
    // Without a host interface the answer is 0, which never counts as acceptance.
    return ui ? ui->ShowMessage(text, static_cast<int>(style)) : 0;
}

void CheckNewVersionImpl::LaunchURL(const std::string& address)
{
    if (ui)
        ui->OpenURL(address);
}

void CheckNewVersionImpl::OnFailureUIResponse(bool upToDate)
{
    if (forced)
        ShowMessageBox(UIResourcesManager::GetResource(upToDate ? 13 : 14), 0);
}

namespace Network {

void CheckNewVersion::Check(bool mandatoryOnly, bool forced, CheckNewVersionOrigin origin, CheckVersionUI* ui)
{
    const Utility::DateTime now = Utility::DateTime::Now();
    if (!forced && Utility::TimeSpan(now, Utility::DateTime(lastCheckTicks)).TotalHours() < 3.0)
        return;
    // Noted before the thread starts, so forced and failed checks also hold back unforced ones for
    // three hours.
    lastCheckTicks = now.Ticks();
    auto* thread = new CheckNewVersionThread(mandatoryOnly, origin, ui, forced);
    thread->SetDeleteWhenDone(true);
    // A thread that never ran cannot delete itself.
    if (!thread->Start())
        delete thread;
}

void CheckNewVersion::ResetLastCheck() { lastCheckTicks = 0; }

} // namespace Network
} // namespace ArkelioNative::Model
