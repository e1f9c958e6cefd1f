// Backup runs, size estimates and the online account (vlBackup_). A run needs
// an open profile; until runs are made real it ends at once, empty.

#include "Engine.h"

using namespace vl::engine;
using vl::scripting::wide;
using vl::scripting::xmlEscape;

namespace {

std::wstring runEvent(const wchar_t* type, const std::wstring& kind)
{
    return std::wstring(L"<event type=\"") + type + L"\" kind=\"" + xmlEscape(kind) + L"\"/>";
}

// Begin and end of an online account request, failed: there is no online service here.
void onlineRefused(Emitter& events, const wchar_t* begin, const wchar_t* end)
{
    events.event(std::wstring(L"<event type=\"") + begin + L"\"/>");
    events.event(std::wstring(L"<event type=\"") + end
        + L"\"><status>FAILED</status><error><code>1</code><message>No online service</message></error></event>");
}

} // namespace

extern "C" {

const wchar_t* vlBackup_StartSync(const wchar_t* runKind)
{
    return Engine::instance().call("vlBackup_StartSync", { text(runKind) }, [&](Emitter& events) {
        Engine& engine = Engine::instance();
        const std::wstring kind = wide(runKind);
        if (engine.profiles().current.empty())
            return engine.fail(L"65739", L"MEDIUM", L"No profile is open");
        if (kind == L"online")
            return engine.fail(L"65744", L"MEDIUM", L"Online backup is not supported");
        events.event(runEvent(L"presync_begin", kind));
        events.event(L"<event type=\"presync_info\"><count>0</count></event>");
        events.event(runEvent(L"presync_end", kind));
        events.event(runEvent(L"sync_begin", kind));
        events.event(L"<event type=\"sync_end\"><status>SUCCESS</status></event>");
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_StopSync(const wchar_t* runKind)
{
    return Engine::instance().call("vlBackup_StopSync", { text(runKind) }, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_EngineCapabilities(void)
{
    return Engine::instance().call("vlBackup_EngineCapabilities", {}, [](Emitter&) {
        return std::wstring(L"<capabilities><supportOnline>0</supportOnline></capabilities>");
    });
}

const wchar_t* vlBackup_StartSizeEstimator(const wchar_t* syncRulesXml)
{
    return Engine::instance().call("vlBackup_StartSizeEstimator", { text(syncRulesXml) }, [](Emitter& events) {
        events.event(L"<event type=\"size_end\"/>");
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_StopSizeEstimator(void)
{
    return Engine::instance().call("vlBackup_StopSizeEstimator", {}, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_OnlineSetCredential(const wchar_t* email, const wchar_t* password)
{
    return Engine::instance().call("vlBackup_OnlineSetCredential", { text(email), secret(password) }, [](Emitter& events) {
        onlineRefused(events, L"online_set_credential_begin_event", L"online_set_credential_end_event");
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_OnlineCreateAccount(
    const wchar_t* email, const wchar_t* password, const wchar_t* third, const wchar_t* locale)
{
    return Engine::instance().call("vlBackup_OnlineCreateAccount",
        { text(email), secret(password), text(third), text(locale) }, [](Emitter& events) {
            onlineRefused(events, L"create_online_account_begin_event", L"create_online_account_end_event");
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_OnlineGetPurchaseLink(void)
{
    return Engine::instance().call("vlBackup_OnlineGetPurchaseLink", {}, [](Emitter&) { return std::wstring(); });
}

const wchar_t* vlBackup_OnlineGetSearchLink(void)
{
    return Engine::instance().call("vlBackup_OnlineGetSearchLink", {}, [](Emitter&) { return std::wstring(); });
}

const wchar_t* vlBackup_OnlineSetInfo(void)
{
    return Engine::instance().call("vlBackup_OnlineSetInfo", {}, [](Emitter&) { return std::wstring(kSuccess); });
}

} // extern "C"
