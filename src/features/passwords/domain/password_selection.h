#pragma once

// The selection rules of the password module, shared by the actions and by
// every reload, and the tag cleaning of entry edits.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "features/passwords/domain/password_records.h"

namespace password_selection {

// Empty for no vaults; the preference when a vault has exactly that id;
// otherwise the first vault's id.
QString resolveNextActivePasswordVaultId(const std::vector<PasswordVault>& vaults,
                                         const std::optional<QString>& preferredVaultId = std::nullopt);
// Candidates: the entries of `vaultId` (all entries when it is empty). No
// candidates: empty. A given preference is trimmed; blank means "no entry"
// (an explicit choice, kept); a candidate with that id wins; otherwise the
// first candidate.
QString resolveNextActivePasswordEntryId(const std::vector<PasswordEntry>& entries, const QString& vaultId,
                                         const std::optional<QString>& preferredEntryId = std::nullopt);

// Each tag trimmed, empty ones dropped, repeats dropped (case-sensitive),
// the first occurrence keeping its place.
QStringList cleanPasswordTags(const QStringList& tags);

}  // namespace password_selection
