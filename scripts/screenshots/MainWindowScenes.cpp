// Scenes of the backup main window: each tab, for a profile of this computer
// whose copies lie on a drive folder of the stand-in engine.

#include "Scene.h"

#include "controller/IWindowFactory.h"
#include "controller/OnlineBackupController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"
#include "view/backup/MainWindowBackup.h"
#include "view/shell/AppWindowFactory.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

// The user's folders and the drive that holds their copies, made once.
struct Places {
    QTemporaryDir home;
    QTemporaryDir drive;
};

const Places& places()
{
    static Places made;
    static bool filled = false;
    if (!filled) {
        const char* files[] = { "Documents/Invoices/2024-03.pdf", "Documents/Invoices/2024-04.pdf",
            "Documents/Letters/landlord.odt", "Documents/report.txt", "Pictures/Holidays/lisbon-01.jpg",
            "Pictures/Holidays/lisbon-02.jpg", "Music/Jazz/take-five.mp3" };
        for (const char* relative : files) {
            for (const QString& root : { made.home.path(),
                     made.drive.path() + QStringLiteral("/profiles/Office/files") + made.home.path() }) {
                const QString path = root + QLatin1Char('/') + QString::fromLatin1(relative);
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(QByteArray(2048, 'x'));
            }
        }
        filled = true;
    }
    return made;
}

// The main window of the profile "Office", logged into its online account or not.
std::unique_ptr<QWidget> mainWindow(int tab, bool onlineAccount)
{
    if (!vl::controller::IWindowFactory::getInstance())
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
    vl::view::MainWindowBackup::setDesktopHeightReader({});
    vlBackupControl_SetTreeFolders(wide(places().home.path()).c_str(), wide(places().drive.path()).c_str());
    vlBackup_CreateProfile(L"Office", L"", L"");
    vlBackup_SetCurrentProfile(L"Office", L"");

    vl::controller::OnlineBackupController::release();
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setProfileName(QStringLiteral("Office"));
    profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
    if (onlineAccount) {
        profile->setOnlineLogin(QStringLiteral("anna.berg@example.com"));
        profile->setOnlinePwd(QStringLiteral("session"));
        profile->setUsedOnlineSpace(QString::number(512LL << 20));
        profile->setTotalOnlineSpace(QString::number(10LL << 30));
    }
    profile->setLastBackupDate(QStringLiteral("20261213T183000"));
    profile->setNumberOfFile(QStringLiteral("1284"));
    profile->setSize(QString::number(734LL << 20));
    profile->getOptionModel()->addSyncRule(
        QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);

    auto window = std::make_unique<vl::view::MainWindowBackup>(true);
    window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    if (onlineAccount) {
        // The online tab's backup control in the middle of an online backup.
        const auto engine = vl::core::BackupActionController::getInstance();
        emit engine->signal_processOnlineBackup(QStringLiteral("<event type=\"online_backup_begin\"/>"));
        emit engine->signal_processOnlineBackup(
            QStringLiteral("<event type=\"online_backup_info\"><bytesCompleted>300</bytesCompleted>"
                           "<bytesToTransfer>700</bytesToTransfer></event>"));
    }
    return window;
}

} // namespace

QList<Scene> mainWindowScenes()
{
    return {
        { "MainWindowBackup", "summary", [] { return mainWindow(0, true); }, {}, "backup" },
        { "MainWindowBackup", "files", [] { return mainWindow(1, false); }, {}, "backup" },
        { "MainWindowBackup", "online-new-account", [] { return mainWindow(2, false); }, {}, "backup" },
        { "MainWindowBackup", "online-logged-in", [] { return mainWindow(2, true); }, {}, "backup" },
    };
}
