/*
 * Posts a user's name and password to the login address and turns the answer into flags that a
 * host can poll. An owning object holds a worker, which clears the last outcome, posts on its own
 * thread or on the caller's, and parses the answer. Space figures, a remote command and a domain
 * substring in the answer take effect before the result itself is judged. The completed flag is
 * written after the result, so the other fields are final once it reads true. A new check or the
 * destruction of the worker first aborts and joins a check still running.
 */
#include "ArkelioModel/UIProcess/CheckLogin.h"

#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/Configuration.h"

#include <atomic>
#include <cstdio>

namespace ArkelioNative::Network::ServerResponses {
const std::string AccountProblem = "2";
const std::string ServerMaintenance = "-99";
const std::string AccountProblemAccountNotExistant = "account_not_existant";
const std::string AccountProblemPasswordNotValid = "password_not_valid";
const std::string AccountProblemAccountExpired = "account_expired";
const std::string AccountProblemAccountFull = "account_full";
const std::string RemoteCommandRestartBackup = "restart_backup";
const std::string RemoteCommandStopBackup = "stop_backup";
const std::string RemoteCommandStartBackup = "start_backup";
} // namespace ArkelioNative::Network::ServerResponses

namespace ArkelioNative::Model {

namespace Responses = ArkelioNative::Network::ServerResponses;

namespace {

// Not owned, and atomic because the host sets it while a check thread may be reading it.
std::atomic<Network::ServerRemoteCommandsExecuter*> serverRemoteCommandsExecuter{ nullptr };

// A sub-domain goes into every later host name: letters, digits and hyphens only.
bool IsHostLabelText(const std::string& text)
{
    // Empty text passes the loop, so an empty domain substring is accepted and clears the earlier
    // setting.
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The answer's value for `key` as leading digits; false when there is none.
bool ReadSpace(const ResponseTable& response, ServerResponseParameter key, long long& value)
{
    const auto found = response.find(key);
    value = 0;
    // Text after the number is ignored, so "500 MB" gives 500; a missing key or text without a
    // leading number gives false and leaves value at 0.
    return found != response.end() && std::sscanf(found->second.c_str(), "%lld", &value) == 1;
}

} // namespace

void CheckThread::Run() { worker->RunCheckOnThread(); }

// The address is fixed at construction: a domain substring received later reaches the workers
// built after it, not this one.
CheckLoginBase::CheckLoginBase() { SetURL(BuildConfiguration::WebserviceURLLogin()); }

CheckLoginBase::~CheckLoginBase() { StopThread(); }

void CheckLoginBase::StopThread()
{
    if (!thread)
        return;
    // The abort comes before the join, so that the wait does not have to last until the request
    // ends by itself.
    Abort();
    thread->Join(-1, false);
    thread.reset();
}

void CheckLoginBase::PrepareCheck()
{
    // The old check writes the same fields, so it must have ended before they are cleared. The
    // abort flag is cleared after that, since stopping sets it and the next post would otherwise
    // count as aborted.
    StopThread();
    ClearAbort();
    checkCompleted = false;
    checkResult = false;
    networkError = false;
    serverError = false;
    problemWithUserAccount = UserAuthErrorNone;
    response.clear();
}

void CheckLoginBase::RunCheckOnThread()
{
    std::string failure;
    try {
        DoCheck();
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (const SolvikException& e) {
        failure = e.GetText();
    } catch (...) {
        failure = "unknown exception";
    }
    Solvik::Logging::Instance().log("Login check ended by an exception: " + failure, 2);
    // The result is set before the completed flag, so a poller never sees a finished check with an
    // older result.
    checkResult = false;
    checkCompleted = true;
}

void CheckLoginBase::Check()
{
    PrepareCheck();
    thread = std::make_unique<CheckThread>(this);
    // The unique_ptr owns the thread object, so self-deletion may be on only if CheckAutodelete
    // later releases that pointer.
    thread->SetDeleteWhenDone(threadDeletesItself);
    if (!thread->Start())
        thread.reset();
}

// Runs one whole check on the current thread. A failed post ends it early; otherwise the answer is
// parsed, its side data applied and its result code judged. Each way out sets checkResult, calls
// AfterCheck and then sets checkCompleted, so overrides of AfterCheck run before a poller sees the
// end.
void CheckLoginBase::DoCheck()
{
    const std::string body = GetPostData();
    std::string answer;
    try {
        answer = DoPost(body, false);
    } catch (Solvik::WebException& e) {
        // A post that failed because of an abort is not reported as a network error.
        if (!IsAborted()) {
            OnConnectionErrorShouldRetry(e);
            networkError = true;
        }
        checkResult = false;
        AfterCheck();
        checkCompleted = true;
        return;
    }
    response = ParseResponse(answer);
    // Runs whatever the result code is, so a refused login can still deliver a remote command or a
    // new domain substring.
    CheckExtraResponses();

    Configuration* configuration = Application::Instance()->GetConfiguration();
    long long value = 0;
    // A figure missing from the answer leaves the stored one unchanged.
    if (ReadSpace(response, space, value))
        configuration->SetTotalOnlineSpace(value);
    if (ReadSpace(response, usedspace, value))
        configuration->SetUsedOnlineSpace(value);

    const auto found = response.find(resp);
    // A null pointer stands for a missing result code, which is later treated as a server error,
    // unlike "0", which is a plain refusal.
    const std::string* result = found == response.end() ? nullptr : &found->second;
    if (result && *result == "1") {
        checkResult = true;
        AfterCheck();
        checkCompleted = true;
        return;
    }
    if (result && *result == Responses::AccountProblem) {
        // Starts with the general account problem, which stays if the error type is missing or
        // unknown. For example, code "2" with "account_expired" ends as 4, and code "2" alone as
        // 1.
        UserAuthError problem = static_cast<UserAuthError>(1);
        const auto type = response.find(error_type);
        if (type != response.end()) {
            if (type->second == Responses::AccountProblemAccountNotExistant)
                problem = static_cast<UserAuthError>(2);
            else if (type->second == Responses::AccountProblemPasswordNotValid)
                problem = static_cast<UserAuthError>(3);
            else if (type->second == Responses::AccountProblemAccountExpired)
                problem = static_cast<UserAuthError>(4);
            else if (type->second == Responses::AccountProblemAccountFull)
                problem = static_cast<UserAuthError>(5);
        }
        problemWithUserAccount = problem;
        Application::Instance()->userAuthenticationError(problem);
    } else if (!result || *result != "0") {
        // Reached for a missing code or one other than "0", "1" and "2", such as the maintenance
        // code "-99".
        serverError = true;
    }
    if (serverError)
        Solvik::Logging::Instance().log("Error checking login. Server response: " + MaskSecrets(answer), 2);
    checkResult = false;
    AfterCheck();
    checkCompleted = true;
    Finished();
}

void CheckLoginImpl::Check(const std::string& user, const std::string& pass)
{
    PrepareCheck(); // the texts belong to the check that may still run
    userName = user;
    password = pass;
    // This prepares a second time, which finds no thread and just clears the fields again.
    CheckLoginBase::Check();
}

void CheckLoginImpl::CheckBlocking(const std::string& user, const std::string& pass)
{
    PrepareCheck();
    userName = user;
    password = pass;
    // Called directly and not through RunCheckOnThread, so exceptions other than a WebException
    // reach the caller.
    DoCheck();
}

std::string CheckLoginImpl::GetPostData()
{
    // No "&" is added here, so the user part must begin with its own separator.
    std::string body = "a=cl" + GetPostRequestUserInfo(userName, password);
    if (updateSpace)
        body += "&update_space=1";
    return body;
}

void CheckLoginImpl::CheckAutodelete()
{
    // Gives up ownership without deleting; otherwise the thread object would be deleted twice.
    if (threadDeletesItself)
        thread.release(); // NOLINT: the thread deletes itself when done
    if (owner && owner->GetAutoDelete())
        owner->CheckAutodelete();
}

void CheckLoginImpl::CheckExtraResponses()
{
    const auto command = response.find(remote_command);
    // Loaded once, so that the null test and the later call use the same pointer even if the host
    // replaces it meanwhile.
    Network::ServerRemoteCommandsExecuter* executer = serverRemoteCommandsExecuter;
    if (command != response.end() && executer) {
        // Stays -1 for an unknown word, which is then neither acknowledged nor executed.
        int code = -1;
        if (command->second == Responses::RemoteCommandRestartBackup)
            code = 0;
        else if (command->second == Responses::RemoteCommandStopBackup)
            code = 1;
        else if (command->second == Responses::RemoteCommandStartBackup)
            code = 2;
        if (code != -1) {
            AcknowledgeRemoteCommand::Acknowledge(command->second, userName, password);
            executer->ExecuteCommand(code);
        }
    }
    const auto subdomain = response.find(domain_substring);
    if (subdomain != response.end()) {
        // A refused value leaves the earlier setting in place.
        if (IsHostLabelText(subdomain->second))
            BuildConfiguration::SetDomainSubprefix(subdomain->second);
        else
            Solvik::Logging::Instance().log("Ignored a domain substring that is not a host name part", 2);
    }
}

AcknowledgeRemoteCommand::AcknowledgeRemoteCommand() { SetURL(BuildConfiguration::WebserviceURLLogin()); }

void AcknowledgeRemoteCommand::Acknowledge(
    const std::string& command, const std::string& user, const std::string& password)
{
    AcknowledgeRemoteCommand poster;
    try {
        // The command is one of the three known words, sent as the service wrote it.
        poster.DoPost("a=ack_command&command_to_ack=" + command + poster.GetPostRequestUserInfo(user, password), false);
    } catch (const Solvik::WebException&) {
        // The command is obeyed all the same.
    }
}

namespace Network {

// Destroying the worker aborts and joins a check that still runs.
CheckLogin::~CheckLogin() = default;

void CheckLogin::NewWorker()
{
    worker.reset(); // ends a check still running before the new one
    worker = std::make_unique<CheckLoginImpl>(this);
    // The flag is copied here, so a later SetUpdateSpace counts from the next check on.
    worker->SetUpdateSpace(updateSpace);
}

void CheckLogin::Check(const std::string& user, const std::string& password)
{
    NewWorker();
    worker->Check(user, password);
}

// UserAuthErrorNone does not mean that the login was accepted: a network error, a server error and
// a plain "0" return it too. The worker stays alive afterwards, so its result can still be read.
UserAuthError CheckLogin::CheckBlocking(const std::string& user, const std::string& password)
{
    NewWorker();
    worker->CheckBlocking(user, password);
    networkError = worker->GetNetworkError();
    return worker->GetProblemWithUserAccount();
}

void CheckLogin::CheckAutodelete()
{
    if (!autoDelete)
        return;
    worker.reset();
    // The object must come from new, and callers must not use it after this call when auto-delete
    // is on.
    delete this;
}

// The executer is not owned: it must outlive the checks that may call it, and null turns remote
// commands off.
void CheckLogin::SetRemoteCommandsExecuter(ServerRemoteCommandsExecuter* executer)
{
    serverRemoteCommandsExecuter = executer;
}

ServerRemoteCommandsExecuter* CheckLogin::GetRemoteCommandsExecuter() { return serverRemoteCommandsExecuter; }

} // namespace Network
} // namespace ArkelioNative::Model

// The worker exists from the start, because the getters use it without a null test even before the
// first Check.
FacadeCheckLoginImpl::FacadeCheckLoginImpl() { worker = std::make_unique<ArkelioNative::Model::CheckLoginImpl>(); }

void FacadeCheckLoginImpl::Check(const char* user, const char* password)
{
    if (started)
        worker = std::make_unique<ArkelioNative::Model::CheckLoginImpl>(); // the old one ends its check first
    started = true;
    // The cast holds because this class stores nothing but a CheckLoginImpl in worker; the base
    // type offers no Check that takes a name and password. Null texts become empty ones.
    static_cast<ArkelioNative::Model::CheckLoginImpl*>(worker.get())->Check(user ? user : "", password ? password : "");
}

// The caller owns the object and ends it with Destroy.
ArkelioNative::Facade::CheckLogin* FacadeCreateCheckLogin() { return new FacadeCheckLoginImpl(); }
