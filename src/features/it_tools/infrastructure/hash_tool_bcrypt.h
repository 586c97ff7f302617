#pragma once

// bcrypt of the digest tool on the system's libcrypt (through the password
// module's BcryptHasher): "$2b$" hashes, and checks of "$2a$", "$2b$" and
// "$2y$" hashes.

#include "features/it_tools/domain/text/hash_tool.h"

class LibcryptHashToolBcrypt : public HashToolBcrypt {
 public:
  QString hash(const QString& password, int cost) const override;
  bool check(const QString& password, const QString& hash) const override;
};
