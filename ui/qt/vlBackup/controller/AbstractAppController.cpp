/*
 * Ties a controller to the application engine and to the engine of the current product line, and
 * picks the start-up language. Start notices arrive through the event loop, while request results
 * use Qt's default connection. The slots with bodies here do nothing, so derived controllers
 * override what they need.
 */
#include "controller/AbstractAppController.h"

#include "core/BrandingSingleton.h"
#include "core/LanguageUtils.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "platform/macos/SystemLocale.h"

namespace vl::controller {

AbstractAppController::AbstractAppController()
{
    appActionController = vl::core::AppActionController::getInstance();
    // Engine notices may come from an engine thread: their handlers always run
    // later, from the event loop.
    connect(appActionController.data(), &vl::core::AppActionController::signal_engineAppStarted, this,
        &AbstractAppController::slot_engineAppStarted, Qt::QueuedConnection);
    actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);
    // With no engine for the product line, neither of its notices is wired.
    if (actionController) {
        connect(actionController.data(), &vl::core::IActionController::signal_engineStarted, this,
            &AbstractAppController::slot_engineStarted, Qt::QueuedConnection);
        connect(actionController.data(), &vl::core::IActionController::signal_requestProcessed, this,
            &AbstractAppController::slot_processRequestResult);
    }
}

AbstractAppController::~AbstractAppController()
{
    // Drops only this object's references, in the reverse of the order they were obtained.
    actionController.reset();
    appActionController.reset();
}

QString AbstractAppController::getLocalLanguage() const
{
    using vl::core::LanguageUtils;
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    vl::core::ELanguageDef language = vl::core::LANG_EN;
    if (branding && branding->isU3()) {
        // An unset or non-numeric variable reads as 0.
        language = LanguageUtils::u3ToLangue(qEnvironmentVariable("U3_ENV_LANGUAGE").toInt());
    } else {
        const QString locale = QString::fromStdString(vlmac::systemLocaleName());
        // Only the part before the first underscore counts: "fr_CA" is looked up as "fr".
        const vl::core::ELanguageDef fromLocale = LanguageUtils::stringToLangue(locale.section(QLatin1Char('_'), 0, 0));
        const QMap<int, QString> supported = branding ? branding->supportedLanguage() : QMap<int, QString>();
        // An empty list, or no branding, restricts nothing. A list without the locale's language
        // leaves LANG_EN in place.
        if (supported.isEmpty() || supported.contains(fromLocale))
            language = fromLocale;
    }
    return LanguageUtils::langueToString(language);
}

void AbstractAppController::slot_engineAppStarted() { }

void AbstractAppController::slot_processRequestResult(vl::core::lastRequestType_t, vl::core::RequestResult) { }

} // namespace vl::controller
