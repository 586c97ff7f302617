/*
 * Chooses the active vault and entry from a list and an optional preference, and normalizes tag
 * lists. Both choosers fall back to list order, so reordering a list can change the result.
 */
#include "features/passwords/domain/password_selection.h"

#include <QSet>

namespace password_selection {

QString resolveNextActivePasswordVaultId(const std::vector<PasswordVault>& vaults,
                                         const std::optional<QString>& preferredVaultId) {
  if (vaults.empty()) return QString();
  if (preferredVaultId) {
    for (const PasswordVault& vault : vaults) {
      if (vault.id == *preferredVaultId) return vault.id;
    }
  }
  return vaults.front().id;
}

QString resolveNextActivePasswordEntryId(const std::vector<PasswordEntry>& entries, const QString& vaultId,
                                         const std::optional<QString>& preferredEntryId) {
  const PasswordEntry* first = nullptr;
  const QString preferred = preferredEntryId ? preferredEntryId->trimmed() : QString();
  // One pass both remembers the first candidate and looks for the preferred one.
  for (const PasswordEntry& entry : entries) {
    if (!vaultId.isEmpty() && entry.vaultId != vaultId) continue;
    if (!first) first = &entry;
    if (!preferred.isEmpty() && entry.id == preferred) return entry.id;
  }
  if (!first) return QString();
  // Tests the optional as well, because an absent preference also leaves `preferred` empty but
  // must yield the first candidate.
  if (preferredEntryId && preferred.isEmpty()) return QString();
  return first->id;
}

QStringList cleanPasswordTags(const QStringList& tags) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& tag : tags) {
    const QString trimmed = tag.trimmed();
    // " a", "a" and "A" give "a", "A".
    if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
    seen.insert(trimmed);
    out.push_back(trimmed);
  }
  return out;
}

}  // namespace password_selection
