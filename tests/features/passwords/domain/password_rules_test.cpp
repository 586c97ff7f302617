/*
 * Pins the password rules with tables of inputs and exact expected results: strength, weakness,
 * staleness, reuse, health, and the choice of the active vault and entry. The staleness and health
 * rules receive the current time as a microsecond value, so their results do not depend on the day
 * of the run. The ids of reused passwords are computed over a whole list first, and that set is
 * then handed to the health and score functions, which judge one entry at a time.
 */
#include "features/passwords/domain/password_rules.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>

#include "features/passwords/domain/password_selection.h"

using namespace password_rules;

namespace {

TEST(PasswordRulesTest, StrengthScoreLabelAndToneTable) {
  struct Case {
    QString text;
    // The rows fit a length part plus 15 for each character class: 1 character gives 5, 8 or 9
    // give 15, 10 gives 25, 12 or more give 35. "Abcdefghi1" is 25 + 3 x 15 = 70. The 21 lowercase
    // letters stay at 35 + 15 = 50, so length alone does not earn the extra 5.
    int score;
    // The score 50 is still 弱, 60 and 70 are 中, and 95 is 强. Blank text has its own label, so 0 is
    // not shown as merely weak.
    QString label;
    // The top byte is alpha, so 0xFF is opaque; the comparison covers it along with the colour.
    QRgb tone;
  };
  const std::vector<Case> cases = {
      {"", 0, "未生成", 0xFF708193},
      {"        ", 0, "未生成", 0xFF708193},  // blanks only
      {"a", 20, "弱", 0xFFC16455},
      {"abcdefgh", 30, "弱", 0xFFC16455},
      {"Abcdefg1", 60, "中", 0xFFC48A2D},   // 15 + 3 x 15
      {"Abcdefgh1", 60, "中", 0xFFC48A2D},  // 9 characters, three classes
      {"Abcdefghi1", 70, "中", 0xFFC48A2D},
      {"Abcdefgh1!xy", 95, "强", 0xFF2F8A57},      // twelve, four classes
      {"Abcdefgh1!xyzuv", 95, "强", 0xFF2F8A57},   // fifteen
      {"Abcdefgh1!xyzuvw", 100, "强", 0xFF2F8A57},  // sixteen, four classes: +5
      {"abcdefghijklmnopqrstu", 50, "弱", 0xFFC16455},
      {"  Abcdefg1  ", 60, "中", 0xFFC48A2D},  // scored on the trimmed text
      {QString::fromUtf8("密码密码密码密码密码密码"), 50, "弱", 0xFFC16455},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passwordInputStrengthScore(c.text), c.score) << c.text.toStdString();
    EXPECT_EQ(passwordInputStrengthLabel(c.text), c.label) << c.text.toStdString();
    EXPECT_EQ(passwordInputStrengthTone(c.text), c.tone) << c.text.toStdString();
  }
}

TEST(PasswordRulesTest, GeneratedPasswordsUseThePoolsAndScoreFull) {
  const QString all = kLowerPool + kUpperPool + kDigitPool + kSymbolPool;
  // A character added to or dropped from a pool changes this sum and stops the test here.
  ASSERT_EQ(all.size(), 72);
  QSet<QString> seen;
  for (int i = 0; i < 300; ++i) {
    const QString password = generateStrongPassword();
    ASSERT_EQ(password.size(), 16);
    // One character from each pool gives 4 x 15 for the classes; with 35 for the length and 5 for
    // sixteen characters that makes the full 100 expected below.
    for (const QString& pool : {kLowerPool, kUpperPool, kDigitPool, kSymbolPool}) {
      bool present = false;
      for (const QChar c : password) present = present || pool.contains(c);
      EXPECT_TRUE(present) << password.toStdString();
    }
    for (const QChar c : password) EXPECT_TRUE(all.contains(c)) << password.toStdString();
    EXPECT_EQ(passwordInputStrengthScore(password), 100);
    EXPECT_FALSE(isWeakPassword(password));
    seen.insert(password);
  }
  // With 16 characters drawn from 72, a repeat by chance is practically impossible, so a smaller
  // set means the generator repeats itself.
  EXPECT_EQ(seen.size(), 300);
}

TEST(PasswordRulesTest, WeakAndStaleTables) {
  struct WeakCase {
    QString password;
    bool weak;
  };
  // Length is judged on the trimmed text but classes on the text as given: "abcdefghi1 " has ten
  // characters after trimming, and its blank is the third class beside lowercase and digit.
  const std::vector<WeakCase> weak = {
      {"Abcdefgh1", true},          // shorter than 10
      {"abcdefghij", true},         // one class
      {"abcdefghij ", true},        // the trailing blank is a second class only
      {"abcdefghi1 ", false},       // three classes counting the blank
      {"Abcdefghi1", false},
      {"  Abcdefgh1  ", true},      // trimmed length 9
      {"", true},
  };
  for (const WeakCase& c : weak) EXPECT_EQ(isWeakPassword(c.password), c.weak) << c.password.toStdString();

  const QDateTime now(QDate(2026, 9, 1), QTime(12, 0));
  // The rules take microseconds since the epoch, while Qt counts milliseconds.
  const std::int64_t nowMicros = now.toMSecsSinceEpoch() * 1000;
  // This form carries no zone and is written in local time, as `now` is. A negative argument gives
  // a date in the future.
  const auto moduleForm = [&](int daysAgo) { return now.addDays(-daysAgo).toString("yyyy-MM-dd HH:mm"); };
  struct StaleCase {
    QString updatedAt;
    bool stale;
  };
  // The limit is inclusive: 179 days is still fresh and 180 is stale. Blank or unreadable text
  // counts as not stale, while a bare date without a time is still understood.
  const std::vector<StaleCase> stale = {
      {moduleForm(179), false},
      {moduleForm(180), true},
      {moduleForm(400), true},
      {now.addDays(-180).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"), true},  // ISO form from a vault file
      {now.addDays(-179).toUTC().toString("yyyy-MM-ddTHH:mm:ssZ"), false},
      {moduleForm(-30), false},  // in the future
      {"", false},
      {"   ", false},
      {"gestern", false},
      {"2025-01-01", true},
  };
  for (const StaleCase& c : stale) {
    EXPECT_EQ(isStalePassword(c.updatedAt, nowMicros), c.stale) << c.updatedAt.toStdString();
  }
}

// The title repeats the id, and fields not passed in keep their defaults.
PasswordEntry entry(const QString& id, const QString& vault, const QString& password, const QString& website,
                    const QString& updatedAt) {
  PasswordEntry e;
  e.id = id;
  e.vaultId = vault;
  e.title = id;
  e.password = password;
  e.website = website;
  e.updatedAt = updatedAt;
  return e;
}

TEST(PasswordRulesTest, ReusedHealthAndScore) {
  const QDateTime now(QDate(2026, 9, 1), QTime(12, 0));
  const std::int64_t nowMicros = now.toMSecsSinceEpoch() * 1000;
  const QString fresh = now.addDays(-3).toString("yyyy-MM-dd HH:mm");
  const QString old = now.addDays(-200).toString("yyyy-MM-dd HH:mm");
  const std::vector<PasswordEntry> entries = {
      entry("a", "v1", "Shared#Secret9", "https://a.example", fresh),
      entry("b", "v2", "Shared#Secret9", "https://b.example", fresh),   // same password, other vault
      entry("c", "v1", "  Shared#Secret9 ", "", fresh),                // padded: reused too
      entry("d", "v1", "shared#secret9", "x", fresh),                  // case differs: not reused
      entry("e", "v1", "Unique#Secret42", "", fresh),                  // strong, unique, fresh, no website
      entry("f", "v1", "weak", "https://f.example", old),              // weak and stale
      entry("g", "v2", "weak", "https://g.example", old),              // ... and reused with f
      entry("h", "v1", "Unique#Older77", "https://h.example", old),    // stale only
      entry("i", "v1", "   ", "https://i.example", fresh),             // blank password
      entry("j", "v1", "   ", "https://j.example", fresh),             // blanks never count as reused
  };
  // The set spans both vaults, which is why it takes the whole list and not one vault's entries.
  const QSet<QString> reused = reusedPasswordEntryIds(entries);
  EXPECT_EQ(reused, (QSet<QString>{"a", "b", "c", "f", "g"}));

  struct Case {
    QString id;
    QString label;
    QRgb tone;
    int score;
  };
  // Weak wins over reused and stale in the label: f is all three and shows 弱密码. The scores fit
  // deductions from 100: 35 for weak, 25 for reused, 15 for stale, 5 for no website. So c is 100 -
  // 25 - 5 = 70 and f is 100 - 35 - 25 - 15 = 25. The blank password of i scores 0 outright.
  const std::vector<Case> cases = {
      {"a", "重复使用", 0xFFC48A2D, 75}, {"c", "重复使用", 0xFFC48A2D, 70}, {"d", "状态良好", 0xFF2F8A57, 100},
      {"e", "状态良好", 0xFF2F8A57, 95}, {"f", "弱密码", 0xFFC16455, 25},   {"h", "久未更新", 0xFF2D68C4, 85},
      {"i", "弱密码", 0xFFC16455, 0},
  };
  for (const Case& c : cases) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const PasswordEntry& e) { return e.id == c.id; });
    // Stops before the iterator is dereferenced if a row names an id that is not in the list.
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(passwordHealthLabel(*it, reused, nowMicros), c.label) << c.id.toStdString();
    EXPECT_EQ(passwordHealthTone(*it, reused, nowMicros), c.tone) << c.id.toStdString();
    EXPECT_EQ(passwordSecurityScore(*it, reused, nowMicros), c.score) << c.id.toStdString();
  }
}

TEST(PasswordRulesTest, ReusedIdsAreComputedOncePerList) {
  auto list = std::make_shared<const std::vector<PasswordEntry>>(std::vector<PasswordEntry>{
      entry("a", "v", "Same#Password1", "", ""), entry("b", "v", "Same#Password1", "", "")});
  const auto first = reusedPasswordEntryIds(list);
  EXPECT_EQ(*first, (QSet<QString>{"a", "b"}));
  // Comparing addresses shows that the same result object came back; comparing contents would also
  // pass after a second computation.
  EXPECT_EQ(reusedPasswordEntryIds(list).get(), first.get());
  // Another list object (even with equal content) is computed anew.
  auto other = std::make_shared<const std::vector<PasswordEntry>>(
      std::vector<PasswordEntry>{entry("a", "v", "Same#Password1", "", "")});
  // A single entry has no partner, so getting {"a", "b"} here would mean the first list's result
  // was handed out for the wrong list.
  EXPECT_TRUE(reusedPasswordEntryIds(other)->isEmpty());
  EXPECT_EQ(*reusedPasswordEntryIds(list), (QSet<QString>{"a", "b"}));
}

TEST(PasswordSelectionTest, ResolveRulesAndTags) {
  using namespace password_selection;
  const std::vector<PasswordVault> vaults = {{"v1", "A", "", "kdbx", ""}, {"v2", "B", "", "kdbx", ""}};
  // Without vaults the preferred id is not echoed back; an unknown id falls back to the first
  // vault, as does having no preference.
  EXPECT_EQ(resolveNextActivePasswordVaultId({}, QString("v1")), "");
  EXPECT_EQ(resolveNextActivePasswordVaultId(vaults, QString("v2")), "v2");
  EXPECT_EQ(resolveNextActivePasswordVaultId(vaults, QString("gone")), "v1");
  EXPECT_EQ(resolveNextActivePasswordVaultId(vaults), "v1");

  const std::vector<PasswordEntry> entries = {entry("e1", "v1", "", "", ""), entry("e2", "v2", "", "", ""),
                                              entry("e3", "v2", "", "", "")};
  struct Case {
    QString vault;
    // An absent preference and a blank one differ: nullopt picks the first candidate, while blank
    // text keeps the selection empty.
    std::optional<QString> preferred;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"v2", QString("e3"), "e3"},       {"v2", QString(" e3 "), "e3"},   // preference trimmed
      {"v2", QString("e1"), "e2"},       // another vault's entry: first of this vault
      {"v2", QString("  "), ""},         // blank: an explicit "none"
      {"v2", std::nullopt, "e2"},        {"", QString("e3"), "e3"},       // no vault: all entries
      {"v3", QString("e1"), ""},         // no candidates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveNextActivePasswordEntryId(entries, c.vault, c.preferred), c.expected)
        << c.vault.toStdString() << " " << c.preferred.value_or("<none>").toStdString();
  }
  // Tags are trimmed, blanks dropped and the first of equal tags kept in its place. Case matters,
  // so "a" and "A" both stay.
  EXPECT_EQ(cleanPasswordTags({"a", " a ", "b", "", "A", "  "}), (QStringList{"a", "b", "A"}));
}

}  // namespace
