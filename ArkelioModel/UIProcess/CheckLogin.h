#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioFacade/CheckLoginInterface.h"
#include "ArkelioModel/Framework/ThreadRename.h"
#include "ArkelioModel/UIProcess/Application.h"
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"

#include <atomic>
#include <memory>
#include <string>

namespace ArkelioNative::Network::ServerResponses {
ARKELIO_API extern const std::string AccountProblem;
ARKELIO_API extern const std::string ServerMaintenance;
ARKELIO_API extern const std::string AccountProblemAccountNotExistant;
ARKELIO_API extern const std::string AccountProblemPasswordNotValid;
ARKELIO_API extern const std::string AccountProblemAccountExpired;
ARKELIO_API extern const std::string AccountProblemAccountFull;
ARKELIO_API extern const std::string RemoteCommandRestartBackup;
ARKELIO_API extern const std::string RemoteCommandStopBackup;
ARKELIO_API extern const std::string RemoteCommandStartBackup;
} // namespace ArkelioNative::Network::ServerResponses

namespace ArkelioNative::Model {

class CheckLoginBase;

class CheckThread : public Solvik::ThreadUtils::ThreadRename
{
public:
    explicit CheckThread(CheckLoginBase* worker)
        : worker(worker)
    { }
    void Run() override;

private:
    CheckLoginBase* worker;
};

// A login check against the login address: posts the body, reads the answer
// into the outcome fields; on a worker thread of its own or on the caller's.
class ARKELIO_API CheckLoginBase : public WebserviceRequestPoster
{
public:
    CheckLoginBase();
    // Aborts and waits for a running check, which uses this object.
    ~CheckLoginBase() override;

    virtual std::string GetPostData() = 0;
    virtual void CheckAutodelete() { }
    virtual void CheckExtraResponses() { }
    virtual void AfterCheck() { }
    virtual void Finished() { }

    // Starts DoCheck on a new thread, after ending a check still running.
    void Check();
    void DoCheck();
    // DoCheck on the check's own thread: what a host callback throws there is
    // reported and ends the check as failed instead of ending the host.
    void RunCheckOnThread();

    bool GetCheckCompleted() const { return checkCompleted; }
    bool GetCheckResult() const { return checkResult; }
    bool GetNetworkError() const { return networkError; }
    bool GetServerError() const { return serverError; }
    UserAuthError GetProblemWithUserAccount() const { return problemWithUserAccount; }
    const ResponseTable& GetResponse() const { return response; }

protected:
    void StopThread();
    // Ends a running check and clears the outcome of the last one.
    void PrepareCheck();

    bool threadDeletesItself = false;
    std::atomic<bool> checkCompleted{ false };
    std::atomic<bool> checkResult{ false };
    std::atomic<bool> networkError{ false };
    std::atomic<UserAuthError> problemWithUserAccount{ UserAuthErrorNone };
    std::unique_ptr<CheckThread> thread;
    ResponseTable response;
    std::atomic<bool> serverError{ false };
};

namespace Network {
class CheckLogin;
}

class ARKELIO_API CheckLoginImpl : public CheckLoginBase
{
public:
    explicit CheckLoginImpl(Network::CheckLogin* owner = nullptr)
        : owner(owner)
    { }
    // The running check calls this object's overrides: end it while they exist.
    ~CheckLoginImpl() override { StopThread(); }

    void Check(const std::string& user, const std::string& password);
    void CheckBlocking(const std::string& user, const std::string& password);
    std::string GetPostData() override;
    void CheckAutodelete() override;
    void CheckExtraResponses() override;
    void Finished() override { }
    void SetUpdateSpace(bool update) { updateSpace = update; }

private:
    std::string userName;
    std::string password;
    Network::CheckLogin* owner;
    bool updateSpace = false;
};

// Acknowledges a remote command to the service before it is obeyed.
class ARKELIO_API AcknowledgeRemoteCommand : public WebserviceRequestPoster
{
public:
    AcknowledgeRemoteCommand();
    static void Acknowledge(const std::string& command, const std::string& user, const std::string& password);
};

namespace Network {

// The host's executer of the service's remote commands: 0 restart the
// backup, 1 stop it, 2 start it.
class ARKELIO_API ServerRemoteCommandsExecuter
{
public:
    virtual ~ServerRemoteCommandsExecuter() = default;
    virtual void ExecuteCommand(int command) = 0;
};

// The login check offered to the host: asynchronous, or on the calling thread.
class ARKELIO_API CheckLogin
{
public:
    CheckLogin() = default;
    virtual ~CheckLogin();
    CheckLogin(const CheckLogin&) = delete;
    CheckLogin& operator=(const CheckLogin&) = delete;

    void Check(const std::string& user, const std::string& password);
    UserAuthError CheckBlocking(const std::string& user, const std::string& password);
    void CheckAutodelete();
    virtual void Finished() { }
    static void SetRemoteCommandsExecuter(ServerRemoteCommandsExecuter* executer);
    static ServerRemoteCommandsExecuter* GetRemoteCommandsExecuter();

    void SetAutoDelete(bool value) { autoDelete = value; }
    bool GetAutoDelete() const { return autoDelete; }
    void SetUpdateSpace(bool value) { updateSpace = value; }
    bool GetNetworkError() const { return networkError; }
    CheckLoginImpl* GetWorker() { return worker.get(); }

private:
    void NewWorker();

    bool autoDelete = false;
    std::unique_ptr<CheckLoginImpl> worker;
    bool updateSpace = false;
    bool networkError = false;
};

} // namespace Network
} // namespace ArkelioNative::Model

// The getters of the facade's login check, over an owned worker.
template <class Interface> class FacadeCheckLoginImplBase : public Interface
{
public:
    void Abort() override { worker->Abort(); }
    bool GetCheckCompleted() override { return worker->GetCheckCompleted(); }
    bool GetServerError() override { return worker->GetServerError(); }
    bool GetNetworkError() override { return worker->GetNetworkError(); }
    ArkelioNative::UserAuthError GetProblemWithUserAccount() override { return worker->GetProblemWithUserAccount(); }
    bool GetCheckResult() override { return worker->GetCheckResult(); }
    void Destroy() override { delete this; }

protected:
    std::unique_ptr<ArkelioNative::Model::CheckLoginBase> worker;
};

// The facade's login-check object; a second Check replaces the worker, after
// ending the check it may still run.
class FacadeCheckLoginImpl : public FacadeCheckLoginImplBase<ArkelioNative::Facade::CheckLogin>
{
public:
    FacadeCheckLoginImpl();
    void Check(const char* user, const char* password) override;

private:
    bool started = false;
};

ARKELIO_API ArkelioNative::Facade::CheckLogin* FacadeCreateCheckLogin();
