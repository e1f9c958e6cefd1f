// The window and widget factories: what each product line gets, read from the
// branding at every call.

#include "ViewFixture.h"

#include "controller/IDownloadProgressDialog.h"
#include "controller/IWindowFactory.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "engine/AppActionController.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/AppWindowFactory.h"
#include "view/shell/DownloadProgressDialog.h"
#include "view/shell/LoginWindow.h"
#include "view/shell/QtWidgetFactory.h"
#include "view/shell/WindowFactory.h"

#include <QMainWindow>
#include <QScopeGuard>

namespace {

using vl::branding::IBranding;

class FactoriesTest : public vl::test::ViewTest
{ };

TEST_F(FactoriesTest, EachLineGetsItsWindows)
{
    struct Case {
        const char* name;
        IBranding::ProductLine line;
        const char* mainWindow;
        const char* setupDialog;
    };
    const Case cases[] = {
        { "backup", IBranding::PRODUCT_LINE_BACKUP, "vl::view::MainWindowBackup", "vl::view::BackupSetupWindow" },
        { "sync", IBranding::PRODUCT_LINE_SYNC, nullptr, "vl::view::SyncSetupWindow" },
    };
    // The main window needs a logged-in backup profile of this computer and the controllers' window factory.
    vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
    const auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    const auto loggedOut = qScopeGuard([] {
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::controller::IWindowFactory::setInstance({});
    });
    // One factory for every case: the line is read at each call, not kept.
    vl::view::WindowFactory windows;
    vl::view::QtWidgetFactory widgets;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branding->line = c.line;
        for (bool setupJustDone : { false, true }) {
            const auto main = windows.createMainWindow(setupJustDone);
            if (c.mainWindow)
                EXPECT_STREQ(main ? main->metaObject()->className() : "", c.mainWindow);
            else
                EXPECT_FALSE(main);
        }
        const auto wizard = windows.createSetupDialog(true, false, nullptr);
        ASSERT_TRUE(wizard);
        EXPECT_STREQ(wizard->metaObject()->className(), c.setupDialog);
        EXPECT_EQ(wizard->parentWidget(), nullptr);

        const auto login = windows.createLoginWindow();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->parentWidget(), nullptr);

        QWidget parent;
        const auto chooser
            = widgets.createChooseProfileWidget(vl::model::ModelLazyFactory::getLoginProfileModel(), &parent);
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->parentWidget(), &parent);
        chooser->setParent(nullptr);

        // The update download looks the same on both lines.
        const auto download = widgets.createDownloadProgressDialog(
            vl::core::AppActionController::getInstance()->getDownloadUpdateModel(), nullptr);
        EXPECT_NE(dynamic_cast<vl::view::DownloadProgressDialog*>(download.data()), nullptr);
    }
}

} // namespace
