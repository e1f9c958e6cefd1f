// Scenes of the backup options editor: its popup for the drive and for the
// online account, alone as the setup wizard shows it, and its date field, on
// a folder tree and drive of the stand-in engine.

#include "Scene.h"

#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"
#include "view/backup/AdvancedOptionsWidgetWindow.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/CalendarWidget.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Builds the widgets pictured in the backup options scenes, and lists them in one table of
// deferred builders. The popup and the wizard page both start from the same made-up profile, which
// is also installed in the shared login profile model, then refresh the options and feed in a size
// estimate. The drive's free space reaches them through an answer queued in the engine beforehand,
// so it has to be queued before the estimate is updated. The date field needs neither profile nor
// engine. Folders are static and shared by the scenes, while profile and widgets are made anew for
// each call.
constexpr quint64 kMiB = 1048576;

// The engine's next answer about the drive: `freeMiB` free.
void driveFree(quint64 freeMiB)
{
    // Capacity is derived so that it exceeds the free space and is never zero: 4096 free gives
    // 8193, and 0 free gives 1.
    const QString answer = QStringLiteral("<engine><device capacity=\"%1\" free=\"%2\"/></engine>")
                               .arg(freeMiB * 2 + 1)
                               .arg(freeMiB);
    vlBackupControl_QueueAnswer("vlBackup_GetDeviceCapacity", answer.toStdWString().c_str());
}


// A few folders for the tree, made once.
const QTemporaryDir& userFolders()
{
    // Static because the directory is deleted with its object: the engine is given only its path,
    // so the folders must outlive this call.
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        for (const char* relative : { "Documents/Invoices", "Documents/Letters", "Music/Jazz", "Pictures/Holidays",
                 "Projects/garden-planner", "Videos" })
            QDir().mkpath(folder.filePath(QString::fromLatin1(relative)));
        made = true;
    }
    return folder;
}

QSharedPointer<vl::model::BackupProfileModel> editedProfile(vl::model::SyncRuleLocation location)
{
    static QTemporaryDir drive;
    // Both folders are set again on each call, since the engine's tree folders are global and
    // another scene may have pointed them elsewhere.
    vlBackupControl_SetTreeFolders(userFolders().path().toStdWString().c_str(), drive.path().toStdWString().c_str());
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setProfileName(QStringLiteral("Home"));
    profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
    profile->setOnlineLogin(QStringLiteral("anna.berg@example.com"));
    profile->setOnlinePwd(QStringLiteral("session"));
    // Sizes are decimal strings of bytes: 536870912 used of 10737418240. The second passes the
    // range of a 32-bit int, hence the LL literals.
    profile->setUsedOnlineSpace(QString::number(512LL << 20));
    profile->setTotalOnlineSpace(QString::number(10LL << 30));
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    const auto options = profile->getOptionModel();
    // Both rules are added whichever location is asked for; the location is selected after them,
    // and before the file choices below.
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::ONLINE, vl::model::FILE));
    options->selectSyncRuleLocation(location);
    options->selectDocumentFiles(true);
    options->selectPhotosFiles(true);
    options->selectSomeFiles(true);
    options->selectRelativeDateFilter(true, QStringLiteral("30"));
    options->setNbRevisionsToKeep(3);
    return profile;
}

// The popup as the main window opens it, with an estimate of `bytes` on a
// drive with `freeMiB` free.
std::unique_ptr<QWidget> optionsPopup(vl::model::SyncRuleLocation location, int tab, quint64 bytes, quint64 freeMiB)
{
    const auto profile = editedProfile(location);
    auto popup = std::make_unique<vl::view::AdvancedOptionsWidgetWindow>(profile, nullptr);
    const auto editor = popup->getAdvancedSettingWidget();
    editor->updateTabList(location);
    profile->getOptionModel()->updateOptions();
    // Mind the units: free space is in MiB, the estimate in bytes. An estimate of 9000 * kMiB is
    // 9437184000 bytes, more than twice the 4096 MiB free.
    driveFree(freeMiB);
    profile->getOptionModel()->updateSizeEstimated(bytes);
    // The tab is chosen last, after the tab list was rebuilt for the location. The lookup goes by
    // object name, so renaming the widget breaks this line.
    editor->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    return popup;
}

std::unique_ptr<QWidget> wizardPage()
{
    const auto profile = editedProfile(vl::model::LOCAL);
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("centralWidget"));
    // The page owns everything below it through Qt parents, so returning it alone is enough to
    // keep layout, stack and editor alive.
    auto* layout = new QVBoxLayout(page.get());
    auto* stack = new QWidget(page.get());
    layout->addWidget(stack);
    auto* editor = new vl::view::AdvancedSettingsWidget(profile, stack, false);
    (new QVBoxLayout(stack))->addWidget(editor);
    editor->slot_localize();
    editor->updateTabList(vl::model::LOCAL);
    profile->getOptionModel()->updateOptions();
    driveFree(4096);
    profile->getOptionModel()->updateSizeEstimated(730 * kMiB);
    return page;
}

std::unique_ptr<QWidget> dateField()
{
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    auto* field = new vl::view::CalendarWidget(host.get(), host.get(), true);
    field->setDate(QStringLiteral("20100105"));
    layout->addWidget(field);
    host->resize(200, 50);
    return host;
}

} // namespace

QList<Scene> backupOptionsScenes()
{
    // Each builder runs only when its lambda is called, so listing the scenes creates no widget
    // and queues no engine answer.
    return {
        { "AdvancedOptionsWidgetWindow", "local-files",
            [] { return optionsPopup(vl::model::LOCAL, 0, 730 * kMiB, 4096); }, {}, "backup" },
        { "AdvancedOptionsWidgetWindow", "local-too-big",
            [] { return optionsPopup(vl::model::LOCAL, 0, 9000 * kMiB, 4096); }, {}, "backup" },
        { "AdvancedOptionsWidgetWindow", "local-settings",
            [] { return optionsPopup(vl::model::LOCAL, 1, 730 * kMiB, 4096); }, {}, "backup" },
        { "AdvancedOptionsWidgetWindow", "online-files",
            [] { return optionsPopup(vl::model::ONLINE, 0, 730 * kMiB, 4096); }, {}, "backup" },
        { "AdvancedOptionsWidgetWindow", "online-settings",
            [] { return optionsPopup(vl::model::ONLINE, 1, 730 * kMiB, 4096); }, {}, "backup" },
        { "AdvancedSettingsWidget", "wizard", [] { return wizardPage(); }, {}, "backup" },
        { "CalendarWidget", "date", [] { return dateField(); }, {}, "backup" },
    };
}
