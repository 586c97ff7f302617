#pragma once

#include <QString>

// bcrypt on the system's libcrypt. New hashes use the "$2a$" prefix with
// cost 10 and a fresh random salt; verification accepts "$2a$", "$2b$" and
// "$2y$" hashes. Only the first 72 bytes of the UTF-8 password count, as in
// every bcrypt.
class BcryptHasher {
 public:
  static constexpr int kDefaultCost = 10;

  // A salt setting such as "$2a$10$" followed by 22 salt characters.
  // Throws std::runtime_error when the system cannot make one.
  static QString generateSalt(int cost = kDefaultCost);
  // The hash of `password` under `salt` (a salt setting or a whole hash).
  // Throws std::runtime_error for a malformed salt.
  static QString hashWithSalt(const QString& password, const QString& salt);
  // generateSalt + hashWithSalt.
  static QString hash(const QString& password, int cost = kDefaultCost);
  // True when `password` matches `hash`; false for a wrong password and for
  // anything that is not a bcrypt hash.
  static bool verify(const QString& password, const QString& hash);
};
