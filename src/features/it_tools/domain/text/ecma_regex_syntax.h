#pragma once

// The syntax of ECMAScript regular expressions without flags (not in Unicode
// mode, so with the web-compatibility forms of Annex B): the parser turns a
// pattern into a tree that ecma_regex_program.h compiles for the matcher.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ecma_regex {

// A set of UTF-16 code units.
class UnitSet {
 public:
  void add(char16_t low, char16_t high);
  void add(char16_t unit) { add(unit, unit); }
  void add(const UnitSet& other);
  UnitSet complement() const;
  // Sorts and merges the ranges; call once the set is complete.
  void finish();

  bool contains(char16_t c) const {
    if (c < 128) return (ascii_[c >> 6] >> (c & 63)) & 1;
    return containsWide(c);
  }
  bool isEmpty() const { return ranges_.empty(); }
  bool isFull() const { return ranges_.size() == 1 && ranges_[0].first == 0 && ranges_[0].second == 0xFFFF; }

 private:
  bool containsWide(char16_t c) const;

  std::vector<std::pair<char16_t, char16_t>> ranges_;  // inclusive
  std::array<std::uint64_t, 2> ascii_{0, 0};
};

struct Node {
  enum class Kind {
    Empty,
    Unit,           // `unit`
    Set,            // `set`: index into Pattern::sets
    Sequence,       // `children` in order
    Alternation,    // `children`, tried in order
    Group,          // `children[0]`; `group` is the capture number, 0 for (?:...)
    Look,           // `children[0]`; `behind`, `negative`
    BackReference,  // `group`
    Assertion,      // `assertion`
    Repeat,         // `children[0]` from `min` to `max` times (-1: no limit)
  };
  enum class Assertion { Start, End, WordBoundary, NotWordBoundary };

  Kind kind = Kind::Empty;
  char16_t unit = 0;
  int set = -1;
  int group = 0;
  bool behind = false;
  bool negative = false;
  Assertion assertion = Assertion::Start;
  std::int64_t min = 0;
  std::int64_t max = -1;
  bool greedy = true;
  // Repeat: the capture groups inside, which every iteration clears.
  int firstGroup = 0;
  int groupSpan = 0;
  std::vector<Node> children;
};

struct Pattern {
  Node root;
  int groupCount = 0;
  QStringList groupNames;  // per group from 1, empty when unnamed
  std::vector<UnitSet> sets;
};

// Throws TextToolError ("正则表达式无效：...（位置 N）") for a pattern that
// ECMAScript refuses, and for parentheses nested deeper than 1,000.
Pattern parsePattern(const QString& pattern);

}  // namespace ecma_regex
