// Copies encrypted one after another through one cipher set up once: each
// has a nonce of its own and reads back alone, whatever came before it.

#include "FileCrypto.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace vl::engine;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

crypto::Outcome through(const QString& from, const QString& to, const std::function<crypto::Outcome(int, int)>& step)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const crypto::Outcome outcome = in >= 0 && out >= 0 ? step(in, out) : crypto::Outcome::Failed;
    ::close(in);
    ::close(out);
    return outcome;
}

class SealerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(key);
        sealer = std::make_unique<crypto::Sealer>(*key);
    }

    QTemporaryDir dir;
    const crypto::Key key = crypto::DataKey::random();
    std::unique_ptr<crypto::Sealer> sealer;
    const std::atomic_bool stop { false };
};

TEST_F(SealerTest, EachCopyHasItsOwnNonceAndDecryptsAlone)
{
    // The same file twice, an empty one, one larger than a chunk, and the first again.
    const QString original = QStringLiteral("/home/me/a.txt");
    const std::vector<QByteArray> contents { QByteArray(2048, 'x'), QByteArray(2048, 'x'), QByteArray(),
        QByteArray(600 * 1024, 'y'), QByteArray(2048, 'x') };
    std::vector<QByteArray> sealed;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        const QString plain = dir.path() + QStringLiteral("/plain%1").arg(i);
        const QString copy = dir.path() + QStringLiteral("/copy%1").arg(i);
        const QString back = dir.path() + QStringLiteral("/back%1").arg(i);
        writeAll(plain, contents[i]);
        ASSERT_EQ(through(plain, copy, [&](int in, int out) { return sealer->encrypt(in, out, original, stop); }),
            crypto::Outcome::Done);
        sealed.push_back(readAll(copy));
        EXPECT_EQ(sealed.back().size(), contents[i].size() + crypto::kOverhead);
        ASSERT_EQ(through(copy, back, [&](int in, int out) { return crypto::decrypt(in, out, *key, original, &stop); }),
            crypto::Outcome::Done);
        EXPECT_EQ(readAll(back), contents[i]);
    }
    // Never the same bytes twice, not even for the same content.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        for (std::size_t j = i + 1; j < sealed.size(); ++j)
            EXPECT_NE(sealed[i], sealed[j]) << i << " and " << j;
    }
}

// Nonces are drawn many at once: every copy past each draw still has one of its own.
TEST_F(SealerTest, NoncesStayDistinctPastEachDrawOfRandomBytes)
{
    const QString plain = dir.path() + QStringLiteral("/plain");
    const QString copy = dir.path() + QStringLiteral("/copy");
    writeAll(plain, QByteArray(16, 'z'));
    constexpr int kCopies = 3 * 256 + 1;
    std::set<QByteArray> nonces;
    for (int i = 0; i < kCopies; ++i) {
        ASSERT_EQ(through(plain, copy, [&](int in, int out) { return sealer->encrypt(in, out, plain, stop); }),
            crypto::Outcome::Done);
        const QByteArray sealed = readAll(copy);
        ASSERT_EQ(sealed.size(), 16 + crypto::kOverhead);
        // The header is the format's mark, then the nonce.
        nonces.insert(sealed.mid(crypto::kHeaderBytes - 12, 12));
    }
    EXPECT_EQ(nonces.size(), std::size_t(kCopies));
}

} // namespace
