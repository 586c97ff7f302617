#pragma once

// How the password screens judge passwords: the strength meter of a typed
// password, the generated strong password, and the health verdict and
// security score of stored entries. Pure functions of their input and of
// the clock (`Clock::current()` unless a time is given).

#include <QColor>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "features/passwords/domain/password_records.h"

namespace password_rules {

// The tones (ARGB) that carry the verdicts.
inline constexpr QRgb kToneStrong = 0xFF2F8A57;   // strong, healthy
inline constexpr QRgb kToneMedium = 0xFFC48A2D;   // medium strength, reused
inline constexpr QRgb kToneWeak = 0xFFC16455;     // weak strength, weak password
inline constexpr QRgb kToneNothing = 0xFF708193;  // nothing typed
inline constexpr QRgb kToneStale = 0xFF2D68C4;    // stale

// The generator's pools: no l, I, O, 0 or 1, which read alike.
inline const QString kLowerPool = QStringLiteral("abcdefghijkmnopqrstuvwxyz");
inline const QString kUpperPool = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
inline const QString kDigitPool = QStringLiteral("23456789");
inline const QString kSymbolPool = QStringLiteral("!@#$%^&*()-_=+?");
inline constexpr int kGeneratedLength = 16;

inline const QString kLabelStrong = QStringLiteral("强");
inline const QString kLabelMedium = QStringLiteral("中");
inline const QString kLabelWeak = QStringLiteral("弱");
inline const QString kLabelNothing = QStringLiteral("未生成");

inline const QString kHealthWeak = QStringLiteral("弱密码");
inline const QString kHealthReused = QStringLiteral("重复使用");
inline const QString kHealthStale = QStringLiteral("久未更新");
inline const QString kHealthGood = QStringLiteral("状态良好");

inline constexpr int kStaleDays = 180;

// How many of the four classes (ASCII lower case, ASCII upper case, digit,
// anything else) occur in the text: 0 to 4.
int characterClassCount(const QString& text);

// 0 to 100: length points of the trimmed text (>= 12: 35, 10-11: 25,
// 8-9: 15, else 5), 15 per class, 5 more at 16+ with all four classes; an
// empty trimmed text scores 0.
int passwordInputStrengthScore(const QString& text);
// "强" from 80, "中" 55-79, "弱" 1-54, "未生成" for 0.
QString passwordInputStrengthLabel(const QString& text);
QRgb passwordInputStrengthTone(const QString& text);

// Sixteen characters: one of each pool, twelve of their union, shuffled;
// every choice uniform from the system's secure random source.
QString generateStrongPassword();

// Weak: trimmed shorter than 10, or fewer than three classes in the password
// as stored (blanks at its ends count as "anything else").
bool isWeakPassword(const QString& password);
// Stale: `updatedAt` (module form "2026-03-21 10:32" or ISO-8601) lies 180
// whole days or more before `nowMicros`; blank, unparsable or future: no.
bool isStalePassword(const QString& updatedAt, std::int64_t nowMicros);
bool isStalePassword(const QString& updatedAt);
// The moment `updatedAt` names (module form or ISO-8601), none when blank or
// unparsable; and whether a password updated then is stale at `nowMicros`
// (the same rule as isStalePassword, for callers that parse once).
std::optional<std::int64_t> passwordUpdatedMicros(const QString& updatedAt);
bool isStaleSince(const std::optional<std::int64_t>& updatedMicros, std::int64_t nowMicros);
// The first moment after which a password updated at `updatedMicros` is
// stale (180 whole days later).
std::int64_t staleFrom(std::int64_t updatedMicros);

// Ids of the entries whose trimmed, non-empty password another entry (of any
// vault) shares; passwords compare exactly.
QSet<QString> reusedPasswordEntryIds(const std::vector<PasswordEntry>& entries);
// The same, computed once per list object: a redraw with the same list (the
// state keeps unchanged lists) reuses the last answer.
std::shared_ptr<const QSet<QString>> reusedPasswordEntryIds(
    const std::shared_ptr<const std::vector<PasswordEntry>>& entries);

struct PasswordHealth {
  QString label;
  QRgb tone = kToneStrong;
  int score = 0;
  // The findings behind them.
  bool weak = false;
  bool reused = false;
  bool stale = false;
};

// First match wins: weak, reused, stale, otherwise good. Score: 100 (65
// when weak), -25 reused, -15 stale, -5 without a website; 0 for a blank
// password.
PasswordHealth passwordHealth(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros);
// The same verdict from its findings (`passwordBlank`: the trimmed password
// is empty; `websiteBlank`: the trimmed website is).
PasswordHealth passwordHealthOf(bool weak, bool reused, bool stale, bool websiteBlank, bool passwordBlank);
QString passwordHealthLabel(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros);
QRgb passwordHealthTone(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros);
int passwordSecurityScore(const PasswordEntry& entry, const QSet<QString>& reusedIds, std::int64_t nowMicros);

}  // namespace password_rules
