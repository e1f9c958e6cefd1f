#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/Framework/SignalEvent.h"
#include "ArkelioModel/UIProcess/BackupLog.h"

#include <memory>
#include <string>
#include <vector>

namespace ArkelioNative {

class Configuration;
class RuntimeConfiguration;

// Values chosen by the service (the login check and the service process).
enum UserAuthError : int { UserAuthErrorNone = 0 };

} // namespace ArkelioNative

// The active status the service reports; values chosen by the service.
enum ActiveStatusChangedEvent : int { ActiveStatusUnknown = 0 };

namespace ArkelioNative {

// The configuration in use: at load, the static configuration of GetStaticConf.
ARKELIO_API extern Configuration* conf;
// The run-time configuration, made at load.
ARKELIO_API extern RuntimeConfiguration* runtimeConfStatic;

namespace Model {

// The process-wide application model: configuration, run-time configuration,
// backup log and a few application events.
class ARKELIO_API Application
{
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Instance();
    static void SetInstance(Application* application);

    Configuration* GetConfiguration() const;
    void SetConfigurationRef(Configuration* configuration);
    RuntimeConfiguration* GetRuntimeConfiguration() const;
    BackupLog* GetBackupLog() { return &backupLog; }

    void InitializeUserDataFolder();
    void Initialize();
    void ProgramClosing() { programClosing(); }

    // Nothing to do on this platform.
    void AskMessageControllerSerialize() {}
    void DeSerializeState() {}
    void Exit() {}
    void CheckNewVersion(bool, bool) {}
    void CreateDavShortcut() {}
    void InitDeviceDetector() {}
    void ExecuteCommandLineArguments() {}
    void DeleteDavShortcut(const std::string&) {}

    Solvik::SignalEvent1<ActiveStatusChangedEvent> activeStatusChanged;
    Solvik::SignalEvent0 firstEvent;
    Solvik::SignalEvent0 programClosing;
    Solvik::SignalEvent0 thirdEvent;
    Solvik::SignalEvent0 fourthEvent;
    Solvik::SignalEvent0 fifthEvent;
    Solvik::SignalEvent0 certificateProblem;
    Solvik::SignalEvent1<UserAuthError&> userAuthErrorReference;
    Solvik::SignalEvent1<UserAuthError> userAuthenticationError;
    Solvik::SignalEvent0 lastEvent;

private:
    BackupLog backupLog;
    std::vector<std::unique_ptr<Solvik::SignalEventNotification>> ownedObjects; // the library adds none
};

} // namespace Model
} // namespace ArkelioNative
