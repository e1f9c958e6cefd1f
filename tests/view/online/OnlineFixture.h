#pragma once

#include "BrowserRecorder.h"
#include "ViewFixture.h"
#include "controller/OnlineBackupController.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/online/IOnlineOptionsPopup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

namespace vl::test {

// The engine's next answer about the drive: `freeMiB` free.
inline void driveFree(quint64 freeMiB)
{
    const QString answer = QStringLiteral("<engine><device capacity=\"%1\" free=\"%2\"/></engine>")
                               .arg(freeMiB * 2 + 1)
                               .arg(freeMiB);
    vlBackupControl_QueueAnswer("vlBackup_GetDeviceCapacity", answer.toStdWString().c_str());
}

// The online views on the backup line, with a logged-in backup profile of
// this computer, the stand-in engine's data in a folder of the test, fresh
// process-wide controllers and the browser replaced by a recorder.
class OnlineViewTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        useBackupLine();
        ASSERT_TRUE(folder.isValid());
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        releaseControllers();
        newProfile();
    }

    void TearDown() override
    {
        vl::view::IOnlineOptionsPopup::setFactory({});
        vl::controller::OnlineBackupController::release();
        releaseControllers();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        flushPosted();
        ViewTest::TearDown();
    }

    // What the views posted as they went runs now, their deletions among
    // them, while what it refers to is still there.
    static void flushPosted()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The tray agent's manager hears only the controllers of its making: it
    // goes with them, or it would keep an earlier test's state and miss this
    // test's engine.
    static void releaseControllers()
    {
        vl::core::ActionControllerLazyFactory::release();
        vl::model::ModelLazyFactory::releaseProfileManager();
    }

    // A fresh logged-in profile of this computer, not logged into its online account.
    void newProfile()
    {
        vl::controller::OnlineBackupController::release();
        profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(QStringLiteral("Home"));
        profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    }

    void logIn(const QString& email = QStringLiteral("anna@example.com"))
    {
        profile->setOnlineLogin(email);
        profile->setOnlinePwd(QStringLiteral("session"));
    }
    void makeVisiting() { profile->setHostId(profile->getHostId() + QStringLiteral("-elsewhere")); }

    // An online account made in the engine, as from another window: the
    // engine makes it as a job of its own, waited for here; its begin and end
    // stay in the engine's queue for the next poll.
    static bool makeAccount(const wchar_t* email, const wchar_t* password)
    {
        vlBackup_OnlineCreateAccount(email, password, L"0", L"en_US");
        return vlBackupControl_WaitForWork(120000) == 1;
    }

    // The engine polled as in the application, so its events reach the views.
    static void pollEngine() { vl::core::BackupActionController::getInstance()->setupEngine(); }

    static bool waitUntil(const std::function<bool()>& done, int milliseconds = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > milliseconds)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    static QString text(const char* key)
    {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    }

    template <class T> static T* child(const QWidget& parent, const char* name)
    {
        return parent.findChild<T*>(QString::fromLatin1(name));
    }

    static size_t calls(const char* function) { return vlBackupControl_CallCount(function); }

    QTemporaryDir folder;
    QSharedPointer<vl::model::BackupProfileModel> profile;
    // The addresses the views hand to the desktop's browser.
    BrowserRecorder browser{ { "http", "https", "ftp", "file", "javascript" } };
};

} // namespace vl::test
