#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One 64-bit block as two 32-bit halves.
struct SBlock
{
    SBlock(std::uint32_t left = 0, std::uint32_t right = 0) : m_uil(left), m_uir(right) {}
    std::uint32_t m_uil;
    std::uint32_t m_uir;
};

class BlowFishException
{
public:
    explicit BlowFishException(const char* text) : text(text) {}
    const std::string& GetText() const { return text; }

private:
    std::string text;
};

// The Blowfish block cipher (Schneier, with the published pi-digit tables).
// Buffer modes: 1 CBC, 2 CFB (64-bit), any other value ECB. Every buffer call
// starts its chain afresh from the initialisation block.
class CBlowFish
{
public:
    enum { ECB = 0, CBC = 1, CFB = 2 };

    CBlowFish(const unsigned char* key, std::size_t keyLength, const SBlock& initialisationBlock = SBlock());

    void Encrypt(SBlock& block) const;
    void Decrypt(SBlock& block) const;
    void Encrypt(unsigned char* buffer, std::size_t count, int mode = ECB);
    void Decrypt(unsigned char* buffer, std::size_t count, int mode = ECB);
    void Encrypt(const unsigned char* in, unsigned char* out, std::size_t count, int mode = ECB);
    void Decrypt(const unsigned char* in, unsigned char* out, std::size_t count, int mode = ECB);

private:
    std::uint32_t F(std::uint32_t x) const;

    SBlock m_oInitialisationBlock;
    SBlock m_oChain;
    std::uint32_t m_auiP[18];
    std::uint32_t m_auiS[4][256];
};
