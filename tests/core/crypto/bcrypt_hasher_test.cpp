// bcrypt on libcrypt, checked against python3-bcrypt in both directions.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/crypto/bcrypt_hasher.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"

using kdbx_test::ProcessResult;
using kdbx_test::python;

namespace {

// Prints "ok" or "no" for bcrypt.checkpw(argv[1], argv[2]).
const QString kCheck = QStringLiteral(
    "import bcrypt, sys\n"
    "print('ok' if bcrypt.checkpw(sys.argv[1].encode(), sys.argv[2].encode()) else 'no')\n");

}  // namespace

// The pattern leaves 7 characters for "$2a$10$" and 53 for salt and digest, 60 in all. Both calls
// hash the same password, so a difference between a and b can only come from the salt. Both still
// verify because each hash carries its own salt.
TEST(BcryptHasher, HashHasPrefixCostAndFreshSalt) {
  const QString a = BcryptHasher::hash(QStringLiteral("master password"));
  const QString b = BcryptHasher::hash(QStringLiteral("master password"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\$2a\\$10\\$[./A-Za-z0-9]{53}$")).match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
  EXPECT_TRUE(BcryptHasher::verify(QStringLiteral("master password"), a));
  EXPECT_TRUE(BcryptHasher::verify(QStringLiteral("master password"), b));
}

TEST(BcryptHasher, VerifyRefusesWrongPasswordsAndNonHashes) {
  const QString h = BcryptHasher::hash(QStringLiteral("  blanks  kept "));
  EXPECT_TRUE(BcryptHasher::verify(QStringLiteral("  blanks  kept "), h));
  // Blanks around the stored hash are tolerated, while blanks in the password count: the first two
  // entries of the next list differ from the real password only in outer blanks.
  EXPECT_TRUE(BcryptHasher::verify(QStringLiteral("  blanks  kept "), QStringLiteral("  ") + h + QStringLiteral("\n")));
  const QStringList wrong = {QStringLiteral("blanks  kept"), QStringLiteral("  blanks  kept"), QString(),
                             QStringLiteral("  BLANKS  KEPT ")};
  for (const QString& w : wrong) EXPECT_FALSE(BcryptHasher::verify(w, h)) << w.toStdString();
  // Each entry must give false rather than an exception, which would end the test. h.left(59) is
  // one character short; the last entry has the full 60 characters, but '!' lies outside the
  // bcrypt alphabet.
  const QStringList notHashes = {QString(), QStringLiteral("plain text"), QStringLiteral("$1$abc$def"),
                                 h.left(59), QStringLiteral("$2a$10$") + QString(53, QLatin1Char('!'))};
  for (const QString& n : notHashes) EXPECT_FALSE(BcryptHasher::verify(QStringLiteral("x"), n)) << n.toStdString();
}

TEST(BcryptHasher, OurHashesVerifyInPythonBcrypt) {
  const QStringList passwords = {QStringLiteral("master password"), QStringLiteral("主密码 ünïcode"),
                                 QStringLiteral(" leading and trailing ")};
  for (const QString& pw : passwords) {
    const QString h = BcryptHasher::hash(pw);
    const ProcessResult good = python(kCheck, {pw, h});
    // A Python that cannot run the script ends the test here with its error output, before its
    // empty answer could be taken for a mismatch.
    ASSERT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_EQ(good.out.trimmed(), "ok") << pw.toStdString();
    // The altered password shows that the script can also answer "no", so the "ok" above carries
    // weight.
    const ProcessResult bad = python(kCheck, {pw + QStringLiteral("x"), h});
    EXPECT_EQ(bad.out.trimmed(), "no");
  }
}

TEST(BcryptHasher, PythonBcryptHashesVerifyHere) {
  // python3-bcrypt writes "$2b$" by default and "$2a$" on request.
  const QString script = QStringLiteral(
      "import bcrypt, sys\n"
      "print(bcrypt.hashpw(sys.argv[1].encode(), bcrypt.gensalt(10, prefix=sys.argv[2].encode())).decode())\n");
  for (const char* prefix : {"2b", "2a"}) {
    const QString pw = QStringLiteral("主密码 from python");
    const ProcessResult r = python(script, {pw, QString::fromLatin1(prefix)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString h = r.out.trimmed();
    EXPECT_TRUE(h.startsWith(QStringLiteral("$") + QString::fromLatin1(prefix) + QStringLiteral("$10$"))) << h.toStdString();
    EXPECT_TRUE(BcryptHasher::verify(pw, h)) << h.toStdString();
    // One added blank makes another password, so verify must not trim what the user typed.
    EXPECT_FALSE(BcryptHasher::verify(pw + QStringLiteral(" "), h));
  }
}

TEST(BcryptHasher, HashWithSaltIsDeterministicAndRejectsOtherSchemes) {
  const QString salt = BcryptHasher::generateSalt();
  EXPECT_TRUE(salt.startsWith(QStringLiteral("$2a$10$")));
  EXPECT_EQ(BcryptHasher::hashWithSalt("pw", salt), BcryptHasher::hashWithSalt("pw", salt));
  // "$6$" selects SHA-512 in crypt, so a salt of that kind has to throw instead of yielding a hash
  // of another scheme.
  EXPECT_THROW(BcryptHasher::hashWithSalt("pw", QStringLiteral("$6$saltsalt")), std::runtime_error);
}
