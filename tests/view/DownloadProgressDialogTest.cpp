// The update download dialog on the application engine's update events:
// figures in whole kilobytes, the finalisation text, the result after
// completion, errors, Cancel and close requests, and the check that the
// downloaded update is the one the offer vouched for.

#include "ViewFixture.h"

#include "engine/AppActionController.h"
#include "model/DownloadUpdateModel.h"
#include "view/shell/DownloadProgressDialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using vl::core::AppActionController;
using vl::view::DownloadProgressDialog;

// Expected texts come from the same lookup the controller offers, so the tests compare keys and do
// not depend on the wording.
QString tr(const char* key) { return AppActionController::getInstance()->translate(QString::fromLatin1(key)); }

// Gives lower-case hex, two digits for each of the 32 bytes; the upper-case row below converts it.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Drives the dialog through the controller's own model: a queued engine reaction reaches the
// controller by callback, the controller updates the model, and the dialog follows the model. The
// controller is shared between tests, so SetUp and TearDown both clear what a test could leave in
// it.
class DownloadProgressDialogTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running without a folder to write to.
        ASSERT_TRUE(temp.isValid());
        controller = AppActionController::getInstance();
        // Routes the engine's events to the controller; the queued reactions depend on it.
        vlAPP_SetEventCallBack(&AppActionController::eventCallback, nullptr);
        model = controller->getDownloadUpdateModel();
        // An empty checksum means nothing has been vouched for yet, so a test that needs an
        // accepted download has to call offer() first.
        model->setOfferedChecksum(QString());
    }
    void TearDown() override
    {
        // Events still posted to the shared controller would otherwise be delivered during the
        // next test.
        QCoreApplication::removePostedEvents(controller.data());
        model->setOfferedChecksum(QString());
        ViewTest::TearDown();
    }

    // The engine offers an update; the checksum element only when one is given.
    void offer(const QString& checksum)
    {
        // Tests for null, not for empty: QString() leaves the element out, whereas an empty but
        // non-null string would send an empty element.
        const QString element = checksum.isNull() ? QString() : "<checksum>" + checksum + "</checksum>";
        // Has to be queued before the call it answers, here checkForUpdate.
        vlBackupControl_QueueReaction(
            "vlAPP_CheckForUpdate", wide("<event type=\"update_proposedownload\">" + element + "</event>").c_str());
        controller->checkForUpdate("12", "3.1", "vid", "pid", "serial", 0, 0, "", temp.path(), "MANUALUPDATE");
        // The callback's result arrives as a queued call. Delivering it now puts the offered
        // checksum in the model before a dialog is opened.
        QCoreApplication::sendPostedEvents(controller.data(), QEvent::MetaCall);
    }
    // The name may contain folders, which are created as needed. An existing file is overwritten,
    // and the bundle test uses this to alter a program already written. The file is closed on
    // return, so its bytes are on disk when the path is used.
    QString writeUpdate(const QString& name, const QByteArray& bytes)
    {
        const QString path = temp.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Runs the dialog as the update flow does: its message, the download
    // (whose events the engine sends at once), then exec(). `whileOpen`
    // runs once the events so far have reached the dialog.
    int runDownload(DownloadProgressDialog& dialog, const QString& events, std::function<void()> whileOpen = {})
    {
        dialog.setProgressMessage(tr("BCKP_UPDATE_DOWNLOADING"));
        if (!events.isEmpty())
            vlBackupControl_QueueReaction("vlAPP_StartUpdateDownload", wide(events).c_str());
        // The events are already under way before exec() starts, so the dialog must cope with
        // reports that arrive before its own loop runs.
        controller->startUpdateDownload(temp.path());
        // Zero delay queues the callback for the loop that exec() starts, which is how a test can
        // click in a dialog that blocks its caller.
        if (whileOpen)
            QTimer::singleShot(0, &dialog, whileOpen);
        // Ends a dialog that would stay open for good after two minutes. The result -1 differs
        // from the 0 and 1 the tests expect, so it shows as a failure and not as a hang. With the
        // dialog as context, the timer dies with it.
        QTimer::singleShot(120000, &dialog, [&dialog] { dialog.done(-1); });
        return dialog.exec();
    }

    // Looks through all descendants by object name. The callers use the result unchecked, so the
    // name must exist in the dialog.
    template <class Widget> static Widget* child(const QWidget& dialog, const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QString text(const QWidget& dialog, const char* name) { return child<QLabel>(dialog, name)->text(); }

    QTemporaryDir temp;
    QSharedPointer<AppActionController> controller;
    QSharedPointer<vl::model::DownloadUpdateModel> model;
};

// Size and downloaded are in bytes, as the dialog divides them for display; the time left is
// always 9.
QString progressEvent(int size, int downloaded, int percent, int rate)
{
    return QStringLiteral("<event type=\"update_download_info\"><size>%1</size><downloaded>%2</downloaded>"
                          "<percent>%3</percent><rate>%4</rate><timeleft>9</timeleft></event>")
        .arg(size)
        .arg(downloaded)
        .arg(percent)
        .arg(rate);
}

// The path is escaped because it is placed inside XML, where a character such as & would break the
// event.
QString endEvent(const QString& path)
{
    return "<event type=\"update_download_end\"><filepath>" + path.toHtmlEscaped() + "</filepath></event>";
}

const QString errorEvent = QStringLiteral("<event type=\"update_download_error\"/>");

// Covers the state before any report, then shows that markup in a message is displayed as typed
// and not interpreted.
TEST_F(DownloadProgressDialogTest, FreshDialogAnnouncesTheUpdate)
{
    DownloadProgressDialog dialog(model, nullptr);
    EXPECT_EQ(text(dialog, "MessageLabel"), tr("BCKP_UPDATE_AVAILABLE"));
    EXPECT_EQ(child<QPushButton>(dialog, "CancelButton")->text(), tr("QT_SYNC_IHM_DIALOG_CANCEL"));
    EXPECT_EQ(text(dialog, "SizeUnit"), tr("QT_BACKUP_BCKP_G_KB"));
    EXPECT_EQ(text(dialog, "SpeedUnit"), tr("BCKP_UPDATE_DOWNLOAD_RATE"));
    EXPECT_EQ(text(dialog, "DownloadedSize") + text(dialog, "Separator") + text(dialog, "MaxSize"), "0/0");
    EXPECT_EQ(child<QProgressBar>(dialog, "progressBar")->value(), 0);

    dialog.setProgressMessage(QStringLiteral("<b>as given</b>"));
    EXPECT_EQ(text(dialog, "MessageLabel"), "<b>as given</b>");
    EXPECT_EQ(child<QLabel>(dialog, "MessageLabel")->textFormat(), Qt::PlainText);
}

// Feeds the model directly, without the engine. Bytes are divided by 1024 and the remainder is
// dropped: 2047 shows as 1 and 1023 as 0.
TEST_F(DownloadProgressDialogTest, ProgressShowsWholeKilobytesAndTheRate)
{
    struct Case {
        const char* name;
        ulong size, downloaded;
        int percent;
        ulong rate;
        const char* shown; // downloaded / total, then the rate
    };
    // The large row goes past 32 bits: 4294967296 + 1023 bytes give 4194304 KB with the remainder
    // dropped, and 3221225472 bytes give 3145728 KB.
    const Case cases[] = {
        { "half of a megabyte", 1048576, 524288, 50, 120, "512/1024 120" },
        { "under a kilobyte", 1023, 1023, 10, 0, "0/0 0" },
        { "truncated, not rounded", 2047, 2047, 20, 7, "1/1 7" },
        { "large update", 4294967296ul + 1023, 3221225472ul, 75, 900, "3145728/4194304 900" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadProgressDialog dialog(model, nullptr);
        dialog.setProgressMessage(tr("BCKP_UPDATE_DOWNLOADING"));
        model->setNewProgression(c.size, c.downloaded, c.percent, c.rate, 30);
        // The bar takes the reported percentage and does not work it out: the second row has all
        // its bytes but shows 10.
        EXPECT_EQ(child<QProgressBar>(dialog, "progressBar")->value(), c.percent);
        EXPECT_EQ(text(dialog, "DownloadedSize") + text(dialog, "Separator") + text(dialog, "MaxSize") + " "
                + text(dialog, "Speed"),
            QString::fromLatin1(c.shown));
        // Below 100 percent the message set by the caller stays.
        EXPECT_EQ(text(dialog, "MessageLabel"), tr("BCKP_UPDATE_DOWNLOADING"));
    }
}

// Reaching 100 percent changes only the message; the dialog stays open because the end event, not
// the percentage, completes the download.
TEST_F(DownloadProgressDialogTest, FullPercentFinalisesWithoutClosing)
{
    DownloadProgressDialog dialog(model, nullptr);
    dialog.show();
    dialog.setProgressMessage(tr("BCKP_UPDATE_DOWNLOADING"));
    model->setNewProgression(2048, 2048, 100, 10, 0);
    EXPECT_EQ(text(dialog, "MessageLabel"), tr("BCKP_UPDATE_FINALIZATION"));
    EXPECT_TRUE(dialog.isVisible());
    // Later figures move, the message stays.
    model->setNewProgression(4096, 3072, 75, 10, 0);
    EXPECT_EQ(text(dialog, "MessageLabel"), tr("BCKP_UPDATE_FINALIZATION"));
    // 3072 bytes are 3 KB, so the figures still follow the model although the message no longer
    // changes.
    EXPECT_EQ(text(dialog, "DownloadedSize"), "3");
    EXPECT_TRUE(dialog.isVisible());
}

// Checks the dialog's result: 1 when the end event names a file matching the offer, 0 when the
// person cancels.
TEST_F(DownloadProgressDialogTest, ResultSaysWhetherTheOfferedUpdateArrived)
{
    const QByteArray bytes("the new version");
    const QString file = writeUpdate(QStringLiteral("New.zip"), bytes);
    // Used as an index into the offered array in the loop, so both must keep the same order.
    enum Offer { Matching, MatchingUpperCase, Other, NoChecksum };
    struct Case {
        const char* name;
        Offer offer;
        QString events;
        // Rows without a click rely on the dialog closing by itself; if it did not, the timeout in
        // runDownload would return -1.
        bool pressCancel;
        int result;
    };
    // An error alone is not final: the third row still succeeds when a matching end follows. The
    // checksum comparison ignores letter case.
    const Case cases[] = {
        { "completed after progress", Matching, progressEvent(15, 15, 100, 3) + endEvent(file), false, 1 },
        { "completed without any progress", Matching, endEvent(file), false, 1 },
        { "an error, then the end", Matching, errorEvent + endEvent(file), false, 1 },
        { "checksum in upper case", MatchingUpperCase, endEvent(file), false, 1 },
        { "cancel while downloading", Matching, progressEvent(100, 10, 10, 3), true, 0 },
        { "cancel after an error", Matching, progressEvent(100, 10, 10, 3) + errorEvent, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString offered[] = { sha256(bytes), sha256(bytes).toUpper(), sha256("another version"), QString() };
        // Made anew for each row, since the model keeps the offered checksum from one dialog to
        // the next.
        offer(offered[c.offer]);
        DownloadProgressDialog dialog(model, nullptr);
        const int result = runDownload(dialog, c.events, [&] {
            if (c.pressCancel)
                QTest::mouseClick(child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// A download refused by its checksum does not vanish: the dialog says why and
// waits for the person.
TEST_F(DownloadProgressDialogTest, RefusedDownloadSaysWhyAndWaitsForTheUser)
{
    const QByteArray bytes("the new version");
    const QString file = writeUpdate(QStringLiteral("New.zip"), bytes);
    // Ordered differently from the enum in the test above, to fit this test's own offered array.
    enum Offer { Other, NoChecksum, Matching };
    struct Case {
        const char* name;
        Offer offer;
        QString events;
    };
    // Each row breaks one condition: the digest differs, no digest was offered, the named file
    // does not exist, or the end event names no file.
    const Case cases[] = {
        { "file differs from the offer", Other, endEvent(file) },
        { "offer without checksum", NoChecksum, endEvent(file) },
        { "file missing", Matching, endEvent(temp.filePath(QStringLiteral("gone.zip"))) },
        { "end without a path", Matching, QStringLiteral("<event type=\"update_download_end\"/>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString offered[] = { sha256("another version"), QString(), sha256(bytes) };
        offer(offered[c.offer]);
        DownloadProgressDialog dialog(model, nullptr);
        bool told = false;
        bool openWhenTold = false;
        const int result = runDownload(dialog, c.events, [&] {
            // Keeps events running until the refusal appears, as it need not be there yet when
            // this callback starts.
            told = QTest::qWaitFor([&] { return text(dialog, "MessageLabel") == tr("BCKP_UPDATE_DOWNLOAD_REFUSED"); });
            // Read before the click, because the click closes the dialog.
            openWhenTold = dialog.isVisible();
            QTest::mouseClick(child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
        });
        EXPECT_TRUE(told);
        EXPECT_TRUE(openWhenTold);
        EXPECT_EQ(result, 0);
    }

    // An engine that does not know the refusal's text: it is told all the same.
    setText("BCKP_UPDATE_DOWNLOAD_REFUSED", QString());
    // With its translation emptied above, the refusal must fall back to the built-in English
    // sentence checked below.
    offer(sha256("another version"));
    DownloadProgressDialog dialog(model, nullptr);
    bool told = false;
    EXPECT_EQ(runDownload(dialog, endEvent(file),
                  [&] {
                      told = QTest::qWaitFor([&] {
                          return text(dialog, "MessageLabel")
                              == "The downloaded file is not the update that was offered: it was not installed.";
                      });
                      QTest::mouseClick(child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
                  }),
        0);
    EXPECT_TRUE(told) << text(dialog, "MessageLabel").toStdString();
}

// After an error the dialog stays open with its speed at 0 until Cancel is pressed, and reports
// that come later still reach the bar.
TEST_F(DownloadProgressDialogTest, ErrorWaitsForTheUser)
{
    // No end event follows, so this checksum is not compared with a file.
    offer(sha256("x"));
    DownloadProgressDialog dialog(model, nullptr);
    // Copied while the dialog is open, so the checks after exec() see what the person saw at the
    // time of the error.
    QString message, speed, cancel;
    bool openAfterError = false;
    const int result = runDownload(dialog, progressEvent(100, 50, 50, 12) + errorEvent, [&] {
        openAfterError = dialog.isVisible();
        message = text(dialog, "MessageLabel");
        speed = text(dialog, "Speed");
        cancel = child<QPushButton>(dialog, "CancelButton")->text();
        // A late report still moves the figures.
        model->setNewProgression(100, 60, 60, 5, 0);
        EXPECT_EQ(child<QProgressBar>(dialog, "progressBar")->value(), 60);
        QTest::mouseClick(child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterError);
    EXPECT_EQ(message, tr("QT_BACKUP_BCKP_UPDATE_DOWNLOAD_INTERUPTED_ERROR"));
    // The report before the error gave a rate of 12, so the 0 comes from the error itself.
    EXPECT_EQ(speed, "0");
    EXPECT_EQ(cancel, tr("QT_SYNC_IHM_DIALOG_CANCEL"));
    EXPECT_EQ(result, 0);
}

TEST_F(DownloadProgressDialogTest, DownloadedBundleIsCheckedFileByFile)
{
    // A folder, not a file: the digest then covers a listing of its contents.
    const QString bundle = temp.filePath(QStringLiteral("New.app"));
    writeUpdate(QStringLiteral("New.app/Contents/MacOS/VelmoraBackup"), "program");
    writeUpdate(QStringLiteral("New.app/Contents/Info.plist"), "<plist/>");
    // Relative paths in order, each with its size and bytes.
    QByteArray listed;
    // Each record is path, NUL, size in decimal, NUL, bytes, with nothing between records;
    // "<plist/>" has 8 bytes. Starting from a QByteArray matters, because adding '\0' to a bare
    // literal would be pointer arithmetic.
    listed += QByteArray("Contents/Info.plist") + '\0' + "8" + '\0' + "<plist/>";
    // Second because Info.plist sorts before MacOS. Swapping the two records would change the
    // digest and the bundle would be refused.
    listed += QByteArray("Contents/MacOS/VelmoraBackup") + '\0' + "7" + '\0' + "program";
    offer(sha256(listed));
    {
        DownloadProgressDialog dialog(model, nullptr);
        EXPECT_EQ(runDownload(dialog, endEvent(bundle)), 1);
    }
    // One changed byte in the program refuses the whole bundle: the dialog
    // says so and waits for the person.
    writeUpdate(QStringLiteral("New.app/Contents/MacOS/VelmoraBackup"), "programme");
    // No new offer is made, so the first digest still applies. "programme" changes both the
    // recorded size, from 7 to 9, and the bytes.
    DownloadProgressDialog dialog(model, nullptr);
    bool told = false;
    EXPECT_EQ(runDownload(dialog, endEvent(bundle), [&] {
        told = QTest::qWaitFor([&] { return text(dialog, "MessageLabel") == tr("BCKP_UPDATE_DOWNLOAD_REFUSED"); });
        QTest::mouseClick(child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    }), 0);
    EXPECT_TRUE(told);
}

// Closes one dialog with the header button and another with close(); both must end exec() with 0,
// as Cancel does.
TEST_F(DownloadProgressDialogTest, CloseRequestsEndLikeCancel)
{
    // The sync line shows the header's close button; someone listening to
    // the frame's close notice must not keep the dialog open.
    DownloadProgressDialog dialog(model, nullptr);
    // The spy is a real connection to the signal, so it stands in for the listener described
    // above.
    QSignalSpy closed(&dialog, &vl::view::VlWindow::signal_windowClosed);
    auto* closeButton = child<QPushButton>(dialog, "closeButton");
    const int result = runDownload(dialog, progressEvent(100, 10, 10, 3), [&] {
        EXPECT_TRUE(closeButton->isVisible());
        QTest::mouseClick(closeButton, Qt::LeftButton);
    });
    EXPECT_EQ(result, 0);
    // One click gives exactly one notice, even though closing also ends the dialog.
    EXPECT_EQ(closed.count(), 1);

    DownloadProgressDialog closedByWindow(model, nullptr);
    QSignalSpy windowClosed(&closedByWindow, &vl::view::VlWindow::signal_windowClosed);
    EXPECT_EQ(runDownload(closedByWindow, progressEvent(100, 10, 10, 3), [&] { closedByWindow.close(); }), 0);
    EXPECT_FALSE(closedByWindow.isVisible());
}

// On the backup line the header has no close button, and the window must carry the hints of the
// branding's popup policy.
TEST_F(DownloadProgressDialogTest, BackupLineHidesTheHeaderCloseButton)
{
    // Switched before the dialog is built, so construction already sees the backup line.
    useBackupLine();
    DownloadProgressDialog dialog(model, nullptr);
    // The dialog is not shown here, so isVisible() would be false in any case; isHidden() tells
    // that the button was hidden explicitly.
    EXPECT_TRUE(child<QPushButton>(dialog, "closeButton")->isHidden());
    // The window type bits are masked out on both sides. Each remaining policy flag must be set,
    // while extra flags on the dialog are allowed.
    EXPECT_EQ(dialog.windowFlags() & ~Qt::WindowType_Mask & branding->popupPolicy,
        branding->popupPolicy & ~Qt::WindowType_Mask);
}

} // namespace
