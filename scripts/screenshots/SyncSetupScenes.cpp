// The sync setup wizard as its controller leaves it on each step: the page,
// the marked step and the footer's buttons.

#include "Scene.h"

#include "view/shell/SetupTypes.h"
#include "view/sync/SyncSetupWindow.h"

namespace {

using namespace vl::view;

struct Step {
    setupState_t state;
    setupStep_t step;
    bool showBack;
    bool enableNext;
};

std::unique_ptr<QWidget> wizardOn(const Step& step, bool skypeOffered)
{
    auto window = std::make_unique<SyncSetupWindow>(false, true, nullptr);
    QMetaObject::invokeMethod(window.get(), "slot_initServicesToInstall", Q_ARG(bool, skypeOffered),
        Q_ARG(bool, false), Q_ARG(bool, true));
    window->slot_showBack(step.showBack);
    window->slot_enableBack(step.showBack);
    window->slot_showNext(step.state != SETUP_RUN);
    window->slot_enableNext(step.enableNext);
    window->slot_changeStep(step.step);
    window->slot_changeWidget(step.state);
    return window;
}

} // namespace

QList<Scene> syncSetupScenes()
{
    const struct {
        const char* name;
        Step step;
        bool skypeOffered;
    } states[] = {
        { "welcome", { SETUP_WELCOME, 1, false, false }, true },
        { "install", { SETUP_INSTALL, 2, true, true }, true },
        { "profile", { SETUP_PROFILE, 3, true, false }, true },
        { "options", { SETUP_OPTIONS, 4, true, true }, true },
        { "services", { SETUP_ONLINE_OR_SERVICES, 5, true, true }, true },
        { "services-skype-installed", { SETUP_ONLINE_OR_SERVICES, 5, true, true }, false },
        { "run", { SETUP_RUN, 6, false, false }, true },
    };
    QList<Scene> scenes;
    for (const auto& state : states) {
        const Step step = state.step;
        const bool skype = state.skypeOffered;
        scenes.append({ QStringLiteral("SyncSetupWindow"), QString::fromLatin1(state.name),
            [step, skype] { return wizardOn(step, skype); }, {}, QStringLiteral("sync") });
    }
    return scenes;
}
