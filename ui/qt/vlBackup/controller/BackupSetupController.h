#pragma once

#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"
#include "view/shell/SetupTypes.h"

#include <QObject>
#include <QSharedPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vl::core {
class AppActionController;
class BackupActionController;
} // namespace vl::core

namespace vl::model {
class BackupProfileModel;
}

namespace vl::controller {

// The logic behind the backup line's setup wizard: which page comes next,
// how the buttons look on each page, and the work behind the pages (copy
// the program to the drive, start the engine, create and open the profile,
// install the tray agent, save the options, start the first backup).
// The wizard window wires itself to the signals and slots and calls start().
class BackupSetupController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupSetupController)

public:
    BackupSetupController(bool installed, bool engineStarted, bool openedWithParent);
    ~BackupSetupController() override;

    virtual void start();
    // The words of the wizard's step indicator, in order.
    [[nodiscard]] virtual QStringList getStepList();
    // Shows a page: its buttons and indicator step first, the page last.
    virtual void changeStep(vl::view::setupState_t state);

    [[nodiscard]] QSharedPointer<vl::model::BackupProfileModel> getProfileModel() const { return profileModel; }
    [[nodiscard]] QSharedPointer<vl::core::BackupActionController> getBackupActionController() const
    {
        return actionController;
    }
    [[nodiscard]] vl::view::setupState_t getState() const { return state; }

    // How the last Next ends the process (exit status 234); tests replace it.
    using ProcessExit = std::function<void(int)>;
    static void setProcessExit(ProcessExit exit);

signals:
    void signal_changeVisualStep(vl::view::setupStep_t step);
    void signal_changeWidget(vl::view::setupState_t state);
    void signal_enableNext(bool enabled);
    void signal_enableBack(bool enabled);
    void signal_showNext(bool shown);
    void signal_showBack(bool shown);
    void signal_changeNextName(const QString& key);
    void signal_showPleaseWait();
    void signal_hidePleaseWait();
    void signal_preCreateProfile();
    void signal_installDriveSelected();
    void signal_profileCreationError(vl::core::RequestResult result);

public slots:
    virtual void slot_nextSteps();
    virtual void slot_backSteps();
    void slot_checkEulaWelcome(bool accepted);
    void slot_dirSelected();
    virtual void slot_dirCommited();
    void slot_validateProfile(bool valid);
    virtual void slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result);
    void slot_stopAction();
    void slot_closeApplication();
    void slot_managerInstallClicked();
    void slot_customModeSelection(bool custom);

private slots:
    void slot_processMigration(bool done);
    // The answer of the work done off the window's thread, taken on it.
    void slot_keyWorkDone();

protected:
    void createProfile();
    void autoCreateProfile();
    // Writes the profile with its options to the engine. A failure is shown
    // to the user; the caller then starts no backup. The message runs the
    // event loop: callers check that the wizard still stands.
    [[nodiscard]] bool saveOptions();
    void installEnd();
    [[nodiscard]] bool readProfile();
    void backupStart();
    void switchOnlineWidget();
    // Saves, then starts the first backup on the run page; stays put when the save fails.
    void saveAndBackUp();
    // A modal message without parent, OK only.
    static void showMessage(const QString& key, int type);

    vl::view::setupState_t state = vl::view::SETUP_WELCOME;
    QSharedPointer<vl::core::BackupActionController> actionController;
    QSharedPointer<vl::core::AppActionController> appActionController;
    QSharedPointer<vl::model::BackupProfileModel> profileModel;
    bool installed;
    bool openedWithParent;
    bool engineStarted;
    bool simpleMode = true;

private:
    // The new profile is open: defaults, save and the page that follows.
    void profileLoaded();
    // The engine's answer to creating the profile: on to making it current.
    void profileCreated(const vl::core::RequestResult& result);
    void profileOpened(const vl::core::RequestResult& result);
    // Runs `work` (making a key from a password, which takes long) off the
    // window's thread and hands its result to `done` on the window's thread.
    // The page it started on takes no Next or Back meanwhile.
    void offWindowThread(std::function<vl::core::RequestResult()> work,
        void (BackupSetupController::*done)(const vl::core::RequestResult&));

    // One job at a time; the destructor waits for it, so no thread outlives the wizard.
    std::thread keyWork;
    // The job's answer, handed from its thread to the window's; the job then
    // counts one on `keyDone`, which the window's thread watches.
    int keyDone = -1;
    std::unique_ptr<QSocketNotifier> keyDoneWatch;
    std::mutex keyAnswerMutex;
    std::optional<vl::core::RequestResult> keyAnswer;
    void (BackupSetupController::*keyAnswerTaker)(const vl::core::RequestResult&) = nullptr;
    // The page whose Next started the work.
    std::optional<vl::view::setupState_t> workingOn;
};

} // namespace vl::controller
