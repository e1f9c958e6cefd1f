// The sync wizard to its hand-over, not yet in the build (see the README of this folder).

#include "Acceptance.h"

#include "core/CryptoModule.h"
#include "core/DetachedProcess.h"
#include "vlSyncControl.h"

#include <QFileDialog>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <openssl/evp.h>

namespace {

using namespace vl::acceptance;

class WindowsToCome : public Acceptance
{
protected:
    // The wizard's first backup, in this program.
    void firstBackup()
    {
        putFiles();
        ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            walkTheWizard(QStringLiteral("Secret12"));
            expectFilesOnTheDrive();
        }),
            0);
    }

    // The next start (a child program, see runAgainInChild): the profile
    // opened, the main window shows, and `inMainWindow` acts there.
    void inTheMainWindow(const std::function<void()>& inMainWindow)
    {
        ASSERT_TRUE(inChild());
        ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            ASSERT_NE(waitForWindow("LoginWindow"), nullptr);
            ASSERT_TRUE(type("passwordField", QStringLiteral("Secret12")));
            ASSERT_TRUE(click("okButton"));
            ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr);
            inMainWindow();
        }),
            0);
    }

    // A file dialog the program opens is answered with `folder`.
    static void answerFolderDialog(const QString& folder)
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, folder] {
            for (QWidget* window : windows())
                if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
                    dialog->selectFile(folder);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                    timer->deleteLater();
                    return;
                }
        });
        timer->start(20);
    }
};

QString decryptHandOver(const QString& hex)
{
    const QByteArray key = vl::core::CryptoModule::handOverKey();
    const QByteArray cipher = QByteArray::fromHex(hex.toLatin1());
    QByteArray plain(cipher.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
        reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()));
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    plain.truncate(written + last);
    while (plain.endsWith('\0'))
        plain.chop(1);
    return QString::fromUtf8(plain);
}

// Sync line: the wizard from welcome through drive, profile with the keypad,
// owner form and options to the first synchronisation; the hand-over's
// arguments decrypt to the profile chosen.
TEST_F(WindowsToCome, SyncWizardToTheHandOver)
{
    vlSyncControl_Reset();
    // A fresh drive: no sync configuration on it.
    vlSyncControl_QueueApiResult("vlSync_IsConfigFound", L"", 0, 0);
    QStringList handedOver;
    vl::core::DetachedProcess::setStarter([&](const QString&, const QStringList& arguments, const QString&) {
        handedOver = arguments;
        return true;
    });
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        ASSERT_NE(waitForWindow("vl::view::SyncSetupWindow"), nullptr);
        ASSERT_TRUE(click("checkContrat"));
        ASSERT_TRUE(click("nextButton"));
        // Drive: the removable drive.
        ASSERT_TRUE(click("usbButtonv3"));
        ASSERT_TRUE(click("nextButton"));
        // Profile: name, then the PIN typed on the keypad, whose keys move.
        ASSERT_NE(waitForWidget("ProfileWidget"), nullptr);
        ASSERT_TRUE(type("name", QStringLiteral("Travel")));
        ASSERT_NE(waitForWindow("PinCodeDialog"), nullptr);
        for (const QString& field : { QStringLiteral("password_1"), QStringLiteral("password_2") }) {
            auto* line = waitForWidget<QLineEdit>(field.toLatin1().constData());
            ASSERT_NE(line, nullptr);
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(4, line->height() / 2));
            for (const QChar digit : QStringLiteral("4711")) {
                QAbstractButton* key = nullptr;
                for (int n = 1; n <= 12 && !key; ++n)
                    if (auto* candidate = visibleWidget<QAbstractButton>(QStringLiteral("pinButton_%1").arg(n));
                        candidate && candidate->text() == QString(digit))
                        key = candidate;
                ASSERT_NE(key, nullptr) << "no key " << digit.toLatin1();
                ASSERT_TRUE(click(key));
            }
        }
        ASSERT_TRUE(click("nextButton"));
        // Owner form.
        ASSERT_NE(waitForWidget("LostAndFoundWidget"), nullptr);
        ASSERT_TRUE(type("firstName", QStringLiteral("Ada")));
        ASSERT_TRUE(type("lastName", QStringLiteral("Person")));
        ASSERT_TRUE(type("email", QStringLiteral("ada@example.org")));
        ASSERT_TRUE(click("saveButton"));
        // Options, then the first synchronisation and the hand-over.
        ASSERT_TRUE(click("mediaCheckBox"));
        ASSERT_TRUE(click("nextButton"));
        EXPECT_TRUE(waitFor([&] { return !handedOver.isEmpty(); }));
    }, "VELMORASYNC");
    vl::core::DetachedProcess::setStarter({});
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(handedOver.isEmpty());
    const QString plain = decryptHandOver(handedOver.last());
    EXPECT_TRUE(plain.contains(QStringLiteral("Travel"))) << plain.toStdString();
}

} // namespace
