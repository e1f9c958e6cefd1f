/*
 * Looks for known words in the engine's text and acts on the first table entry that matches. The
 * entry supplies the log row's text key, action and error code, tells whether the row is added or
 * replaces one, and names the signal to send. The log is updated before the signal goes out, so a
 * directly connected receiver runs after the row change.
 */
#include "model/SkypeModel.h"

#include "engine/AppActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "model/SyncedItem.h"

namespace vl::model {

namespace {

enum class Signal { None, Installed, Downloaded, Failed };

constexpr int kDownloaded = 0x40;
constexpr int kInstalled = 0x80;
constexpr int kFailed = 1233;

// rowKey is translated for the log row, while failureKey travels untranslated with
// signal_skypeFailed(); the two differ for install_access_denied_error. failureKey may be null
// only where signal is not Failed.
struct Step {
    const char* word;
    const char* rowKey;
    int action;
    int errorCode;
    bool startsRow;
    Signal signal;
    const char* failureKey;
};
// The first word found wins, so a start outranks the end that may also be named.
const Step kSteps[] = {
    { "start_install", "QT_SYNC_SKYPE_INSTALL_PLEASE_WAIT", kInstalled, 0, true, Signal::None, nullptr },
    { "end_install", "QT_SYNC_SKYPE_INSTALL_DONE", kInstalled, 0, false, Signal::Installed, nullptr },
    { "start_download", "QT_SYNC_SKYPE_DOWNLOAD_PLEASE_WAIT", kDownloaded, 0, true, Signal::None, nullptr },
    { "end_download", "QT_SYNC_SKYPE_DOWNLOAD_DONE", kDownloaded, 0, false, Signal::Downloaded, nullptr },
    { "download_error", "SERVICE_INTERNET_CONN_MISS", kDownloaded, kFailed, false, Signal::Failed,
        "SERVICE_INTERNET_CONN_MISS" },
    { "download_space_error", "QT_NOT_ENOUGHT_SPACE_TO_DOWNLOAD", kDownloaded, kFailed, false, Signal::Failed,
        "QT_NOT_ENOUGHT_SPACE_TO_DOWNLOAD" },
    { "install_error", "SERVICE_INSTALL_ERROR", kInstalled, kFailed, false, Signal::Failed, "SERVICE_INSTALL_ERROR" },
    { "install_space_error", "QT_NOT_ENOUGHT_SPACE_TO_INSTALL", kInstalled, kFailed, false, Signal::Failed,
        "QT_NOT_ENOUGHT_SPACE_TO_INSTALL" },
    { "install_access_denied_error", "SERVICE_INSTALL_ERROR", kInstalled, kFailed, false, Signal::Failed,
        "ALLOW_SERVICE_INSTALL" },
};

} // namespace

void SkypeModel::processInfo(QString info)
{
    const Step* step = nullptr;
    // A case-sensitive substring search in table order: a text naming both end_install and
    // start_install yields start_install. A text without a known word changes no row and sends no
    // signal.
    for (const Step& candidate : kSteps) {
        if (info.contains(QLatin1String(candidate.word))) {
            step = &candidate;
            break;
        }
    }
    if (!step)
        return;

    auto item = QSharedPointer<SyncedItem>::create();
    item->setName(vl::core::AppActionController::getInstance()->translate(QLatin1String(step->rowKey)));
    item->setActionType(step->action);
    if (step->errorCode != 0)
        item->setErrorCode(step->errorCode);
    const QSharedPointer<SyncLogModel> log = ModelLazyFactory::getSyncLogModel();
    if (step->startsRow)
        log->add(item);
    else
        log->replace(item);

    switch (step->signal) {
    case Signal::Installed: emit signal_skypeInstalled(); break;
    case Signal::Downloaded: emit signal_skypedownloaded(); break;
    case Signal::Failed: emit signal_skypeFailed(QLatin1String(step->failureKey)); break;
    case Signal::None: break;
    }
}

} // namespace vl::model
