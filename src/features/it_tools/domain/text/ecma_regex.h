#pragma once

// Regular expressions with ECMAScript's syntax and semantics (the default
// flags: case-sensitive, not multi-line, "." stops at line terminators, not
// in Unicode mode), on PCRE2 with 16-bit code units in non-UTF mode: the
// subject is a sequence of UTF-16 code units and offsets are code-unit
// offsets, as in ECMAScript's non-Unicode mode.
//
// A translator rewrites the ECMAScript pattern into an equivalent PCRE2 one:
// "." and \s/\S take ECMAScript's sets, \v is U+000B, [^] matches anything
// and [] nothing, escapes outside ECMAScript's set stand for the character
// itself, back-references beyond the group count are octal or identity
// escapes (Annex B), and what ECMAScript refuses (inline flags, atomic
// groups, possessive quantifiers, verbs) is refused.
//
// Known differences that remain: a look-behind must have a fixed length
// (PCRE2 10.42 refuses others), a group inside a repeated group keeps the
// value of the last iteration that set it (ECMAScript clears it at each
// iteration), and a quantifier may not exceed 65,535.
//
// Every search is bounded: PCRE2's match, depth and heap limits per search
// call, a deadline and a cancel flag checked between matches.

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct pcre2_real_code_16;

struct EcmaRegexLimits {
  // Backtracking steps of one search call (PCRE2 match limit).
  std::uint32_t matchLimit = 10'000'000;
  // Nested backtracking depth of one search call.
  std::uint32_t depthLimit = 10'000'000;
  // Heap for backtracking of one search call, in KiB.
  std::uint32_t heapLimitKiB = 256 * 1024;
  // All matches of one subject.
  std::chrono::milliseconds timeLimit{2000};
};

// The pattern rewritten for PCRE2.
struct EcmaRegexTranslation {
  QString pattern;
  int groupCount = 0;
  QStringList groupNames;  // named groups in order
};

// Throws TextToolError ("正则表达式无效：...") for a pattern that ECMAScript
// refuses.
EcmaRegexTranslation translateEcmaPattern(const QString& pattern);

struct EcmaRegexMatches {
  int groupCount = 0;
  // Per match: start, end, then start and end of each group (-1 when the
  // group took no part), in UTF-16 code units.
  std::vector<qsizetype> offsets;

  std::size_t size() const { return offsets.size() / stride(); }
  qsizetype start(std::size_t i) const { return offsets[i * stride()]; }
  qsizetype end(std::size_t i) const { return offsets[i * stride() + 1]; }
  qsizetype groupStart(std::size_t i, int group) const { return offsets[i * stride() + 2 * group]; }
  qsizetype groupEnd(std::size_t i, int group) const { return offsets[i * stride() + 2 * group + 1]; }
  std::size_t stride() const { return 2 * (static_cast<std::size_t>(groupCount) + 1); }
};

struct EcmaRegexSearch {
  enum class Status { Completed, LimitExceeded, Cancelled, Failed };
  Status status = Status::Completed;
  EcmaRegexMatches matches;
  QString error;  // Failed: the matcher's description
};

class EcmaRegex {
 public:
  // Throws TextToolError with the compiler's description.
  static EcmaRegex compile(const QString& pattern);

  int groupCount() const { return groupCount_; }
  const QString& translatedPattern() const { return translated_; }

  // Every match, left to right and without overlap; after an empty match
  // the search goes on one code unit further.
  EcmaRegexSearch findAll(const QString& subject, const EcmaRegexLimits& limits = {},
                          const std::atomic_bool* cancel = nullptr) const;

 private:
  std::shared_ptr<pcre2_real_code_16> code_;
  int groupCount_ = 0;
  QString translated_;
};
