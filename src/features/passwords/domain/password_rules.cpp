/*
 * Scores typed passwords, generates random ones and judges stored entries by weakness, reuse and
 * age. For stored entries the reused ids are collected over a whole list first; that set, one
 * entry and a time then go to passwordHealth, which gathers the findings and lets passwordHealthOf
 * turn them into label, tone and score. The only state kept between calls is the mutex-guarded
 * cache of the last reuse answer.
 */
#include "features/passwords/domain/password_rules.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <mutex>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"

namespace password_rules {

namespace {

// The first factor is 64-bit so the whole product is computed that wide: 86,400,000,000 does not
// fit in 32 bits.
constexpr std::int64_t kMicrosPerDay = std::int64_t{86400} * 1000 * 1000;

// One bit per class, so that findings combine with OR.
enum ClassBit { kLower = 1, kUpper = 2, kDigit = 4, kOther = 8 };

// Looks at UTF-16 code units, so an accented letter, a blank or half of a surrogate pair counts as
// kOther. It stops early once all four bits are set.
int classBits(const QString& text) {
  int bits = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') {
      bits |= kLower;
    } else if (u >= u'A' && u <= u'Z') {
      bits |= kUpper;
    } else if (u >= u'0' && u <= u'9') {
      bits |= kDigit;
    } else {
      bits |= kOther;
    }
    if (bits == (kLower | kUpper | kDigit | kOther)) break;
  }
  return bits;
}

int bitCount(int bits) {
  int n = 0;
  // Each step clears the lowest set bit, so 13 (binary 1101) goes to 12, 8 and 0 and counts 3.
  for (; bits; bits &= bits - 1) ++n;
  return n;
}

// The pool must not be empty. bounded(n) yields 0 to n - 1, so the index stays in range.
QChar pick(const QString& pool) {
  return pool.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(pool.size()))));
}

}  // namespace

int characterClassCount(const QString& text) { return bitCount(classBits(text)); }

int passwordInputStrengthScore(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0;
  const qsizetype length = trimmed.size();
  // Ten characters of all four classes give 25 + 60 = 85, while twelve lower-case letters give
  // only 35 + 15 = 50.
  int score = length >= 12 ? 35 : length >= 10 ? 25 : length >= 8 ? 15 : 5;
  const int classes = characterClassCount(trimmed);
  score += 15 * classes;
  if (length >= 16 && classes == 4) score += 5;
  return std::clamp(score, 0, 100);
}

QString passwordInputStrengthLabel(const QString& text) {
  const int score = passwordInputStrengthScore(text);
  if (score >= 80) return kLabelStrong;
  if (score >= 55) return kLabelMedium;
  // Zero means blank input only: any other text has at least one class and so scores at least 5 +
  // 15 = 20.
  if (score == 0) return kLabelNothing;
  return kLabelWeak;
}

// The cut-offs repeat those of passwordInputStrengthLabel and must change together with them, or
// colour and word disagree.
QRgb passwordInputStrengthTone(const QString& text) {
  const int score = passwordInputStrengthScore(text);
  if (score >= 80) return kToneStrong;
  if (score >= 55) return kToneMedium;
  if (score == 0) return kToneNothing;
  return kToneWeak;
}

QString generateStrongPassword() {
  const QString all = kLowerPool + kUpperPool + kDigitPool + kSymbolPool;
  QString chars;
  chars.reserve(kGeneratedLength);
  // One draw from each pool guarantees all four classes. The shuffle below is needed because these
  // four would otherwise sit at known positions.
  chars.append(pick(kLowerPool));
  chars.append(pick(kUpperPool));
  chars.append(pick(kDigitPool));
  chars.append(pick(kSymbolPool));
  while (chars.size() < kGeneratedLength) chars.append(pick(all));
  // Fisher-Yates: each position from the last down to the second swaps with
  // one chosen uniformly from the first up to itself.
  for (qsizetype i = chars.size() - 1; i > 0; --i) {
    // The bound is exclusive, so i + 1 lets a character stay where it is; without that the
    // orderings would not be equally likely.
    const auto j = static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(i + 1)));
    std::swap(chars[i], chars[j]);
  }
  return chars;
}

bool isWeakPassword(const QString& password) {
  return password.trimmed().size() < 10 || characterClassCount(password) < 3;
}

std::optional<std::int64_t> passwordUpdatedMicros(const QString& updatedAt) {
  QString text = updatedAt.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Turns "2026-03-21 10:32" into "2026-03-21T10:32" for the ISO parser. Text without a blank
  // passes unchanged.
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank >= 0) text[blank] = QLatin1Char('T');
  return parseIsoDateTimeMicros(text);
}

bool isStaleSince(const std::optional<std::int64_t>& updatedMicros, std::int64_t nowMicros) {
  if (!updatedMicros) return false;
  const std::int64_t elapsed = nowMicros - *updatedMicros;
  if (elapsed < 0) return false;
  // Division drops the partial day: 179 days and 23 hours count as 179 and are not stale, exactly
  // 180 days are.
  return elapsed / kMicrosPerDay >= kStaleDays;
}

// Must agree with isStaleSince, which already answers true when the current time equals this
// value.
std::int64_t staleFrom(std::int64_t updatedMicros) { return updatedMicros + kStaleDays * kMicrosPerDay; }

bool isStalePassword(const QString& updatedAt, std::int64_t nowMicros) {
  return isStaleSince(passwordUpdatedMicros(updatedAt), nowMicros);
}

bool isStalePassword(const QString& updatedAt) { return isStalePassword(updatedAt, Clock::current().nowMicros()); }

// Needs two passes, because an entry's first occurrence is known to be shared only after the whole
// list is counted. Passwords "x", " x " and "y" mark the first two entries.
QSet<QString> reusedPasswordEntryIds(const std::vector<PasswordEntry>& entries) {
  QHash<QString, int> counts;
  counts.reserve(static_cast<qsizetype>(entries.size()));
  for (const PasswordEntry& e : entries) {
    const QString key = e.password.trimmed();
    if (!key.isEmpty()) ++counts[key];
  }
  QSet<QString> ids;
  for (const PasswordEntry& e : entries) {
    const QString key = e.password.trimmed();
    if (!key.isEmpty() && counts.value(key) > 1) ids.insert(e.id);
  }
  return ids;
}

std::shared_ptr<const QSet<QString>> reusedPasswordEntryIds(
    const std::shared_ptr<const std::vector<PasswordEntry>>& entries) {
  static std::mutex mutex;
  // The list the cached answer belongs to; held weakly, so its control
  // block (and with it its identity) cannot be reused while cached.
  static std::weak_ptr<const std::vector<PasswordEntry>> cachedList;
  static std::shared_ptr<const QSet<QString>> cachedIds;
  if (!entries) return std::make_shared<const QSet<QString>>();
  {
    std::lock_guard lock(mutex);
    // Neither pointer ordering before the other means they share one control block. This compares
    // identity, not contents, so a list changed in place would still get the old answer.
    if (cachedIds && !cachedList.expired() && !cachedList.owner_before(entries) && !entries.owner_before(cachedList)) {
      return cachedIds;
    }
  }
  // Computed outside the lock so that a long list does not hold up other threads. Two threads may
  // both compute; the later one to store its result stays cached.
  auto ids = std::make_shared<const QSet<QString>>(reusedPasswordEntryIds(*entries));
  std::lock_guard lock(mutex);
  cachedList = entries;
  cachedIds = ids;
  return ids;
}

PasswordHealth passwordHealth(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros) {
  return passwordHealthOf(isWeakPassword(entry.password), reusedIds.contains(entry.id),
                          isStalePassword(entry.updatedAt, nowMicros), entry.website.trimmed().isEmpty(),
                          entry.password.trimmed().isEmpty());
}

PasswordHealth passwordHealthOf(bool weak, bool reused, bool stale, bool websiteBlank, bool passwordBlank) {
  PasswordHealth health;
  health.weak = weak;
  health.reused = reused;
  health.stale = stale;
  if (weak) {
    health.label = kHealthWeak;
    health.tone = kToneWeak;
  } else if (reused) {
    health.label = kHealthReused;
    health.tone = kToneMedium;
  } else if (stale) {
    health.label = kHealthStale;
    health.tone = kToneStale;
  } else {
    health.label = kHealthGood;
    health.tone = kToneStrong;
  }
  // A strong password that is reused, stale and without a website gets 100 - 25 - 15 - 5 = 55; a
  // weak one with the same findings gets 20.
  int score = weak ? 65 : 100;
  if (reused) score -= 25;
  if (stale) score -= 15;
  if (websiteBlank) score -= 5;
  if (passwordBlank) score = 0;
  health.score = std::clamp(score, 0, 100);
  return health;
}

// This and the two functions below each work out the full verdict, so callers needing several
// parts should call passwordHealth once.
QString passwordHealthLabel(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros) {
  return passwordHealth(entry, reusedIds, nowMicros).label;
}

QRgb passwordHealthTone(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros) {
  return passwordHealth(entry, reusedIds, nowMicros).tone;
}

int passwordSecurityScore(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros) {
  return passwordHealth(entry, reusedIds, nowMicros).score;
}

}  // namespace password_rules
