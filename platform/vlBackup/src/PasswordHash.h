#pragma once

// Salted password hashes (PBKDF2-HMAC-SHA256): what the engine stores in
// place of a password.

#include <string>

namespace vl::engine {

inline constexpr int kPasswordIterations = 20000;

// Hex text; empty when hashing failed.
std::string hashPassword(const std::wstring& password, const std::string& saltHex, int iterations);
// 16 random bytes as hex; empty when no randomness was available.
std::string newSalt();
// `bytes` random bytes as hex.
std::string randomHex(int bytes);

} // namespace vl::engine
