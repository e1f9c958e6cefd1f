#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One SHA-1 computation (FIPS 180-1, in the form of RFC 3174).
class SHA1
{
public:
    SHA1();
    virtual ~SHA1();

    void Reset();
    void Input(const unsigned char* bytes, std::size_t count);
    void Input(const char* bytes, std::size_t count);
    void Input(unsigned char byte);
    void Input(char byte);
    SHA1& operator<<(const char* text);
    SHA1& operator<<(char byte);
    SHA1& operator<<(unsigned char byte);
    // Pads the message the first time, then copies H0..H4; false when corrupted.
    bool Result(std::uint32_t* words);

private:
    void ProcessBlocks(const unsigned char* data, std::size_t blocks);
    void PadMessage();

    std::uint32_t H[5];
    std::uint32_t lengthLow;
    std::uint32_t lengthHigh;
    unsigned char block[64];
    std::size_t blockIndex;
    bool computed;
    bool corrupted;
};

// The text form of five digest words: 40 upper-case hexadecimal digits.
std::string DisplayMessageDigest(const std::uint32_t* words);

class SHA1Wrapper
{
public:
    SHA1Wrapper();
    void Update(const unsigned char* bytes, std::size_t count);
    void Final() {}
    // Writes the 40-digit text and a NUL into out (41 bytes); size and format are not used.
    void ReportHash(char* out, int size = 0, int format = 0);

private:
    SHA1 sha;
};
