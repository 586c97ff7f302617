/*
 * Turns what the user types or selects in the resource dialogs into checked values, and records
 * into display text. Validators answer a message or nothing, and the number validators rest on
 * parseResourceInteger, so they accept whatever notation it accepts. The host helpers work in
 * order: eligibleAllocationHosts narrows the list for the chosen plan, then
 * correctedAllocationHostId repairs the selection against it. The functions keep no changing
 * state.
 */
#include "features/resources/domain/resource_form_rules.h"

#include <QRegularExpression>
#include <limits>

#include "features/resources/domain/resource_rules.h"

// Reads the sign, then the base prefix, then the digits in one pass. "0x1F" gives 31 and "-12"
// gives -12, while "- 5", "1.5" and a lone sign give none.
std::optional<std::int64_t> parseResourceInteger(const QString& text) {
  const QString t = text.trimmed();
  qsizetype at = 0;
  bool negative = false;
  if (at < t.size() && (t[at] == QLatin1Char('+') || t[at] == QLatin1Char('-'))) {
    negative = t[at] == QLatin1Char('-');
    ++at;
  }
  int base = 10;
  // The length test lets a lone "0" through as decimal zero. A bare "0x" matches, is skipped, and
  // then fails the check for remaining digits.
  if (at + 1 < t.size() && t[at] == QLatin1Char('0') && (t[at + 1] == QLatin1Char('x') || t[at + 1] == QLatin1Char('X'))) {
    base = 16;
    at += 2;
  }
  if (at >= t.size()) return std::nullopt;
  // The magnitude is gathered as unsigned so that the lowest 64-bit value
  // (one more than the highest) still fits before the sign is applied.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  std::uint64_t value = 0;
  for (; at < t.size(); ++at) {
    const QChar c = t[at];
    int digit = -1;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digit = c.unicode() - u'0';
    } else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f')) {
      digit = c.unicode() - u'a' + 10;
    } else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F')) {
      digit = c.unicode() - u'A' + 10;
    }
    if (digit < 0) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(digit);
    // Tests value * base + d > limit without computing it, since the product could wrap. With
    // limit 9223372036854775807 and value 922337203685477580, a next digit 7 passes, while 8
    // lowers the quotient to 922337203685477579 and is refused.
    if (value > (limit - d) / static_cast<std::uint64_t>(base)) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + d;
  }
  if (!negative) return static_cast<std::int64_t>(value);
  // 2^63 has no positive int64 counterpart to negate, so the minimum is returned directly.
  if (value == (std::uint64_t{1} << 63)) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(value);
}

// Reports on the text without handing back the number, so a caller that needs it must parse again.
// " 80 " and "0x50" both pass as 80.
std::optional<QString> validatePortNumber(const QString& text) {
  const std::optional<std::int64_t> value = parseResourceInteger(text);
  if (!value || *value < kMinPort || *value > kMaxPort) return resource_form_texts::portNumberInvalid;
  return std::nullopt;
}

std::optional<QString> validateRedisDatabaseNumber(const QString& text) {
  const std::optional<std::int64_t> value = parseResourceInteger(text);
  if (!value || *value < kMinRedisDatabase || *value > kMaxRedisDatabase) return resource_form_texts::redisNumberInvalid;
  return std::nullopt;
}

std::optional<QString> validateRequiredName(const QString& text, const QString& message) {
  if (text.trimmed().isEmpty()) return message;
  return std::nullopt;
}

// A run of separators cuts once, so "a,,b" gives two pieces, but a separator at either end leaves
// an empty piece: "a," gives "a" and "".
QStringList splitResourceAliases(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,\uFF0C\\n]+"));
  return text.split(separators);
}

// Uses the same exact namespace comparison as allocateResourcePort, so the hosts offered are the
// ones it does not refuse for their namespace.
std::vector<ResourceHost> eligibleAllocationHosts(const std::vector<ResourceHost>& hosts, const ResourcePortPlan* plan) {
  if (!plan) return hosts;
  std::vector<ResourceHost> eligible;
  for (const ResourceHost& host : hosts) {
    if (host.namespace_ == plan->namespace_) eligible.push_back(host);
  }
  return eligible;
}

// Keeps the user's host across a change of plan where possible. An empty result means that there
// is no host to choose.
QString correctedAllocationHostId(const std::vector<ResourceHost>& eligible, const QString& hostId) {
  for (const ResourceHost& host : eligible) {
    if (host.id == hostId) return hostId;
  }
  return eligible.empty() ? QString() : eligible.front().id;
}

QString portPlanOptionText(const ResourcePortPlan& plan) {
  return plan.namespace_ + QStringLiteral(" · ") + plan.name + QStringLiteral(" · ") + QString::number(plan.startPort) +
         QLatin1Char('-') + QString::number(plan.endPort);
}

// A plan can outlive its host; the placeholder keeps it listable, while an allocation from it is
// refused.
QString redisPlanHostName(const std::vector<ResourceHost>& hosts, const ResourceRedisDatabasePlan& plan) {
  for (const ResourceHost& host : hosts) {
    if (host.id == plan.hostId) return host.name;
  }
  return resource_form_texts::deletedHost;
}

QString redisPlanOptionText(const std::vector<ResourceHost>& hosts, const ResourceRedisDatabasePlan& plan) {
  return redisPlanHostName(hosts, plan) + QStringLiteral(" · ") + plan.name + QStringLiteral(" · DB ") +
         QString::number(plan.startDatabase) + QLatin1Char('-') + QString::number(plan.endDatabase);
}

QString hostOptionText(const ResourceHost& host) { return host.namespace_ + QStringLiteral(" · ") + host.name; }

// An empty strategy also falls through to the sequential label.
QString resourceStrategyLabel(const QString& allocationStrategy) {
  if (allocationStrategy == QStringLiteral("random")) return QStringLiteral("随机");
  if (allocationStrategy == QStringLiteral("specified")) return QStringLiteral("指定");
  return QStringLiteral("顺序");
}

// Trimming serves just the blank test; a note with content is returned with its outer spaces.
QString resourceNoteText(const QString& note) {
  return note.trimmed().isEmpty() ? resource_form_texts::emptyNote : note;
}
