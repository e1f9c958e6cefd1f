// Copies written by several writers at once: each is answered in the order
// it was asked for, whatever writer wrote it and however long it took, and
// a copy cut short by a stop is answered as stopped and leaves nothing.

#include "DriveCopy.h"
#include "FileCrypto.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

using namespace vl::engine;

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray decrypted(const QString& copy, const crypto::DataKey& key, const QString& original, const QString& scratch)
{
    const int in = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(scratch).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::atomic_bool stop { false };
    const bool done = in >= 0 && out >= 0 && crypto::decrypt(in, out, key, original, &stop) == crypto::Outcome::Done;
    ::close(in);
    ::close(out);
    QFile file(scratch);
    return done && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not decrypted)");
}

// Every file below the engine's own folders: the temporaries left there.
QStringList temporariesIn(const QString& driveFolder)
{
    QStringList left;
    for (const char* own : { drive::kOwnFolderName, drive::kNextOwnFolderName }) {
        QDirIterator files(driveFolder + QLatin1Char('/') + QLatin1String(own),
            QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            left << files.next();
    }
    return left;
}

class DriveCopyWritersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(driveFolder()));
    }
    void TearDown() override { drive::setBatchFiles(0); }

    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString driveFolder() const { return m_root.path() + QStringLiteral("/drive/profiles/Home"); }
    QString scratch() const { return m_root.path() + QStringLiteral("/decrypted"); }

private:
    QTemporaryDir m_root;
};

TEST_F(DriveCopyWritersTest, CopiesWrittenSideBySideAreAnsweredInTheOrderAsked)
{
    const crypto::Key key = crypto::DataKey::random();
    ASSERT_TRUE(key);
    // Small files and, among them, two large enough to be sent to the disk as
    // they are written: the writers finish them out of turn.
    std::vector<QString> originals;
    std::vector<QByteArray> contents;
    for (int i = 0; i < 150; ++i) {
        originals.push_back(home() + QStringLiteral("/d%1/f%2.txt").arg(i % 4).arg(i));
        const qsizetype size = i == 3 || i == 90 ? qsizetype(9) << 20 : (i * 37) % 5000;
        contents.push_back(QByteArray(size, char('a' + i % 26)));
        writeAll(originals.back(), contents.back());
    }
    drive::setBatchFiles(32);
    drive::DriveCopy copies(driveFolder(), key);
    const std::atomic_bool stop { false };
    std::vector<drive::DriveCopy::Committed> answers;
    const auto take = [&answers](std::vector<drive::DriveCopy::Committed> results) {
        for (auto& result : results)
            answers.push_back(std::move(result));
    };
    for (const QString& original : originals) {
        ASSERT_EQ(copies.write(original, 0, stop), drive::CopyResult::Copied);
        if (copies.batchFull()) {
            take(copies.committed());
            copies.send();
        }
    }
    take(copies.commit());

    ASSERT_EQ(answers.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        SCOPED_TRACE(originals[i].toStdString());
        EXPECT_EQ(answers[i].original, originals[i]);
        EXPECT_EQ(answers[i].result, drive::CopyResult::Copied) << answers[i].why.toStdString();
        EXPECT_EQ(decrypted(copies.copyPath(originals[i]), *key, originals[i], scratch()), contents[i]);
    }
    EXPECT_EQ(temporariesIn(driveFolder()), QStringList());
    // What the drive holds is counted as written, without what encryption added.
    const auto& sealed = copies.sealed();
    EXPECT_EQ(sealed.inodes.size(), originals.size());
}

TEST_F(DriveCopyWritersTest, ACopyStoppedWhileWrittenIsAnsweredStoppedAndLeavesNothing)
{
    const std::vector<QString> originals { home() + QStringLiteral("/a.txt"), home() + QStringLiteral("/b.txt"),
        home() + QStringLiteral("/big.bin") };
    writeAll(originals[0], "a");
    writeAll(originals[1], "bb");
    writeAll(originals[2], QByteArray(qsizetype(9) << 20, 'c'));
    for (const bool encrypted : { false, true }) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        drive::DriveCopy copies(driveFolder(), encrypted ? crypto::DataKey::random() : crypto::Key());
        // Stopped before the writers begin: each copy is cut short where it starts.
        const std::atomic_bool stop { true };
        for (const QString& original : originals)
            ASSERT_EQ(copies.write(original, 0, stop), drive::CopyResult::Copied);
        const std::vector<drive::DriveCopy::Committed> answers = copies.commit();
        ASSERT_EQ(answers.size(), originals.size());
        for (std::size_t i = 0; i < originals.size(); ++i) {
            EXPECT_EQ(answers[i].original, originals[i]);
            EXPECT_EQ(answers[i].result, drive::CopyResult::Stopped);
            EXPECT_FALSE(QFile::exists(copies.copyPath(originals[i])));
        }
        EXPECT_EQ(temporariesIn(driveFolder()), QStringList());
    }
}

} // namespace
