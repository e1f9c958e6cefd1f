/*
 * Computes SHA-1 digests over data fed in pieces of any size and prints them as hexadecimal text.
 * Input counts the bits, gathers bytes in a 64-byte block and sends full blocks through
 * ProcessBlocks into the state H. Result pads the message once and copies H out; non-empty input
 * after that marks the computation corrupted until Reset.
 */
#include "ArkelioModel/Framework/SHA1.h"

#include "ArkelioModel/Framework/Sha1Blocks.h"

#include <cstdio>
#include <cstring>

SHA1::SHA1() { Reset(); }

SHA1::~SHA1() = default;

void SHA1::Reset()
{
    // The initial state fixed by the SHA-1 standard; other values would give other digests.
    H[0] = 0x67452301u;
    H[1] = 0xEFCDAB89u;
    H[2] = 0x98BADCFEu;
    H[3] = 0x10325476u;
    H[4] = 0xC3D2E1F0u;
    lengthLow = 0;
    lengthHigh = 0;
    std::memset(block, 0, sizeof block);
    blockIndex = 0;
    computed = false;
    corrupted = false;
}

// The compression function over whole 64-byte blocks. The block transform is
// the crypto library's (hardware-assisted where the processor offers it); the
// state, padding and length handling stay ours.
void SHA1::ProcessBlocks(const unsigned char* data, std::size_t blocks) { Sha1TransformBlocks(H, data, blocks); }

void SHA1::Input(const unsigned char* bytes, std::size_t count)
{
    // Empty input is ignored even after Result, so it does not corrupt a finished computation.
    if (count == 0)
        return;
    if (computed || corrupted) {
        corrupted = true;
        return;
    }
    // Count the length in bits over 64 bits; an overflow corrupts the computation.
    const std::uint64_t total = (std::uint64_t(lengthHigh) << 32) | lengthLow;
    const std::uint64_t addedBits = std::uint64_t(count) << 3;
    // From 2^61 bytes upward the shift by 3 loses bits, which the test for a wrapped sum could
    // miss.
    if ((std::uint64_t(count) >> 61) != 0 || total + addedBits < total) {
        corrupted = true;
        return;
    }
    lengthLow = std::uint32_t(total + addedBits);
    lengthHigh = std::uint32_t((total + addedBits) >> 32);

    if (blockIndex > 0) {
        // With 60 bytes held and 10 arriving, take is 4: the block is full and the other 6 go on
        // below.
        const std::size_t take = count < 64 - blockIndex ? count : 64 - blockIndex;
        std::memcpy(block + blockIndex, bytes, take);
        blockIndex += take;
        bytes += take;
        count -= take;
        if (blockIndex < 64)
            return;
        ProcessBlocks(block, 1);
        blockIndex = 0;
    }
    // The block is empty here, so whole blocks are hashed straight from the caller's memory. Of
    // 150 bytes, two blocks go through and 22 remain.
    if (count >= 64) {
        ProcessBlocks(bytes, count / 64);
        bytes += count & ~std::size_t(63);
        count &= 63;
    }
    if (count > 0) {
        std::memcpy(block, bytes, count);
        blockIndex = count;
    }
}

void SHA1::Input(const char* bytes, std::size_t count) { Input(reinterpret_cast<const unsigned char*>(bytes), count); }

void SHA1::Input(unsigned char byte) { Input(&byte, 1); }

void SHA1::Input(char byte) { Input(reinterpret_cast<const unsigned char*>(&byte), 1); }

SHA1& SHA1::operator<<(const char* text)
{
    if (text)
        Input(text, std::strlen(text));
    return *this;
}

SHA1& SHA1::operator<<(char byte)
{
    Input(byte);
    return *this;
}

SHA1& SHA1::operator<<(unsigned char byte)
{
    Input(byte);
    return *this;
}

void SHA1::PadMessage()
{
    // Input flushes full blocks, so blockIndex is below 64 and the marker byte fits.
    block[blockIndex++] = 0x80;
    // The last 8 bytes are kept for the bit length. With 55 bytes held, the marker makes 56 and
    // the length still fits; with 56 it makes 57, so this block is zero-filled and the length goes
    // into a second one.
    if (blockIndex > 56) {
        std::memset(block + blockIndex, 0, 64 - blockIndex);
        ProcessBlocks(block, 1);
        blockIndex = 0;
    }
    std::memset(block + blockIndex, 0, 56 - blockIndex);
    for (int i = 0; i < 4; ++i) {
        block[56 + i] = static_cast<unsigned char>(lengthHigh >> (24 - 8 * i));
        block[60 + i] = static_cast<unsigned char>(lengthLow >> (24 - 8 * i));
    }
    ProcessBlocks(block, 1);
    blockIndex = 0;
}

bool SHA1::Result(std::uint32_t* words)
{
    if (corrupted)
        return false;
    // Padding changes H, so it must run only once; later calls copy the same words.
    if (!computed) {
        PadMessage();
        std::memset(block, 0, sizeof block);
        computed = true;
    }
    for (int i = 0; i < 5; ++i)
        words[i] = H[i];
    return true;
}

std::string DisplayMessageDigest(const std::uint32_t* words)
{
    char text[41];
    // Each call writes 8 digits and a NUL, which the next call overwrites; the last NUL takes byte
    // 41.
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08X", static_cast<unsigned>(words[i]));
    return std::string(text, 40);
}

SHA1Wrapper::SHA1Wrapper() { sha.Reset(); }

void SHA1Wrapper::Update(const unsigned char* bytes, std::size_t count) { sha.Input(bytes, count); }

void SHA1Wrapper::ReportHash(char* out, int, int)
{
    std::uint32_t words[5] = { 0, 0, 0, 0, 0 };
    sha.Result(words);
    const std::string text = DisplayMessageDigest(words);
    std::memcpy(out, text.c_str(), 41);
}
