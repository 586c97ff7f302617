#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the KDBX reader and writer. The message is a
// user-facing text; it never contains key material or decrypted data.
class KdbxError : public std::runtime_error {
 public:
  enum class Kind {
    Empty,            // zero bytes
    NotKdbx,          // wrong signatures
    Truncated,        // the file ends early
    UnsupportedVersion,
    UnsupportedCipher,
    UnsupportedKdf,
    UnsupportedFeature,  // key file, unknown compression, unknown inner stream
    HeaderCorrupt,    // header fields unreadable or the header hash does not match
    WrongPassword,    // the header HMAC does not match the key
    BlockCorrupt,     // a payload block fails its HMAC
    PayloadCorrupt,   // decryption, decompression or XML of the payload fails
    InvalidArgument,  // writer settings or database content that cannot be written
    Crypto,           // the crypto library failed
  };

  KdbxError(Kind kind, const QString& message)
      : std::runtime_error(message.toStdString()), kind_(kind) {}
  Kind kind() const { return kind_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  Kind kind_;
};
