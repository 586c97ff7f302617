/*
 * Checks how password entries and vaults turn into JSON and back, what reading does with missing
 * or wrongly typed values, and that copying with one field given leaves the others alone.
 */
#include "features/passwords/domain/password_records.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordRecordsJson, RoundTripAndKeyOrder) {
  // The fields are given by position, so reordering the struct's members would break this. The
  // blanks in the password must survive the round trip.
  PasswordEntry e{QStringLiteral("password-entry-1"), QStringLiteral("v1"), QStringLiteral("Web/Mail"),
                  QStringLiteral("邮箱"), QStringLiteral("me"), QStringLiteral(" secret "), QStringLiteral("https://x"),
                  QStringLiteral("n"), {QStringLiteral("a"), QStringLiteral("b")}, true,
                  QStringLiteral("2026-03-01 10:00"), QString()};
  const Json json = e.toJson();
  EXPECT_EQ(PasswordEntry::fromJson(json), e);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  // The keys are compared in the order they are written, so moving a field in the output fails
  // even if the values are right.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "vaultId", "groupPath", "title", "account", "password", "website",
                                            "notes", "tags", "favorite", "updatedAt", "lastUsedAt"}));
  const PasswordVault v{QStringLiteral("password-vault-1"), QStringLiteral("个人"), QStringLiteral("d"),
                        QStringLiteral("plaintext"), QStringLiteral("v.kdbx")};
  EXPECT_EQ(PasswordVault::fromJson(v.toJson()), v);
}

TEST(PasswordRecordsJson, DefaultsAndTypeErrors) {
  // Tags are lenient inside the array: blanks are trimmed, empty ones dropped, and the number 3
  // becomes "3". A number as password is refused below.
  const PasswordEntry e = PasswordEntry::fromJson(Json{{"tags", Json::array({"  word ", "", 3})}});
  EXPECT_FALSE(e.favorite);
  EXPECT_EQ(e.tags, (QStringList{QStringLiteral("word"), QStringLiteral("3")}));
  EXPECT_EQ(PasswordVault::fromJson(Json::object()).format, QStringLiteral("kdbx"));
  // The default stands in only for a missing key; an empty format that is present stays empty.
  EXPECT_EQ(PasswordVault::fromJson(Json{{"format", ""}}).format, QString());
  EXPECT_THROW(PasswordEntry::fromJson(Json{{"password", 1234}}), JsonTypeError);
  EXPECT_THROW(PasswordEntry::fromJson(Json{{"favorite", "yes"}}), JsonTypeError);
  EXPECT_THROW(PasswordEntry::fromJson(Json{{"tags", "a"}}), JsonTypeError);
  EXPECT_THROW(PasswordVault::fromJson(Json{{"name", 1}}), JsonTypeError);
}

TEST(PasswordRecordsCopy, LastUsedOnly) {
  PasswordEntry e;
  e.id = QStringLiteral("id");
  e.groupPath = QStringLiteral("g");
  e.title = QStringLiteral("t");
  const PasswordEntry next = e.copyWith({.lastUsedAt = QStringLiteral("2026-03-01 10:00")});
  PasswordEntry expected = e;
  expected.lastUsedAt = QStringLiteral("2026-03-01 10:00");
  EXPECT_EQ(next, expected);
}

}  // namespace
