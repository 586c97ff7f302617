/*
 * Makes and checks bcrypt hashes through libcrypt. Hashing and verifying both check the setting's
 * prefix, convert the password to UTF-8, run cryptBytes and then wipe that UTF-8 copy.
 */
#include "core/crypto/bcrypt_hasher.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <QByteArray>
#include <memory>
#include <stdexcept>

namespace {

// Checks only the length and a prefix such as "$2a$"; the cost and salt characters are left to
// libcrypt.
bool looksLikeBcrypt(const QByteArray& setting) {
  return setting.size() >= 7 && setting[0] == '$' && setting[1] == '2' &&
         (setting[2] == 'a' || setting[2] == 'b' || setting[2] == 'y') && setting[3] == '$';
}

// crypt_r over a heap-held work area that is wiped afterwards.
QByteArray cryptBytes(const QByteArray& password, const QByteArray& setting) {
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_r(password.constData(), setting.constData(), data.get());
  QByteArray out;
  // libcrypt signals failure with null or a text starting with '*'; both become an empty result.
  // The text may lie inside the work area, so it is copied before the wipe.
  if (result && result[0] != '*') out = QByteArray(result);
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return out;
}

}  // namespace

QString BcryptHasher::generateSalt(int cost) {
  char buffer[CRYPT_GENSALT_OUTPUT_SIZE];
  // A null random-bytes pointer makes libcrypt draw from the OS source.
  const char* salt = crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), nullptr, 0, buffer, sizeof(buffer));
  if (!salt) throw std::runtime_error("bcrypt salt generation failed");
  return QString::fromLatin1(salt);
}

QString BcryptHasher::hashWithSalt(const QString& password, const QString& salt) {
  const QByteArray setting = salt.toLatin1();
  if (!looksLikeBcrypt(setting)) throw std::runtime_error("not a bcrypt salt");
  QByteArray utf8 = password.toUtf8();
  const QByteArray result = cryptBytes(utf8, setting);
  OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
  if (result.isEmpty()) throw std::runtime_error("bcrypt hashing failed");
  return QString::fromLatin1(result);
}

QString BcryptHasher::hash(const QString& password, int cost) { return hashWithSalt(password, generateSalt(cost)); }

bool BcryptHasher::verify(const QString& password, const QString& hash) {
  const QByteArray stored = hash.trimmed().toLatin1();
  // A complete bcrypt hash has 60 characters, so a bare salt is refused here.
  if (!looksLikeBcrypt(stored) || stored.size() != 60) return false;
  QByteArray utf8 = password.toUtf8();
  // The stored hash serves as the setting, because it begins with its own cost and salt.
  const QByteArray result = cryptBytes(utf8, stored);
  OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
  // Sizes are compared first because CRYPTO_memcmp reads the full length from both buffers; its
  // running time does not depend on where they differ.
  return result.size() == stored.size() && CRYPTO_memcmp(result.constData(), stored.constData(), static_cast<std::size_t>(stored.size())) == 0;
}
