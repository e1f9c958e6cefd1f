/*
 * Exercises the options step of the setup wizard together with the dialogs and the owner form that
 * hang off it. Each test builds a real window, moves it with the controller or calls one of its
 * slots, and then finds widgets by object name or type to click them and read their state. Engine
 * answers are queued before the action that consumes them, and calls to the engine are counted
 * afterwards. The wait overlay is looked up among the application's top-level widgets.
 */
#include "FileOptionsTestSupport.h"

#include "controller/SyncSetupController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncFileOptionModel.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/EmailOptionsWidget.h"
#include "view/sync/FileOptionsWidget.h"
#include "view/sync/LostAndFoundWidget.h"
#include "view/sync/SyncOptionsWidget.h"
#include "view/sync/SyncSetupWindow.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

using namespace vl::view;

class Window : public SyncSetupWindow
{
public:
    // Both constructor flags are fixed to true and there is no parent, so the window's lifetime is
    // that of the local variable in the test.
    Window()
        : SyncSetupWindow(true, true, nullptr)
    { }
    using SyncSetupWindow::controller;
};

class SyncSetupWindowOptionsTest : public vl::test::SyncOptionsTest
{
protected:
    template <class T = QWidget> static T* child(QWidget* window, const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // Reads the object name of the page on top of the stack. The lookup result is dereferenced
    // unchecked, so renaming layoutWidget_ crashes the test instead of failing it.
    static QString currentPage(QWidget* window)
    {
        return child<QStackedWidget>(window, "layoutWidget_")->currentWidget()->objectName();
    }
    static bool overlayShown()
    {
        // The scan covers the whole application, so an overlay left visible by another window
        // would also count.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<PleaseWaitDialog*>(top) && top->isVisible())
                return true;
        return false;
    }
};

TEST_F(SyncSetupWindowOptionsTest, TheOptionsPageOpensTheFileAndMailDialogs)
{
    Window window;
    window.show();
    window.controller()->changeStep(vl::view::SETUP_OPTIONS);
    EXPECT_EQ(currentPage(&window), QLatin1String("SyncOptionsWidget"));
    // Before any estimate the options page lets the user go on.
    EXPECT_TRUE(child<QPushButton>(&window, "nextButton")->isEnabled());

    auto* fileDialog = window.findChild<FileOptionsWidget*>();
    auto* mailDialog = window.findChild<EmailOptionsWidget*>();
    ASSERT_NE(fileDialog, nullptr);
    ASSERT_NE(mailDialog, nullptr);
    EXPECT_FALSE(fileDialog->isVisible());
    QTest::mouseClick(child<QPushButton>(&window, "settingFileButton"), Qt::LeftButton);
    EXPECT_TRUE(fileDialog->isVisible());
    frameButton(fileDialog, "okButton")->click();
    EXPECT_FALSE(fileDialog->isVisible());

    QTest::mouseClick(child<QPushButton>(&window, "buttonAdvSettingMail"), Qt::LeftButton);
    EXPECT_TRUE(mailDialog->isVisible());
    mailDialog->hide();
}

// The page and the dialog edit the controller's one file model.
TEST_F(SyncSetupWindowOptionsTest, PageAndDialogShowTheSameFileChoice)
{
    Window window;
    window.show();
    window.controller()->changeStep(vl::view::SETUP_OPTIONS);
    const auto model = window.controller()->getFileOptionModel();
    model->beginUpdate();
    // The starting value is set before the dialog loads. The two clicks toggle their boxes, so
    // they must add 0x6 between them: 0x1 | 0x6 = 0x7.
    model->setFileType(0x1);
    model->endUpdate();
    window.slot_loadFileOptions();
    auto* fileDialog = window.findChild<FileOptionsWidget*>();
    child<QCheckBox>(fileDialog, "spreadsheets")->click();
    child<QCheckBox>(fileDialog, "presentation")->click();
    EXPECT_EQ(model->getFileType(), 0x7);
    EXPECT_EQ(child<QCheckBox>(&window, "officeCheckBox")->checkState(), Qt::Checked);
    frameButton(fileDialog, "rejectButton")->click();
}

// Whichever dialog works, the options page shows the wait, on every visit.
TEST_F(SyncSetupWindowOptionsTest, DialogWaitsShowThePagesOverlay)
{
    Window window;
    window.show();
    // Repeated visits would expose a wait that works on the first entry only, or one not balanced
    // by its end after several entries.
    for (int visit = 0; visit < 3; ++visit) {
        window.controller()->changeStep(vl::view::SETUP_ONLINE_OR_SERVICES);
        window.controller()->changeStep(vl::view::SETUP_OPTIONS);
    }
    auto* fileDialog = window.findChild<FileOptionsWidget*>();
    auto* mailDialog = window.findChild<EmailOptionsWidget*>();
    for (VlWindow* dialog : std::initializer_list<VlWindow*>{ fileDialog, mailDialog }) {
        SCOPED_TRACE(dialog->metaObject()->className());
        // The signals are raised by name through the meta-object, so one loop can serve both
        // dialog classes.
        QMetaObject::invokeMethod(dialog, "signal_actionStarted", Q_ARG(bool, true));
        EXPECT_TRUE(overlayShown());
        QMetaObject::invokeMethod(dialog, "signal_actionEnded");
        EXPECT_FALSE(overlayShown());
    }
}

// The form is filled from the engine before it shows; a save the engine
// takes closes it through the controller.
TEST_F(SyncSetupWindowOptionsTest, TheOwnerFormLoadsBeforeItShowsAndClosesOnceSaved)
{
    Window window;
    window.show();
    auto* form = window.findChild<LostAndFoundWidget*>();
    ASSERT_NE(form, nullptr);
    vlSyncControl_QueueApiResult(
        "vlSync_GetLostAndFoundInfo", L"<as_xml><success><USER_CITY>Lyon</USER_CITY></success></as_xml>", 1, 0);
    // Starts as true so that the check below also fails if the load signal is not emitted at all.
    bool visibleWhenAsked = true;
    QObject::connect(
        &window, &SyncSetupWindow::signal_LostAndFoundToLoad, &window, [&] { visibleWhenAsked = form->isVisible(); });
    window.slot_openLostAndFound();
    EXPECT_FALSE(visibleWhenAsked);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(child<QLineEdit>(form, "city")->text(), "Lyon");

    child<QPushButton>(form, "saveButton")->click();
    // Exactly one save call is expected, so a click handled twice would fail here.
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_SetLostAnFoundInfo"), 1u);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(overlayShown());
}

} // namespace
