/*
 * Checks the SHA-1, Blowfish and file fingerprint code against published vectors and against
 * OpenSSL, so an error that the encrypting and decrypting sides share still shows. Results are
 * compared as upper-case hexadecimal text, which the helpers in the unnamed namespace produce and
 * read. The fingerprint tests write patterned files to a temporary folder, rebuild by hand the
 * bytes that should have been hashed, and let OpenSSL give the expected digest.
 */
#include "ArkelioModel/Framework/BlowFish.h"
#include "ArkelioModel/Framework/SHA1.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/ArkID.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds the same data repeat times into one SHA1 object, so 64 bytes with a repeat of 10 are
// hashed as one 640-byte message. Result is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string Sha1Text(const std::string& data, int repeat = 1)
{
    SHA1 sha;
    for (int i = 0; i < repeat; ++i)
        sha.Input(data.data(), data.size());
    std::uint32_t words[5];
    EXPECT_TRUE(sha.Result(words));
    return DisplayMessageDigest(words);
}

// The reference digest from OpenSSL, in upper-case hexadecimal.
std::string OpenSslSha1(const std::string& data)
{
    unsigned char digest[20];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Takes two digits per byte, so "4EF9" gives 0x4E and 0xF9, and a lone last digit is dropped. The
// bound is written as i + 1 because size() - 1 would wrap for an empty string.
std::vector<unsigned char> FromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const unsigned char* bytes, size_t count)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 15];
    }
    return text;
}

// Gives the same bytes on each run; byte 10 is (1310 + 1) & 0xFF = 0x1F. Without the i / 7 term
// the data would repeat every 256 bytes, and hashing the wrong stretch of it could go unnoticed.
std::string Pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return data;
}

} // namespace

TEST(Sha1, Rfc3174VectorsGiveTheirDigestsInUpperCase)
{
    struct Case { const char* name; std::string data; int repeat; const char* digest; };
    // The 56-byte message leaves no room in its 64-byte block for the padding and the length, so a
    // second block is needed. The million letters arrive in one-byte inputs, and the 64-byte text
    // fills exactly one block per input.
    const Case cases[] = {
        {"TEST1 abc", "abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"TEST2 448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"TEST3 million a", "a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {"TEST4 640 bytes", "0123456701234567012345670123456701234567012345670123456701234567", 10,
         "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
        {"no data", "", 1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sha1Text(c.data, c.repeat), c.digest);
    }
}

TEST(Sha1, MillionAInOneInputEqualsByteByByte)
{
    // Same message and digest as the byte-by-byte vector: only the bytes may matter, not how they
    // are divided among the Input calls. One million bytes are exactly 15625 blocks.
    EXPECT_EQ(Sha1Text(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST(Sha1, SplitInputsAtEveryBlockBoundaryMatchOpenSsl)
{
    const std::string data = Pattern(300);
    // The splits run 0, 7, 14 up to 294, so they fall on both sides of the block edges, such as 63
    // and 70 around 64. Split 0 makes the first Input an empty one.
    for (size_t split = 0; split <= data.size(); split += 7) {
        SCOPED_TRACE(split);
        SHA1 sha;
        sha.Input(data.data(), split);
        sha.Input(data.data() + split, data.size() - split);
        std::uint32_t words[5];
        ASSERT_TRUE(sha.Result(words));
        EXPECT_EQ(DisplayMessageDigest(words), OpenSslSha1(data));
    }
}

TEST(Sha1, InputAfterResultMarksTheComputationCorrupted)
{
    SHA1 sha;
    sha << "abc";
    std::uint32_t words[5];
    ASSERT_TRUE(sha.Result(words));
    // Result has already closed the message, so this byte can no longer be part of it. The error
    // is not reported here but by the next Result, which returns false until Reset.
    sha << 'x';
    EXPECT_FALSE(sha.Result(words));
    sha.Reset();
    sha << "abc";
    EXPECT_TRUE(sha.Result(words));
    EXPECT_EQ(DisplayMessageDigest(words), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1, WrapperReportsFortyDigitsAndNul)
{
    SHA1Wrapper wrapper;
    wrapper.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    wrapper.Final();
    char out[41];
    // Leaves no zero byte in the buffer, so the comparison below holds only if ReportHash itself
    // writes the terminator after the 40 digits.
    std::memset(out, 'x', sizeof out);
    wrapper.ReportHash(out, sizeof out, 0);
    EXPECT_EQ(std::string(out), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(BlowFish, PublishedEcbVectors)
{
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto key = FromHex(c.key);
        auto block = FromHex(c.plain);
        CBlowFish cipher(key.data(), key.size());
        cipher.Encrypt(block.data(), block.size(), CBlowFish::ECB);
        EXPECT_EQ(ToHex(block.data(), block.size()), c.cipher);
        // Works in place on the ciphertext just produced, so the block must return to the plain
        // text of the case.
        cipher.Decrypt(block.data(), block.size(), CBlowFish::ECB);
        EXPECT_EQ(ToHex(block.data(), block.size()), c.plain);
    }
}

TEST(BlowFish, PublishedCbcAndCfbVectors)
{
    const auto key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const SBlock iv(0xFEDCBA98u, 0x76543210u);
    const std::string text = "7654321 Now is the time for ";
    // The text has 28 characters; with its terminator that makes 29 bytes, and the zeros fill up
    // the fourth 8-byte block.
    std::vector<unsigned char> plain(32, 0);
    std::memcpy(plain.data(), text.c_str(), text.size() + 1);

    CBlowFish cipher(key.data(), key.size(), iv);
    std::vector<unsigned char> out(32);
    cipher.Encrypt(plain.data(), out.data(), out.size(), CBlowFish::CBC);
    EXPECT_EQ(ToHex(out.data(), 32), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    std::vector<unsigned char> back(32);
    // The same cipher object has just encrypted four blocks. This gives the plain text back only
    // if a call starts its chain from the constructor's iv and not from where the last call ended.
    cipher.Decrypt(out.data(), back.data(), back.size(), CBlowFish::CBC);
    EXPECT_EQ(back, plain);

    cipher.Encrypt(plain.data(), out.data(), out.size(), CBlowFish::CFB);
    // The expected text covers 29 bytes, the message without its zero fill. The decryption below
    // compares all 32.
    EXPECT_EQ(ToHex(out.data(), 29), "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3");
    cipher.Decrypt(out.data(), back.data(), back.size(), CBlowFish::CFB);
    EXPECT_EQ(back, plain);
}

TEST(BlowFish, EcbRoundTripOf128BytesAndRefusedLengths)
{
    const unsigned char key[] = "abcdefgh";
    CBlowFish cipher(key, 8);
    std::vector<unsigned char> data(128);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    const auto original = data;
    cipher.Encrypt(data.data(), data.size(), CBlowFish::ECB);
    EXPECT_NE(data, original);
    cipher.Decrypt(data.data(), data.size(), CBlowFish::ECB);
    EXPECT_EQ(data, original);

    // 12 is more than one block but no multiple of 8, and 0 is refused too instead of being
    // treated as nothing to do. The constructor refuses an empty key in the same way.
    EXPECT_THROW(cipher.Encrypt(data.data(), 12, CBlowFish::ECB), BlowFishException);
    EXPECT_THROW(cipher.Encrypt(data.data(), 0, CBlowFish::ECB), BlowFishException);
    EXPECT_THROW(CBlowFish(key, 0), BlowFishException);
}

TEST(ArkID, SizesAroundTheTwoMillionThreshold)
{
    TempUserDataFolder folder;
    struct Case { const char* name; size_t size; };
    const Case cases[] = {{"empty", 0}, {"1,999,999", 1999999}, {"2,000,000", 2000000}, {"2,000,001", 2000001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = Pattern(c.size);
        const std::string path = folder.File("file.bin");
        WriteWholeFile(path, data);
        std::string expected;
        // Below 2,000,000 bytes the whole file is hashed. From that size on, the input is the last
        // 2,000,000 bytes followed by the file size as 30 decimal digits; for 2,000,001 bytes,
        // substr(1) leaves out only the first byte.
        if (c.size < 2000000) {
            expected = OpenSslSha1(data);
        } else {
            char size[31];
            std::snprintf(size, sizeof size, "%030zu", c.size);
            expected = OpenSslSha1(data.substr(c.size - 2000000) + size);
        }
        EXPECT_EQ(ArkelioNative::Model::ArkID(path).GetArkID(), expected);
    }
    EXPECT_EQ(ArkelioNative::Model::ArkID(folder.File("file.bin")).GetArkID().size(), 40u);
}

TEST(ArkID, TwoMillionBytesAreHashedWithTheZeroPaddedSize)
{
    TempUserDataFolder folder;
    const std::string data = Pattern(2000000);
    WriteWholeFile(folder.File("f"), data);
    // 23 zeros and the 7 digits of 2000000 make up the 30-digit size, spelled out here without the
    // format string used above.
    EXPECT_EQ(ArkelioNative::Model::ArkID(folder.File("f")).GetArkID(),
              OpenSslSha1(data + std::string(23, '0') + "2000000"));
}

TEST(ArkID, LargeFilesSharingTailAndSizeHaveTheSameFingerprint)
{
    TempUserDataFolder folder;
    std::string a = Pattern(2500000);
    std::string b = a;
    // For 2,500,000 bytes the hashed tail starts at offset 500,000, so byte 10 lies outside it.
    // Equal fingerprints of large files therefore do not prove equal contents.
    b[10] = static_cast<char>(b[10] ^ 0x5A);
    WriteWholeFile(folder.File("a"), a);
    WriteWholeFile(folder.File("b"), b);
    EXPECT_EQ(ArkelioNative::Model::ArkID(folder.File("a")).GetArkID(),
              ArkelioNative::Model::ArkID(folder.File("b")).GetArkID());
}

TEST(ArkID, MissingFileThrowsFileNotFound)
{
    TempUserDataFolder folder;
    EXPECT_THROW(ArkelioNative::Model::ArkID(folder.File("none")).GetArkID(), Solvik::FileNotFoundException);
}
