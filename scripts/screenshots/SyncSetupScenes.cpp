// The sync setup wizard as its controller leaves it on each step: the page,
// the marked step and the footer's buttons.

#include "Scene.h"

#include "controller/SyncSetupController.h"
#include "model/LostAndFoundModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"
#include "view/shell/SetupTypes.h"
#include "view/sync/FileOptionsWidget.h"
#include "view/sync/LostAndFoundWidget.h"
#include "view/sync/SyncSetupWindow.h"

namespace {

using namespace vl::view;

struct Step {
    setupState_t state;
    setupStep_t step;
    bool showBack;
    bool enableNext;
};

// The wizard with its controller in reach, to give the options what the
// engine would have loaded.
class Wizard : public SyncSetupWindow
{
public:
    Wizard()
        : SyncSetupWindow(false, true, nullptr)
    {
    }
    using SyncSetupWindow::controller;
};

void loadOptions(vl::controller::SyncSetupController* controller)
{
    const auto mail = controller->getMailOptionModel();
    mail->beginUpdate();
    mail->clearAvailableSource();
    for (const char* id : { "", "outlook", "windows_mail" })
        mail->addAvailableSource(QString::fromLatin1(id));
    mail->setSelectedSource(QStringLiteral("outlook"));
    mail->endUpdate();
    const auto files = controller->getFileOptionModel();
    files->beginUpdate();
    // Documents and spreadsheets, and pictures: both groups in part.
    files->setFileType(0xB);
    files->endUpdate();
    const auto others = controller->getOtherOptionsModel();
    others->beginUpdate();
    others->clearSupportedBrowsers();
    others->addSupportedBrowser(QStringLiteral("IE"));
    others->addSupportedBrowser(QStringLiteral("firefox"));
    others->setSelectedBrowser(QStringLiteral("firefox"));
    others->setSecureBrowsing(true);
    others->setWallpaperSelected(true);
    others->setAutoSyncSelected(false);
    others->endUpdate();
}

std::unique_ptr<QWidget> wizardOn(const Step& step, bool skypeOffered)
{
    auto window = std::make_unique<Wizard>();
    if (step.state == SETUP_OPTIONS)
        loadOptions(window->controller());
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

QList<Scene> syncOptionScenes()
{
    QList<Scene> scenes;
    scenes.append({ QStringLiteral("LostAndFoundWidget"), QStringLiteral("filled"),
        [] {
            auto form = std::make_unique<LostAndFoundWidget>(nullptr);
            const auto record = form->record();
            record->setFirstName(QStringLiteral("Anna"));
            record->setLastName(QStringLiteral("Lindqvist"));
            record->setStreet(QStringLiteral("12 Harbour Street"));
            record->setZipCode(QStringLiteral("41103"));
            record->setCity(QStringLiteral("Gothenburg"));
            record->setEmail(QStringLiteral("anna@example.org"));
            record->setPhoneNumbers(QStringLiteral("+46 31 555 0100"));
            record->setCountry(QStringLiteral("Sweden"));
            form->getModel();
            return form;
        },
        {}, QStringLiteral("sync") });
    scenes.append({ QStringLiteral("FileOptionsWidget"), QStringLiteral("some-kinds"),
        [] {
            auto model = QSharedPointer<vl::model::SyncFileOptionModel>::create();
            auto dialog = std::make_unique<FileOptionsWidget>(
                model, vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
            dialog->slot_localize();
            model->beginUpdate();
            model->setFileType(0x19);
            model->endUpdate();
            return dialog;
        },
        {}, QStringLiteral("sync") });
    return scenes;
}
