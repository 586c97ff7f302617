/*
 * Checks the actions that edit vaults and entries in a workspace state. An action takes a state
 * and returns a result holding the new state and a changed flag, leaving its input as it was, so
 * the tests start many actions from one shared state. The last test passes results on to a
 * controller, where the flag decides whether listeners are told and the state is written. A fixed
 * clock makes the time stamps predictable.
 */
#include "features/passwords/application/workspace_controller_passwords.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "support/shell_test_support.h"
#include "workspace/workspace_seed.h"

namespace {

using Actions = WorkspaceControllerPasswordsActions;

PasswordVault vault(const QString& id, const QString& name) {
  PasswordVault v;
  v.id = id;
  v.name = name;
  return v;
}

// The group path and both dates are filled in so that a test can tell a kept value from a cleared
// one. The dates lie before the fixture's clock, so a new stamp differs from the old.
PasswordEntry entry(const QString& id, const QString& vaultId, const QString& title) {
  PasswordEntry e;
  e.id = id;
  e.vaultId = vaultId;
  e.title = title;
  e.groupPath = QStringLiteral("G/") + title;
  e.password = QStringLiteral("pw-") + title;
  e.updatedAt = QStringLiteral("2026-01-01 09:00");
  e.lastUsedAt = QStringLiteral("2026-01-02 09:00");
  return e;
}

// Three vaults A (a1, a2), B (b1) and C (none); B and its entry active; the
// entries read under some unlock (origin kept by every action).
WorkspaceState threeVaults() {
  // The active vault is B, not the first one, so a fallback to the first vault shows as a change
  // from B to A. C has no entries, which covers the empty vault.
  WorkspaceState s = WorkspaceSeed::build();
  return s.copyWith({.activePasswordVaultId = QStringLiteral("B"),
                     .activePasswordEntryId = QStringLiteral("b1"),
                     .passwordVaults = makeSharedList<PasswordVault>({vault("A", "Alpha"), vault("B", "Beta"), vault("C", "Gamma")}),
                     .passwordEntries = makeSharedList<PasswordEntry>(
                         {entry("a1", "A", "One"), entry("a2", "A", "Two"), entry("b1", "B", "Three")}),
                     .passwordEntriesOrigin = PasswordEntriesOrigin{QStringLiteral("/root"), 7}});
}

QStringList vaultIds(const WorkspaceState& s) {
  QStringList out;
  for (const auto& v : *s.passwordVaults) out << v.id;
  return out;
}

QStringList entryIds(const WorkspaceState& s) {
  QStringList out;
  for (const auto& e : *s.passwordEntries) out << e.id;
  return out;
}

// The clock is a member, so it is set up before each test body and stays until the test ends.
// Stamps are written to the minute, so the 5 seconds do not appear in the expected "2026-03-21
// 10:32".
class PasswordActionsTest : public ::testing::Test {
 protected:
  // 2026-03-21 10:32 local.
  ScopedClock clock{std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 21), QTime(10, 32, 5)))};
};

TEST_F(PasswordActionsTest, VaultActions) {
  const WorkspaceState s = threeVaults();

  // Create: blank name changes nothing; otherwise appended, active, entry cleared.
  EXPECT_FALSE(Actions::createPasswordVault(s, "d", "   ").changed);
  // The description comes before the name in the arguments. Both are trimmed, and swapping them
  // would still compile since both are strings.
  const auto created = Actions::createPasswordVault(s, "  notes  ", "  Delta ");
  ASSERT_TRUE(created.changed);
  // This refers into the list held by created.state, so created has to stay alive while added is
  // in use.
  const PasswordVault& added = created.state.passwordVaults->back();
  EXPECT_TRUE(QRegularExpression("^password-vault-\\d{16,}$").match(added.id).hasMatch()) << added.id.toStdString();
  // The result also carries the new id, so a caller can find the vault without searching the list.
  EXPECT_EQ(created.value, added.id);
  EXPECT_EQ(added.name, "Delta");
  EXPECT_EQ(added.description, "notes");
  EXPECT_EQ(added.format, "kdbx");
  EXPECT_TRUE(added.storageFileName.isEmpty());
  EXPECT_EQ(created.state.activePasswordVaultId, added.id);
  EXPECT_EQ(created.state.activePasswordEntryId, "");
  EXPECT_EQ(created.state.passwordEntries, s.passwordEntries);  // the same list object

  // Update: blank name changes nothing; others keep id, format and file name.
  EXPECT_FALSE(Actions::updatePasswordVault(s, "x", " ", "A").changed);
  // The helper vault() sets no file name, so this vault is spelled out with one. Renaming Alpha to
  // "Alpha 2" must leave "Alpha.kdbx" alone.
  WorkspaceState withFile = s.copyWith({.passwordVaults = makeSharedList<PasswordVault>(
                                            {PasswordVault{"A", "Alpha", "", "kdbx", "Alpha.kdbx"}, vault("B", "Beta")})});
  const auto updated = Actions::updatePasswordVault(withFile, " d ", " Alpha 2 ", "A");
  EXPECT_EQ(updated.state.passwordVaults->front(), (PasswordVault{"A", "Alpha 2", "d", "kdbx", "Alpha.kdbx"}));
  EXPECT_EQ(updated.state.activePasswordVaultId, "B");

  // Delete another vault than the active one: the first remaining vault and its first entry.
  const auto deleted = Actions::deletePasswordVault(s, "C");
  EXPECT_EQ(vaultIds(deleted.state), (QStringList{"A", "B"}));
  EXPECT_EQ(deleted.state.activePasswordVaultId, "A");
  EXPECT_EQ(deleted.state.activePasswordEntryId, "a1");
  // Deleting a vault takes its entries along: a1 and a2 go with A, and only b1 remains.
  const auto withEntries = Actions::deletePasswordVault(s, "A");
  EXPECT_EQ(entryIds(withEntries.state), (QStringList{"b1"}));
  // The last vault: both active ids empty, its entries gone.
  WorkspaceState one = Actions::deletePasswordVault(Actions::deletePasswordVault(s, "A").state, "B").state;
  one = Actions::deletePasswordVault(one, "C").state;
  EXPECT_TRUE(one.passwordVaults->empty());
  EXPECT_TRUE(one.passwordEntries->empty());
  EXPECT_EQ(one.activePasswordVaultId, "");
  EXPECT_EQ(one.activePasswordEntryId, "");
  EXPECT_TRUE(Actions::deletePasswordVault(s, "unknown").changed);  // persists anyway

  // Select: unknown ids select the first; the entry is always cleared.
  const auto selected = Actions::selectPasswordVault(s, "C");
  EXPECT_EQ(selected.state.activePasswordVaultId, "C");
  EXPECT_EQ(selected.state.activePasswordEntryId, "");
  EXPECT_EQ(Actions::selectPasswordVault(s, "zzz").state.activePasswordVaultId, "A");

  // Every action keeps the entries' origin.
  for (const auto& r : {created, updated, deleted, selected}) {
    EXPECT_EQ(r.state.passwordEntriesOrigin, (PasswordEntriesOrigin{"/root", 7}));
  }
}

// The new index names a gap in the order before the vault is lifted out, so it may run from 0 to 3
// for three vaults, while the old index stops at 2. When moving down, the gap shifts by one: for
// new 2 and old 0, A is removed and put back at position 1, giving B, A, C.
TEST_F(PasswordActionsTest, ReorderTable) {
  struct Case {
    int newIndex;
    int oldIndex;
    QStringList order;  // empty: unchanged
  };
  const std::vector<Case> cases = {
      {2, 0, {"B", "A", "C"}},  // first to the middle
      {0, 2, {"C", "A", "B"}},  // last to the front
      {3, 0, {"B", "C", "A"}},  // dropped below the last
      {1, 1, {"A", "B", "C"}},  // where it was
      {4, 0, {}},               // past the end
      {0, 3, {}},
      {-1, 0, {}},
      {0, -1, {}},
  };
  const WorkspaceState s = threeVaults();
  for (const Case& c : cases) {
    const auto r = Actions::reorderPasswordVaults(s, c.newIndex, c.oldIndex);
    // Dropping a vault where it was, as with 1 and 1, still counts as a change although the order
    // is the same. Only an index out of range reports none.
    EXPECT_EQ(r.changed, !c.order.isEmpty()) << c.newIndex << " " << c.oldIndex;
    if (r.changed) {
      EXPECT_EQ(vaultIds(r.state), c.order) << c.newIndex << " " << c.oldIndex;
    }
  }
}

// The arguments after the state are account, favourite, notes, password, tags, title, vault and
// website. Update takes the entry id as well, right after the account.
TEST_F(PasswordActionsTest, EntryActions) {
  const WorkspaceState s = threeVaults();

  EXPECT_FALSE(Actions::createPasswordEntry(s, "me", false, "", "pw", {}, "  ", "A", "").changed);
  const auto created = Actions::createPasswordEntry(s, " me ", true, " n ", "  pw  ", {"a", " a ", "b", "", "A"},
                                                    " Title ", "C", " https://x ");
  ASSERT_TRUE(created.changed);
  const PasswordEntry& e = created.state.passwordEntries->back();
  EXPECT_TRUE(QRegularExpression("^password-entry-\\d{16,}$").match(e.id).hasMatch()) << e.id.toStdString();
  EXPECT_EQ(e.vaultId, "C");
  EXPECT_EQ(e.groupPath, "");
  EXPECT_EQ(e.title, "Title");
  EXPECT_EQ(e.account, "me");
  EXPECT_EQ(e.password, "  pw  ");  // exactly as typed
  EXPECT_EQ(e.website, "https://x");
  EXPECT_EQ(e.notes, "n");
  // Tags are trimmed first, then empty ones and repeats are dropped, keeping the first of each. So
  // " a " folds into "a", but "A" stays because case counts.
  EXPECT_EQ(e.tags, (QStringList{"a", "b", "A"}));
  EXPECT_TRUE(e.favorite);
  EXPECT_EQ(e.updatedAt, "2026-03-21 10:32");
  EXPECT_EQ(e.lastUsedAt, "");
  // Creating an entry also switches to its vault, from B to C here, so the active entry belongs to
  // the active vault.
  EXPECT_EQ(created.state.activePasswordVaultId, "C");
  EXPECT_EQ(created.state.activePasswordEntryId, e.id);

  // Update moves the entry to another vault; id, group path and lastUsedAt stay.
  EXPECT_FALSE(Actions::updatePasswordEntry(s, "", "a1", false, "", "", {}, " ", "A", "").changed);
  const auto updated = Actions::updatePasswordEntry(s, " acc ", "a1", true, "", " p ", {"x", "x"}, " New ", "B", "");
  const PasswordEntry moved = *Actions::passwordEntryById(updated.state, "a1");
  EXPECT_EQ(moved.vaultId, "B");
  EXPECT_EQ(moved.groupPath, "G/One");
  EXPECT_EQ(moved.title, "New");
  EXPECT_EQ(moved.account, "acc");
  EXPECT_EQ(moved.password, " p ");
  EXPECT_EQ(moved.tags, QStringList{"x"});
  EXPECT_EQ(moved.updatedAt, "2026-03-21 10:32");
  EXPECT_EQ(moved.lastUsedAt, "2026-01-02 09:00");
  EXPECT_EQ(updated.state.activePasswordVaultId, "B");
  EXPECT_EQ(updated.state.activePasswordEntryId, "a1");
  // An unknown id still selects it.
  const auto ghost = Actions::updatePasswordEntry(s, "", "ghost", false, "", "", {}, "T", "A", "");
  EXPECT_EQ(ghost.state.activePasswordEntryId, "ghost");
  // No entry is added for the unknown id; the list keeps the same ids.
  EXPECT_EQ(entryIds(ghost.state), entryIds(s));

  // Delete: first remaining entry of the deleted entry's vault.
  EXPECT_FALSE(Actions::deletePasswordEntry(s, "none").changed);
  const auto deleted = Actions::deletePasswordEntry(s, "a1");
  EXPECT_EQ(entryIds(deleted.state), (QStringList{"a2", "b1"}));
  EXPECT_EQ(deleted.state.activePasswordVaultId, "A");
  EXPECT_EQ(deleted.state.activePasswordEntryId, "a2");
  const auto lastOfVault = Actions::deletePasswordEntry(s, "b1");
  // b1 was the only entry in B. The vault stays active with no entry chosen, and the selection
  // does not jump to another vault that still has some.
  EXPECT_EQ(lastOfVault.state.activePasswordVaultId, "B");
  EXPECT_EQ(lastOfVault.state.activePasswordEntryId, "");

  // Select: the entry and its vault; unknown ids change nothing.
  const auto selected = Actions::selectPasswordEntry(s, "a2");
  EXPECT_EQ(selected.state.activePasswordVaultId, "A");
  EXPECT_EQ(selected.state.activePasswordEntryId, "a2");
  EXPECT_FALSE(Actions::selectPasswordEntry(s, "none").changed);

  // Mark used: lastUsedAt only.
  const auto used = Actions::markPasswordEntryUsed(s, "a2");
  // Comparing the whole entry catches a change to any other field, above all updatedAt, which must
  // not move when a password is merely used.
  PasswordEntry expected = entry("a2", "A", "Two");
  expected.lastUsedAt = "2026-03-21 10:32";
  EXPECT_EQ(*Actions::passwordEntryById(used.state, "a2"), expected);
  // An unknown id still reports a change here, unlike delete and select, which report none.
  EXPECT_TRUE(Actions::markPasswordEntryUsed(s, "none").changed);

  for (const auto& r : {created, updated, deleted, selected, used}) {
    EXPECT_EQ(r.state.passwordEntriesOrigin, (PasswordEntriesOrigin{"/root", 7}));
    // The entry actions leave the vaults alone, so the new state must hold the same vaults as the
    // input.
    EXPECT_EQ(r.state.passwordVaults, s.passwordVaults);
  }
}

TEST_F(PasswordActionsTest, ApplyNotifiesAndPersistsOnlyAChange) {
  auto gateway = std::make_shared<testing_support::MemoryGateway>();
  WorkspaceController controller(gateway);
  testing_support::setControllerState(controller, threeVaults());
  int notified = 0;
  // Connected after the state is set, so that nothing signalled during the setup is counted.
  QObject::connect(&controller, &WorkspaceController::changed, [&] { ++notified; });
  Actions::apply(controller, Actions::createPasswordVault(controller.state(), "", " "));
  // Writing may finish later than apply returns, so the chain is waited for before the writes are
  // counted. Without the wait, the zero below could pass merely because a write was still pending.
  controller.persistChain().waitForFinished();
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(gateway->writes, 0);
  // The same call with a real name is the counterpart: one change gives exactly one signal and one
  // write.
  Actions::apply(controller, Actions::createPasswordVault(controller.state(), "", "New"));
  controller.persistChain().waitForFinished();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(gateway->writes, 1);
  EXPECT_EQ(controller.state().passwordVaults->back().name, "New");
}

}  // namespace
