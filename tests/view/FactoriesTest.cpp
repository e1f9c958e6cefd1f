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
#include "view/shell/MessageDialog.h"
#include "view/shell/QtWidgetFactory.h"
#include "view/shell/WindowFactory.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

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

// A critical message asked for while another message waits for its answer
// (the drive pulled while a message is open) comes after that one, never on top.
TEST_F(FactoriesTest, CriticalMessageFollowsTheMessageOpen)
{
    vl::view::AppWindowFactory factory;
    vl::view::MessageDialog open(nullptr);
    open.setOKCancelButton(vl::view::VlWindow::OK_BUTTON);
    open.setInfoText(QStringLiteral("A message the person reads"));
    bool said = false;
    bool criticalWhileOpen = false;
    int otherMessagesWhenSaid = -1;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, &answerer, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                otherMessagesWhenSaid = open.isVisible() ? 1 : 0;
                box->accept();
            }
    });
    answerer.start(10);
    // Inside the open message's own loop, as the engine's poll is.
    QTimer::singleShot(0, &open, [&] {
        factory.showCriticalMessage(QStringLiteral("Velmora"), QStringLiteral("Your backup drive was unplugged."));
        said = true;
    });
    // Runs while the critical message waits: it is not on the screen yet.
    QTimer::singleShot(0, &open, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(window) && window->isVisible())
                criticalWhileOpen = true;
        open.accept();
    });
    open.exec();
    EXPECT_TRUE(said) << "the critical message never came";
    EXPECT_FALSE(criticalWhileOpen);
    EXPECT_EQ(otherMessagesWhenSaid, 0) << "said on top of the open message";
}
