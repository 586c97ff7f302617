/*
 * Computes digests and HMACs through OpenSSL's one-shot calls. Both functions pick the hash with
 * mdOf, let OpenSSL write into a stack buffer sized for its largest digest, and copy out just the
 * reported length. A failed call throws std::runtime_error, so callers get no partial result.
 */
#include "features/it_tools/domain/text/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace {

const EVP_MD* mdOf(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Md5: return EVP_md5();
    case DigestAlgorithm::Sha1: return EVP_sha1();
    case DigestAlgorithm::Sha256: return EVP_sha256();
    case DigestAlgorithm::Sha512: return EVP_sha512();
  }
  // Reached only by a value outside the four enumerators, since each case above returns.
  return EVP_sha256();
}

}  // namespace

QByteArray digestBytes(DigestAlgorithm algorithm, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &length, mdOf(algorithm), nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray hmacBytes(DigestAlgorithm algorithm, const QByteArray& key, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty key still needs a valid pointer.
  static const unsigned char kEmpty = 0;
  // The length passed below stays 0 for an empty key, so the placeholder byte is not read.
  const void* keyData = key.isEmpty() ? static_cast<const void*>(&kEmpty) : key.constData();
  if (!HMAC(mdOf(algorithm), keyData, static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), out, &length)) {
    throw std::runtime_error("HMAC failed");
  }
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}
