// A drive whose profile record cannot be read (a pipe, a link or half a file
// where its account file belongs): the program opens the login window, which
// says the drive holds a profile that cannot be opened and why, whatever the
// damage; and the wizard that refuses the name "Home" says it is that profile.

#include "Acceptance.h"

#include <sys/stat.h>

namespace {

using namespace vl::acceptance;

class UnopenedProfile : public Acceptance
{
protected:
    QString accountFile() const { return drive() + QStringLiteral("/profiles/Home/account.xml"); }

    // The person starts the program on the drive and reads the windows.
    void startAndRead(const char* reason)
    {
        const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            ASSERT_NE(waitForWindow("LoginWindow"), nullptr) << "the drive was taken for an empty one";
            EXPECT_EQ(windowNamed("vl::view::BackupSetupWindow"), nullptr);
            auto* notice = waitForWidget<QLabel>("unopenedProfiles");
            ASSERT_NE(notice, nullptr) << "the login window does not say a profile cannot be opened";
            // Read without the marks where a long path may break.
            const QString text = QString(notice->text()).remove(QChar(0x200B));
            EXPECT_TRUE(text.startsWith(engineText("QT_BACKUP_BCKP_PROFILE_CANNOT_BE_OPENED"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\"Home\""))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(reason))) << text.toStdString();

            // A new profile of that name is refused, and the refusal says why.
            ASSERT_TRUE(click("newProfileButton"));
            ASSERT_NE(waitForWindow("vl::view::BackupSetupWindow"), nullptr);
            ASSERT_TRUE(click("checkContrat"));
            ASSERT_TRUE(click("nextButton"));
            ASSERT_TRUE(type("profileNameValue", QStringLiteral("Home")));
            ASSERT_TRUE(click("nextButton"));
            auto* error = waitForWidget<QLabel>("errorTxt");
            ASSERT_NE(error, nullptr);
            const QString refusal = engineText("QT_BACKUP_BCKP_PROFILE_NAME_OF_UNOPENED");
            EXPECT_TRUE(waitFor([&] { return error->text() == refusal; })) << error->text().toStdString();
            windowNamed("vl::view::BackupSetupWindow")->close();
            EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
        });
        EXPECT_EQ(code, 0);
        // The record is left as it was found.
        EXPECT_TRUE(QFileInfo(accountFile()).isSymLink() || QFileInfo::exists(accountFile()));
    }
};

TEST_F(UnopenedProfile, AccountFileThatIsAPipeIsSaid)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(accountFile()).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(accountFile()).constData(), 0600), 0);
    startAndRead("it is not a regular file");
}

TEST_F(UnopenedProfile, AccountFileThatIsALinkIsSaid)
{
    const QString elsewhere = path("elsewhere/account.xml");
    ASSERT_TRUE(writeFile(elsewhere, "<account name=\"Home\"/>"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(accountFile()).path()));
    ASSERT_TRUE(QFile::link(elsewhere, accountFile()));
    startAndRead("it is not a regular file");
}

TEST_F(UnopenedProfile, AccountFileCutInHalfIsSaid)
{
    ASSERT_TRUE(writeFile(accountFile(),
        "<account name=\"Home\" id=\"5f1c0e9a7b3d2c4e6f8a0b1c2d3e4f50\" revision=\"4\" secretsRevision=\"0\" "
        "hint=\"\" salt=\"9a8b7c6d"));
    startAndRead("it is cut short");
}

} // namespace
