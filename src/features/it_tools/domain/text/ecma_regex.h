#pragma once

// Regular expressions with ECMAScript's syntax and semantics (the default
// flags: case-sensitive, not multi-line, "." stops at line terminators, not
// in Unicode mode): the subject is a sequence of UTF-16 code units and
// offsets are code-unit offsets.
//
// The matcher is a backtracking one that follows the language's own
// definition step by step, so that what it lists is what a browser lists:
// an iteration of a loop past its minimum that matches the empty string
// fails (the loop then tries the body's other ways or stops), every
// iteration clears the groups inside the loop, a look-behind matches its
// contents from right to left (any length), a back-reference to a group
// that is unset matches the empty string, and the forms of Annex B (octal
// and identity escapes, a literal "{", quantified look-aheads) are read as
// browsers read them. What ECMAScript refuses (inline flags, atomic
// groups, possessive quantifiers, verbs) is refused, and so are
// parentheses nested deeper than 1,000.
//
// Every search is bounded: backtracking steps and stack size per match
// attempt, and a deadline and a cancel flag checked while matching.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace ecma_regex {
struct Program;
}

struct EcmaRegexLimits {
  // Backtracking points of one match attempt (at one start position).
  std::uint32_t matchLimit = 10'000'000;
  // Entries of the backtracking stack of one match attempt.
  std::uint32_t depthLimit = 10'000'000;
  // Memory of the backtracking stack of one match attempt, in KiB.
  std::uint32_t heapLimitKiB = 256 * 1024;
  // All matches of one subject.
  std::chrono::milliseconds timeLimit{2000};
};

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

  // Every match, left to right and without overlap; after an empty match
  // the search goes on one code unit further.
  EcmaRegexSearch findAll(const QString& subject, const EcmaRegexLimits& limits = {},
                          const std::atomic_bool* cancel = nullptr) const;

 private:
  std::shared_ptr<const ecma_regex::Program> program_;
  int groupCount_ = 0;
};
