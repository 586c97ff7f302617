#pragma once

// What the password pages read from the workspace state: the current vault
// and entry, the listing (search, order, health and counts of every entry)
// and the short forms of a website and a password. Widget-free; the
// listing is made once per entry list, so a redraw with the same list
// reuses it.

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "features/passwords/domain/password_rules.h"
#include "workspace/workspace_state.h"

namespace passwords_queries {

inline const QString kNoWebsite = QStringLiteral("未填写网址");
inline const QString kNoPassword = QStringLiteral("未设置密码");
inline const QString kMask = QStringLiteral("••••••••••••");

// None without vaults; the vault of activePasswordVaultId, else the first.
std::optional<PasswordVault> currentPasswordVault(const WorkspaceState& state);

// Counts of the vault summary card, over all of the vault's entries.
struct PasswordVaultCounts {
  int entries = 0;
  int favorites = 0;
  int weak = 0;
  int reused = 0;
  int stale = 0;
};

// One entry of a list as the entries page lists and judges it: the entry
// without its password (what a row paints), its lower-cased search text
// (title, account, website, notes and tags joined by blanks) and title,
// and what its health is made of. The password is kept only as seeded
// hashes (to tell a changed password and a shared one), never as text.
struct PasswordListedEntry {
  PasswordEntry entry;  // password blank
  QString haystack;
  QString titleKey;
  std::size_t passwordHash = 0;  // of the password as stored
  std::size_t reuseKey = 0;      // of the trimmed password; 0 when it is blank
  bool weak = false;
  bool websiteBlank = false;
  std::optional<std::int64_t> updatedMicros;
};

// Everything the entries page and the pane read from one entry list: the
// entries in list order, their health, per vault the listing order
// (favourites first, then by lower-cased title) and the summary counts.
// Made once per list object (on the worker that read the vault when it
// comes from an unlock); a list that differs from the last one by a few
// entries (an edit) is made from the last one, judging only those again.
// Staleness follows the clock: the listing holds until the next entry
// turns stale.
class PasswordsListing {
 public:
  std::size_t size() const { return entries_.size(); }
  const PasswordListedEntry& entry(std::size_t index) const { return *entries_[index]; }
  // The index of the first entry with this id in the list, none when absent.
  std::optional<std::size_t> indexOf(const QString& entryId) const;
  bool hasDuplicateIds() const { return static_cast<std::size_t>(firstById_.size()) < entries_.size(); }
  // The health shown for the entry at `index` (an id shared by several
  // entries shows the first one's).
  const password_rules::PasswordHealth& healthAt(std::size_t index) const;
  password_rules::PasswordHealth healthOf(const QString& entryId) const;
  // The vault's entries in listing order (indices into the list).
  std::shared_ptr<const std::vector<std::uint32_t>> vaultOrder(const QString& vaultId) const;
  PasswordVaultCounts vaultCounts(const QString& vaultId) const;
  // The vault's entries that match `query` (trimmed, lower-cased, found in
  // the search text; never the password or group path), in listing order.
  std::shared_ptr<const std::vector<std::uint32_t>> listed(const QString& vaultId, const QString& query) const;

  // Whether the listing's judgement holds at `nowMicros`.
  bool holdsAt(std::int64_t nowMicros) const { return nowMicros >= madeAt_ && nowMicros < staleAt_; }
  // The listing of `entries` at `nowMicros`, taking from `previous` (may
  // be null) what is the same.
  static std::shared_ptr<const PasswordsListing> make(const std::vector<PasswordEntry>& entries,
                                                      const PasswordsListing* previous, std::int64_t nowMicros);

 private:
  struct Vault {
    std::shared_ptr<const std::vector<std::uint32_t>> order;
    PasswordVaultCounts counts;
  };
  std::vector<std::shared_ptr<const PasswordListedEntry>> entries_;
  std::vector<password_rules::PasswordHealth> health_;  // per index, as shown
  QHash<QString, std::uint32_t> firstById_;
  QHash<QString, Vault> vaults_;
  std::int64_t madeAt_ = 0;
  std::int64_t staleAt_ = 0;
};

// The listing of the state's entry list (made now unless it is known).
// Safe on any thread: a worker that has just read a list makes it there,
// so that the UI thread finds it.
std::shared_ptr<const PasswordsListing> passwordsListing(const SharedList<PasswordEntry>& entries);
std::shared_ptr<const PasswordsListing> passwordsListing(const WorkspaceState& state);

// The entries of a vault that match `query` (trimmed, lower-cased, searched
// in title, account, website, notes and tags joined by blanks; never the
// password or group path), favourites first, then by lower-cased title.
std::vector<PasswordEntry> passwordEntriesForVault(const WorkspaceState& state, const QString& vaultId,
                                                   const QString& query);
// The entry the detail card shows: none unless the active vault is the
// current vault and the active entry is listed under the search.
std::optional<PasswordEntry> currentPasswordEntry(const WorkspaceState& state, const QString& query);

PasswordVaultCounts passwordVaultCounts(const WorkspaceState& state, const QString& vaultId);

// The host of the trimmed website when it parses with one, else the trimmed
// text, "未填写网址" when empty.
QString hostnameLabel(const QString& website);
// The small tags of an entry row: "收藏" for a favourite, the host label of
// a website, the tags joined with " / ".
QStringList passwordEntryChips(const PasswordEntry& entry);
// An entry time as the detail card shows it: a time that names its zone
// (another KDBX program's times arrive as UTC, "2026-03-21T01:30:00.000Z")
// in the module's local form "2026-03-21 09:30"; any other text as it is
// (the module's own times are local already).
QString passwordTimeLabel(const QString& text);
// Twelve bullets whatever the length; "未设置密码" for a blank password.
QString maskPassword(const QString& password);

// The address "打开网址" may hand to the desktop: http(s) addresses as they
// are, a bare host (with an optional port and path) with "https://" in
// front. Anything else (a path, file:, a custom or script scheme, text with
// blanks) gives none and is never opened.
std::optional<QString> passwordWebsiteUrl(const QString& website);

}  // namespace passwords_queries
