/*
 * Keeps one popup factory for the whole program, built empty on first use, so registration may run
 * during static initialisation.
 */
#include "view/online/IOnlineOptionsPopup.h"

namespace vl::view {

namespace {
IOnlineOptionsPopup::Factory& registered()
{
    static IOnlineOptionsPopup::Factory factory;
    return factory;
}
} // namespace

void IOnlineOptionsPopup::setFactory(Factory factory) { registered() = std::move(factory); }

const IOnlineOptionsPopup::Factory& IOnlineOptionsPopup::factory() { return registered(); }

} // namespace vl::view
