#pragma once

// What the password pages read from the workspace state: the current vault
// and entry, the search listing, the health of every entry and the short
// forms of a website and a password. Widget-free; computed once per entry
// list where a redraw with the same list can reuse the answer.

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

// The entries of a vault that match `query` (trimmed, lower-cased, searched
// in title, account, website, notes and tags joined by blanks; never the
// password or group path), favourites first, then by lower-cased title.
std::vector<PasswordEntry> passwordEntriesForVault(const WorkspaceState& state, const QString& vaultId,
                                                   const QString& query);
// The entry the detail card shows: none unless the active vault is the
// current vault and the active entry is listed under the search.
std::optional<PasswordEntry> currentPasswordEntry(const WorkspaceState& state, const QString& query);

// The health of every entry of the state's list, computed once per list
// object and minute (staleness follows the clock).
std::shared_ptr<const QHash<QString, password_rules::PasswordHealth>> passwordHealthIndex(const WorkspaceState& state);

// Counts of the vault summary card, over all of the vault's entries.
struct PasswordVaultCounts {
  int entries = 0;
  int favorites = 0;
  int weak = 0;
  int reused = 0;
  int stale = 0;
};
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
