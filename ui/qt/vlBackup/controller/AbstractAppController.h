#pragma once

#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::core {
class AppActionController;
class IActionController;
} // namespace vl::core

namespace vl::controller {

// The base of every application controller: the two engine controllers it
// listens to and the language used before a profile is opened. Everything a
// controller does begins with the application engine's start notice.
class AbstractAppController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AbstractAppController)

public:
    AbstractAppController();
    ~AbstractAppController() override;

    // Two-letter code of the start-up language: the U3 host's language in U3
    // mode, otherwise the system locale's when the branding offers it, else "EN".
    [[nodiscard]] virtual QString getLocalLanguage() const;

protected slots:
    virtual void slot_engineAppStarted();
    virtual void slot_engineStarted() = 0;
    virtual void slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result);

protected:
    QSharedPointer<vl::core::AppActionController> appActionController;
    QSharedPointer<vl::core::IActionController> actionController;
};

} // namespace vl::controller
