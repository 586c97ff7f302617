/*
 * Builds listings of password entries that carry search text, hashes, health and per-vault orders
 * in place of the passwords, and answers queries about vaults and entries from them.
 * passwordsListing looks a list up in a small process-wide cache; on a miss PasswordsListing::make
 * builds a new listing and takes unchanged entries over from an earlier one. A listing speaks in
 * indexes into the list it was made from, so functions that return full entries use those indexes
 * on the state's own list. The remaining functions turn single fields into labels, masks and web
 * addresses.
 */
#include "features/passwords/application/passwords_queries.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <mutex>
#include <numeric>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/time/local_zone.h"

namespace passwords_queries {

namespace {

// Seeds of the listing's password hashes, drawn once per process.
std::size_t passwordSeed() {
  // The seed changes with each run, so the hashes can be compared only within one process and must
  // not be stored.
  static const std::size_t seed = static_cast<std::size_t>(QRandomGenerator::system()->generate64());
  return seed;
}
std::size_t reuseSeed() {
  static const std::size_t seed = static_cast<std::size_t>(QRandomGenerator::system()->generate64());
  return seed;
}

// Hashes the password untrimmed, so that a change of its outer spaces alone still makes sameEntry
// see a changed entry.
std::size_t passwordHashOf(const QString& password) { return qHash(QStringView(password), passwordSeed()); }

// The key by which make finds shared passwords: "abc" and " abc " get the same one. 0 is kept for
// a blank password, so a real hash of 0 becomes 1; otherwise that password would be taken for a
// missing one.
std::size_t reuseKeyOf(const QString& password) {
  const QStringView trimmed = QStringView(password).trimmed();
  if (trimmed.isEmpty()) return 0;
  const std::size_t key = qHash(trimmed, reuseSeed());
  return key == 0 ? 1 : key;
}

// The lower-cased title, account, website, notes and tags, joined by a
// space, made in one buffer.
QString searchTextOf(const PasswordEntry& e) {
  const QString* fields[] = {&e.title, &e.account, &e.website, &e.notes};
  // Starts at 3 for the spaces between the four fields; each tag brings one more. Fields of 4, 5,
  // 0 and 0 units with one tag of 2 reserve 3 + 9 + 3 = 15.
  qsizetype size = 3;
  for (const QString* field : fields) size += field->size();
  for (const QString& tag : e.tags) size += 1 + tag.size();
  QString out;
  out.reserve(size);
  for (const QString* field : fields) {
    if (field != fields[0]) out += QLatin1Char(' ');
    out += *field;
  }
  for (const QString& tag : e.tags) {
    out += QLatin1Char(' ');
    out += tag;
  }
  return std::move(out).toLower();
}

std::shared_ptr<const PasswordListedEntry> listedEntry(const PasswordEntry& e, std::size_t passwordHash) {
  auto out = std::make_shared<PasswordListedEntry>();
  out->entry = e;
  // The listed copy goes without its password, so the hash, reuse key and weak flag below are
  // taken from `e`, not from the copy.
  out->entry.password = QString();
  out->haystack = searchTextOf(e);
  out->titleKey = e.title.toLower();
  out->passwordHash = passwordHash;
  out->reuseKey = reuseKeyOf(e.password);
  out->weak = password_rules::isWeakPassword(e.password);
  out->websiteBlank = QStringView(e.website).trimmed().isEmpty();
  out->updatedMicros = password_rules::passwordUpdatedMicros(e.updatedAt);
  return out;
}

// Whether `listed` was made from an entry equal to `e` (strings shared
// with the list compare by their data at once).
bool sameEntry(const PasswordListedEntry& listed, const PasswordEntry& e, std::size_t passwordHash) {
  // The listed copy has no password, so the hashes stand in for it. A field that listings should
  // follow must be compared here, or an edit of it would leave the old listed entry in use.
  const PasswordEntry& k = listed.entry;
  return listed.passwordHash == passwordHash && k.id == e.id && k.vaultId == e.vaultId && k.groupPath == e.groupPath &&
         k.title == e.title && k.account == e.account && k.website == e.website && k.notes == e.notes &&
         k.tags == e.tags && k.favorite == e.favorite && k.updatedAt == e.updatedAt && k.lastUsedAt == e.lastUsedAt;
}

bool sameList(const std::weak_ptr<const std::vector<PasswordEntry>>& known, const SharedList<PasswordEntry>& list) {
  // Compares ownership, not addresses: the weak pointer keeps the control block alive, so a new
  // list that lands at a freed list's address is not mistaken for it.
  return !known.expired() && !known.owner_before(list) && !list.owner_before(known);
}

// The listings of the last few entry lists, newest first. Each list is
// held weakly: a slot whose list is gone is dropped at the next look-up,
// after the new listing could take from it.
class ListingCache {
 public:
  std::shared_ptr<const PasswordsListing> get(const SharedList<PasswordEntry>& list, std::int64_t now) {
    // Holds the earlier listing alive while make reads it outside the lock, even if another thread
    // drops its slot meanwhile.
    std::shared_ptr<const PasswordsListing> base;
    {
      std::lock_guard lock(mutex_);
      for (const Slot& slot : slots_) {
        if (!sameList(slot.list, list)) continue;
        // The same list can still need a new listing, since health depends on the time; the
        // outdated one then serves as the base.
        if (slot.listing->holdsAt(now)) return slot.listing;
        base = slot.listing;
        break;
      }
      // For a list not seen before, the newest listing is the base: after an edit most entries can
      // be taken over from it.
      if (!base && !slots_.empty()) base = slots_.front().listing;
    }
    // Runs without the lock, so other callers need not wait for the build. Two threads may build
    // the same list at once; the one that finishes last replaces the other's slot below.
    auto made = PasswordsListing::make(*list, base.get(), now);
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [&](const Slot& slot) { return slot.list.expired() || sameList(slot.list, list); });
    // New listings go to the front and a hit moves nothing, so the slots are ordered by when they
    // were built, and a fourth live list pushes out the one built first.
    slots_.insert(slots_.begin(), Slot{list, made});
    if (slots_.size() > kSlots) slots_.resize(kSlots);
    return made;
  }

 private:
  static constexpr std::size_t kSlots = 3;
  struct Slot {
    std::weak_ptr<const std::vector<PasswordEntry>> list;
    std::shared_ptr<const PasswordsListing> listing;
  };
  std::mutex mutex_;
  std::vector<Slot> slots_;
};

// Gives vaultOrder an empty list to return for an unknown vault, so callers can dereference the
// result without a null check.
const std::shared_ptr<const std::vector<std::uint32_t>>& noEntries() {
  static const auto none = std::make_shared<const std::vector<std::uint32_t>>();
  return none;
}

}  // namespace

// --- listing ---

std::optional<std::size_t> PasswordsListing::indexOf(const QString& entryId) const {
  const auto it = firstById_.constFind(entryId);
  if (it == firstById_.cend()) return std::nullopt;
  return *it;
}

const password_rules::PasswordHealth& PasswordsListing::healthAt(std::size_t index) const {
  if (!hasDuplicateIds()) return health_[index];
  // Entries that share an id all report the health of the first: with ids a, b, a, index 2 reads
  // health_[0].
  return health_[firstById_.value(entries_[index]->entry.id, static_cast<std::uint32_t>(index))];
}

password_rules::PasswordHealth PasswordsListing::healthOf(const QString& entryId) const {
  const auto index = indexOf(entryId);
  return index ? health_[*index] : password_rules::PasswordHealth();
}

std::shared_ptr<const std::vector<std::uint32_t>> PasswordsListing::vaultOrder(const QString& vaultId) const {
  const auto it = vaults_.constFind(vaultId);
  return it == vaults_.cend() ? noEntries() : it->order;
}

PasswordVaultCounts PasswordsListing::vaultCounts(const QString& vaultId) const {
  // An unknown vault gets a default-made value, so its counts are those of an empty vault.
  return vaults_.value(vaultId).counts;
}

std::shared_ptr<const std::vector<std::uint32_t>> PasswordsListing::listed(const QString& vaultId,
                                                                           const QString& query) const {
  const auto order = vaultOrder(vaultId);
  const QString needle = query.trimmed().toLower();
  // A blank query returns the stored order itself, shared and not copied; a real one filters it
  // into a new vector in the same order.
  if (needle.isEmpty()) return order;
  auto out = std::make_shared<std::vector<std::uint32_t>>();
  for (const std::uint32_t index : *order) {
    if (entries_[index]->haystack.contains(needle)) out->push_back(index);
  }
  return out;
}

std::shared_ptr<const PasswordsListing> PasswordsListing::make(const std::vector<PasswordEntry>& entries,
                                                               const PasswordsListing* previous,
                                                               std::int64_t nowMicros) {
  // The entries' update times are local readings: one zone cache for the
  // pass instead of a C library conversion (and a zone file check) each.
  const LocalZoneCache::Scope zone;
  auto out = std::make_shared<PasswordsListing>();
  const std::size_t n = entries.size();
  out->entries_.resize(n);
  // Every entry where the previous list had it, and the order's keys as
  // they were: the previous vault orders and id index still hold.
  bool samePlaces = previous && previous->entries_.size() == n;
  bool sameOrderKeys = samePlaces;
  for (std::size_t i = 0; i < n; ++i) {
    const PasswordEntry& e = entries[i];
    const std::size_t passwordHash = passwordHashOf(e.password);
    std::optional<std::size_t> before;
    if (previous) {
      // The same position is tried first, then the id. When [a, b, c] becomes [b, c], b is found
      // at its old index 1 and can still be taken over, but the places no longer match.
      if (i < previous->entries_.size() && previous->entries_[i]->entry.id == e.id) {
        before = i;
      } else {
        before = previous->indexOf(e.id);
        samePlaces = false;
      }
    }
    const PasswordListedEntry* old = before ? previous->entries_[*before].get() : nullptr;
    if (old && sameEntry(*old, e, passwordHash)) {
      // Both listings share this entry; it is const, so neither can change it under the other.
      out->entries_[i] = previous->entries_[*before];
      continue;
    }
    auto made = listedEntry(e, passwordHash);
    // Only a new vault, favourite flag or lower-cased title can move an entry. "Mail" renamed to
    // "mail" makes a new listed entry but keeps the old orders.
    if (!old || old->entry.vaultId != made->entry.vaultId || old->entry.favorite != made->entry.favorite ||
        old->titleKey != made->titleKey) {
      sameOrderKeys = false;
    }
    out->entries_[i] = std::move(made);
  }

  if (samePlaces) {
    out->firstById_ = previous->firstById_;
  } else {
    out->firstById_.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const QString& id = out->entries_[i]->entry.id;
      // The check keeps the first index of a repeated id; a plain insert would replace it with the
      // last.
      if (!out->firstById_.contains(id)) out->firstById_.insert(id, static_cast<std::uint32_t>(i));
    }
  }

  // Reuse: a trimmed password another entry (of any vault) shares; an id
  // several entries share counts as reused when any of them is.
  QHash<std::size_t, int> shared;
  shared.reserve(static_cast<qsizetype>(n));
  for (const auto& listed : out->entries_) {
    // Blank passwords are left out, so two entries without a password do not count as reusing one.
    if (listed->reuseKey != 0) ++shared[listed->reuseKey];
  }
  std::vector<char> reused(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t key = out->entries_[i]->reuseKey;
    if (key != 0 && shared.value(key) > 1) reused[i] = 1;
  }
  if (out->hasDuplicateIds()) {
    // The first pass marks an id at its first index, the second copies the mark to every entry
    // with that id. With ids a, b, a and one password shared by the last two, 0 1 1 becomes 1 1 1.
    std::vector<char> byId(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (reused[i]) byId[out->firstById_.value(out->entries_[i]->entry.id)] = 1;
    }
    for (std::size_t i = 0; i < n; ++i) reused[i] = byId[out->firstById_.value(out->entries_[i]->entry.id)];
  }

  // Health at `nowMicros`, and the next moment an entry turns stale.
  out->madeAt_ = nowMicros;
  // Stays at the maximum when no entry can turn stale later. Entries already stale or without a
  // readable time are skipped: at 400, with limits of 300 and 500, it becomes 500.
  out->staleAt_ = std::numeric_limits<std::int64_t>::max();
  out->health_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PasswordListedEntry& listed = *out->entries_[i];
    const bool stale = password_rules::isStaleSince(listed.updatedMicros, nowMicros);
    if (!stale && listed.updatedMicros) {
      out->staleAt_ = std::min(out->staleAt_, password_rules::staleFrom(*listed.updatedMicros));
    }
    out->health_.push_back(
        password_rules::passwordHealthOf(listed.weak, reused[i] != 0, stale, listed.websiteBlank, listed.reuseKey == 0));
  }

  // Per vault: the order (favourites first, then by lower-cased title, the
  // list order among equals) and the counts.
  if (samePlaces && sameOrderKeys) {
    // Just the orders are reused. The counts copied along are made again below, because health can
    // change while the order stays.
    out->vaults_ = previous->vaults_;
  } else {
    QHash<QString, std::vector<std::uint32_t>> byVault;
    for (std::size_t i = 0; i < n; ++i) byVault[out->entries_[i]->entry.vaultId].push_back(static_cast<std::uint32_t>(i));
    for (auto it = byVault.begin(); it != byVault.end(); ++it) {
      std::vector<std::uint32_t>& order = it.value();
      // The indexes went in ascending, so a stable sort keeps the list order among equals.
      // Favourite b, plain a and favourite c come out as b, c, a.
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const PasswordListedEntry& x = *out->entries_[a];
        const PasswordListedEntry& y = *out->entries_[b];
        if (x.entry.favorite != y.entry.favorite) return x.entry.favorite;
        return x.titleKey < y.titleKey;
      });
      out->vaults_.insert(it.key(), Vault{std::make_shared<const std::vector<std::uint32_t>>(std::move(order)), {}});
    }
  }
  // The non-const begin() detaches the hash from the previous listing's, so writing the counts
  // leaves that listing as it was. healthAt needs firstById_ and health_, so this has to come
  // after both are filled.
  for (auto it = out->vaults_.begin(); it != out->vaults_.end(); ++it) {
    PasswordVaultCounts counts;
    for (const std::uint32_t index : *it->order) {
      ++counts.entries;
      if (out->entries_[index]->entry.favorite) ++counts.favorites;
      const password_rules::PasswordHealth& h = out->healthAt(index);
      if (h.weak) ++counts.weak;
      if (h.reused) ++counts.reused;
      if (h.stale) ++counts.stale;
    }
    it->counts = counts;
  }
  return out;
}

std::shared_ptr<const PasswordsListing> passwordsListing(const SharedList<PasswordEntry>& entries) {
  static ListingCache cache;
  // Without a list there is nothing to key a slot on, so an empty listing is made for each call
  // and not cached.
  if (!entries) return PasswordsListing::make({}, nullptr, Clock::current().nowMicros());
  return cache.get(entries, Clock::current().nowMicros());
}

std::shared_ptr<const PasswordsListing> passwordsListing(const WorkspaceState& state) {
  return passwordsListing(state.passwordEntries);
}

std::optional<PasswordVault> currentPasswordVault(const WorkspaceState& state) {
  const auto& vaults = *state.passwordVaults;
  if (vaults.empty()) return std::nullopt;
  for (const PasswordVault& vault : vaults) {
    if (vault.id == state.activePasswordVaultId) return vault;
  }
  // An active id that matches no vault falls back to the first one, so the result may be a vault
  // the user did not select.
  return vaults.front();
}

std::vector<PasswordEntry> passwordEntriesForVault(const WorkspaceState& state, const QString& vaultId,
                                                   const QString& query) {
  const auto& entries = *state.passwordEntries;
  const auto listing = passwordsListing(state);
  const auto listed = listing->listed(vaultId, query);
  std::vector<PasswordEntry> out;
  out.reserve(listed->size());
  // The listing was made from this very list, so its indexes fit; the entries returned are full
  // ones, password included.
  for (const std::uint32_t i : *listed) out.push_back(entries[i]);
  return out;
}

std::optional<PasswordEntry> currentPasswordEntry(const WorkspaceState& state, const QString& query) {
  const std::optional<PasswordVault> vault = currentPasswordVault(state);
  if (!vault) return std::nullopt;
  // Turns away the first-vault fallback of currentPasswordVault: an entry is current only in a
  // vault that is really the active one.
  if (state.activePasswordVaultId.trimmed().isEmpty() || state.activePasswordVaultId != vault->id) return std::nullopt;
  if (state.activePasswordEntryId.trimmed().isEmpty()) return std::nullopt;
  const auto& entries = *state.passwordEntries;
  const auto listing = passwordsListing(state);
  const auto index = listing->indexOf(state.activePasswordEntryId);
  if (!index) return std::nullopt;
  // With unique ids, the one entry is tested for vault and query just as listed() would do,
  // without a walk over the vault.
  if (!listing->hasDuplicateIds()) {
    const PasswordListedEntry& listed = listing->entry(*index);
    const QString needle = query.trimmed().toLower();
    if (listed.entry.vaultId != vault->id || (!needle.isEmpty() && !listed.haystack.contains(needle))) {
      return std::nullopt;
    }
    return entries[*index];
  }
  // An id several entries share: the first of them the vault lists.
  const auto listed = listing->listed(vault->id, query);
  // The first holder of the id may be in another vault or fail the query, so the vault's filtered
  // order is searched instead.
  for (const std::uint32_t i : *listed) {
    if (entries[i].id == state.activePasswordEntryId) return entries[i];
  }
  return std::nullopt;
}

PasswordVaultCounts passwordVaultCounts(const WorkspaceState& state, const QString& vaultId) {
  return passwordsListing(state)->vaultCounts(vaultId);
}

QString hostnameLabel(const QString& website) {
  const QString trimmed = website.trimmed();
  const QUrl url(trimmed);
  if (url.isValid() && !url.host().trimmed().isEmpty()) return url.host();
  return trimmed.isEmpty() ? kNoWebsite : trimmed;
}

QStringList passwordEntryChips(const PasswordEntry& entry) {
  QStringList chips;
  if (entry.favorite) chips << QStringLiteral("收藏");
  if (!entry.website.trimmed().isEmpty()) chips << hostnameLabel(entry.website);
  if (!entry.tags.isEmpty()) chips << entry.tags.join(QStringLiteral(" / "));
  return chips;
}

QString passwordTimeLabel(const QString& text) {
  const std::optional<IsoInstant> instant = parseIsoInstant(text.trimmed());
  if (!instant || !instant->hasZone) return text;
  // Rounds down for times before 1970 too, where plain division would round towards zero: -1 gives
  // -1 and not 0, -1500 gives -2.
  const std::int64_t millis = instant->micros >= 0 ? instant->micros / 1000 : -((-instant->micros + 999) / 1000);
  return formatTaskTimestamp(QDateTime::fromMSecsSinceEpoch(millis).toLocalTime());
}

// Every non-blank password gets the same mask, so its length does not show.
QString maskPassword(const QString& password) { return password.trimmed().isEmpty() ? kNoPassword : kMask; }

std::optional<QString> passwordWebsiteUrl(const QString& website) {
  const QString text = website.trimmed();
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    // The text is trimmed by now, so a space found here is inside it and refuses the whole
    // address.
    if (c.isSpace() || c == QLatin1Char('\\') || c.unicode() < 0x20) return std::nullopt;
  }
  // "name:" followed by anything but a port number is a scheme.
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d+(?:[/?#]|$))"));
  // "localhost:8080/x" does not match and is taken as a host with a port, while "mailto:a" matches
  // and is refused below.
  const QRegularExpressionMatch match = scheme.match(text);
  QString candidate = text;
  if (match.hasMatch()) {
    const QString name = match.captured(1).toLower();
    if (name != QStringLiteral("http") && name != QStringLiteral("https")) return std::nullopt;
  } else {
    // A bare host: not a path, not relative, no empty host.
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char(':'))) {
      return std::nullopt;
    }
    candidate = QStringLiteral("https://") + text;
  }
  // Strict mode rejects a malformed address where the tolerant default would try to repair it.
  // Host and scheme are then checked on the parsed result, not on the typed text.
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString urlScheme = url.scheme().toLower();
  if (urlScheme != QStringLiteral("http") && urlScheme != QStringLiteral("https")) return std::nullopt;
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace passwords_queries
