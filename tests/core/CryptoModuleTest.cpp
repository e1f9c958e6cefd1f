/*
 * Checks the AES encryption of the crypto module, first through a small helper that sets a key and
 * encodes one buffer, then through the hand-over text built on top of it. The tests fix the format
 * a receiver depends on: whole blocks of 16 bytes, zero padding, each block encrypted by itself,
 * and upper-case hex for the hand-over. A key must be set before encoding, and a refused call must
 * leave the output untouched.
 */
#include "core/CryptoModule.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using vl::core::CryptoModule;

namespace {

QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

const QByteArray kFipsKey = hex("000102030405060708090a0b0c0d0e0f");

// Encrypts `input` with `key`; empty on refusal.
QByteArray encrypt(const QByteArray& key, QByteArray input)
{
    CryptoModule module;
    module.SetcKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
    // Rounding up adds at most 15 bytes, so 16 spare ones are enough: an input of 17 needs 32 and
    // gets 33.
    QByteArray out(input.size() + 16, '\x5A');
    int outLength = -7;
    if (!module.EncodeAES(reinterpret_cast<unsigned char*>(input.data()), int(input.size()),
            reinterpret_cast<unsigned char*>(out.data()), &outLength)) {
        return {};
    }
    return out.left(outLength);
}

} // namespace

TEST(CryptoModule, MatchesTheFips197AppendixVector)
{
    EXPECT_EQ(encrypt(kFipsKey, hex("00112233445566778899aabbccddeeff")).toHex(), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(CryptoModule, OutputIsInputRoundedUpToWholeBlocks)
{
    struct Case {
        int inputLength;
        int outputLength;
    };
    // Lengths on both sides of a block boundary. A full block of 16 stays 16 and gets no extra
    // padding block, while 17 needs a second one.
    const Case cases[] = { { 1, 16 }, { 15, 16 }, { 16, 16 }, { 17, 32 }, { 32, 32 }, { 33, 48 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputLength);
        EXPECT_EQ(encrypt(kFipsKey, QByteArray(c.inputLength, 'a')).size(), c.outputLength);
    }
}

TEST(CryptoModule, LastBlockIsZeroPadded)
{
    const QByteArray shortInput("command line");
    QByteArray padded = shortInput;
    // The text has 12 bytes, so four zero bytes complete the block. Because zeros are added, the
    // cipher text alone does not tell where the input ended.
    padded.append(QByteArray(16 - shortInput.size(), '\0'));
    EXPECT_EQ(encrypt(kFipsKey, shortInput), encrypt(kFipsKey, padded));
}

TEST(CryptoModule, BlocksAreEncryptedIndependently)
{
    const QByteArray block("0123456789abcdef");
    // The same block stands first and third with another between them. Equal cipher text at
    // offsets 0 and 32 shows that no block depends on its position or on the one before.
    const QByteArray out = encrypt(kFipsKey, block + "XXXXXXXXXXXXXXXX" + block);
    ASSERT_EQ(out.size(), 48);
    EXPECT_EQ(out.mid(0, 16), out.mid(32, 16));
    EXPECT_NE(out.mid(0, 16), out.mid(16, 16));
}

TEST(CryptoModule, OnlyTheFirstSixteenKeyBytesCount)
{
    const QByteArray input("same text");
    EXPECT_EQ(encrypt(kFipsKey + "trailing bytes", input), encrypt(kFipsKey, input));
}

TEST(CryptoModule, RefusesWithoutAUsableKeyOrBuffers)
{
    std::array<unsigned char, 16> in{};
    std::array<unsigned char, 16> out{};
    // A known filling for the buffer and 99 for the length, so that the checks at the end can show
    // that none of the refused calls wrote anything.
    out.fill(0xEE);
    int outLength = 99;

    CryptoModule noKey;
    EXPECT_FALSE(noKey.EncodeAES(in.data(), 16, out.data(), &outLength));

    // A short key would be read past its end; it is refused instead.
    CryptoModule shortKey;
    const unsigned char eightBytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    shortKey.SetcKey(eightBytes, 8);
    EXPECT_FALSE(shortKey.EncodeAES(in.data(), 16, out.data(), &outLength));

    CryptoModule keyed;
    keyed.SetcKey(reinterpret_cast<const unsigned char*>(kFipsKey.constData()), 16);
    // With a valid key set, each pointer is left out in turn, so a refusal can only come from that
    // pointer.
    EXPECT_FALSE(keyed.EncodeAES(nullptr, 16, out.data(), &outLength));
    EXPECT_FALSE(keyed.EncodeAES(in.data(), 16, nullptr, &outLength));
    EXPECT_FALSE(keyed.EncodeAES(in.data(), 16, out.data(), nullptr));

    EXPECT_EQ(outLength, 99);
    for (unsigned char byte : out)
        EXPECT_EQ(byte, 0xEE);
}

TEST(CryptoModule, ANewKeyReplacesTheOldOne)
{
    const QByteArray otherKey = hex("ffeeddccbbaa99887766554433221100");
    CryptoModule module;
    module.SetcKey(reinterpret_cast<const unsigned char*>(otherKey.constData()), 16);
    // The second key must replace the first completely: the result below is the one that this key
    // gives alone.
    module.SetcKey(reinterpret_cast<const unsigned char*>(kFipsKey.constData()), 16);
    QByteArray in = hex("00112233445566778899aabbccddeeff");
    QByteArray out(16, '\0');
    int outLength = 0;
    ASSERT_TRUE(module.EncodeAES(
        reinterpret_cast<unsigned char*>(in.data()), 16, reinterpret_cast<unsigned char*>(out.data()), &outLength));
    EXPECT_EQ(out.toHex(), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(CryptoModule, HandOverIsUpperCaseHexOfTheUtf8CipherText)
{
    const QString commandLine = QStringLiteral("--profile=\"Mes données\" --password=secret");
    const QString text = CryptoModule::encryptHandOver(commandLine, kFipsKey);

    // The command line has 41 characters but 42 bytes in UTF-8, because the accented letter takes
    // two. Padding makes that 48 bytes, and hex doubles it to 96 characters, a multiple of 32.
    const QByteArray expected = encrypt(kFipsKey, commandLine.toUtf8());
    EXPECT_EQ(text.size(), expected.size() * 2);
    EXPECT_EQ(text.size() % 32, 0);
    EXPECT_EQ(text, QString::fromLatin1(expected.toHex().toUpper()));
    EXPECT_EQ(text, text.toUpper());
}

TEST(CryptoModule, HandOverKeyIsSixteenBytes)
{
    EXPECT_EQ(CryptoModule::handOverKey().size(), 16);
    // A non-empty result shows that the module accepts the built-in key, since its length alone
    // would not prove that.
    EXPECT_FALSE(CryptoModule::encryptHandOver("x", CryptoModule::handOverKey()).isEmpty());
}
