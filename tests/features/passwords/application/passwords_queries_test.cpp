#include "features/passwords/application/passwords_queries.h"

#include <gtest/gtest.h>

#include "workspace/workspace_seed.h"

using namespace passwords_queries;

namespace {

PasswordEntry entry(const QString& id, const QString& vaultId, const QString& title) {
  PasswordEntry e;
  e.id = id;
  e.vaultId = vaultId;
  e.title = title;
  e.password = QStringLiteral("Pw#") + title + QStringLiteral("2026x");
  return e;
}

TEST(PasswordsQueriesTest, ShortFormsOfWebsitesAndPasswords) {
  struct Case {
    QString website;
    QString label;
  };
  const std::vector<Case> cases = {
      {"https://a.example/x?y=1", "a.example"},
      {"  http://b.example:8080  ", "b.example"},
      {"example.com/login", "example.com/login"},  // no scheme: shown as typed
      {"   ", "未填写网址"},
      {"", "未填写网址"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostnameLabel(c.website), c.label) << c.website.toStdString();
  EXPECT_EQ(maskPassword("x"), "••••••••••••");
  EXPECT_EQ(maskPassword("a much longer password than twelve"), "••••••••••••");
  EXPECT_EQ(maskPassword("   "), "未设置密码");
  PasswordEntry e = entry("e", "v", "Shop");
  e.favorite = true;
  e.website = "https://shop.example/cart";
  e.tags = {"a", "b"};
  EXPECT_EQ(passwordEntryChips(e), (QStringList{"收藏", "shop.example", "a / b"}));
  EXPECT_TRUE(passwordEntryChips(entry("f", "v", "Plain")).isEmpty());
}

TEST(PasswordsQueriesTest, CurrentVaultAndEntry) {
  PasswordVault a;
  a.id = "A";
  PasswordVault b;
  b.id = "B";
  const WorkspaceState base = WorkspaceSeed::build().copyWith(
      {.passwordVaults = makeSharedList<PasswordVault>({a, b}),
       .passwordEntries = makeSharedList<PasswordEntry>({entry("a1", "A", "Alpha"), entry("b1", "B", "Beta")})});
  EXPECT_EQ(currentPasswordVault(WorkspaceSeed::build()), std::nullopt);
  EXPECT_EQ(currentPasswordVault(base.copyWith({.activePasswordVaultId = QString("B")}))->id, "B");
  EXPECT_EQ(currentPasswordVault(base.copyWith({.activePasswordVaultId = QString("gone")}))->id, "A");

  struct Case {
    QString activeVault;
    QString activeEntry;
    QString query;
    std::optional<QString> current;
  };
  const std::vector<Case> cases = {
      {"B", "b1", "", QString("b1")},
      {"B", "b1", "bet", QString("b1")},
      {"B", "b1", "alp", std::nullopt},  // hidden by the search
      {"B", "  ", "", std::nullopt},     // no entry chosen
      {"B", "a1", "", std::nullopt},     // an entry of another vault
      {"gone", "a1", "", std::nullopt},  // the first vault shows, but it is not the active one
      {" ", "a1", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto current = currentPasswordEntry(
        base.copyWith({.activePasswordVaultId = c.activeVault, .activePasswordEntryId = c.activeEntry}), c.query);
    EXPECT_EQ(current ? std::optional<QString>(current->id) : std::nullopt, c.current)
        << c.activeVault.toStdString() << "/" << c.activeEntry.toStdString() << "/" << c.query.toStdString();
  }
}

}  // namespace
