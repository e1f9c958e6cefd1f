#pragma once

#include "controller/AppController.h"

namespace vl::controller {

// The desktop personality's application controller: the full application's,
// except that the language before a profile is opened is the installer's.
class DesktopAppController : public AppController
{
    Q_OBJECT
    Q_DISABLE_COPY(DesktopAppController)

public:
    DesktopAppController() = default;
    ~DesktopAppController() override = default;

    // The language of "lang.txt" in the folder that holds the application bundle.
    [[nodiscard]] QString getLocalLanguage() const override;
};

} // namespace vl::controller
