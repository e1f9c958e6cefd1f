/*
 * Holds the process-wide provider of tray agent windows: setInstance replaces the shared pointer
 * and getInstance hands out copies.
 */
#include "controller/ITrayAgentWindows.h"

namespace vl::controller {

QSharedPointer<ITrayAgentWindows> ITrayAgentWindows::instance_;

QSharedPointer<ITrayAgentWindows> ITrayAgentWindows::getInstance() { return instance_; }

void ITrayAgentWindows::setInstance(QSharedPointer<ITrayAgentWindows> windows) { instance_ = std::move(windows); }

} // namespace vl::controller
