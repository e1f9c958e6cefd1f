#pragma once

#include "view/shell/SysTray.h"

#include <memory>

namespace vl::test {

// An icon of the program in the tray, as on a desktop that has one, for as
// long as the object lives: windows offer hiding only then.
class TrayIconShown
{
public:
    TrayIconShown()
    {
        vl::view::SysTray::setTrayAvailableCheck([] { return true; });
        m_tray = std::make_unique<vl::view::SysTray>(QStringLiteral(":/res/images/sync.png"), nullptr);
    }
    ~TrayIconShown()
    {
        m_tray.reset();
        vl::view::SysTray::setTrayAvailableCheck({});
    }
    TrayIconShown(const TrayIconShown&) = delete;
    TrayIconShown& operator=(const TrayIconShown&) = delete;

private:
    std::unique_ptr<vl::view::SysTray> m_tray;
};

} // namespace vl::test
