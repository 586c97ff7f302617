#pragma once

// Message digests and HMAC on OpenSSL.

#include <QByteArray>

enum class DigestAlgorithm { Md5, Sha1, Sha256, Sha512 };

QByteArray digestBytes(DigestAlgorithm algorithm, const QByteArray& data);
// HMAC (RFC 2104) of `data` under `key`.
QByteArray hmacBytes(DigestAlgorithm algorithm, const QByteArray& key, const QByteArray& data);
