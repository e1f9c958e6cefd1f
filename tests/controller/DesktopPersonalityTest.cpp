// The desktop personality: the installer's language file and the start-up
// of a desktop branding up to its setup wizard.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "WithoutFileRights.h"
#include "controller/DesktopAppController.h"
#include "controller/DesktopInstallerInfo.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"

#include <QFile>
#include <QTimer>

#include <unistd.h>

namespace {

using vl::tools::DesktopInstallerInfo;

class DesktopPersonality : public vl::test::ControllerFixture
{
protected:
    // Truncates, so each call replaces the file of the call before. The file is closed when the
    // function returns, so the bytes are on disk before anyone reads the path.
    QString writeLanguageFile(const QByteArray& content)
    {
        const QString path = folder.filePath(QStringLiteral("lang.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
};

TEST_F(DesktopPersonality, LanguageFileTable)
{
    struct Case {
        const char* name;
        QByteArray content; // written as is
        const char* expected;
    };
    // The number has to match exactly: 1036 gives FR, while a leading zero, a space or a line
    // break after it gives EN. Only what follows a NUL byte is ignored. That row passes its
    // length, 8 (four digits, the NUL, three letters), because a QByteArray made from the bare
    // literal would end at the NUL and test nothing new.
    const Case cases[] = {
        { "English (US)", "1033", "EN" }, { "English (UK)", "2057", "EN" }, { "French", "1036", "FR" },
        { "Italian", "1040", "IT" }, { "German", "1031", "GE" }, { "Spanish", "1034", "ES" },
        { "simplified Chinese", "2052", "SC" }, { "Japanese", "81", "JP" }, { "Hong Kong Chinese", "3076", "ZH" },
        { "Arabic", "1025", "AR" }, { "Danish", "1030", "DA" }, { "Korean", "82", "KO" }, { "Russian", "7", "RU" },
        { "Portuguese", "2070", "PT" }, { "Dutch", "1043", "NL" }, { "Norwegian", "1044", "NO" },
        { "Polish", "1045", "PL" }, { "Swedish", "46", "SV" }, { "Turkish", "1055", "TR" }, { "Czech", "1029", "CS" },
        { "empty", "", "EN" }, { "not in the table", "1041", "EN" }, { "garbage", "\xff\xfe garbage", "EN" },
        { "line break after the number", "1036\n", "EN" }, { "space after the number", "1036 ", "EN" },
        { "text after a NUL byte", QByteArray("1036\0xyz", 8), "FR" }, { "leading zero", "01036", "EN" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeLanguageFile(c.content);
        EXPECT_EQ(DesktopInstallerInfo(QFileInfo(path)).getLanguage(), QLatin1String(c.expected));
    }
}

TEST_F(DesktopPersonality, MissingFileOrAFolderGivesEnglish)
{
    DesktopInstallerInfo info;
    // With no file set the language is empty, not English; English is the answer for a file that
    // was set but cannot be used.
    EXPECT_TRUE(info.getLanguage().isEmpty());
    info.setFile(QFileInfo(folder.filePath(QStringLiteral("missing/lang.txt"))));
    EXPECT_EQ(info.getLanguage(), QLatin1String("EN"));

    // A folder under the file's name exists, so a check for existence alone would let it through.
    const QString asFolder = folder.filePath(QStringLiteral("folder/lang.txt"));
    ASSERT_TRUE(QDir().mkpath(asFolder));
    info.setFile(QFileInfo(asFolder));
    EXPECT_EQ(info.getLanguage(), QLatin1String("EN"));
}

TEST_F(DesktopPersonality, UnreadableLanguageFileGivesEnglish)
{
    DesktopInstallerInfo info;
    // Readable, this content would give FR, so EN below can only come from the failed read.
    const QString locked = writeLanguageFile("1036");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // Also as root: this thread reads without the rights to read past permissions.
    const vl::test::WithoutFileRights unprivileged;
    // An assertion that fails returns from the test, and the destructor still gives the thread its
    // rights back.
    ASSERT_TRUE(unprivileged.given());
    // Checks the condition itself: if the file still opened, the result below would say nothing
    // about unreadable files.
    QFile probe(locked);
    ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "this thread still reads files without read permission";
    info.setFile(QFileInfo(locked));
    EXPECT_EQ(info.getLanguage(), QLatin1String("EN"));
}

TEST_F(DesktopPersonality, ApplicationLanguageComesFromBesideTheBundle)
{
    auto branding = vl::test::installTestBranding();
    branding->desktop = true;
    // The bundle is only a path and is never created; the language file is written next to it, in
    // the test's folder.
    vl::core::InstallPathSingleton::setCurrentExecutablePath(folder.filePath(QStringLiteral("Velmora.app")));
    writeLanguageFile("1040");
    vl::controller::DesktopAppController controller;
    EXPECT_EQ(controller.getLocalLanguage(), QLatin1String("IT"));
}

// The desktop branding starts: the installer's language reaches the engine
// and the setup wizard opens on a drive without configuration.
TEST_F(DesktopPersonality, DesktopBrandingStartsUpToItsWizard)
{
    using vl::core::VlApplication;
    // The program's path lies inside the bundle set on the next line, so the command line and the
    // install path agree.
    const QString program = folder.filePath(QStringLiteral("VelmoraBackup.app/Contents/MacOS/VelmoraBackup"));
    vl::core::InstallPathSingleton::setCurrentExecutablePath(folder.filePath(QStringLiteral("VelmoraBackup.app")));
    writeLanguageFile("1031");
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    // Has to be queued before startUp, which does not return until the program has quit.
    vlBackupControl_QueueAnswer("vlAPP_GetAppInfo",
        L"<appInfo name=\"VelmoraBackup.app\" alias=\"DESKTOP\" branding=\"VELMORAONLINE\"/>");

    // Named variables, because argv points into their bytes and temporaries would be gone before
    // startUp reads them.
    QByteArray programBytes = program.toLocal8Bit();
    QByteArray dataPath = (QStringLiteral("--datapath=") + drive).toLocal8Bit();
    char* argv[] = { programBytes.data(), dataPath.data(), nullptr };
    QTimer watchdog;
    QElapsedTimer clock;
    clock.start();
    // Runs inside the event loop of startUp and ends it, either once a window was made or after
    // two minutes. The check for an earlier request keeps a later tick from asking to quit again.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!VlApplication::isQuitRequested() && (!windows->made.isEmpty() || clock.elapsed() > 120000))
            VlApplication::quit(false);
    });
    watchdog.start(10);
    // The count is 2: the null that ends argv is not an argument.
    const int code = VlApplication::startUp(
        QStringLiteral("VELMORAONLINE"), QStringLiteral("3.1"), QStringLiteral("16189"), 2, argv);
    EXPECT_EQ(code, 0);
    // A start that ran into the time limit is caught here, as its list would be empty.
    EXPECT_EQ(windows->made, QStringList { QStringLiteral("setup") });
    // 1031 in the language file is German, so GE shows that the installer's choice got as far as
    // the engine.
    EXPECT_EQ(QString::fromWCharArray(vlBackupControl_GetLanguage()), QLatin1String("GE"));
}

} // namespace
