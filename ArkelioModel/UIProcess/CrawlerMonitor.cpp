/*
 * Starts one thread per CrawlerMonitor for the controller's message loop: the first Monitor call
 * creates it, later calls return early, and a null controller ends Run immediately.
 */
#include "ArkelioModel/UIProcess/CrawlerMonitor.h"

#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"

namespace ArkelioNative {

void MonitorThread::Run()
{
    (void)monitor;
    if (ArkelioPreferencesController* controller = ArkelioPreferencesController::Instance())
        controller->ReceivePipeMessages();
}

void CrawlerMonitor::Monitor()
{
    if (thread)
        return;
    thread = new MonitorThread(this); // lives with its never-ending loop
    thread->Start();
}

} // namespace ArkelioNative
