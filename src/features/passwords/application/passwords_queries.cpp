#include "features/passwords/application/passwords_queries.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <numeric>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"

namespace passwords_queries {

namespace {

// A cache of one answer per entry list object: the list is held weakly, so
// its identity cannot be reused while the answer is kept.
template <class Value>
class PerListCache {
 public:
  template <class Make>
  std::shared_ptr<const Value> get(const SharedList<PasswordEntry>& list, std::int64_t stamp, Make make) {
    {
      std::lock_guard lock(mutex_);
      if (value_ && stamp_ == stamp && !list_.expired() && !list_.owner_before(list) && !list.owner_before(list_)) {
        return value_;
      }
    }
    auto made = std::make_shared<const Value>(make());
    std::lock_guard lock(mutex_);
    list_ = list;
    stamp_ = stamp;
    value_ = made;
    return made;
  }

 private:
  std::mutex mutex_;
  std::weak_ptr<const std::vector<PasswordEntry>> list_;
  std::int64_t stamp_ = 0;
  std::shared_ptr<const Value> value_;
};

// Per entry of the list: the lower-cased search text and title.
struct ListingIndex {
  std::vector<QString> haystacks;
  std::vector<QString> titles;
};

std::shared_ptr<const ListingIndex> listingIndex(const SharedList<PasswordEntry>& list) {
  static PerListCache<ListingIndex> cache;
  return cache.get(list, 0, [&list] {
    ListingIndex index;
    index.haystacks.reserve(list->size());
    index.titles.reserve(list->size());
    for (const PasswordEntry& e : *list) {
      QStringList parts{e.title, e.account, e.website, e.notes};
      parts += e.tags;
      index.haystacks.push_back(parts.join(QLatin1Char(' ')).toLower());
      index.titles.push_back(e.title.toLower());
    }
    return index;
  });
}

}  // namespace

std::optional<PasswordVault> currentPasswordVault(const WorkspaceState& state) {
  const auto& vaults = *state.passwordVaults;
  if (vaults.empty()) return std::nullopt;
  for (const PasswordVault& vault : vaults) {
    if (vault.id == state.activePasswordVaultId) return vault;
  }
  return vaults.front();
}

std::vector<PasswordEntry> passwordEntriesForVault(const WorkspaceState& state, const QString& vaultId,
                                                   const QString& query) {
  const auto& entries = *state.passwordEntries;
  const auto index = listingIndex(state.passwordEntries);
  const QString needle = query.trimmed().toLower();
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].vaultId != vaultId) continue;
    if (!needle.isEmpty() && !index->haystacks[i].contains(needle)) continue;
    picked.push_back(i);
  }
  std::stable_sort(picked.begin(), picked.end(), [&](std::size_t a, std::size_t b) {
    if (entries[a].favorite != entries[b].favorite) return entries[a].favorite;
    return index->titles[a] < index->titles[b];
  });
  std::vector<PasswordEntry> out;
  out.reserve(picked.size());
  for (std::size_t i : picked) out.push_back(entries[i]);
  return out;
}

std::optional<PasswordEntry> currentPasswordEntry(const WorkspaceState& state, const QString& query) {
  const std::optional<PasswordVault> vault = currentPasswordVault(state);
  if (!vault) return std::nullopt;
  if (state.activePasswordVaultId.trimmed().isEmpty() || state.activePasswordVaultId != vault->id) return std::nullopt;
  if (state.activePasswordEntryId.trimmed().isEmpty()) return std::nullopt;
  for (const PasswordEntry& e : passwordEntriesForVault(state, vault->id, query)) {
    if (e.id == state.activePasswordEntryId) return e;
  }
  return std::nullopt;
}

std::shared_ptr<const QHash<QString, password_rules::PasswordHealth>> passwordHealthIndex(const WorkspaceState& state) {
  static PerListCache<QHash<QString, password_rules::PasswordHealth>> cache;
  const std::int64_t now = Clock::current().nowMicros();
  const std::int64_t minute = now / (std::int64_t{60} * 1000 * 1000);
  const SharedList<PasswordEntry>& list = state.passwordEntries;
  return cache.get(list, minute, [&list, now] {
    const auto reused = password_rules::reusedPasswordEntryIds(list);
    QHash<QString, password_rules::PasswordHealth> health;
    health.reserve(static_cast<qsizetype>(list->size()));
    for (const PasswordEntry& e : *list) {
      if (!health.contains(e.id)) health.insert(e.id, password_rules::passwordHealth(e, *reused, now));
    }
    return health;
  });
}

PasswordVaultCounts passwordVaultCounts(const WorkspaceState& state, const QString& vaultId) {
  const auto health = passwordHealthIndex(state);
  PasswordVaultCounts counts;
  for (const PasswordEntry& e : *state.passwordEntries) {
    if (e.vaultId != vaultId) continue;
    ++counts.entries;
    if (e.favorite) ++counts.favorites;
    const password_rules::PasswordHealth h = health->value(e.id);
    if (h.weak) ++counts.weak;
    if (h.reused) ++counts.reused;
    if (h.stale) ++counts.stale;
  }
  return counts;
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
  const std::int64_t millis = instant->micros >= 0 ? instant->micros / 1000 : -((-instant->micros + 999) / 1000);
  return formatTaskTimestamp(QDateTime::fromMSecsSinceEpoch(millis).toLocalTime());
}

QString maskPassword(const QString& password) { return password.trimmed().isEmpty() ? kNoPassword : kMask; }

std::optional<QString> passwordWebsiteUrl(const QString& website) {
  const QString text = website.trimmed();
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c.isSpace() || c == QLatin1Char('\\') || c.unicode() < 0x20) return std::nullopt;
  }
  // "name:" followed by anything but a port number is a scheme.
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d+(?:[/?#]|$))"));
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
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString urlScheme = url.scheme().toLower();
  if (urlScheme != QStringLiteral("http") && urlScheme != QStringLiteral("https")) return std::nullopt;
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace passwords_queries
