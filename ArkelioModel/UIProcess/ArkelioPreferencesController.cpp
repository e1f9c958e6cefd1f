/*
 * Runs the host's side of the conversation with the backup service. Calls become request frames on
 * the control pipe; frames on the log pipe come back through ParseMessage, which turns them into
 * log lines, progress figures, events or a stored reply. A question that needs an answer waits for
 * that stored reply, so another thread must be receiving meanwhile. The rest edits the shared
 * configuration, which ApplyConfiguration saves before telling the service. Log, progress, reply
 * slot and frame queue each have their own mutex.
 */
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"

#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/Mac/MacDav.h"
#include "ArkelioModel/Mac/MacResourcesRepository.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/ChildProcessWatch.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/UIResourcesManager.h"
#include "ArkelioModel/Utility/DateTime.h"
#include "ArkelioModel/Utility/Environment.h"

#include "platform/macos/BundleResource.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ArkelioNative {

double ArkelioPreferencesUIRefreshTime = 0.3;

namespace {

std::mutex instanceMutex; // guards the singleton against the reaper thread
std::atomic<ArkelioPreferencesController*> instance{ nullptr };
std::mutex initializeMutex; // one CheckInitialize at a time
// Controllers replaced while a receive thread still ran on them: that loop
// never ends, so they are kept for the life of the process.
std::vector<ArkelioPreferencesController*> retiredControllers;
// Set while this thread is inside ParseQueueMessage. It is kept per thread because another
// thread's draining says nothing about the depth of this one's stack.
thread_local bool drainingQueue = false;

// A question looks for its reply at 0, 300 and so on up to 2100 ms: eight looks with seven waits
// between them. A wait that is cut short still counts as a full step.
constexpr int ReplyWaitMs = 2100;
constexpr int ReplyStepMs = 300;
constexpr std::size_t LogLimit = 100;

template <class Frame> std::shared_ptr<Frame> MakeRequest() { return std::make_shared<Frame>(); }

template <class Frame> std::shared_ptr<Frame> MakeWordRequest(std::uint32_t word)
{
    auto frame = std::make_shared<Frame>();
    frame->word = word;
    return frame;
}

template <class Frame> std::shared_ptr<Frame> MakePathRequest(const std::string& path)
{
    auto frame = std::make_shared<Frame>();
    SetPipeText(frame->path, path);
    return frame;
}

} // namespace

// ---------------------------------------------------------------- singleton

ArkelioPreferencesController::ArkelioPreferencesController()
{
    responseReceivedEvent.Init();
    bool found = false;
    std::string pidPath = ArkelioPidPath(false, false, found);
    // Looks for the pid file at most three times, a second apart, so making a controller can block
    // for about two seconds. The last path is used even if nothing was found.
    for (int attempt = 1; !found && attempt < 3; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pidPath = ArkelioPidPath(false, false, found);
    }
    process = std::make_unique<ArkelioProcess>(pidPath, ArkelioProgramName);
    application = Model::Application::Instance();
    configuration = application->GetConfiguration();
    Log(std::string(BuildConfiguration::ProgramNameNonLocalized) + " monitor started");
    ipcController.InitControlPipe();
    try {
        // A missing file is only noted. One that exists but cannot be read is also moved aside,
        // since the next save would replace it.
        configuration->DeSerialize();
    } catch (const Solvik::FileNotFoundException&) {
        const std::string text
            = std::string(BuildConfiguration::ProgramNameNonLocalized) + " Configuration file not found";
        Log(text);
        OutputToConsole(text + "\n");
    } catch (const SolvikException& e) {
        Log("Error reading configuration: " + e.GetText());
        KeepUnreadableConfiguration();
    }
    // SetBackupMode does nothing when the home-folder mode is already set, so the changed flag is
    // raised only on a real switch.
    if (configuration->FoldersToBackup.empty())
        SetBackupMode(BackupModeHomeFolders);
    // Comes after the configuration is read, so a prefix given in the file overrides what that
    // left.
    ReadServerPrefix();
    InitResources();
    AddLogMessage(new ArkelioLogMessage("Initializing...", MessageTypeText), false);
    // The callback is static and finds the controller through the shared instance, so a child that
    // ends before SetInstance does not reach this half-made object.
    SetupWatchForChildProcess(&ArkelioPreferencesController::ChildEnded);
}

ArkelioPreferencesController::~ArkelioPreferencesController() = default;

void ArkelioPreferencesController::KeepUnreadableConfiguration()
{
    // The next save writes defaults over the file: keep the user's text aside.
    const std::string name = configuration->GetFilename();
    const std::string aside = Solvik::FileNames::ComposeNewFilenameAndCheckExists(name + ".unreadable", "");
    // A failed rename is only logged and start-up goes on, with the file still under its old name.
    if (std::rename(name.c_str(), aside.c_str()) == 0)
        Log("Kept the unreadable configuration as " + aside);
    else
        Log("Could not keep the unreadable configuration aside");
}

void ArkelioPreferencesController::ReadServerPrefix()
{
    FILE* file = std::fopen((Utility::Environment::GetUserDataFolder() + "/serverPrefix").c_str(), "r");
    if (!file)
        return;
    char line[500];
    std::memset(line, 0, sizeof line);
    // Each non-empty line replaces the one before, so the last one counts. Lines longer than 499
    // characters arrive in pieces, each taken as a line.
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.empty())
            continue;
        // Blank lines are skipped, so the word "nullreset" is the way to ask for an empty prefix.
        configuration->serverPrefix = text == "nullreset" ? std::string() : text;
    }
    std::fclose(file);
}

ArkelioPreferencesController* ArkelioPreferencesController::Instance() { return instance; }

bool ArkelioPreferencesController::CheckInitialize(bool logging, const char* dataFolder)
{
    std::lock_guard<std::mutex> serialised(initializeMutex);
    // Once a controller exists, both arguments are ignored and the answer is true.
    if (instance)
        return true;
    // Must come before the controller is made, because its constructor already reads and logs in
    // the user data folder.
    if (dataFolder)
        Utility::customUserDataFolder = dataFolder;
    wantLogging = logging;
    if (Utility::customUserDataFolder.empty()) {
        // Without a bundle this is the user's own folder, never an empty text.
        static const std::string resources = GetBundleResourcesFolder();
        if (!resources.empty())
            ::setenv("ARKELIOHOME", resources.c_str(), 1);
    }
    auto* controller = new ArkelioPreferencesController;
    SetInstance(controller);
    // Library lines of every part go to the monitor log file from now on.
    Solvik::Logging::Instance().SetFilename(
        Utility::Environment::GetUserDataFolder() + "/MonitorLog.txt", std::string(), false);
    controller->SetConfiguration(controller->configuration);
    controller->FixLibcurlCaCert();
    controller->configuration->FixLibcurlCaCert();
    // The controller is installed either way; false only tells the caller that the folder it named
    // does not exist.
    return dataFolder ? Solvik::FileNames::CheckFolderExists(dataFolder) : true;
}

void ArkelioPreferencesController::Initialize()
{
    // Unlike CheckInitialize, this replaces a controller that already exists, and it sets neither
    // the CA path nor the library's log file.
    auto* controller = new ArkelioPreferencesController;
    SetInstance(controller);
    controller->SetConfiguration(controller->configuration);
}

void ArkelioPreferencesController::SetInstance(ArkelioPreferencesController* controller)
{
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        // The swap and the decision on the old controller share one lock, so ChildEnded cannot be
        // using the old one as it is deleted. Pointers taken earlier from Instance() must not be
        // used after a replacement, as the old object may be gone.
        ArkelioPreferencesController* previous = instance.exchange(controller);
        if (previous && previous != controller) {
            if (previous->receiving)
                retiredControllers.push_back(previous);
            else
                delete previous;
        }
    }
    // A null controller only removes the current one and leaves the application and configuration
    // as they were.
    if (controller) {
        Model::Application::SetInstance(controller->application);
        controller->SetConfiguration(controller->configuration);
    }
}

void ArkelioPreferencesController::SetConfiguration(Configuration* newConfiguration)
{
    configuration = newConfiguration;
    // Keeps the global configuration pointer in step, so code that goes through the application
    // sees the same object as this controller.
    if (application)
        application->SetConfigurationRef(newConfiguration);
}

void ArkelioPreferencesController::ChildEnded()
{
    // Held during the whole call so the controller cannot be deleted under it.
    // OnCrawlerProcessTerminated must therefore not call SetInstance on this thread, which would
    // wait for a mutex it already holds.
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (ArkelioPreferencesController* controller = instance)
        controller->OnCrawlerProcessTerminated();
}

// ---------------------------------------------------------------- requests

void ArkelioPreferencesController::RaiseLocalMessage(const std::string& text) { localMessageEvent(text.c_str()); }

bool ArkelioPreferencesController::Send(const std::shared_ptr<PipeMessage>& request, bool createConnection)
{
    // False when there is no control pipe or the send fails. True says only that the request was
    // sent, not that the service has acted on it.
    PipeMessages* pipe = ipcController.GetControlPipe();
    return pipe && pipe->SendPipeMessage(request, true, createConnection);
}

bool ArkelioPreferencesController::Pause()
{
    // Raised before the send, so listeners hear of the attempt even if the request then fails.
    RaiseLocalMessage("Suspending Backup...");
    return Send(MakeRequest<PipeMessagePauseBackup>(), true);
}

bool ArkelioPreferencesController::Resume()
{
    RaiseLocalMessage("Resuming Backup...");
    return Send(MakeRequest<PipeMessageResumeBackup>(), true);
}

bool ArkelioPreferencesController::RestartBackup(bool flag)
{
    RaiseLocalMessage("Restarting Backup...");
    return Send(MakeWordRequest<PipeMessageRestartBackup>(flag ? 1 : 0), true);
}

bool ArkelioPreferencesController::RestartDiskCrawling()
{
    return Send(MakeRequest<PipeMessageRestartDiskCrawling>(), true);
}

void ArkelioPreferencesController::ForceRefreshOnlineUsage()
{
    Send(MakeWordRequest<PipeMessageCommand>(CommandRefreshOnlineUsage), false);
}

ProgressInfo ArkelioPreferencesController::GetProgressInfo()
{
    // Asks for fresh figures but does not wait for them. They arrive later through ParseMessage,
    // so this call returns the last ones stored and a later call sees the new ones.
    Send(MakeWordRequest<PipeMessageCommand>(CommandSendProgress), false);
    std::lock_guard<std::mutex> lock(progressMutex);
    return progress;
}

bool ArkelioPreferencesController::Ask(
    const std::shared_ptr<PipeMessage>& request, std::uint32_t replyType, SharedPipeFrame& reply)
{
    SharedPipeFrame received;
    if (!SendPipeMessageAndWaitForResponse(request, received))
        return false;
    // A reply of another type carrying our id is not ours to read.
    if (!received || received->Message()->type != replyType)
        return false;
    // Assigned only on success, so the caller's reply stays untouched on failure. The frame came
    // through ParseMessage, so CheckPipeFrame has already accepted it.
    reply = std::move(received);
    return true;
}

bool ArkelioPreferencesController::GetServiceLocalFolder(std::string& folder)
{
    SharedPipeFrame reply;
    // Blocks for up to about two seconds when the service is silent, and leaves folder unchanged
    // then.
    if (!Ask(MakeWordRequest<PipeMessageCommand>(CommandSendLocalFolder), MessageFolderReply, reply))
        return false;
    folder = FrameText(reply->Message(), PipeMessageHeaderSize, LineTextSize);
    return true;
}

bool ArkelioPreferencesController::FindFile(const std::string& path, CrawlerFileInfo* info)
{
    SharedPipeFrame reply;
    if (!Ask(MakePathRequest<PipeMessageFileInfoRequest>(path), MessageFileInfoReply, reply))
        return false;
    // A null info is allowed. The true below means that a reply came, whatever it says about the
    // file.
    if (info)
        std::memcpy(info, reply->Data() + PipeMessageHeaderSize, sizeof(CrawlerFileInfo));
    return true;
}

bool ArkelioPreferencesController::GetBackupCycle(int index, Model::BackupCycle* cycle)
{
    SharedPipeFrame reply;
    if (!Ask(MakeWordRequest<PipeMessageBackupCycleRequest>(static_cast<std::uint32_t>(index)), MessageBackupCycleReply,
            reply))
        return false;
    // The cycle's data fills the rest of the frame after its header, so its size follows from the
    // frame's.
    if (cycle)
        BackupCycleDeSerialize(
            reply->Data() + BackupCycleReplyHeaderSize, reply->Size() - BackupCycleReplyHeaderSize, *cycle);
    return true;
}

void ArkelioPreferencesController::LowerExtensionPriority(const std::string& extension)
{
    Send(MakePathRequest<PipeMessageFileCommandLowerExtensionPriority>(extension), false);
}

void ArkelioPreferencesController::SkipAndLowerPriority(const std::string& path)
{
    Send(MakePathRequest<PipeMessageFileCommandLowerPriority>(path), false);
}

void ArkelioPreferencesController::DoUploadNow(const std::string& path)
{
    Send(MakePathRequest<PipeMessageDoUploadNow>(path), true);
}

bool ArkelioPreferencesController::IsBackupRunning()
{
    // The value -1 means not known. Once a running or stopped message has come in, the stored
    // state is used and no query is sent.
    if (runningState != -1)
        return runningState != 0;
    if (!Send(MakeRequest<PipeMessageQueryBackupState>(), false))
        return false;
    // The answer to the query arrives through ParseMessage, so the state may still be -1 here,
    // which counts as running.
    return runningState != 0;
}

void ArkelioPreferencesController::ToggleActive()
{
    if (IsBackupRunning())
        Pause();
    else
        Resume();
}

bool ArkelioPreferencesController::SendPipeMessageAndWaitForResponse(
    const std::shared_ptr<PipeMessage>& request, SharedPipeFrame& reply)
{
    // There is a single slot for replies, so only one question may be open at a time; others queue
    // here. Do not ask from the thread that receives messages, for instance in an event handler:
    // the reply could not be read while it waits, and the question would run out of time.
    std::lock_guard<std::mutex> asking(askMutex);
    int id;
    {
        std::lock_guard<std::mutex> lock(replyMutex);
        // The number comes back in the reply's header and is how the answer is matched to its
        // question.
        id = sendMessageSequenceId++;
        waitingForMessageResponse = id;
    }
    request->sequenceId = static_cast<std::uint32_t>(id);
    // A failed send is not told apart from a silent service: both end in false after the full
    // wait.
    Send(request, false);
    responseReceivedEvent.SignalThreadUsingCondition(false);
    for (int waited = 0;; waited += ReplyStepMs) {
        // The slot is looked at before each wait, so a reply stored before the signal was set to
        // false above is still found.
        if (ReceivedReplyForMessage(id, reply))
            return true;
        if (waited >= ReplyWaitMs)
            return false;
        responseReceivedEvent.MyWaitOnConditionFunction(ReplyStepMs);
        responseReceivedEvent.SignalThreadUsingCondition(false);
    }
}

bool ArkelioPreferencesController::ReceivedReplyForMessage(int id, SharedPipeFrame& reply)
{
    std::lock_guard<std::mutex> lock(replyMutex);
    // A late reply to an earlier question is not mistaken for this one: if question 7 timed out
    // and its reply comes while 8 waits, the ids differ and the wait goes on.
    if (messageSequenceIdResponseReceived != id || !messageResponseReceived)
        return false;
    reply = std::move(messageResponseReceived);
    messageResponseReceived.reset();
    return true;
}

std::string ArkelioPreferencesController::GetLogFilename()
{
    std::string folder;
    if (!GetServiceLocalFolder(folder))
        return std::string();
    return folder + "/log.txt";
}

// ---------------------------------------------------------------- receiving

void ArkelioPreferencesController::MessageReceived(PipeMessage* message)
{
    // The change flags are dropped here. On this path, taken from the receive loop, the host
    // learns of changes through the events; callers of PollStateUpdate get the flags.
    BackupUpdateState state{};
    ParseMessage(message, state);
}

void ArkelioPreferencesController::StoreReply(const PipeMessage* frame, std::uint32_t length)
{
    {
        std::lock_guard<std::mutex> lock(replyMutex);
        // A newer reply replaces one nobody fetched, so an answer that came too late does not
        // block the slot.
        messageResponseReceived = std::make_shared<PipeMessageCharDataContainer>(frame, length);
        messageSequenceIdResponseReceived = static_cast<int>(frame->sequenceId);
    }
    // Signalled after the lock is released, so the thread that wakes can take replyMutex at once.
    responseReceivedEvent.SignalThreadUsingCondition(true);
}

bool ArkelioPreferencesController::ParseMessage(PipeMessage* message, BackupUpdateState& state)
{
    // Must stay first: everything below reads at fixed offsets and casts by type. A frame that
    // fails is logged and dropped, and the caller carries on with the next one.
    if (const char* fault = CheckPipeFrame(message, message->length)) {
        Log(std::string("Dropped a malformed message from the service: ") + fault);
        return false;
    }
    const PipeMessage* frame = message;
    switch (frame->type) {
    case MessageComposite: return ParseCompositeMessage(message, state);
    case MessageLogText:
        state.logChanged = 1;
        AddLogMessage(
            new ArkelioLogMessage(FrameText(frame, PipeMessageHeaderSize, frame->length - 12), MessageTypeText), false);
        return true;
    case MessageProgress: {
        state.progressChanged = 1;
        std::memcpy(
            &state.progress, reinterpret_cast<const char*>(frame) + PipeMessageHeaderSize, sizeof(ProgressInfo));
        std::lock_guard<std::mutex> lock(progressMutex);
        // Kept in two places: the caller's state for this update, and the controller's copy for
        // GetProgressInfo and the statistics.
        progress = state.progress;
        return true;
    }
    case MessageOpenPage: {
        const auto* page = static_cast<const PipeMessageOpenPage*>(frame);
        // The page number comes from the service, so it is checked before anything is opened in
        // front of the user.
        if (IsKnownPage(page->page))
            LaunchURLInPopup(page->page, page->parameters, page->flag != 0);
        else
            Log("Ignored a request to open a page the library does not know");
        return true;
    }
    case MessageBackupRunning:
    case MessageBackupStopped:
        // Stored before the event, so a listener that calls IsBackupRunning gets the new state.
        runningState = frame->type == MessageBackupRunning ? 1 : 0;
        activeStatusEvent(static_cast<ActiveStatusChangedEvent>(0));
        return true;
    case MessageStatusLine: HandleStatusLine(frame, state); return true;
    case MessageLineProgress: HandleLineProgress(frame, state); return true;
    case MessageActiveStatus:
        activeStatusEvent(static_cast<ActiveStatusChangedEvent>(FrameWord(frame, PipeMessageHeaderSize)));
        return true;
    case MessageFileInfoReply:
    case MessageBackupCycleReply:
    // These three answer a question. They are handed to the thread waiting in
    // SendPipeMessageAndWaitForResponse and raise no event.
    case MessageFolderReply: StoreReply(frame, frame->length); return true;
    case MessageResourceText: {
        state.logChanged = 1;
        const auto* resource = static_cast<const PipeMessageResourceText*>(frame);
        // The frame carries only the number of the text; the wording comes from the local table
        // and becomes the line's status.
        const std::string text = UIResourcesManager::GetResource(static_cast<int>(resource->resourceId));
        AddLogMessage(
            new ArkelioLogMessage(FrameText(frame, PipeMessageHeaderSize, LineTextSize), text, MessageTypeResource),
            false);
        return true;
    }
    case MessageRunningState:
        runningStateEvent(static_cast<Model::BackupRunningState>(FrameWord(frame, PipeMessageHeaderSize)));
        return true;
    case MessageUserAuthError:
        accountProblemEvent(static_cast<UserAuthError>(FrameWord(frame, PipeMessageHeaderSize)));
        return true;
    // PollStateUpdate catches this and resets the log pipe, so a new message type needs its case
    // here before a service sends it.
    default: throw SolvikException("unknown message received");
    }
}

void ArkelioPreferencesController::HandleStatusLine(const PipeMessage* frame, BackupUpdateState& state)
{
    const auto* status = static_cast<const PipeMessageStatusLine*>(frame);
    state.logChanged = 1;
    const int number = static_cast<int>(status->status);
    // Status 12 leaves the account state as it is, 13 to 17 are kept as they are, and any other
    // becomes 2. So 15 makes IsAccountProblem true, a following 12 keeps it so, and a following 20
    // ends it.
    if (number != 12)
        accountState = number >= 13 && number <= 17 ? number : 2;
    const std::string line = FrameText(frame, PipeMessageHeaderSize, LineTextSize);
    auto* message
        = new ArkelioLogMessage(line, FrameText(frame, PipeMessageHeaderSize + LineTextSize, 200), MessageTypeStatus);
    message->accountState = number;
    if (status->replace) {
        // AddLogMessage takes this lock again, which is why the mutex is recursive. Listeners are
        // also called while it is held here, so one that waits for another thread needing the log
        // would hang.
        std::lock_guard<std::recursive_mutex> lock(logMutex);
        for (auto it = logLines.begin(); it != logLines.end(); ++it) {
            if ((*it)->text == line) {
                // The replaced line moves to the front instead of keeping its place. Erasing ends
                // the iterator's use, so the loop must be left straight away.
                logLines.erase(it);
                AddLogMessage(message, true);
                return;
            }
        }
    }
    AddLogMessage(message, false);
}

void ArkelioPreferencesController::HandleLineProgress(const PipeMessage* frame, BackupUpdateState& state)
{
    const auto* lineProgress = static_cast<const PipeMessageLineProgress*>(frame);
    const std::string line = FrameText(frame, PipeMessageHeaderSize, LineTextSize);
    std::lock_guard<std::recursive_mutex> lock(logMutex);
    state.logChanged = 1;
    for (auto it = logLines.begin(); it != logLines.end(); ++it) {
        if ((*it)->text == line) {
            // A progress frame carries no status, so the old line's is kept. A new object is made
            // rather than the old one changed, because lists given out by GetLog share the old
            // one.
            auto* message = new ArkelioLogMessage(line, (*it)->status, MessageTypeProgress);
            message->progress = lineProgress->progress;
            message->accountState = 0;
            logLines.erase(it);
            AddLogMessage(message, true);
            return;
        }
    }
    // The first progress for a line not in the log, or already pushed out of it, starts one
    // without a status.
    auto* message = new ArkelioLogMessage(line, std::string(), MessageTypeProgress);
    message->progress = lineProgress->progress;
    AddLogMessage(message, false);
}

bool ArkelioPreferencesController::ParseCompositeMessage(PipeMessage* composite, BackupUpdateState& state)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        const char* bytes = reinterpret_cast<const char*>(composite);
        const std::uint32_t count = FrameWord(composite, PipeMessageHeaderSize);
        std::size_t offset = CompositeHeaderSize;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each inner frame begins with its own length, which also leads to the next: after a
            // first frame of 40 bytes, the second starts at CompositeHeaderSize + 40.
            const std::uint32_t length = FrameWord(composite, offset);
            // All pieces go in under one lock, so frames of different composites do not mix. Each
            // is checked on its own when ParseMessage gets it.
            messageQueue.push_back(std::make_shared<PipeMessageCharDataContainer>(bytes + offset, length));
            offset += length;
        }
    }
    // A composite inside a composite only adds to the queue being drained,
    // so nesting never deepens the stack.
    if (!drainingQueue)
        ParseQueueMessage(state);
    return true;
}

bool ArkelioPreferencesController::ParseQueueMessage(BackupUpdateState& state)
{
    drainingQueue = true;
    // Clears the flag even when ParseMessage throws. Left set, it would stop this thread from ever
    // draining a composite again.
    struct Reset {
        ~Reset() { drainingQueue = false; }
    } reset;
    for (;;) {
        SharedPipeFrame frame;
        {
            // Held only while a frame is taken out. ParseMessage may queue the pieces of a nested
            // composite, which needs this same non-recursive mutex.
            std::lock_guard<std::mutex> lock(queueMutex);
            if (messageQueue.empty())
                return false;
            frame = messageQueue.front();
            messageQueue.pop_front();
        }
        // The result is ignored, so one malformed piece does not keep the rest from being handled.
        ParseMessage(frame->Message(), state);
    }
}

bool ArkelioPreferencesController::PollStateUpdate(BackupUpdateState& state)
{
    try {
        bool queued;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            queued = !messageQueue.empty();
        }
        // Frames already queued go before anything new from the pipe, which keeps them in order.
        // Draining ends with false even though the state may have changed, so callers should look
        // at the flags in state.
        if (queued)
            return ParseQueueMessage(state);
        std::unique_ptr<PipeMessageCharDataContainer> frame = GetLogPipe()->ReadNextMessage();
        if (!frame)
            return false;
        return ParseMessage(frame->Message(), state);
    } catch (const SolvikException& e) {
        // After an error the pipe is reset and the queued frames are thrown away, so the next poll
        // starts afresh instead of meeting the same failure again.
        GetLogPipe()->Reset();
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            messageQueue.clear();
        }
        // With the service gone a receive error is no news, so it is logged only while the service
        // is alive.
        if (IsAlive(false))
            AddLogMessage(
                new ArkelioLogMessage("Error receiving message from Arkelio Service: " + e.GetText(), MessageTypeText),
                false);
        return false;
    }
}

void ArkelioPreferencesController::ReceivePipeMessages()
{
    // Set before the loop starts, so that SetInstance keeps this controller instead of deleting it
    // under the running thread. Call this on a thread set aside for it.
    receiving = true;
    PipeMessages* pipe = GetLogPipe();
    pipe->SetCallback(this);
    pipe->RunServerReceiveLoop();
}

// ---------------------------------------------------------------- log lines

void ArkelioPreferencesController::AddLogMessage(ArkelioLogMessage* line, bool replaces)
{
    // Takes ownership of the line. This reference also keeps it alive through the event below,
    // even if another thread pushes it out of the log meanwhile.
    std::shared_ptr<ArkelioLogMessage> shared(line);
    {
        std::lock_guard<std::recursive_mutex> lock(logMutex);
        // The newest line is at the front, so going over the limit of 100 drops the oldest from
        // the back.
        logLines.push_front(shared);
        while (logLines.size() > LogLimit)
            logLines.pop_back();
    }
    logMessageEvent(shared.get(), replaces);
}

LogMessagesContainer ArkelioPreferencesController::GetLog()
{
    std::lock_guard<std::recursive_mutex> lock(logMutex);
    // The list is copied but its lines are shared with the log, so callers should treat them as
    // read-only.
    return logLines;
}

std::string ArkelioPreferencesController::GetLastLogLine()
{
    std::lock_guard<std::recursive_mutex> lock(logMutex);
    return logLines.empty() ? std::string() : logLines.front()->FormatMessage();
}

Solvik::Logger& ArkelioPreferencesController::GetTextLog()
{
    std::lock_guard<std::mutex> lock(monitorLogMutex);
    // Made on first use and never replaced, so the reference returned stays good for as long as
    // the controller lives. The user data folder must be settled before the first line is logged.
    if (!monitorLog) {
        monitorLog = std::make_unique<Solvik::Logger>();
        monitorLog->SetFilename(Utility::Environment::GetUserDataFolder() + "/MonitorLog.txt", "Monitor Log", false);
    }
    return *monitorLog;
}

void ArkelioPreferencesController::Log(const std::string& text) { GetTextLog().log(text, 2); }

// ---------------------------------------------------------------- configuration

void ArkelioPreferencesController::SetUsername(const char* name) { configuration->SetUserName(name ? name : ""); }
std::string ArkelioPreferencesController::GetUsername() const { return configuration->GetUserName(); }
void ArkelioPreferencesController::SetPassword(const char* password)
{
    configuration->SetPassWord(password ? password : "");
}
std::string ArkelioPreferencesController::GetPassword() const { return configuration->GetPassWord(); }
void ArkelioPreferencesController::SetPcName(const char* name) { configuration->SetPC(name ? name : ""); }
BackupMode ArkelioPreferencesController::GetBackupMode() const { return configuration->backupMode; }

void ArkelioPreferencesController::SetBackupMode(BackupMode mode)
{
    // Setting the same mode again keeps the folder list; only a real change clears it.
    if (mode == configuration->backupMode)
        return;
    configuration->foldersChangedFromCommandline = true;
    configuration->FoldersToBackup.clear();
    configuration->SetBackupMode(mode);
}

void ArkelioPreferencesController::SetFoldersToBackup(const std::vector<std::string>& folders)
{
    // The mode goes first because changing it empties the folder list, which would undo the
    // assignment below.
    SetBackupMode(BackupModeCustom);
    configuration->FoldersToBackup = folders;
    FixExcludeFolders();
}

std::vector<std::string> ArkelioPreferencesController::GetFoldersToBackup() const
{
    return configuration->FoldersToBackup;
}

void ArkelioPreferencesController::SetSingleBackupFolder(const std::string& folder)
{
    SetBackupMode(BackupModeSingleFolder);
    configuration->FoldersToBackup = { folder };
    // Raised here as well, since SetBackupMode skips it when the mode was already single folder
    // and only the folder differs.
    configuration->foldersChangedFromCommandline = true;
}

std::string ArkelioPreferencesController::GetSingleBackupFolder() const
{
    return configuration->FoldersToBackup.empty() ? std::string() : configuration->FoldersToBackup.front();
}

void ArkelioPreferencesController::SetFoldersToExclude(const std::vector<std::string>& folders)
{
    configuration->ExcludeFolders = folders;
    FixExcludeFolders();
}

void ArkelioPreferencesController::FixExcludeFolders()
{
    // An empty list gets the user data folder, which keeps the program's own files out of the
    // backup. A list with entries is left as given.
    if (configuration->ExcludeFolders.empty())
        configuration->ExcludeFolders.push_back(Utility::Environment::GetUserDataFolder());
}

void ArkelioPreferencesController::SetExtensionToBackupFilter(const std::vector<std::string>& extensions)
{
    configuration->ExtensionsToBackupOnlyNoDotLowercase = extensions;
}

void ArkelioPreferencesController::SetIncludeRemoteFolders(bool include)
{
    // The stored flag has the opposite sense, so equal values mean a change: include true with
    // exclude true sets exclude to false and marks the folders as changed.
    if (configuration->ExcludeRemoteFolders == include) {
        configuration->ExcludeRemoteFolders = !include;
        configuration->foldersChangedFromCommandline = true;
    }
}

bool ArkelioPreferencesController::GetIncludeRemoteFolders() const { return !configuration->ExcludeRemoteFolders; }

void ArkelioPreferencesController::SetRemoteFoldersCredentials(const std::vector<std::vector<std::string>>& list)
{
    configuration->remoteFoldersCredentials = list;
}

void ArkelioPreferencesController::SetThrottle(int throttle) { configuration->ThrottleManualNew = throttle; }
int ArkelioPreferencesController::GetThrottleMode() const { return configuration->ThrottleManualNew; }
void ArkelioPreferencesController::SetSizeExcludeFilter(long long limit) { configuration->FileLimitNew2 = limit; }
void ArkelioPreferencesController::SetEnableFileSystemWatch(bool enable)
{
    configuration->enable2FileSystemWatch = enable;
}

void ArkelioPreferencesController::SetSchedulingInfo(const Model::SchedulingInfo* info)
{
    // A null pointer leaves the current schedule in place.
    if (info)
        configuration->schedulingInfo = *info;
}

Model::SchedulingInfo ArkelioPreferencesController::GetSchedulingInfo() const { return configuration->schedulingInfo; }

void ArkelioPreferencesController::SetBaseDomainName(const std::string& domain)
{
    configuration->baseServerDomain = domain;
}

void ArkelioPreferencesController::SetSubdomains(const std::string& apps, const std::string& ws, const std::string& dav)
{
    configuration->appsSubdomain = apps;
    configuration->wsSubdomain = ws;
    configuration->davSubdomain = dav;
}

void ArkelioPreferencesController::SetUserLanguage(const std::string& language)
{
    configuration->localeName = language;
}

void ArkelioPreferencesController::FixLibcurlCaCert()
{
    // The bundle's own CA file when it ships one, otherwise the system store;
    // never a name relative to the host's working folder.
    const std::string bundled = vlmac::bundleResourcePath("cacert", "pem");
    configuration->caCertPathNew = !bundled.empty() && bundled[0] == '/' ? bundled : SystemCaCertificatePath;
}

void ArkelioPreferencesController::SaveConfiguration()
{
    try {
        // The folder must exist before the file can be written into it. A failure in either step
        // is logged and printed but not passed to the caller.
        application->InitializeUserDataFolder();
        configuration->Serialize();
    } catch (const SolvikException& e) {
        Log(e.GetText());
        OutputToConsole(e.GetText());
    }
}

bool ArkelioPreferencesController::ApplyConfiguration(bool applyFlag, bool notify)
{
    // Starts mounting on a thread of its own, so a slow network does not hold up the save.
    PreConnectToDav(GetDavURL(), GetDavPath(), GetUsername(), GetPassword());
    FixLibcurlCaCert();
    // Must come before the request below, which carries only the file's name: the values reach the
    // service through the saved file.
    SaveConfiguration();
    if (!notify)
        return true;
    if (!IsAlive(true)) {
        Log("Can't apply configuration because service does not appear to be running");
        // A service that is not running is no failure here, as there is nobody to notify. Only a
        // failed send gives false.
        return true;
    }
    auto request = std::make_shared<PipeMessageApplyConfiguration>();
    SetPipeText(request->path, configuration->GetFilename());
    request->flag = applyFlag ? 1 : 0;
    if (Send(request, true)) {
        Log("Sent message to apply configuration");
        return true;
    }
    Log("Error sending message to service to apply configuration");
    return false;
}

// ---------------------------------------------------------------- service state

void ArkelioPreferencesController::GetBackupProgressStats(long long* backedUp, long long* toScan)
{
    std::lock_guard<std::mutex> lock(progressMutex);
    if (backedUp)
        *backedUp = progress.numFilesBackedUp;
    if (toScan) {
        // Counts come from the service: no signed overflow, never below zero.
        long long left = 0;
        // With 10 in total and 4 backed up, 6 are left; with 4 and 10 the result is below zero and
        // becomes 0. On overflow the sign of the total tells the direction: a negative total gives
        // 0, any other the largest value.
        if (__builtin_sub_overflow(progress.numFilesTotal, progress.numFilesBackedUp, &left))
            left = progress.numFilesTotal < 0 ? 0 : LLONG_MAX;
        *toScan = left < 0 ? 0 : left;
    }
}

std::string ArkelioPreferencesController::GetBackupProgressStatMessage(bool twoLines)
{
    long long backedUp = 0;
    long long toScan = 0;
    GetBackupProgressStats(&backedUp, &toScan);
    // With 4 backed up and 6 to scan this gives "4 File Is Backed Up, 6 Files To Scan", or the
    // same on two lines. The labels need InitResources to have run, which the constructor sees to.
    return std::to_string(backedUp) + " " + UIResourcesManager::GetResource(36) + (twoLines ? "\n" : ", ")
        + std::to_string(toScan) + " " + UIResourcesManager::GetResource(37);
}

std::string ArkelioPreferencesController::GetBuildInfoText()
{
    return std::string(BuildConfiguration::ProgramNameNonLocalized) + " v1.0.0 RC2 Build 1308\n";
}

// The same range that HandleStatusLine lets through unchanged; the two must be altered together.
bool ArkelioPreferencesController::IsAccountProblem() const { return accountState >= 13 && accountState <= 17; }

} // namespace ArkelioNative
