#include "core/BrandingSingleton.h"
#include "core/BrisaulBranding.h"
#include "core/DudodoZudevBranding.h"
#include "core/OmbrixBranding.h"
#include "core/TovenkBranding.h"
#include "core/VadidoVurerBranding.h"
#include "core/VelmoraBackupBranding.h"
#include "core/VelmoraSyncBranding.h"
#include "core/ZudiraDuriraBranding.h"

#include "EngineFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>

using vl::branding::BrandingSingleton;
using vl::branding::IBranding;
using vl::engine::control::callsOf;

namespace {

class BrandingTest : public vl::test::EngineFixture
{
protected:
    // The singleton outlives a single test, so its branding is dropped here, before the base
    // fixture takes down its own part.
    void TearDown() override
    {
        BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    // Queues the engine's next application info answer. It has to be called before init, because
    // the question is asked during init.
    static void answerAlias(const QString& alias)
    {
        vlBackupControl_QueueAnswer(
            "vlAPP_GetAppInfo", wide(QStringLiteral("<appInfo alias=\"%1\" branding=\"OTHER\"/>").arg(alias)).c_str());
    }
    // Reads back a tag from the engine's side. fromWCharArray copies the text, so the result does
    // not depend on the engine's buffer.
    static QString metaTag(const char* name)
    {
        return QString::fromWCharArray(vlBackupControl_GetMetaTag(wide(QLatin1String(name)).c_str()));
    }
};

// A dynamic_cast also succeeds for classes derived from T, so a true result means "T or a
// subclass". An empty pointer gives false.
template <class T> bool isA(const QSharedPointer<IBranding>& branding) { return dynamic_cast<T*>(branding.data()); }

} // namespace

TEST_F(BrandingTest, InitChoosesTheBrandingOfTheProductIdentifier)
{
    using Check = bool (*)(const QSharedPointer<IBranding>&);
    struct Case {
        const char* productId;
        Check exactClass;
        const char* brandingName;
    };
    // PELLUN shares the class of the plain backup edition but keeps its own name. The lower-case
    // identifier, the empty one and the unknown SOMEONE all end up as VELMORAONLINE.
    const Case cases[] = {
        { "VELMORASYNC", &isA<vl::branding::VelmoraSyncBranding>, "VELMORASYNC" },
        { "VELMORAONLINE", &isA<vl::branding::VelmoraBackupBranding>, "VELMORAONLINE" },
        { "BRISAUL", &isA<vl::branding::BrisaulBranding>, "BRISAUL" },
        { "TOVENK", &isA<vl::branding::TovenkBranding>, "TOVENK" },
        { "VADIDOVURER", &isA<vl::branding::VadidoVurerBranding>, "VADIDOVURER" },
        { "DUDODOZUDEV", &isA<vl::branding::DudodoZudevBranding>, "DUDODOZUDEV" },
        { "ZUDIRADURIRA", &isA<vl::branding::ZudiraDuriraBranding>, "ZUDIRADURIRA" },
        { "OMBRIX", &isA<vl::branding::OmbrixBranding>, "OMBRIX" },
        { "PELLUN", &isA<vl::branding::VelmoraBackupBranding>, "PELLUN" },
        { "velmoraonline", &isA<vl::branding::VelmoraBackupBranding>, "VELMORAONLINE" },
        { "", &isA<vl::branding::VelmoraBackupBranding>, "VELMORAONLINE" },
        { "SOMEONE", &isA<vl::branding::VelmoraBackupBranding>, "VELMORAONLINE" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId);
        BrandingSingleton::init(c.productId, "/Applications/VelmoraBackup.app");
        const auto branding = BrandingSingleton::getBranding();
        ASSERT_TRUE(branding);
        EXPECT_TRUE(c.exactClass(branding));
        EXPECT_EQ(branding->getBrandingName(), c.brandingName);
        // A second request must return the same object, not a new one built for each caller.
        EXPECT_EQ(BrandingSingleton::getBranding(), branding);
    }
    // The plain backup edition is no OEM brand.
    BrandingSingleton::init("SOMEONE", "/Applications/VelmoraBackup.app");
    // The positive check in the table would also accept a subclass of the backup branding, so the
    // brand classes are ruled out one by one.
    EXPECT_FALSE(isA<vl::branding::TovenkBranding>(BrandingSingleton::getBranding()));
    EXPECT_FALSE(isA<vl::branding::BrisaulBranding>(BrandingSingleton::getBranding()));
}

// The alias is matched exactly: MANAGER and DESKTOP in capitals select a role, while other
// spellings and an empty alias select neither. The application name is the last part of the path
// given to init, so "/Volumes/KEY/Vurozi.app" gives "Vurozi.app", and that name is also what the
// engine is asked about.
TEST_F(BrandingTest, PersonalityComesFromTheEngineAliasOfTheBundle)
{
    struct Case {
        const char* alias;
        bool manager;
        bool desktop;
    };
    const Case cases[] = {
        { "MANAGER", true, false },
        { "DESKTOP", false, true },
        { "manager", false, false },
        { "Desktop", false, false },
        { "", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        // Cleared for each row, so that the single call expected below is the one made by this
        // row's init.
        vlBackupControl_ClearJournal();
        answerAlias(c.alias);
        BrandingSingleton::init("TOVENK", "/Volumes/KEY/Vurozi.app");
        const auto branding = BrandingSingleton::getBranding();
        EXPECT_EQ(branding->isBackupManager(), c.manager);
        EXPECT_EQ(branding->isBackupDesktop(), c.desktop);
        EXPECT_EQ(branding->getApplicationName(), "Vurozi.app");
        const auto asked = callsOf("vlAPP_GetAppInfo");
        // Must be an ASSERT: front() on an empty list is undefined. One call also shows that
        // reading both role flags does not ask the engine again.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(journalArgument(asked.front(), 0), "Vurozi.app");
        // The tag carries the alias as the engine gave it, even when it selects no role, as with
        // "manager".
        EXPECT_EQ(metaTag("APPALIAS"), c.alias);
    }
}

TEST_F(BrandingTest, AnUnusableEngineAnswerMeansTheBackupApplication)
{
    // The XML is cut off in the middle of its first element, so no alias can be read from it; init
    // must still finish and leave both role flags false.
    vlBackupControl_QueueAnswer("vlAPP_GetAppInfo", L"<appInfo");
    BrandingSingleton::init("VELMORAONLINE", "/Applications/VelmoraBackup.app");
    EXPECT_FALSE(BrandingSingleton::getBranding()->isBackupManager());
    EXPECT_FALSE(BrandingSingleton::getBranding()->isBackupDesktop());
}

// The sync edition makes no engine call for its alias and sends the fixed tag BACKUP.
TEST_F(BrandingTest, SyncEditionNeverAsksForAnAlias)
{
    BrandingSingleton::init("VELMORASYNC", "/Applications/VelmoraSync.app");
    const auto branding = BrandingSingleton::getBranding();
    EXPECT_TRUE(callsOf("vlAPP_GetAppInfo").empty());
    EXPECT_EQ(metaTag("APPALIAS"), "BACKUP");
    EXPECT_EQ(branding->getProductLine(), IBranding::PRODUCT_LINE_SYNC);
    EXPECT_EQ(branding->getProductLineStr(), "SYNC");
    // The name comes from the running executable, here the test program, and not from the bundle
    // path passed to init.
    EXPECT_EQ(branding->getApplicationName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TEST_F(BrandingTest, U3MetaTagIsSentOnlyWhenSwitchedOnForABackupEdition)
{
    BrandingSingleton::init("BRISAUL", "/Volumes/U3/VelmoraBackup.app");
    const auto branding = BrandingSingleton::getBranding();
    // Off is tried first, while no tag has been sent yet; switching on afterwards is what makes
    // the tag appear.
    branding->setIsU3(false);
    EXPECT_FALSE(branding->isU3());
    EXPECT_TRUE(metaTag("ISU3").isEmpty());
    branding->setIsU3(true);
    EXPECT_TRUE(branding->isU3());
    EXPECT_EQ(metaTag("ISU3"), "U3");
}

TEST_F(BrandingTest, EachBrandAnswersItsOwnValues)
{
    // Expected answers for one product identifier. Some columns serve two getters: autoMinimise
    // also stands for autoMainScreen, and skipBasicOptions for autoInstallBackupManager. A brand
    // in which such a pair differs needs a new column.
    struct Case {
        const char* productId;
        int productLine;
        const char* dataFolder;
        const char* splash;
        const char* pleaseWait;
        const char* trayIcon;
        int minimumPassword;
        bool autoMinimise;
        bool showVideo;
        int defaultTab;
        int languages;
        bool skipBasicOptions;
        const char* managerInstalledIcon;
        bool hasWebSite;
    };
    // Paths are compared as text, so ":res/" and ":/res/" count as different values here and must
    // be written just as the branding returns them.
    const Case cases[] = {
        { "VELMORAONLINE", 1, "My Backup", ":/res/images/Backup/00_splash_mac.png", ":/res/images/Backup/wait.png",
            ":/res/images/icone_backup_box.png", 6, false, true, 0, 0, false,
            ":res/images/Backup/vlBackupManagerInstalled.png", false },
        { "VELMORASYNC", 2, "VelmoraData", ":/res/images/velmorasyncv9_splash.bmp", ":/res/images/pleasewait_v9.png",
            ":/res/images/sync.png", 4, false, true, 0, 0, false, ":res/images/Backup/vlBackupManagerInstalled.png",
            false },
        { "BRISAUL", 1, "My Backup", ":res/images/Brisaul/BrisaulBackupSplashScreen.png",
            ":/res/images/Brisaul/wait-brisaul.png", ":/res/images/icone_backup_box.png", 6, false, true, 0, 0, false,
            ":res/images/Backup/vlBackupManagerInstalled.png", true },
        { "TOVENK", 1, "My Backup", ":res/images/Tovenk/backup-splash.png", ":/res/images/Tovenk/wait2.png",
            ":/res/images/icone_backup_box.png", 6, true, false, 2, 4, true, ":res/images/vlBackupManagerInstalled.png",
            true },
        { "ZUDIRADURIRA", 1, "My Backup", ":res/images/Tovenk/backup-splash.png", ":/res/images/Tovenk/wait2.png",
            ":/res/images/icone_backup_box.png", 6, true, false, 2, 4, true, ":res/images/vlBackupManagerInstalled.png",
            true },
        { "OMBRIX", 1, "My Backup", ":res/images/Ombrix/backup-splash.png", ":/res/images/Ombrix/wait.png",
            ":/res/images/icone_backup_box.png", 6, true, false, 0, 0, false,
            ":res/images/vlBackupManagerInstalled.png", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId);
        BrandingSingleton::init(c.productId, "/Applications/VelmoraBackup.app");
        const auto b = BrandingSingleton::getBranding();
        EXPECT_EQ(b->getProductLine(), c.productLine);
        EXPECT_EQ(b->getDataFolderName(), c.dataFolder);
        EXPECT_EQ(b->getSplashScreen(), c.splash);
        EXPECT_EQ(b->getPleaseWait(), c.pleaseWait);
        EXPECT_EQ(b->getSysTrayIcon(), c.trayIcon);
        EXPECT_EQ(b->getMinimumSizePassword(), c.minimumPassword);
        EXPECT_EQ(b->autoMinimise(), c.autoMinimise);
        EXPECT_EQ(b->autoMainScreen(), c.autoMinimise);
        EXPECT_EQ(b->showVideo(), c.showVideo);
        EXPECT_EQ(b->getMainWindowDefaultTab(), c.defaultTab);
        // Only the number of entries is compared; 0 means an empty map. The entries themselves are
        // checked in the language test below.
        EXPECT_EQ(b->supportedLanguage().size(), c.languages);
        EXPECT_EQ(b->skipBasicOptions(), c.skipBasicOptions);
        EXPECT_EQ(b->autoInstallBackupManager(), c.skipBasicOptions);
        EXPECT_EQ(b->getBackupManagerIcon(true), c.managerInstalledIcon);
        EXPECT_EQ(b->useBackupManager(), c.productLine == 1);
        EXPECT_EQ(!b->getWebSite().isEmpty(), c.hasWebSite);
        EXPECT_FALSE(b->getWebSite().contains('/'));
    }
}

TEST_F(BrandingTest, BackupEditionsUseTheirOwnWindowFrames)
{
    BrandingSingleton::init("OMBRIX", "/Applications/VelmoraBackup.app");
    // The flags are compared as whole integers, so one flag too many or too few fails. The two
    // sync values further down differ only in bit 0x4000, which the window has and the popup
    // lacks.
    EXPECT_EQ(int(BrandingSingleton::getBranding()->getWindowBorderPolicy()), 0x1);
    EXPECT_EQ(int(BrandingSingleton::getBranding()->getPopupBorderPolicy()), 0x2001003);
    BrandingSingleton::init("VELMORASYNC", "/Applications/VelmoraSync.app");
    EXPECT_EQ(int(BrandingSingleton::getBranding()->getWindowBorderPolicy()), 0x4801);
    EXPECT_EQ(int(BrandingSingleton::getBranding()->getPopupBorderPolicy()), 0x801);
}

TEST_F(BrandingTest, TovenkOffersFourLanguages)
{
    // The map is read through VADIDOVURER; the table above checks TOVENK's own count of four. Keys
    // and texts must both match, and the keys have gaps, so they cannot be taken as list
    // positions.
    BrandingSingleton::init("VADIDOVURER", "/Applications/VelmoraBackup.app");
    const QMap<int, QString> expected{ { 0, "EN" }, { 5, "ES" }, { 6, "FR" }, { 10, "PT" } };
    EXPECT_EQ(BrandingSingleton::getBranding()->supportedLanguage(), expected);
    EXPECT_EQ(BrandingSingleton::getBranding()->getBackupManagerIcon(false), ":res/images/vlBackupManagerInstall.png");
}

TEST_F(BrandingTest, StyleSheetsAreTheCompiledInSheetsInOrder)
{
    // Registers the compiled-in files explicitly, since resources linked from a static library may
    // otherwise be left out. The macro does not work inside a namespace, which is one reason to
    // keep this test outside the unnamed one.
    Q_INIT_RESOURCE(styleSheets);
    const auto sheet = [](const char* name) {
        QFile file(QStringLiteral(":/res/StyleSheet/") + QLatin1String(name));
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
        // that returns a value. The file name is added to the message to show which sheet is
        // absent.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromLatin1(file.readAll());
    };
    const QString common = sheet("StyleSheet_Common.qss") + sheet("StyleSheet_CommonMac.qss");
    // In a style sheet the later of two equally specific rules wins. The order therefore runs from
    // general to particular: common, common for the Mac, backup, backup for the Mac, and last the
    // sheet of the brand.
    const QString backup = common + sheet("StyleSheet_Backup_v3.qss") + sheet("StyleSheet_Backup_Mac_v3.qss");
    struct Case {
        const char* productId;
        QString expected;
    };
    const Case cases[] = {
        { "VELMORASYNC", common + sheet("StyleSheet_Sync_Velmora.qss") },
        { "VELMORAONLINE", backup },
        { "BRISAUL", backup + sheet("StyleSheet_Backup_Brisaul.qss") },
        { "DUDODOZUDEV", backup + sheet("StyleSheet_Backup_Tovenk.qss") },
        { "OMBRIX", backup + sheet("StyleSheet_Backup_Ombrix.qss") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId);
        BrandingSingleton::init(c.productId, "/Applications/VelmoraBackup.app");
        EXPECT_EQ(BrandingSingleton::getBranding()->getStyleSheet(), c.expected);
    }
    // The comparisons above would also hold if the sheets were empty, so known pieces of text are
    // looked for. The panel name has to be in the Tovenk sheet and absent from the Brisaul one.
    EXPECT_TRUE(common.contains("rgb(233, 71, 8)"));
    EXPECT_TRUE(sheet("StyleSheet_Backup_Tovenk.qss").contains("onlineImagePnl"));
    EXPECT_FALSE(sheet("StyleSheet_Backup_Brisaul.qss").contains("onlineImagePnl"));
}

// One branding of each picture set.
const char* const kPictureBrandings[] = { "VELMORAONLINE", "VELMORASYNC", "BRISAUL", "TOVENK", "OMBRIX" };

TEST_F(BrandingTest, EveryPictureABrandingNamesIsCompiledIn)
{
    // Both resource sets are registered before any lookup; a picture from an unregistered set
    // would be reported as not existing.
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    for (const char* productId : kPictureBrandings) {
        SCOPED_TRACE(productId);
        BrandingSingleton::init(productId, "/Applications/VelmoraBackup.app");
        const auto b = BrandingSingleton::getBranding();
        // Both states of the manager icon are included, since the argument selects a different
        // picture.
        for (const QString& picture : { b->getSplashScreen(), b->getPleaseWait(), b->getSysTrayIcon(),
                 b->getBackupManagerIcon(true), b->getBackupManagerIcon(false) })
            EXPECT_TRUE(QFile::exists(picture)) << picture.toStdString();
    }
}

// An opaque splash picture is shown as loaded: the splash screen copies the
// desktop behind it, a slow read from the window system, only for a picture
// with an alpha channel.
TEST_F(BrandingTest, SplashPicturesLoadWithoutAnAlphaChannel)
{
    // Registered again here, because a test can be run alone or in another order.
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    for (const char* productId : kPictureBrandings) {
        SCOPED_TRACE(productId);
        BrandingSingleton::init(productId, "/Applications/VelmoraBackup.app");
        const QImage picture(BrandingSingleton::getBranding()->getSplashScreen());
        // A picture that failed to load also reports no alpha channel, so without this check a
        // missing file would pass the next line.
        ASSERT_FALSE(picture.isNull());
        EXPECT_FALSE(picture.hasAlphaChannel());
    }
}
