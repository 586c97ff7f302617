/*
 * Checks the read side of the passwords pages: short labels, the chosen vault and entry, and the
 * listing behind the pages. The label and selection checks are small tables of input and expected
 * output. The listing checks build one base list, apply an edit to a copy, and make the listing
 * twice, once from the previous listing and once from nothing. Both are flattened to text by one
 * helper and compared, so a carried-over value that should have been recomputed shows up as a
 * differing line.
 */
#include "features/passwords/application/passwords_queries.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/time/clock.h"
#include "workspace/workspace_seed.h"

using namespace passwords_queries;

namespace {

// The password is derived from the title, so two entries with the same title also share a
// password. Callers that need distinct passwords must change it after the call.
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
  // One character and a long sentence give the same twelve dots, so the mask does not reveal the
  // length. A password of blanks counts as not set.
  EXPECT_EQ(maskPassword("x"), "••••••••••••");
  EXPECT_EQ(maskPassword("a much longer password than twelve"), "••••••••••••");
  EXPECT_EQ(maskPassword("   "), "未设置密码");
  PasswordEntry e = entry("e", "v", "Shop");
  e.favorite = true;
  e.website = "https://shop.example/cart";
  e.tags = {"a", "b"};
  // The order of the chips is fixed: favourite, host, then the tags joined into one chip. Parts
  // that are missing leave no empty chip behind.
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
  // An unknown vault id falls back to the first vault. The entry lookup below has no such
  // fallback: it wants the active vault id itself to match, and the entry to be in that vault and
  // to pass the search.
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

// What the pages read of a listing: per vault the listed ids under a few
// searches and the counts, and every entry's health.
QStringList listingShown(const PasswordsListing& listing, const std::vector<PasswordEntry>& entries) {
  // The listing gives positions, not entries, so the list passed here must be the one the listing
  // was made from, in the same order. Otherwise ids would be read from the wrong rows.
  QStringList out;
  for (const QString& vault : {QStringLiteral("A"), QStringLiteral("B")}) {
    for (const QString& query : {QString(), QStringLiteral("mail"), QStringLiteral("  TAG1 ")}) {
      QStringList ids;
      const auto listed = listing.listed(vault, query);
      for (const std::uint32_t i : *listed) ids << entries[i].id;
      out << vault + "/" + query + ": " + ids.join(",");
    }
    const PasswordVaultCounts c = listing.vaultCounts(vault);
    out << QStringLiteral("%1 counts %2 %3 %4 %5 %6").arg(vault).arg(c.entries).arg(c.favorites).arg(c.weak).arg(c.reused).arg(c.stale);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const password_rules::PasswordHealth& h = listing.healthAt(i);
    out << entries[i].id + " " + h.label + " " + QString::number(h.score) + " " + QString::number(h.tone, 16);
  }
  return out;
}

// A listing made from the previous one after a change shows exactly what
// a listing made from nothing shows, for every kind of change.
TEST(PasswordsQueriesTest, AListingMadeFromThePreviousOneShowsWhatAFreshOneShows) {
  // The rules count time in microseconds, hence the factor of 1000 on Qt's milliseconds.
  const std::int64_t now = QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
  std::vector<PasswordEntry> base;
  // The remainders mix the properties so that they overlap in many ways. Titles repeat every seven
  // entries, which gives the sort equal titles to handle, and every third entry goes to vault B,
  // 14 of the 40.
  for (int i = 0; i < 40; ++i) {
    PasswordEntry e = entry(QStringLiteral("e%1").arg(i), i % 3 == 0 ? "B" : "A", QStringLiteral("Title %1").arg(i % 7));
    e.account = QStringLiteral("user%1@mail.example").arg(i);
    // The test for five comes first, so entry 20 gets the shared password and not the short one.
    // The number is appended because titles repeat: entries 1 and 22 are both "Title 1" and would
    // otherwise have equal passwords.
    e.password = i % 5 == 0 ? QStringLiteral("Shared#Pass2026") : i % 4 == 0 ? QStringLiteral("short") : e.password + QString::number(i);
    e.website = i % 6 == 0 ? QString() : QStringLiteral("https://s%1.example").arg(i);
    e.tags = {QStringLiteral("tag%1").arg(i % 3)};
    e.favorite = i % 9 == 0;
    // Even entries are already stale at now, while odd ones turn stale later. Both sides of the
    // limit are needed for the checks on time at the end.
    e.updatedAt = i % 2 == 0 ? QStringLiteral("2025-01-05 09:00") : QStringLiteral("2026-03-01 09:05");
    base.push_back(e);
  }
  struct Case {
    const char* change;
    std::function<void(std::vector<PasswordEntry>&)> apply;
  };
  // Some edits reach beyond the edited row. Deleting row 11 moves e12 from position 12 to 11, so
  // results kept by position would no longer fit, and changing a password can alter which other
  // entries count as reused.
  const std::vector<Case> cases = {
      {"nothing", [](auto&) {}},
      {"notes", [](auto& l) { l[3].notes = "mail me"; }},
      {"a password now shared", [](auto& l) { l[1].password = "Shared#Pass2026"; }},
      {"a shared password changed", [](auto& l) { l[5].password = "Unique#Pass2026x"; l[10].password = "Other#Pass2026x"; }},
      {"blanks around a password", [](auto& l) { l[7].password = " " + l[7].password + " "; }},
      {"a title that moves the entry", [](auto& l) { l[2].title = "aaa first"; }},
      {"a favourite", [](auto& l) { l[4].favorite = true; }},
      {"moved to the other vault", [](auto& l) { l[8].vaultId = "B"; }},
      {"updated today", [](auto& l) { l[2].updatedAt = "2026-04-01 08:00"; }},
      {"website cleared", [](auto& l) { l[1].website = "  "; }},
      {"deleted", [](auto& l) { l.erase(l.begin() + 11); }},
      {"added", [](auto& l) { l.push_back(entry("new", "A", "Added")); }},
      {"an id two entries share", [](auto& l) { l[12].id = l[13].id; l[13].password = "Shared#Pass2026"; }},
      {"every entry new", [](auto& l) { for (auto& e : l) e.notes += "!"; }},
  };
  // Made once and used as the previous listing in each case. The edits go to a copy of base, so no
  // case sees the changes of another.
  const auto before = PasswordsListing::make(base, nullptr, now);
  for (const Case& c : cases) {
    std::vector<PasswordEntry> changed = base;
    c.apply(changed);
    const auto derived = PasswordsListing::make(changed, before.get(), now);
    const auto fresh = PasswordsListing::make(changed, nullptr, now);
    EXPECT_EQ(listingShown(*derived, changed), listingShown(*fresh, changed)) << c.change;
  }
  // The first listing against the rules themselves.
  const auto reused = password_rules::reusedPasswordEntryIds(base);
  // Comparing two listings cannot reveal an error that both share, so the base listing is also
  // held against the rule functions directly.
  for (std::size_t i = 0; i < base.size(); ++i) {
    const password_rules::PasswordHealth expected = password_rules::passwordHealth(base[i], reused, now);
    EXPECT_EQ(before->healthAt(i).label, expected.label) << i;
    EXPECT_EQ(before->healthAt(i).score, expected.score) << i;
  }
  // The listing holds until the next entry turns stale, not after.
  const std::int64_t turns =
      password_rules::staleFrom(*password_rules::passwordUpdatedMicros(QStringLiteral("2026-03-01 09:05")));
  // The valid span includes its start and excludes its end: from now up to one microsecond before
  // turns. A time before now is refused as well, since an entry could have been less stale then.
  EXPECT_TRUE(before->holdsAt(now));
  EXPECT_TRUE(before->holdsAt(turns - 1));
  EXPECT_FALSE(before->holdsAt(turns));
  EXPECT_FALSE(before->holdsAt(now - 1));
  const auto later = PasswordsListing::make(base, before.get(), turns);
  // The entries are the same and only the time has moved. The odd entries of vault A turn stale
  // together: 20 odd numbers below 40, less the 7 divisible by three, adds 13.
  EXPECT_EQ(later->vaultCounts("A").stale, before->vaultCounts("A").stale + [&] {
    int n = 0;
    for (std::size_t i = 0; i < base.size(); ++i) n += base[i].vaultId == "A" && base[i].updatedAt.startsWith("2026-03");
    return n;
  }());
  EXPECT_EQ(listingShown(*later, base), listingShown(*PasswordsListing::make(base, nullptr, turns), base));
}

}  // namespace
