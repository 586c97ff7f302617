#pragma once

// A parsed pattern compiled for the backtracking matcher of ecma_regex.cpp:
// a list of instructions over the subject's code units and a register file
// (captures, loop counters, look-around frames).

#include <cstdint>
#include <optional>
#include <vector>

#include "features/it_tools/domain/text/ecma_regex_syntax.h"

namespace ecma_regex {

enum class Op : std::uint8_t {
  Unit,             // `unit`
  Set,              // `set`
  Start,            // ^ : the very start of the subject
  End,              // $ : the very end
  WordBoundary,     // \b
  NotWordBoundary,  // \B
  Split,            // go on at `a`; on backtracking at `b`
  Jump,             // go on at `a`
  Open,             // group `a` starts here (its capture is set when it closes)
  Close,            // group `a` ends: set its capture
  BackReference,    // the text of group `a` (empty when unset)
  LoopInit,         // loop `a`: no iteration yet
  LoopHead,         // loop `a`: another iteration (the next instruction) or leave for `b`
  LoopEnter,        // loop `a`: an iteration starts; clears groups `group`..`group + span - 1`
  LoopTail,         // loop `a`: an iteration ended; back to the head at `b`
  SimpleRepeat,     // `min`..`max` code units of `unit` (set < 0) or of `set`
  LookBegin,        // look-around `a` starts; after it the program goes on at `b`
  LookEnd,          // look-around `a` matched
  Match,
};

struct Instruction {
  Op op = Op::Match;
  bool backward = false;  // in a look-behind: matches the code units before the position
  bool greedy = true;
  bool negative = false;  // LookBegin, LookEnd
  char16_t unit = 0;
  int set = -1;
  int a = 0;
  int b = 0;
  int group = 0;
  int span = 0;
  std::int64_t min = 0;
  std::int64_t max = -1;  // -1: no limit
};

struct Program {
  std::vector<Instruction> code;
  std::vector<UnitSet> sets;
  int groupCount = 0;
  int loopCount = 0;
  int lookCount = 0;
  // The first code unit of every match, when every match has one.
  std::optional<UnitSet> firstUnits;

  // Registers: per group (0 is the whole match) its start and end, then
  // where each open group started, then per loop its iteration count and
  // the start of its current iteration, then per look-around the index of
  // its frame on the backtracking stack.
  int captureRegisters() const { return 2 * (groupCount + 1); }
  int openRegister(int group) const { return captureRegisters() + group; }
  int loopCountRegister(int loop) const { return captureRegisters() + groupCount + 1 + 2 * loop; }
  int loopStartRegister(int loop) const { return loopCountRegister(loop) + 1; }
  int lookRegister(int look) const { return captureRegisters() + groupCount + 1 + 2 * loopCount + look; }
  int registerCount() const { return lookRegister(lookCount); }
};

Program compileProgram(Pattern pattern);

}  // namespace ecma_regex
