// The sync line's setup wizard as its user walks it, started as ./run.sh
// --sync starts it, on the sync engine the demo runs on: welcome (language,
// licence), the profile typed on the keypad, the owner form, the options,
// the services, the first synchronisation that takes the person's files to
// the drive, and the hand-over to the sync program, whose arguments decrypt
// to the profile chosen.

#include "Acceptance.h"

#include "core/CryptoModule.h"
#include "core/DetachedProcess.h"
#include "engine/AppActionController.h"
#include "vlSyncControl.h"

#include <openssl/evp.h>

#include <QProgressBar>

#include <algorithm>
#include <memory>

#include <sys/statvfs.h>

namespace {

using namespace vl::acceptance;

// The hand-over's argument, decrypted as the sync program reads it.
QString decryptHandOver(const QString& hex)
{
    const QByteArray key = vl::core::CryptoModule::handOverKey();
    const QByteArray cipher = QByteArray::fromHex(hex.toLatin1());
    QByteArray plain(cipher.size() + 16, '\0');
    int written = 0;
    int last = 0;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr,
        reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
        reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()));
    EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last);
    plain.truncate(written + last);
    while (plain.endsWith('\0'))
        plain.chop(1);
    return QString::fromUtf8(plain);
}

// The key of the keypad that shows `digit` now (the keys move on every start).
QAbstractButton* keypadKey(QChar digit)
{
    for (int n = 1; n <= 12; ++n)
        if (auto* key = visibleWidget<QAbstractButton>(QStringLiteral("pinButton_%1").arg(n)); key && key->text() == digit)
            return key;
    return nullptr;
}

// A click into a field, with the window brought to the front first, as the
// window system does on a click into a window that is not active.
void clickInto(QWidget* field)
{
    QWidget* window = field->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, 120000)) << "waited for the window to become active";
    }
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
}

// The megabytes used on the drive's file system as `df` says them: the
// blocks the file system keeps for the system are not used.
int usedOn(const QString& drive)
{
    struct statvfs info {
    };
    EXPECT_EQ(statvfs(QFile::encodeName(drive).constData(), &info), 0);
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return static_cast<int>(quint64(info.f_blocks - info.f_bfree) * unit / (1024 * 1024));
}

// The options page's size panel: the estimate in whole megabytes (the file
// selection plus the program's allowance for the data outside the file
// rule), and the drive's capacity and use as its file system tells them.
// `usedBefore` was read before the program read its figures.
void expectSizeFigures(const QString& drive, int megabytes, int usedBefore)
{
    struct statvfs info {
    };
    ASSERT_EQ(statvfs(QFile::encodeName(drive).constData(), &info), 0);
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const auto capacity = static_cast<int>(quint64(info.f_blocks) * unit / (1024 * 1024));
    auto* estimation = waitForWidget<QLabel>("estimation");
    auto* diskInfo = waitForWidget<QLabel>("diskInfo");
    auto* bar = waitForWidget<QProgressBar>("progressBar");
    ASSERT_TRUE(estimation && diskInfo && bar);
    const auto text
        = [](const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); };
    const QString size = QString::number(megabytes);
    EXPECT_TRUE(waitFor([&] { return estimation->text() == text("QT_SYNC_OPTION_FORECAST_BETWEEN").arg(size, size); }))
        << estimation->text().toStdString();
    EXPECT_GT(capacity, 0);
    EXPECT_EQ(bar->maximum(), capacity);
    // The bar is the used space plus the selection; others write to the same
    // disk meanwhile, so the used space is compared to what it was before and
    // after the program read it, give or take some megabytes.
    const int shownUsed = bar->value() - megabytes;
    const int usedAfter = usedOn(drive);
    EXPECT_GE(shownUsed, std::min(usedBefore, usedAfter) - 1024);
    EXPECT_LE(shownUsed, std::max(usedBefore, usedAfter) + 1024);
    EXPECT_EQ(diskInfo->text(), text("QT_SYNC_USED_SPACE").arg(QString::number(shownUsed), QString::number(capacity)));
}

class SyncWizard : public Acceptance
{
protected:
    void SetUp() override
    {
        Acceptance::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        // The person's own files, which the first synchronisation takes to the drive.
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Documents/notes.txt"), notes));
        // The sync executable that takes over is not part of this system.
        vl::core::DetachedProcess::setStarter([this](const QString& program, const QStringList& arguments,
                                                  const QString&, const QByteArray&) {
            handedOverTo = program;
            handedOver = arguments;
            return true;
        });
    }

    void TearDown() override
    {
        vl::core::DetachedProcess::setStarter({});
        Acceptance::TearDown();
    }

    const QByteArray notes = someBytes(20 * 1024 + 3, 7);
    // Markup in what a person types stays text.
    const QString ownerStreet = QStringLiteral("1 <Quai> & \"Rive\"");
    QString handedOverTo;
    QStringList handedOver;
};

TEST_F(SyncWizard, FromWelcomeToTheHandOver)
{
    // A few megabytes to take along, which the options page weighs against the drive.
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/Documents/report.pdf"), someBytes(3 * 1024 * 1024 + 11, 5)));
    // A chosen folder and one nobody chose.
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/Projects/plan.pdf"), someBytes(2 * 1024 * 1024 + 5, 3)));
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/Private/diary.txt"), someBytes(4000, 9)));
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/Documents/Old")));
    // The program reads the drive's figures as it starts.
    const int usedAtTheStart = usedOn(drive());
    // Started on the demo drive, as ./run.sh --sync starts it: the program
    // sits on its drive, which holds no sync configuration yet.
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        ASSERT_NE(waitForWindow("vl::view::SyncSetupWindow"), nullptr) << "the sync wizard did not open";

        // The language follows the choice at once: French, then back to English.
        const auto language = [] { return QString::fromWCharArray(vlBackupControl_GetLanguage()); };
        ASSERT_TRUE(choose("choixLangCB", int(vl::core::LANG_FR)));
        EXPECT_TRUE(waitFor([&] { return language() == QLatin1String("FR"); }));
        ASSERT_TRUE(choose("choixLangCB", int(vl::core::LANG_EN)));
        EXPECT_TRUE(waitFor([&] { return language() == QLatin1String("EN"); }));
        auto* next = waitForWidget<QPushButton>("nextButton");
        ASSERT_NE(next, nullptr);

        // Next waits for the licence; the drive is the one the program runs from.
        EXPECT_FALSE(next->isEnabled());
        ASSERT_TRUE(click("checkContrat"));
        ASSERT_TRUE(click(next));

        // The profile: a name, then the PIN on the keypad, whose keys move.
        ASSERT_NE(waitForWidget("ProfileWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(type("name", QStringLiteral("Travel")));
        for (const char* name : { "password_1", "password_2" }) {
            auto* field = waitForWidget<QLineEdit>(name);
            ASSERT_NE(field, nullptr);
            clickInto(field);
            for (const QChar digit : QStringLiteral("4711")) {
                QAbstractButton* key = keypadKey(digit);
                ASSERT_NE(key, nullptr) << "no key " << digit.toLatin1();
                ASSERT_TRUE(click(key));
            }
            EXPECT_EQ(field->text(), QStringLiteral("4711")) << name;
        }

        // The owner form, from the profile page.
        ASSERT_TRUE(click("objetbutton"));
        auto* owner = waitForWidget("LostAndFoundWidget");
        ASSERT_NE(owner, nullptr);
        ASSERT_TRUE(type("firstName", QStringLiteral("Ada")));
        ASSERT_TRUE(type("lastName", QStringLiteral("Person")));
        ASSERT_TRUE(type("street", ownerStreet));
        ASSERT_TRUE(type("email", QStringLiteral("ada@example.org")));
        ASSERT_TRUE(click("saveButton"));
        EXPECT_TRUE(waitFor([owner] { return !owner->isVisible(); })) << "the owner form stayed open";
        // What the engine was given to keep for a finder of the drive.
        const auto stored = vl::sync::control::callsOf("vlSync_SetLostAnFoundInfo");
        ASSERT_EQ(stored.size(), 1u);
        ASSERT_GE(stored.front().arguments.size(), 8u);
        EXPECT_EQ(stored.front().arguments[0], L"Ada");
        EXPECT_EQ(stored.front().arguments[1], L"Person");
        EXPECT_EQ(stored.front().arguments[2], ownerStreet.toStdWString());
        EXPECT_EQ(stored.front().arguments[7], L"ada@example.org");

        // Next creates the profile on the drive; the options follow.
        ASSERT_TRUE(click(next));
        auto* media = waitForWidget<QCheckBox>("mediaCheckBox");
        ASSERT_NE(media, nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        // A fresh profile takes the documents: the report's 3 MB, and 30 MB
        // the program reckons for the rest.
        expectSizeFigures(drive(), 3 + 30, usedAtTheStart);
        // The folders: the home's own, Documents ticked; the person adds
        // Projects, with 2 MB more.
        ASSERT_TRUE(click("settingFileButton"));
        auto* tree = waitForWidget<QTreeView>("fileTreeView");
        ASSERT_NE(tree, nullptr);
        const auto below = [tree](const QModelIndex& parent, const QString& name) {
            for (int row = 0; row < tree->model()->rowCount(parent); ++row)
                if (const QModelIndex index = tree->model()->index(row, 0, parent); index.data() == name)
                    return index;
            return QModelIndex();
        };
        const auto folder = [&](const QString& name) { return below(tree->model()->index(0, 0), name); };
        const auto state = [](const QModelIndex& index) { return index.data(Qt::CheckStateRole).toInt(); };
        ASSERT_TRUE(waitFor([&] { return folder(QStringLiteral("Private")).isValid(); }))
            << "the tree does not show the home's folders";
        EXPECT_EQ(tree->model()->index(0, 0).data().toString(), QFileInfo(home()).fileName());
        EXPECT_EQ(state(folder(QStringLiteral("Documents"))), int(Qt::Checked));
        EXPECT_EQ(state(folder(QStringLiteral("Private"))), int(Qt::Unchecked));
        // A folder inside a chosen one goes with it, and its tick says so.
        tree->expand(folder(QStringLiteral("Documents")));
        const auto old = [&] { return below(folder(QStringLiteral("Documents")), QStringLiteral("Old")); };
        ASSERT_TRUE(waitFor([&] { return old().isValid(); }));
        EXPECT_EQ(state(old()), int(Qt::Checked));
        for (const Qt::CheckState now : { Qt::Unchecked, Qt::Checked }) {
            clickCheckBox(tree, folder(QStringLiteral("Documents")));
            EXPECT_TRUE(waitFor([&] { return state(folder(QStringLiteral("Documents"))) == int(now); }));
            EXPECT_EQ(state(old()), int(now));
        }
        clickCheckBox(tree, folder(QStringLiteral("Projects")));
        EXPECT_TRUE(waitFor([&] { return state(folder(QStringLiteral("Projects"))) == int(Qt::Checked); }));
        auto* ok = tree->window()->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_NE(ok, nullptr);
        ASSERT_TRUE(click(ok));
        EXPECT_TRUE(waitFor([tree] { return !tree->isVisible(); })) << "the folders window stayed open";
        expectSizeFigures(drive(), 3 + 2 + 30, usedAtTheStart);
        const bool mediaBefore = media->isChecked();
        ASSERT_TRUE(click(media));
        EXPECT_NE(media->isChecked(), mediaBefore);
        ASSERT_TRUE(click(next));

        // The services: no Skype download, then the first synchronisation.
        ASSERT_NE(waitForWidget("ServicesInstallWidget"), nullptr);
        auto* skype = visibleWidget<QCheckBox>(QStringLiteral("installSkypeCheckbox"));
        if (skype && skype->isEnabled() && skype->isChecked()) {
            ASSERT_TRUE(click(skype));
        }
        ASSERT_TRUE(click(next));

        // The run page follows the run to its end and lists the file taken;
        // its open button hands over.
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr);
        EXPECT_TRUE(waitFor([next] { return next->isHidden(); }));
        auto* open = waitForWidget<QPushButton>("openButton");
        ASSERT_NE(open, nullptr) << "the run did not end";
        auto* log = waitForWidget<QAbstractItemView>("syncView");
        ASSERT_NE(log, nullptr);
        const QString listed = home() + QStringLiteral("/Documents/notes.txt");
        EXPECT_TRUE(waitFor([log, &listed] {
            const auto* rows = log->model();
            for (int row = 0; rows && row < rows->rowCount(); ++row)
                for (int column = 0; column < rows->columnCount(); ++column)
                    if (rows->index(row, column).data().toString().contains(listed))
                        return true;
            return false;
        })) << "the run page does not list the file";
        ASSERT_TRUE(click(open));
        EXPECT_TRUE(waitFor([&] { return !handedOver.isEmpty(); })) << "nothing was handed over";
    }, "VELMORASYNC");

    // The profile and the person's file are on the drive, the file encrypted
    // under the PIN: none of its text there, and the engine's restore gives it
    // back byte for byte.
    EXPECT_TRUE(QFileInfo::exists(drive() + QStringLiteral("/VelmoraData/profiles/Travel/files/Documents/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(drive() + QStringLiteral("/VelmoraData/profiles/Travel/files/Projects/plan.pdf")));
    EXPECT_FALSE(QFileInfo::exists(drive() + QStringLiteral("/VelmoraData/profiles/Travel/files/Private")))
        << "a folder nobody chose was synchronised";
    const QByteArray copy = contents(drive() + QStringLiteral("/VelmoraData/profiles/Travel/files/Documents/notes.txt"));
    EXPECT_FALSE(copy.contains(notes.mid(1000, 32))) << "the copy on the drive holds the file's text";
    EXPECT_FALSE(contents(drive() + QStringLiteral("/VelmoraData/profiles/Travel/profile.ini")).contains("4711"));
    vlSync_Start(drive().toStdWString().c_str(), L"velmora", -1);
    vlSync_SetCurentProfile_CheckValidity(L"Travel", -1);
    vlSync_LoadCurrentProfile(L"4711", -1);
    ASSERT_EQ(std::wstring(vlSync_GetLastAPIResult_XML()), L"");
    vlSync_File_StartRestore(path("restored").toStdWString().c_str());
    ASSERT_EQ(std::wstring(vlSync_GetLastAPIResult_XML()), L"");
    // The program's poller may still take the engine's events: the file tells.
    const QString restored = path("restored") + QStringLiteral("/Documents/notes.txt");
    EXPECT_TRUE(waitFor([&] { return contents(restored) == notes; })) << contents(restored).size();
    EXPECT_EQ(code, 0);
    // Nothing went wrong on the way: no message at all.
    EXPECT_EQ(messages.texts(), QStringList {});
    ASSERT_EQ(handedOver.size(), 1) << handedOver.join(QLatin1Char(' ')).toStdString();
    const QString prefix = QStringLiteral("--cryptedcmd=");
    ASSERT_TRUE(handedOver.first().startsWith(prefix));
    const QString plain = decryptHandOver(handedOver.first().mid(prefix.size()));
    EXPECT_TRUE(plain.contains(QStringLiteral("--profile=\"Travel\""))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("--pwd=\"4711\""))) << plain.toStdString();
    const QString onDrive = QDir(drive()).canonicalPath();
    EXPECT_TRUE(plain.contains(QStringLiteral("--datapath=\"") + onDrive + QLatin1Char('"'))) << plain.toStdString();
    EXPECT_TRUE(handedOverTo.startsWith(onDrive)) << handedOverTo.toStdString();

    runAgainInChild("SyncWizard.DISABLED_NextStartFindsTheProfileOnTheDrive");
}

// The next start from the same drive, in a program of its own: the profile
// made in the wizard is there, so the login window opens instead.
TEST_F(SyncWizard, DISABLED_NextStartFindsTheProfileOnTheDrive)
{
    ASSERT_TRUE(inChild());
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        QWidget* login = waitForWindow("LoginWindow");
        ASSERT_NE(login, nullptr) << "no login window on the next start";
        EXPECT_EQ(windowNamed("vl::view::SyncSetupWindow"), nullptr);

        // The owner details given in the wizard are what the owner form shows
        // now. The form runs modally: it is read and left from a timer.
        const char* const fields[] = { "firstName", "lastName", "street", "email", "city" };
        QStringList shown;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* cancel = visibleWidget<QPushButton>(QStringLiteral("cancelButton"));
            if (!cancel || !visibleWidget(QStringLiteral("LostAndFoundWidget")))
                return;
            reader.stop();
            for (const char* name : fields) {
                auto* field = visibleWidget<QLineEdit>(QLatin1String(name));
                shown << (field ? field->text() : QStringLiteral("(no field)"));
            }
            cancel->click();
        });
        reader.start(50);
        ASSERT_TRUE(click("objetbutton"));
        EXPECT_TRUE(waitFor([&] { return !shown.isEmpty(); })) << "the owner form did not open";
        EXPECT_EQ(shown,
            QStringList({ QStringLiteral("Ada"), QStringLiteral("Person"), ownerStreet,
                QStringLiteral("ada@example.org"), QString() }));
    }, "VELMORASYNC");
    EXPECT_EQ(code, 0);
}

} // namespace
