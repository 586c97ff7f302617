/*
 * Makes and checks bcrypt hashes through BcryptHasher, turning its std::runtime_error into a
 * TextToolError with a message to show. A check hashes the password again with the stored hash as
 * the setting, since that text carries the salt and cost, and compares the two results.
 */
#include "features/it_tools/infrastructure/hash_tool_bcrypt.h"

#include <openssl/crypto.h>

#include <stdexcept>

#include "core/crypto/bcrypt_hasher.h"

QString LibcryptHashToolBcrypt::hash(const QString& password, int cost) const {
  try {
    // The salt setting comes as "$2a$NN$..."; the same salt under "$2b$"
    // gives the current variant.
    QString setting = BcryptHasher::generateSalt(cost);
    if (setting.startsWith(QLatin1String("$2a$"))) setting[2] = u'b';
    return BcryptHasher::hashWithSalt(password, setting);
  } catch (const std::runtime_error&) {
    throw TextToolError(QStringLiteral("bcrypt 哈希生成失败。"));
  }
}

bool LibcryptHashToolBcrypt::check(const QString& password, const QString& hash) const {
  if (!hash.startsWith(QLatin1String("$2a$")) && !hash.startsWith(QLatin1String("$2b$")) &&
      !hash.startsWith(QLatin1String("$2y$"))) {
    throw TextToolError(QStringLiteral("不支持这种 bcrypt 版本前缀，请使用 $2a$、$2b$ 或 $2y$ 开头的哈希。"));
  }
  QString again;
  try {
    again = BcryptHasher::hashWithSalt(password, hash);
  } catch (const std::runtime_error&) {
    throw TextToolError(QStringLiteral("bcrypt 校验失败：无法按该哈希的参数重新计算。"));
  }
  const QByteArray a = again.toLatin1();
  const QByteArray b = hash.toLatin1();
  // CRYPTO_memcmp takes the same time wherever the bytes differ; it needs equal lengths, so the
  // sizes are compared first.
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size())) == 0;
}
