#pragma once

#include "ArkelioModel/Framework/ThreadRename.h"

#include <memory>

namespace ArkelioNative {

class CrawlerMonitor;

// Runs the controller's receive loop, which never returns.
class MonitorThread : public Solvik::ThreadUtils::ThreadRename
{
public:
    explicit MonitorThread(CrawlerMonitor* monitor)
        : monitor(monitor)
    { }
    void Run() override;

private:
    CrawlerMonitor* monitor;
};

// The thread that delivers the service's messages to the controller.
class CrawlerMonitor
{
public:
    void Monitor();

private:
    // The thread outlives the monitor: it cannot be stopped.
    MonitorThread* thread = nullptr;
};

} // namespace ArkelioNative
