/*
 * Drives the file, mail and other option models and compares the engine calls that result with an
 * exact, ordered list. A setter raises signal_modelChanged, a slot of the bridge turns that into
 * calls, and a recorder shared by the tests keeps them as text for engineCalls(). In the other
 * direction, answers are queued first and a load or cancel then pulls them into the model. The
 * recorder must be reset after any preparation and before answers are queued, or calls from the
 * preparation end up in the comparison. The last three tests use bare models without the bridge,
 * to check masks, signal counts and the restoring of the sync rule.
 */
#include "SyncTestSupport.h"

#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"

#include <QSignalSpy>

#include <functional>

namespace {

using vl::core::SyncActionController;
using vl::model::SyncFileOptionModel;
using vl::model::SyncMailOptionsModel;
using vl::model::SyncOtherOptionsModel;
using vl::test::SyncFixture;

// The sync setup controller's wiring of the three models to the bridge.
class SyncOptionsTest : public SyncFixture
{
protected:
    // The base set-up has to run first, because the connections below need the controller it
    // leaves in m_controller. The order of the four connections does not matter.
    void SetUp() override
    {
        SyncFixture::SetUp();
        auto* bridge = m_controller.data();
        QObject::connect(
            &m_file, &SyncFileOptionModel::signal_modelChanged, bridge, &SyncActionController::slot_saveFileOptions);
        QObject::connect(
            &m_mail, &SyncMailOptionsModel::signal_modelChanged, bridge, &SyncActionController::slot_saveMailOptions);
        QObject::connect(&m_mail, &SyncMailOptionsModel::signal_getMailerFolders, bridge,
            &SyncActionController::slot_getMailerFolders);
        QObject::connect(&m_other, &SyncOtherOptionsModel::signal_modelChanged, bridge,
            &SyncActionController::slot_saveOtherOptions);
        // The tests compare the full list of calls, so whatever the base set-up or the connections
        // caused is dropped here and a test starts from an empty record.
        vlSyncControl_Reset();
    }

    // GoogleTest builds a new fixture object for each test, so these models start with their
    // default values in each one. Within a test they live on from one table row to the next, which
    // is why the loops below set a baseline before they run a row.
    SyncFileOptionModel m_file;
    SyncMailOptionsModel m_mail;
    SyncOtherOptionsModel m_other;
};

// One table row: an action on a model and the complete list of calls it must cause, in order. An
// empty list is a check too: it demands that the bridge stays silent.
struct ChangeCase {
    const char* name;
    // The closures capture the running test, so they act on its own connected models. They run
    // later, in the loop, after the baseline has been set.
    std::function<void()> change;
    QStringList expected;
};

TEST_F(SyncOptionsTest, FileChanges_MakeTheirEngineCalls)
{
    // A change of categories is written as two calls: first the complement of the mask with 0,
    // then the mask with 1. For 0x9 the complement is ~9 = -10, for the office group 0x7 it is -8,
    // and for an empty mask it is -1. Clearing comes before setting. The "nothing" row sets 0 over
    // 0 and still expects both calls, so an unchanged value must be announced as well. A change
    // kind of 3 must reach the bridge without causing any call.
    const ChangeCase cases[] = {
        { "pictures and documents", [this] { m_file.setFileType(0x9); },
            { "vlSync_File_SetFileTypeToSync(-10,0,-1)", "vlSync_File_SetFileTypeToSync(9,1,-1)" } },
        { "nothing", [this] { m_file.setFileType(0); },
            { "vlSync_File_SetFileTypeToSync(-1,0,-1)", "vlSync_File_SetFileTypeToSync(0,1,-1)" } },
        { "office group", [this] { m_file.selectOfficeFiles(true); },
            { "vlSync_File_SetFileTypeToSync(-8,0,-1)", "vlSync_File_SetFileTypeToSync(7,1,-1)" } },
        { "save", [this] { m_file.forceSave(); }, { "vlSync_Option_Save(-1)" } },
        { "cancel", [this] { m_file.cancelModifications(); },
            { "vlSync_Option_CancelModifications(-1)", "vlSync_File_GetFileTypeToSync(-1)" } },
        { "unknown kind", [this] { emit m_file.signal_modelChanged(static_cast<vl::model::SFOM_changed_t>(3)); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the mask of an earlier row would leak into the next: selectOfficeFiles adds
        // a group to what is there, and 0x9 left over would spoil the expected 7. Setting the
        // baseline causes calls itself, so the reset has to follow it.
        m_file.setFileType(0);
        vlSyncControl_Reset();
        c.change();
        EXPECT_EQ(engineCalls(), c.expected);
    }
}

TEST_F(SyncOptionsTest, MailChanges_MakeTheirEngineCalls)
{
    // A mail change sends the switch together with both filters, and a filter that is off goes out
    // as 0. The account row shows a change of order: the model takes login, password, port, while
    // the recorded call has the password, masked as ***, before the login. "Exchange" with a
    // capital is expected to behave like an ordinary source: there is no read of the account
    // settings, unlike for "exchange" in the next test.
    const ChangeCase cases[] = {
        { "mail, filters off", [this] { m_mail.syncMail(true); },
            { "vlSync_Mailer_SetMailOpt(1,-1)", "vlSync_Mailer_SetMailFilterByAgeOpt(0,-1)",
                "vlSync_Mailer_SetMailFilterBySizeOpt(0,-1)" } },
        { "mail age filter on",
            [this] {
                // Two setters, but a single group of three calls is expected, already carrying 30.
                // Switching the filter on must therefore not cause a save of its own here. The row
                // expects mail as 1 without calling syncMail; m_mail is the same object the row
                // before it switched on.
                m_mail.setMailDateFiltered(true);
                m_mail.setMailDateFilter(30);
            },
            { "vlSync_Mailer_SetMailOpt(1,-1)", "vlSync_Mailer_SetMailFilterByAgeOpt(30,-1)",
                "vlSync_Mailer_SetMailFilterBySizeOpt(0,-1)" } },
        { "contacts", [this] { m_mail.syncContact(true); }, { "vlSync_Mailer_SetContactOpt(1,-1)" } },
        { "calendar with filter",
            [this] {
                // The calendar itself stays off and is sent as 0, yet its age limit of 7 is still
                // sent: the filter value does not depend on the switch.
                m_mail.setCalendarDateFiltered(true);
                m_mail.setCalendarDateFilter(7);
            },
            { "vlSync_Mailer_SetCalendarOpt(0,-1)", "vlSync_Mailer_SetCalendarFilterByAgeOpt(7,-1)" } },
        { "tasks", [this] { m_mail.syncTask(true); }, { "vlSync_Mailer_SetTaskOpt(1,-1)" } },
        { "notes", [this] { m_mail.syncNote(false); }, { "vlSync_Mailer_SetNoteOpt(0,-1)" } },
        { "posts", [this] { m_mail.syncPost(true); }, { "vlSync_Mailer_SetPostOpt(1,-1)" } },
        { "exchange account", [this] { m_mail.setOWAConfig("me@x.org", "owa.x.org", "me", "pw", 443); },
            { "vlSync_Mailer_SetWebMailerConf(me@x.org,owa.x.org,***,me,443,-1)" } },
        { "outlook source", [this] { m_mail.setSelectedSource("outlook"); },
            { "vlSync_Mailer_SetSelectedSource(outlook,-1)", "vlSync_Mailer_GetMailerSupportedItems(-1)",
                "vlSync_Mailer_GetMailerSelectedItems(-1)" } },
        { "Exchange in other letter case", [this] { m_mail.setSelectedSource("Exchange"); },
            { "vlSync_Mailer_SetSelectedSource(Exchange,-1)", "vlSync_Mailer_GetMailerSupportedItems(-1)",
                "vlSync_Mailer_GetMailerSelectedItems(-1)" } },
        { "save", [this] { m_mail.forceSave(); }, { "vlSync_Option_Save(-1)" } },
        { "cancel", [this] { m_mail.cancelModifications(); },
            { "vlSync_Option_CancelModifications(-1)", "vlSync_Mailer_GetSelectedSource(-1)",
                "vlSync_Mailer_GetMailerSupportedItems(-1)", "vlSync_Mailer_GetMailerSelectedItems(-1)" } },
        { "unknown kind", [this] { emit m_mail.signal_modelChanged(static_cast<vl::model::SMOM_changed_t>(10)); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_mail.beginUpdate();
        // A kind the source does not support is stored as off, so without this mask rows such as
        // contacts or tasks would send 0 instead of 1. The batch around it keeps the preparation
        // from being announced as a change.
        m_mail.setSupportedItems(0x4000 | 0x80 | 0x20 | 0x4 | 0x2);
        m_mail.endUpdate();
        vlSyncControl_Reset();
        c.change();
        EXPECT_EQ(engineCalls(), c.expected);
    }
}

TEST_F(SyncOptionsTest, MailExchangeSource_AcceptedAfterTheSettingsDialog)
{
    // The verdict is the result queued for the engine call that sends the account. With 1 the
    // source is selected and its item kinds are read; with 0 the calls end after the sending and
    // the selection stays empty.
    struct Case {
        const char* name;
        int verdict;
        bool throughOutlook;
        QString sourceAfter;
        QStringList expected;
    };
    const QString read = QStringLiteral("vlSync_Mailer_GetWebMailerConf(-1)");
    // The queued account has port 8443 and filled fields, but the direct rows expect blank fields
    // and port 443 to be sent. Just the through-Outlook row expects the values that were read to
    // come back unchanged, as in sendKept.
    const QString send = QStringLiteral("vlSync_Mailer_SetWebMailerConf(,,***,,443,-1)");
    const QString sendKept = QStringLiteral("vlSync_Mailer_SetWebMailerConf(me@x.org,owa.x.org,***,me,8443,-1)");
    const Case cases[] = {
        { "direct account accepted", 1, false, QStringLiteral("exchange"),
            { read, send, "vlSync_Mailer_SetSelectedSource(exchange,-1)", "vlSync_Mailer_UseOWAThroughOutlook(0,-1)",
                "vlSync_Mailer_GetMailerSupportedItems(-1)", "vlSync_Mailer_GetMailerSelectedItems(-1)" } },
        { "through Outlook accepted", 1, true, QStringLiteral("exchange"),
            { read, sendKept, "vlSync_Mailer_SetSelectedSource(exchange,-1)",
                "vlSync_Mailer_UseOWAThroughOutlook(1,-1)", "vlSync_Mailer_GetMailerSupportedItems(-1)",
                "vlSync_Mailer_GetMailerSelectedItems(-1)" } },
        { "refused", 0, false, QString(), { read, send } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model per row, so that no source, account or accepted flag survives from the row
        // before. It is not the fixture's m_mail, so it needs its own connection to the bridge;
        // its connections end with it when the row is done.
        SyncMailOptionsModel mail;
        QObject::connect(&mail, &SyncMailOptionsModel::signal_modelChanged, m_controller.data(),
            &SyncActionController::slot_saveMailOptions);
        // The wizard's side: the through-Outlook question, then the settings dialog's OK.
        QObject::connect(&mail, &SyncMailOptionsModel::signal_exchangeThroughOutlook, &mail,
            [&mail, &c] { mail.setOWAThroughOutlook(c.throughOutlook); });
        QObject::connect(&mail, &SyncMailOptionsModel::signal_exchangeAdvanced, &mail, [&mail] {
            // The flag is cleared before the account is sent, so that a true value afterwards can
            // come from nothing but the engine's acceptance. The check on getOwaConfigOk below
            // relies on this.
            mail.setOwaConfigOk(false);
            mail.setOWAConfig(
                mail.getOWAMail(), mail.getOWAServer(), mail.getOWALogin(), mail.getOWAPass(), mail.getOWAPort());
        });
        QSignalSpy updated(&mail, &SyncMailOptionsModel::signal_modelUpdated);
        vlSyncControl_Reset();
        queueXml("vlSync_Mailer_GetWebMailerConf",
            QStringLiteral("<as_xml><exchange email=\"me@x.org\" url=\"owa.x.org\" login=\"me\" passwd=\"pw\" "
                           "port=\"8443\"/></as_xml>"));
        queueXml("vlSync_Mailer_SetWebMailerConf", QString(), c.verdict);

        // This one call runs the whole exchange: the question, the read, the dialog's answer, the
        // sending and the verdict. The checks follow directly without an event loop, so the
        // handlers have to run synchronously inside the setter.
        mail.setSelectedSource(QStringLiteral("exchange"));

        EXPECT_EQ(engineCalls(), c.expected);
        EXPECT_EQ(mail.getSelectedSource(), c.sourceAfter);
        EXPECT_EQ(mail.getOwaConfigOk(), c.verdict != 0);
        if (!c.verdict) {
            // Taking last() from an empty list is not allowed in Qt, so the test has to stop here
            // if no update came. After a refusal the last update must name the account, SMOM_OWA,
            // as the part that changed.
            ASSERT_FALSE(updated.isEmpty());
            EXPECT_EQ(updated.last().at(0).value<vl::model::SMOM_changed_t>(), vl::model::SMOM_OWA);
        }
    }
}

TEST_F(SyncOptionsTest, MailFolders_ComeFromTheEngineThroughTheModel)
{
    // The answer holds a folder and a mail, and one entry must come out: the item type is filtered
    // on the way back even though the request already asks for ITEM_FOLDER alone. The model
    // reaches the engine through the folder signal connected in SetUp.
    queueXml("vlSync_GetChildren",
        QStringLiteral("<as_xml><child itemtype=\"ITEM_FOLDER\" id=\"1\" idParent=\"0\" name=\"Inbox\" "
                       "childType=\"ITEM_MAIL\"/><child itemtype=\"ITEM_MAIL\" id=\"2\"/></as_xml>"));
    const auto folders = m_mail.getFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0].name, "Inbox");
    EXPECT_EQ(engineCalls(),
        QStringList{ QStringLiteral("vlSync_GetChildren(,,1,<items><item>ITEM_FOLDER</item></items>,-1)") });
}

TEST_F(SyncOptionsTest, OtherChanges_MakeTheirEngineCalls)
{
    const QString browser = QStringLiteral("vlSync_Browser_SetSelectedSource(firefox,1,-1)");
    // A single setter writes its own option, while a save writes the four options in a fixed
    // order, start-up sync first, and then stores them with vlSync_Option_Save. The cancel row
    // emits the signal directly instead of calling the model, so it covers the bridge's part
    // alone. The browser and start-up rows set what the baseline already holds and still expect a
    // call.
    const ChangeCase cases[] = {
        { "browser", [this] { m_other.setSelectedBrowser("firefox"); }, { browser } },
        { "secure browsing", [this] { m_other.setSecureBrowsing(true); },
            { "vlSync_Browser_ActivateSecureBrowsingAtStartup(1,-1)" } },
        { "wallpaper", [this] { m_other.setWallpaperSelected(true); }, { "vlSync_Other_SetWallpaperToSync(1,-1)" } },
        { "start-up sync", [this] { m_other.setAutoSyncSelected(false); },
            { "vlSync_Other_SetStartSyncOnStartup(0,-1)" } },
        { "cancel", [this] { emit m_other.signal_modelChanged(vl::model::SOOM_CANCEL); },
            { "vlSync_Option_CancelModifications(-1)" } },
        { "save writes all four", [this] { m_other.forceSave(); },
            { "vlSync_Other_SetStartSyncOnStartup(0,-1)", browser,
                "vlSync_Browser_ActivateSecureBrowsingAtStartup(0,-1)", "vlSync_Other_SetWallpaperToSync(0,-1)",
                "vlSync_Option_Save(-1)" } },
        { "unknown kind", [this] { emit m_other.signal_modelChanged(static_cast<vl::model::SOOM_changed_t>(6)); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The batch sets known values without a write for each. The save row depends on them: its
        // three zeros and its firefox are exactly this baseline, not what earlier rows left
        // behind.
        m_other.beginUpdate();
        m_other.setSelectedBrowser(QStringLiteral("firefox"));
        m_other.setSecureBrowsing(false);
        m_other.setWallpaperSelected(false);
        m_other.setAutoSyncSelected(false);
        m_other.endUpdate();
        vlSyncControl_Reset();
        c.change();
        EXPECT_EQ(engineCalls(), c.expected);
    }
}

TEST_F(SyncOptionsTest, OtherBrowser_RefusedWhileItRunsWarnsOnce)
{
    QSignalSpy warned(&m_other, &SyncOtherOptionsModel::signal_warningBrowserOpened);
    // The engine's refusal leads to one warning, but the model keeps "IE" as its selection; the
    // choice is not rolled back.
    queueXml("vlSync_Browser_SetSelectedSource", errorXml());
    m_other.setSelectedBrowser(QStringLiteral("IE"));
    EXPECT_EQ(warned.count(), 1);
    EXPECT_EQ(m_other.getSelectedBrowser(), "IE");

    // A second refusal is queued for the browser write that belongs to the save. The count must
    // stay at 1, so the user is not warned again for the same browser. The change to opera has no
    // error queued and must not warn either.
    queueXml("vlSync_Browser_SetSelectedSource", errorXml());
    m_other.forceSave();
    EXPECT_EQ(warned.count(), 1);

    m_other.setSelectedBrowser(QStringLiteral("opera"));
    EXPECT_EQ(warned.count(), 1);
}

TEST_F(SyncOptionsTest, Loads_AreBatchesThatWriteNothingBack)
{
    QSignalSpy fileChanged(&m_file, &SyncFileOptionModel::signal_modelChanged);
    QSignalSpy fileUpdated(&m_file, &SyncFileOptionModel::signal_modelUpdated);
    QSignalSpy fileReady(&m_file, &SyncFileOptionModel::signal_modelInitialized);
    // The answer is wider than 32 bits: 0x100001009 is 2^32 + 0x1009, and the model must end up
    // with the low part, 0x1009. The sync rule has to follow the loaded mask as well, which the
    // two rule checks show.
    queueXml("vlSync_File_GetFileTypeToSync", QString(), 1, 0x100001009LL);
    // No folder tree attached: the categories are read, but the model is not initialised.
    EXPECT_FALSE(m_file.initializeData());
    EXPECT_EQ(m_file.getFileType(), 0x1009);
    EXPECT_TRUE(m_file.getSyncRule()->isAllFilesSelected());
    EXPECT_TRUE(m_file.getSyncRule()->isPhotosSelected());
    EXPECT_EQ(fileChanged.count(), 0);
    EXPECT_EQ(fileUpdated.count(), 1);
    EXPECT_EQ(fileReady.count(), 0);

    QSignalSpy otherChanged(&m_other, &SyncOtherOptionsModel::signal_modelChanged);
    QSignalSpy otherUpdated(&m_other, &SyncOtherOptionsModel::signal_modelUpdated);
    QSignalSpy otherReady(&m_other, &SyncOtherOptionsModel::signal_modelInitialized);
    // Browsers marked false are left out, and the others keep the order of the answer: firefox,
    // then opera.
    queueXml("vlSync_Browser_GetAvailableSources",
        QStringLiteral("<as_xml><IE>false</IE><firefox>true</firefox><opera>true</opera></as_xml>"));
    queueXml("vlSync_Browser_GetSelectedSource", QStringLiteral("<as_xml>opera</as_xml>"));
    queueXml("vlSync_Browser_IsSecureBrowsingActivatedAtStartup", QString(), 0);
    queueXml("vlSync_Other_GetWallpaperToSync", QString(), 1);
    queueXml("vlSync_Other_GetStartSyncOnStartup", QString(), 0);
    m_other.initializeData();
    EXPECT_EQ(m_other.getSupportedBrowsers(), QStringList({ "firefox", "opera" }));
    EXPECT_EQ(m_other.getSelectedBrowser(), "opera");
    EXPECT_FALSE(m_other.isSecureBrowsing());
    EXPECT_TRUE(m_other.isWallpaperSelected());
    EXPECT_FALSE(m_other.isAutoSyncSelected());
    EXPECT_EQ(otherChanged.count(), 0);
    // The load tells the views three times that values were updated but reports readiness once,
    // and it raises no change signal. A change signal would send the values just read straight
    // back to the engine.
    EXPECT_EQ(otherUpdated.count(), 3);
    EXPECT_EQ(otherReady.count(), 1);

    // The record was not reset between the two loads, so this list covers both: one read for the
    // files and five for the other options, with no write among them.
    EXPECT_EQ(engineCalls(),
        QStringList({ "vlSync_File_GetFileTypeToSync(-1)", "vlSync_Browser_GetAvailableSources(-1)",
            "vlSync_Browser_GetSelectedSource(-1)", "vlSync_Browser_IsSecureBrowsingActivatedAtStartup(-1)",
            "vlSync_Other_GetWallpaperToSync(-1)", "vlSync_Other_GetStartSyncOnStartup(-1)" }));
}

TEST_F(SyncOptionsTest, MailInitialisation_StartsWithoutASourceAndSaysSoOnce)
{
    QSignalSpy ready(&m_mail, &SyncMailOptionsModel::signal_modelInitialized);
    queueXml("vlSync_Mailer_GetAvailableMailers",
        QStringLiteral("<as_xml><outlook>true</outlook><exchange>false</exchange></as_xml>"));
    // The engine names outlook as selected, yet the model must end with an empty source and write
    // that empty source back once. The list of available sources therefore starts with a blank
    // entry, and exchange, marked false, is missing from it.
    queueXml("vlSync_Mailer_GetSelectedSource", QStringLiteral("<as_xml>outlook</as_xml>"));
    m_mail.initializeData();
    EXPECT_EQ(m_mail.getAvailableSource(), QStringList({ "", "outlook" }));
    EXPECT_EQ(m_mail.getSelectedSource(), "");
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(vl::sync::control::callsOf("vlSync_Mailer_SetSelectedSource").size(), 1u);
    EXPECT_EQ(engineCalls().filter("vlSync_Mailer_SetSelectedSource"),
        QStringList{ QStringLiteral("vlSync_Mailer_SetSelectedSource(,-1)") });
}

TEST_F(SyncOptionsTest, Batches_SilenceSettersAndUpdateOnceAtTheOutermostEnd)
{
    QSignalSpy fileChanged(&m_file, &SyncFileOptionModel::signal_modelChanged);
    QSignalSpy fileUpdated(&m_file, &SyncFileOptionModel::signal_modelUpdated);
    QSignalSpy mailChanged(&m_mail, &SyncMailOptionsModel::signal_modelChanged);
    QSignalSpy mailUpdated(&m_mail, &SyncMailOptionsModel::signal_modelUpdated);
    QSignalSpy otherChanged(&m_other, &SyncOtherOptionsModel::signal_modelChanged);
    QSignalSpy otherUpdated(&m_other, &SyncOtherOptionsModel::signal_modelUpdated);

    m_file.beginUpdate();
    m_mail.beginUpdate();
    m_other.beginUpdate();
    // The second beginUpdate nests a batch inside the first. The first endUpdate of each model
    // must stay silent, and the second one, which closes the outer batch, sends the single update.
    m_file.beginUpdate();
    m_mail.beginUpdate();
    m_other.beginUpdate();
    m_file.selectMediaFiles(true);
    m_file.selectArchiveFiles(true);
    // The supported kinds have to be set before syncMail, otherwise mail would be stored as off
    // and the isMailToSync check at the end would fail.
    m_mail.setSupportedItems(0x2);
    m_mail.syncMail(true);
    m_mail.setOWAConfig("a", "b", "c", "d", 1);
    m_other.setSelectedBrowser("IE");
    m_other.setWallpaperSelected(true);
    m_file.endUpdate();
    m_mail.endUpdate();
    m_other.endUpdate();
    EXPECT_EQ(fileUpdated.count() + mailUpdated.count() + otherUpdated.count(), 0);
    m_file.endUpdate();
    m_mail.endUpdate();
    m_other.endUpdate();

    // Counts cannot be negative, so a sum of 0 proves that none of the three models announced a
    // change. The bridge is connected, so a leaked signal would also show up as an engine call.
    EXPECT_EQ(fileChanged.count() + mailChanged.count() + otherChanged.count(), 0);
    EXPECT_EQ(fileUpdated.count(), 1);
    ASSERT_EQ(mailUpdated.count(), 1);
    EXPECT_EQ(mailUpdated.at(0).at(0).value<vl::model::SMOM_changed_t>(), vl::model::SMOM_SAVE);
    EXPECT_EQ(otherUpdated.count(), 1);
    EXPECT_TRUE(engineCalls().isEmpty());
    // The media group 0x38 and the archive bit 0x40 add up to 0x78; the second setter must add to
    // the mask, not replace it.
    EXPECT_EQ(m_file.getFileType(), 0x78);
    EXPECT_TRUE(m_mail.isMailToSync());
    EXPECT_EQ(m_other.getSelectedBrowser(), "IE");
}

TEST(SyncFileOptionModel, CategoryQueriesFollowTheMask)
{
    struct Case {
        int mask;
        bool document;
        bool picture;
        Qt::CheckState office;
        Qt::CheckState media;
    };
    // A group is checked when its bits are all set and partly checked when some are: 0x38 is the
    // full media group, while 0x18 has two of its three bits. Mask 0x1000 has none of the group
    // bits, yet documents and pictures count as selected and both groups show as partly checked.
    const Case cases[] = {
        { 0x0, false, false, Qt::Unchecked, Qt::Unchecked },
        { 0x7, true, false, Qt::Checked, Qt::Unchecked },
        { 0x18, false, true, Qt::Unchecked, Qt::PartiallyChecked },
        { 0x38, false, true, Qt::Unchecked, Qt::Checked },
        { 0x1000, true, true, Qt::PartiallyChecked, Qt::PartiallyChecked },
    };
    SyncFileOptionModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        model.setFileType(c.mask);
        EXPECT_EQ(model.isDocumentSelected(), c.document);
        EXPECT_EQ(model.isPictureSelected(), c.picture);
        EXPECT_EQ(model.isOfficeSelected(), c.office);
        EXPECT_EQ(model.isMediaSelected(), c.media);
    }
}

TEST(SyncFileOptionModel, GroupChangeAnnouncesOnceAndCancelRestoresTheRule)
{
    SyncFileOptionModel model;
    const auto rule = model.getSyncRule();
    QSignalSpy changed(&model, &SyncFileOptionModel::signal_modelChanged);
    QSignalSpy updated(&model, &SyncFileOptionModel::signal_modelUpdated);
    QSignalSpy ruleChanged(rule.data(), &vl::model::SyncRule::signal_changed);

    // Three bits change at once, but the views, the bridge and the rule's listeners must hear of
    // it one time each, not once per bit.
    model.selectOfficeFiles(true);
    EXPECT_EQ(model.getFileType(), 0x7);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<vl::model::SFOM_changed_t>(), vl::model::SFOM_FILE_TYPE);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(ruleChanged.count(), 1);

    // The size filter is set before the save and changed after it. The answer queued below carries
    // file categories alone, so "1024" can come back just from the state the model kept when it
    // saved.
    rule->setSizeFilter(true, QStringLiteral("1024"));
    model.forceSave();
    model.selectOfficeFiles(false);
    model.selectVideoFiles(true);
    rule->setSizeFilter(false, QString());
    vlSyncControl_Reset();
    vlSyncControl_QueueApiResult("vlSync_File_GetFileTypeToSync", L"", 1, 0x7);
    model.cancelModifications();
    // The rule has to be restored inside the same object. Code that holds the pointer from
    // getSyncRule would otherwise keep looking at a rule the model no longer uses.
    EXPECT_EQ(model.getSyncRule(), rule);
    EXPECT_EQ(model.getFileType(), 0x7);
    EXPECT_TRUE(rule->isSizeFilterSelected());
    EXPECT_EQ(rule->getSizeFilter(), "1024");
    EXPECT_TRUE(rule->isDocSelected());
    EXPECT_FALSE(rule->isVideoSelected());
    // This test has no fixture to clean up after it, and the recorder is shared, so leftover calls
    // or answers are dropped here before another test runs.
    vlSyncControl_Reset();
}

TEST(SyncMailOptionsModel, UnsupportedKindIsStoredOffButStillAnnounced)
{
    SyncMailOptionsModel model;
    QSignalSpy changed(&model, &SyncMailOptionsModel::signal_modelChanged);
    QSignalSpy ruleChanged(model.getSyncRule().data(), &vl::model::SyncRule::signal_changed);
    // A new model has no supported kinds set, so the request to switch contacts on is stored as
    // off. The change is announced all the same.
    model.syncContact(true);
    EXPECT_FALSE(model.isContactToSync());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<vl::model::SMOM_changed_t>(), vl::model::SMOM_CONTACT);

    // Setting an item type directly alters the rule, which brings its count to 2, but raises no
    // model change, so a connected bridge would write nothing.
    model.syncItemType(0x8, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ruleChanged.count(), 2);
    EXPECT_EQ(SyncMailOptionsModel::getSourceTag("Outlook"), "QT_SYNC_IHM_TASK_NONE");
    EXPECT_EQ(SyncMailOptionsModel::getSourceTag("windows_mail"), "QT_SYNC_SOURCE_PIM_WINDOWS_MAILCONTACTCALENDAR_TAG");
}

} // namespace
