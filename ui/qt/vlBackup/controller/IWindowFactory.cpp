#include "controller/IWindowFactory.h"

namespace vl::controller {

QSharedPointer<IWindowFactory> IWindowFactory::instance_;

QSharedPointer<IWindowFactory> IWindowFactory::getInstance() { return instance_; }

void IWindowFactory::setInstance(QSharedPointer<IWindowFactory> factory) { instance_ = std::move(factory); }

} // namespace vl::controller
