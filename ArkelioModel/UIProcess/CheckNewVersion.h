#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/Framework/ThreadRename.h"
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"

#include <string>

namespace ArkelioNative::Model {

// Why a version check runs: 0 at start-up, 1 interactive, else a user's command.
enum CheckNewVersionOrigin : int { CheckNewVersionOriginStartup = 0, CheckNewVersionOriginInteractive = 1 };

// The host's side of a version check; called on the check's thread.
class ARKELIO_API CheckVersionUI
{
public:
    virtual ~CheckVersionUI() = default;
    // Style 1 offers a choice; the answer 1 means the user accepted.
    virtual int ShowMessage(const std::string& text, int style) = 0;
    virtual void OpenURL(const std::string& address) = 0;
};

class ARKELIO_API CheckNewVersionImpl : public WebserviceRequestPoster
{
public:
    CheckNewVersionImpl(bool mandatoryOnly, CheckNewVersionOrigin origin, CheckVersionUI* ui, bool forced)
        : mandatoryOnly(mandatoryOnly)
        , origin(origin)
        , ui(ui)
        , forced(forced)
    { }

    void Check();
    void ProcessResponse(const ResponseTable& response);
    int ShowMessageBox(const std::string& text, unsigned long style);
    void LaunchURL(const std::string& address);
    void OnFailureUIResponse(bool upToDate);
    std::string GetPostData();

private:
    bool mandatoryOnly;
    CheckNewVersionOrigin origin;
    CheckVersionUI* ui;
    bool forced = false;
};

class CheckNewVersionThread : public Solvik::ThreadUtils::ThreadRename
{
public:
    CheckNewVersionThread(bool mandatoryOnly, CheckNewVersionOrigin origin, CheckVersionUI* ui, bool forced)
        : worker(mandatoryOnly, origin, ui, forced)
    { }
    void Run() override { worker.Check(); }

private:
    CheckNewVersionImpl worker;
};

namespace Network {
class ARKELIO_API CheckNewVersion
{
public:
    // Starts a check on its own thread, unless an unforced one comes within
    // three hours of the last; returns at once.
    static void Check(bool mandatoryOnly, bool forced, CheckNewVersionOrigin origin, CheckVersionUI* ui);
    // For tests: forget the time of the last check.
    static void ResetLastCheck();
};
} // namespace Network

} // namespace ArkelioNative::Model
