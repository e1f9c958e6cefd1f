/*
 * Expands a key into 18 subkeys and four 256-entry tables, then encrypts and decrypts 8-byte
 * blocks with them. The in-place buffer calls forward to the two-buffer ones, which check the
 * length, reset the chain and run the block calls. After construction the subkeys and tables are
 * only read, but each buffer call rewrites m_oChain, so threads must not share one object for
 * buffer calls.
 */
#include "ArkelioModel/Framework/BlowFish.h"

#include <cstring>

namespace {

#include "ArkelioModel/Framework/BlowFishTables.inc"

SBlock ReadBlock(const unsigned char* p)
{
    // Big-endian on any machine: 01 02 03 04 gives 0x01020304. Casting before the shift keeps a
    // high first byte out of the sign bit of an int.
    return SBlock((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3],
                  (std::uint32_t(p[4]) << 24) | (std::uint32_t(p[5]) << 16) | (std::uint32_t(p[6]) << 8) | p[7]);
}

void WriteBlock(const SBlock& b, unsigned char* p)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(b.m_uil >> (24 - 8 * i));
        p[4 + i] = static_cast<unsigned char>(b.m_uir >> (24 - 8 * i));
    }
}

// No padding is added: 8 and 16 pass, while 0 and 12 throw before any output is written.
void CheckLength(std::size_t count)
{
    if (count == 0 || count % 8 != 0)
        throw BlowFishException("Incorrect buffer length");
}

} // namespace

CBlowFish::CBlowFish(const unsigned char* key, std::size_t keyLength, const SBlock& initialisationBlock)
    : m_oInitialisationBlock(initialisationBlock), m_oChain(initialisationBlock)
{
    if (keyLength == 0 || !key)
        throw BlowFishException("Incorrect key length");
    // Bytes after the 56th have no effect on the result.
    if (keyLength > 56)
        keyLength = 56;
    std::memcpy(m_auiP, kInitialP, sizeof m_auiP);
    std::memcpy(m_auiS, kInitialS, sizeof m_auiS);
    std::size_t j = 0;
    // The key repeats until 72 bytes are used: for the 3-byte key A B C the first word is ABCA,
    // the second BCAB.
    for (int i = 0; i < 18; ++i) {
        std::uint32_t data = 0;
        for (int k = 0; k < 4; ++k) {
            data = (data << 8) | key[j];
            j = (j + 1) % keyLength;
        }
        m_auiP[i] ^= data;
    }
    // Each result replaces entries that the next encryption already uses, so the order is fixed: 9
    // + 512 = 521 encryptions in a row.
    SBlock block(0, 0);
    for (int i = 0; i < 18; i += 2) {
        Encrypt(block);
        m_auiP[i] = block.m_uil;
        m_auiP[i + 1] = block.m_uir;
    }
    for (auto& box : m_auiS) {
        for (int i = 0; i < 256; i += 2) {
            Encrypt(block);
            box[i] = block.m_uil;
            box[i + 1] = block.m_uir;
        }
    }
}

std::uint32_t CBlowFish::F(std::uint32_t x) const
{
    return ((m_auiS[0][x >> 24] + m_auiS[1][(x >> 16) & 0xFF]) ^ m_auiS[2][(x >> 8) & 0xFF]) + m_auiS[3][x & 0xFF];
}

void CBlowFish::Encrypt(SBlock& block) const
{
    std::uint32_t left = block.m_uil, right = block.m_uir;
    for (int i = 0; i < 16; i += 2) {
        left ^= m_auiP[i];
        right ^= F(left);
        right ^= m_auiP[i + 1];
        left ^= F(right);
    }
    // Each turn does two rounds without swapping the halves, so they cross over here.
    block.m_uil = right ^ m_auiP[17];
    block.m_uir = left ^ m_auiP[16];
}

void CBlowFish::Decrypt(SBlock& block) const
{
    std::uint32_t left = block.m_uil, right = block.m_uir;
    // The same rounds with the subkeys taken from 17 down to 0 undo Encrypt.
    for (int i = 17; i > 1; i -= 2) {
        left ^= m_auiP[i];
        right ^= F(left);
        right ^= m_auiP[i - 1];
        left ^= F(right);
    }
    block.m_uil = right ^ m_auiP[0];
    block.m_uir = left ^ m_auiP[1];
}

void CBlowFish::Encrypt(unsigned char* buffer, std::size_t count, int mode)
{
    Encrypt(buffer, buffer, count, mode);
}

void CBlowFish::Decrypt(unsigned char* buffer, std::size_t count, int mode)
{
    Decrypt(buffer, buffer, count, mode);
}

void CBlowFish::Encrypt(const unsigned char* in, unsigned char* out, std::size_t count, int mode)
{
    CheckLength(count);
    m_oChain = m_oInitialisationBlock;
    for (std::size_t offset = 0; offset < count; offset += 8) {
        // Each block is read whole before it is written, so in and out may be the same buffer.
        SBlock block = ReadBlock(in + offset);
        if (mode == CBC) {
            block.m_uil ^= m_oChain.m_uil;
            block.m_uir ^= m_oChain.m_uir;
            Encrypt(block);
            m_oChain = block;
        } else if (mode == CFB) {
            SBlock stream = m_oChain;
            Encrypt(stream);
            block.m_uil ^= stream.m_uil;
            block.m_uir ^= stream.m_uir;
            m_oChain = block;
        } else {
            Encrypt(block);
        }
        WriteBlock(block, out + offset);
    }
}

void CBlowFish::Decrypt(const unsigned char* in, unsigned char* out, std::size_t count, int mode)
{
    CheckLength(count);
    m_oChain = m_oInitialisationBlock;
    for (std::size_t offset = 0; offset < count; offset += 8) {
        // Kept because the next block chains on the ciphertext, which an in-place call overwrites.
        const SBlock cipher = ReadBlock(in + offset);
        SBlock block = cipher;
        if (mode == CBC) {
            Decrypt(block);
            block.m_uil ^= m_oChain.m_uil;
            block.m_uir ^= m_oChain.m_uir;
            m_oChain = cipher;
        } else if (mode == CFB) {
            SBlock stream = m_oChain;
            // CFB encrypts the chain in both directions; Decrypt would give a different stream.
            Encrypt(stream);
            block.m_uil ^= stream.m_uil;
            block.m_uir ^= stream.m_uir;
            m_oChain = cipher;
        } else {
            Decrypt(block);
        }
        WriteBlock(block, out + offset);
    }
}
