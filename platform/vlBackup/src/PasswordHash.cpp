/*
 * Derives password hashes and makes random hex text with OpenSSL. Failure comes back as empty
 * text, which callers must test for before they store or compare a result.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vl::engine {

namespace {
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
} // namespace

// The same password, salt and count give the same 64 hex characters, so a password is checked by
// hashing it again with the stored salt and count.
std::string hashPassword(const std::wstring& password, const std::string& saltHex, int iterations)
{
    const QByteArray secret = QString::fromStdWString(password).toUtf8();
    const QByteArray salt = QByteArray::fromHex(QByteArray::fromStdString(saltHex));
    QByteArray hash(kHashBytes, '\0');
    const int ok
        = PKCS5_PBKDF2_HMAC(secret.constData(), secret.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
            salt.size(), iterations, EVP_sha256(), hash.size(), reinterpret_cast<unsigned char*>(hash.data()));
    return ok == 1 ? hash.toHex().toStdString() : std::string();
}

std::string randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), random.size()) != 1)
        return {};
    return random.toHex().toStdString();
}

std::string newSalt() { return randomHex(kSaltBytes); }

} // namespace vl::engine
