// The sync line's hand-over to its sibling executable: the program, and the
// argument text that the sibling decrypts, byte for byte.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/AppController.h"
#include "core/CryptoModule.h"
#include "core/DetachedProcess.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"

#include <openssl/evp.h>

namespace {

using vl::controller::AppController;
using vl::core::VlApplication;

// What the sibling does: hex to bytes, AES-128-ECB with the shared key, the
// zero padding of the last block removed.
QByteArray decryptHandOver(const QString& hex)
{
    // Two hex digits make one byte, so the 32 digits of a block become the 16 bytes the cipher
    // works on.
    const QByteArray cipher = QByteArray::fromHex(hex.toLatin1());
    const QByteArray key = vl::core::CryptoModule::handOverKey();
    // A decrypt update may write up to one block more than it is given, so the buffer is 16 bytes
    // longer than the cipher text. The truncate below cuts the rest off again.
    QByteArray plain(cipher.size() + 16, '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(
        context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    // The last block is filled with zeros, not with the padding OpenSSL expects by default. Left
    // on, the final step would look for that padding and fail on a correct text.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
        reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()));
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    plain.truncate(written + last);
    // Zero padding leaves no length behind, so trailing zeros are taken as filling. A text that
    // itself ended in a zero byte would come back shorter; the argument text ends in a flag.
    while (plain.endsWith('\0'))
        plain.chop(1);
    return plain;
}

// Puts the program on the sync line with a made drive as its install path. A test then logs in,
// builds an AppController and calls one of its slots; what the controller tried to start is read
// from started.
class HandOver : public vl::test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        branding = vl::test::installTestBranding();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        installPath = makeDrive(QStringLiteral("KEY"), false);
        vl::core::InstallPathSingleton::setInstallPath(installPath, false);
    }

    // Puts the profile straight into the shared login model, with no login run. Call it before the
    // hand-over, which takes the name, the password and the online flag from there.
    void logIn(const QString& name, const QString& password, bool online = false)
    {
        auto profile = QSharedPointer<vl::model::ProfileModel>::create();
        profile->setProfileName(name);
        profile->setProfilePassword1(password);
        profile->setUseOnlineAccount(online);
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    }

    // The hand-over's single argument, decrypted.
    QByteArray handedOver() const
    {
        // Anything but one start with one argument gives an empty result. It differs from the
        // texts the tests expect, so they fail on the comparison instead of reading past an empty
        // list.
        if (started.size() != 1 || started.first().arguments.size() != 1)
            return {};
        const QString argument = started.first().arguments.first();
        const QString prefix = QStringLiteral("--cryptedcmd=");
        if (!argument.startsWith(prefix))
            return {};
        return decryptHandOver(argument.mid(prefix.size()));
    }

    QSharedPointer<vl::test::TestBranding> branding;
    QString installPath;
};

// The Part's example: profile Work without a password, after the setup wizard.
TEST_F(HandOver, AfterSetupCarriesTheProfileAndTheDataPath)
{
    logIn(QStringLiteral("Work"), QString());
    AppController controller;
    controller.slot_setupDone();

    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().program, installPath + QStringLiteral("/My Backup/VelmoraBackup.app"));
    const QString argument = started.first().arguments.value(0);
    EXPECT_TRUE(argument.startsWith(QStringLiteral("--cryptedcmd=")));
    // The prefix --cryptedcmd= is 13 characters long, so mid(13) is the hex alone. Decoding takes
    // either case, so a round trip would not notice lower-case digits; this line does.
    EXPECT_EQ(argument.mid(13), argument.mid(13).toUpper());
    // One 16-byte block is 32 hex digits, so any other remainder means a broken block.
    EXPECT_EQ(argument.mid(13).size() % 32, 0);
    // The leading space belongs to the text, and an empty password is still passed as an empty
    // pair of quotes.
    EXPECT_EQ(handedOver(),
        QByteArray(" --start --profile=\"Work\" --pwd=\"\" --datapath=\"") + installPath.toUtf8()
            + "\" --skipFirstLogPanel --skipSplashscreen");
    EXPECT_TRUE(vl::core::VlApplication::isQuitRequested());
}

TEST_F(HandOver, U3HasNoDataFolderLevelAndEndsWithTheU3Flag)
{
    // With U3 set, the program is looked for directly in the install path, without the "My Backup"
    // folder of the test above.
    branding->setIsU3(true);
    logIn(QStringLiteral("Work"), QStringLiteral("secret1"), true);
    AppController controller;
    // Called directly and not through slot_setupDone(), so --skipFirstLogPanel is missing from the
    // expected text.
    controller.syncMFC();

    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().program, installPath + QStringLiteral("/VelmoraBackup.app"));
    EXPECT_EQ(handedOver(),
        QByteArray(" --start --profile=\"Work\" --pwd=\"secret1\" --datapath=\"") + installPath.toUtf8()
            + "\" --skipSplashscreen --useOnlineAccount --u3");
}

TEST_F(HandOver, FlagsComeInTheirOrder)
{
    struct Case {
        const char* name;
        bool setupDone;
        bool online;
        bool u3;
        const char* tail;
    };
    // --skipSplashscreen comes in every row; the other three flags depend on their switches. The
    // last row sets them all and so fixes the order among them.
    const Case cases[] = {
        { "plain login", false, false, false, " --skipSplashscreen" },
        { "after setup", true, false, false, " --skipFirstLogPanel --skipSplashscreen" },
        { "online", false, true, false, " --skipSplashscreen --useOnlineAccount" },
        { "everything", true, true, true, " --skipFirstLogPanel --skipSplashscreen --useOnlineAccount --u3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppController::handOverArguments(
                      QStringLiteral("P"), QStringLiteral("pw\"d"), QStringLiteral("/K"), c.setupDone, c.online, c.u3),
            QStringLiteral(" --start --profile=\"P\" --pwd=\"pw\"d\" --datapath=\"/K\"") + QLatin1String(c.tail));
    }
}

TEST_F(HandOver, BlockEdgesRoundTrip)
{
    struct Case {
        const char* name;
        int bytes;
        int hexDigits;
    };
    // Sizes round up to whole 16-byte blocks: 15 bytes fill one block, 32 digits, and 33 bytes
    // need three, 96 digits. 32 bytes stay at 64 digits, since zero padding adds no extra block to
    // a full one. 992 digits are 31 blocks, or 496 bytes, so the limit can be no higher than that.
    const Case cases[] = { { "one block short", 15, 32 }, { "two blocks exactly", 32, 64 }, { "one byte over", 33, 96 },
        { "largest accepted", AppController::kMaxHandOverBytes, 992 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The letter x is one byte in UTF-8, so the character count is also the byte count.
        const QString plain = QString(c.bytes, QLatin1Char('x'));
        const QString hex = vl::core::CryptoModule::encryptHandOver(plain, vl::core::CryptoModule::handOverKey());
        EXPECT_EQ(hex.size(), c.hexDigits);
        EXPECT_EQ(decryptHandOver(hex), plain.toUtf8());
    }
}

TEST_F(HandOver, MultiByteTextsRoundTrip)
{
    // The name has 6 characters but 11 bytes in UTF-8 (1+1+2+1+3+3). Blocks sized by characters
    // would cut the text.
    const QString name = QStringLiteral("Zo\u00eb \u65e5\u672c");
    logIn(name, QStringLiteral("p\u00e4ss"));
    AppController controller;
    controller.syncMFC();
    EXPECT_TRUE(
        handedOver().contains(QStringLiteral(" --profile=\"Zo\u00eb \u65e5\u672c\" --pwd=\"p\u00e4ss\"").toUtf8()));
}

TEST_F(HandOver, TooLongATextIsRefusedNotCut)
{
    // The name's 480 bytes and the 21 around it, from --start to its closing quote, already make
    // 501, more than the 496 that 992 hex digits can hold.
    logIn(QString(480, QLatin1Char('n')), QStringLiteral("pw"));
    AppController controller;
    controller.slot_loginDone();
    // Nothing is started with a shortened text: the user gets one critical message and the program
    // quits.
    EXPECT_TRUE(started.isEmpty());
    ASSERT_EQ(windows->criticals.size(), 1);
    EXPECT_TRUE(vl::core::VlApplication::isQuitRequested());
}

// The sibling cannot be started (missing from the drive): the person is told,
// with the program's own English words when the engine has no text for them,
// before the login window closes; the program then ends as before.
TEST_F(HandOver, AFailedStartIsReportedBeforeTheWindowCloses)
{
    struct Case {
        const char* name;
        const wchar_t* translation; // the engine's text for the notice
        const char* expected;
    };
    const Case cases[] = {
        { "engine without the text", L"", "The synchronisation program could not be started." },
        { "engine with a text", L"Sync did not start.", "Sync did not start." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The quit request is static and the case before has set it. Without the reset the check
        // at the end would pass by itself.
        VlApplication::resetQuitRequest();
        windows = vl::test::installFakeWindows();
        started.clear();
        // Records the attempt and then answers false, which is how a program that could not be
        // started looks to the controller.
        vl::core::DetachedProcess::setStarter(
            [this](const QString& program, const QStringList& arguments, const QString&, const QByteArray& input) {
                started.append({ program, arguments, input });
                return false;
            });
        vlBackupControl_SetTranslation(L"SYNC_PROGRAM_START_FAILED", c.translation);
        VlApplication::commandLine.parse(
            { QStringLiteral("VelmoraSync"), QStringLiteral("--datapath=") + installPath });
        AppController controller;
        emit vl::core::AppActionController::getInstance()->signal_engineAppStarted();
        // The first window comes from the event loop some time after the engine's notice, so the
        // test waits for it.
        ASSERT_TRUE(waitUntil([&] { return !windows->made.isEmpty(); }));
        // A drive with a sync engine opens on the login window.
        const QPointer<vl::test::FakeWindow> login = windows->last(QStringLiteral("login"));
        ASSERT_TRUE(login) << windows->made.join(QLatin1Char(',')).toStdString();
        logIn(QStringLiteral("Work"), QString());
        // Starts at -1 to tell three outcomes apart: -1 if the window never closed, 0 if it closed
        // before the report, 1 if the report came first.
        qsizetype reportedWhenClosed = -1;
        QObject::connect(login.data(), &vl::test::FakeWindow::signal_windowClosed, login.data(),
            [&] { reportedWhenClosed = windows->criticals.size(); });

        emit login->signal_loginDone();

        ASSERT_EQ(started.size(), 1);
        ASSERT_EQ(windows->criticals.size(), 1);
        const QString text = windows->criticals.first().second;
        EXPECT_TRUE(text.startsWith(QLatin1String(c.expected))) << text.toStdString();
        // The message also names the program that did not start, whichever wording is used.
        EXPECT_TRUE(text.contains(started.first().program)) << text.toStdString();
        EXPECT_EQ(reportedWhenClosed, 1);
        EXPECT_TRUE(VlApplication::isQuitRequested());
        // Deletes the released windows while this case's controller and counter still exist,
        // before the next case installs a new factory.
        vl::test::flushDeletions();
    }
}

// A start that succeeds says nothing.
TEST_F(HandOver, AStartedSiblingIsNotReported)
{
    logIn(QStringLiteral("Work"), QString());
    AppController controller;
    controller.slot_loginDone();
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(windows->criticals.isEmpty());
}

} // namespace
