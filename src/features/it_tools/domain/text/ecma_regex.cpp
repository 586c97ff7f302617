/*
 * Runs a compiled pattern over a string's UTF-16 code units and gathers the matches.
 * EcmaRegex::findAll picks start positions and hands each to Matcher::attempt, which executes
 * instructions in a loop and pushes a frame for whatever may have to be resumed or reverted. When
 * an instruction fails, backtrack pops frames until one offers another way on. One Matcher serves
 * a whole search, so its registers and deadline carry over between attempts. Limits surface as
 * results, and matches found before a stop are kept.
 */
#include "features/it_tools/domain/text/ecma_regex.h"

#include <algorithm>
#include <new>
#include <optional>

#include "features/it_tools/domain/text/ecma_regex_program.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace {

using ecma_regex::Instruction;
using ecma_regex::Op;
using ecma_regex::Program;

// An entry of the backtracking stack.
struct Frame {
  enum Kind : std::int32_t {
    Choice,    // resume at `a` with position `b`
    Undo,      // register `a` held `b`
    Snapshot,  // the captures before a look-around, stored from `b` on
    Look,      // the look-around that starts at `a`, entered at position `b`; snapshots end at `c`
    Greedy,    // the SimpleRepeat at `a` from position `b` took `c` units: give one back
    Lazy,      // the SimpleRepeat at `a` reached position `b` with `c` units: take one more
  };
  Kind kind;
  std::int32_t a;
  std::int64_t b;
  std::int64_t c;
};

bool isWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Holds a reference to the program and a pointer into the subject's text, so both must outlive it.
// The captures in registers() are meaningful only after attempt returned Match.
class Matcher {
 public:
  enum class Result { Match, NoMatch, LimitExceeded, Cancelled };

  Matcher(const Program& program, const QString& subject, const EcmaRegexLimits& limits, const std::atomic_bool* cancel,
          std::chrono::steady_clock::time_point deadline)
      : program_(program),
        code_(program.code),
        s_(reinterpret_cast<const char16_t*>(subject.utf16())),
        n_(subject.size()),
        limits_(limits),
        cancel_(cancel),
        deadline_(deadline),
        maxFrames_(
            std::min<std::uint64_t>(limits.depthLimit, std::uint64_t{limits.heapLimitKiB} * 1024 / sizeof(Frame))),
        captureRegisters_(program.captureRegisters()) {}

  // Cancelled when a stop was asked for, LimitExceeded when the time is up.
  std::optional<Result> interruption() const {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return Result::Cancelled;
    if (std::chrono::steady_clock::now() >= deadline_) return Result::LimitExceeded;
    return std::nullopt;
  }

  // A match starting at `start`; on Match the captures are in `registers()`.
  Result attempt(qsizetype start) {
    // An attempt that found nothing has undone every capture it set (the
    // other registers are always set before they are read): only after a
    // match or a stop do the registers need a reset.
    if (!registersClean_) registers_.assign(static_cast<std::size_t>(program_.registerCount()), -1);
    registersClean_ = false;
    stack_.clear();
    store_.clear();
    steps_ = 0;
    qsizetype pos = start;
    int pc = 0;
    while (true) {
      // Looks at the clock and the flag once per 16,384 instructions. ticks_ runs on across
      // attempts, so many short attempts still reach the check.
      if ((++ticks_ & 0x3FFF) == 0) {
        if (const std::optional<Result> stop = interruption()) return *stop;
      }
      const Instruction& in = code_[static_cast<std::size_t>(pc)];
      bool ok = true;
      switch (in.op) {
        case Op::Unit:
        case Op::Set:
          ok = unitAt(in, pos);
          if (ok) {
            pos += in.backward ? -1 : 1;
            ++pc;
          }
          break;
        case Op::Start:
          ok = pos == 0;
          ++pc;
          break;
        case Op::End:
          ok = pos == n_;
          ++pc;
          break;
        case Op::WordBoundary:
        case Op::NotWordBoundary:
          // Positions outside the subject count as non-word, so in "ab" offset 0 compares false
          // with true and is a boundary, while offset 1 compares true with true and is not.
          ok = (wordAt(pos - 1) != wordAt(pos)) == (in.op == Op::WordBoundary);
          ++pc;
          break;
        case Op::Split:
          // The second branch is stacked before the first runs, so the leftmost alternative is
          // tried first.
          if (!choice(in.b, pos)) return Result::LimitExceeded;
          pc = in.a;
          break;
        case Op::Jump:
          pc = in.a;
          break;
        case Op::Open:
          // The start goes to a separate register, so until Close a back-reference inside the
          // group still sees the capture as it was.
          if (!set(program_.openRegister(in.a), pos)) return Result::LimitExceeded;
          ++pc;
          break;
        case Op::Close: {
          const std::int64_t opened = registers_[static_cast<std::size_t>(program_.openRegister(in.a))];
          // A look-behind enters a group at its right end. For (?<=(ab)) at offset 2 of "ab", Open
          // stores 2 and Close runs at 0, giving the capture 0..2.
          const std::int64_t low = in.backward ? pos : opened;
          const std::int64_t high = in.backward ? opened : pos;
          if (!set(2 * in.a, low) || !set(2 * in.a + 1, high)) return Result::LimitExceeded;
          ++pc;
          break;
        }
        case Op::BackReference:
          ok = backReference(in, pos);
          ++pc;
          break;
        case Op::LoopInit:
          if (!set(program_.loopCountRegister(in.a), 0)) return Result::LimitExceeded;
          ++pc;
          break;
        case Op::LoopHead: {
          // Counts finished iterations. At the maximum the loop is left; below the minimum another
          // iteration is forced without a Choice frame; in between, greedy enters the body and
          // stacks the exit, and lazy does the reverse.
          const std::int64_t count = registers_[static_cast<std::size_t>(program_.loopCountRegister(in.a))];
          if (in.max >= 0 && count >= in.max) {
            pc = in.b;
          } else if (count < in.min) {
            ++pc;
          } else if (in.greedy) {
            if (!choice(in.b, pos)) return Result::LimitExceeded;
            ++pc;
          } else {
            if (!choice(pc + 1, pos)) return Result::LimitExceeded;
            pc = in.b;
          }
          break;
        }
        case Op::LoopEnter:
          if (!set(program_.loopStartRegister(in.a), pos)) return Result::LimitExceeded;
          // Groups of the previous iteration are cleared through set, so backtracking brings them
          // back. (?:(a)|b)* on "ab" ends with group 1 unset, because the second iteration took b.
          for (int g = in.group; g < in.group + in.span; ++g) {
            if (!set(2 * g, -1) || !set(2 * g + 1, -1)) return Result::LimitExceeded;
          }
          ++pc;
          break;
        case Op::LoopTail: {
          // The iteration just ended is not counted yet. In (?:a?){1,} an empty first pass is
          // accepted because 0 < 1, but an empty second one fails because 1 >= 1, which prevents
          // endless looping.
          const std::int64_t count = registers_[static_cast<std::size_t>(program_.loopCountRegister(in.a))];
          // An iteration past the minimum must not match the empty string.
          if (count >= in.min && pos == registers_[static_cast<std::size_t>(program_.loopStartRegister(in.a))]) {
            ok = false;
          } else {
            if (!set(program_.loopCountRegister(in.a), count + 1)) return Result::LimitExceeded;
            pc = in.b;
          }
          break;
        }
        case Op::SimpleRepeat: {
          const std::optional<bool> took = simpleRepeat(in, pc, pos);
          if (!took) return Result::LimitExceeded;
          ok = *took;
          ++pc;
          break;
        }
        case Op::LookBegin: {
          // LookEnd discards the body's Undo frames, so the captures are copied here first. The
          // Snapshot frame lies below the Look frame and survives LookEnd, ready to restore them
          // if matching later backs out.
          const auto offset = static_cast<std::int64_t>(store_.size());
          store_.insert(store_.end(), registers_.begin(), registers_.begin() + captureRegisters_);
          if (!push({Frame::Snapshot, 0, offset, 0}) ||
              !push({Frame::Look, pc, pos, static_cast<std::int64_t>(store_.size())})) {
            return Result::LimitExceeded;
          }
          // Written without an Undo frame: LookEnd reads the index only after the LookBegin of the
          // same entry has stored it.
          registers_[static_cast<std::size_t>(program_.lookRegister(in.a))] =
              static_cast<std::int64_t>(stack_.size()) - 1;
          ++pc;
          break;
        }
        case Op::LookEnd: {
          // The contents matched: forget their alternatives (a look-around
          // is tried once); a negative one fails here.
          const auto index =
              static_cast<std::size_t>(registers_[static_cast<std::size_t>(program_.lookRegister(in.a))]);
          const Frame look = stack_[index];
          // Drops the Look frame and everything above it. After a negative look-around the failure
          // then unwinds into the Snapshot frame, which resets captures set inside.
          stack_.resize(index);
          store_.resize(static_cast<std::size_t>(look.c));
          if (in.negative) {
            ok = false;
          } else {
            pos = look.b;
            pc = code_[static_cast<std::size_t>(look.a)].b;
          }
          break;
        }
        case Op::Match:
          // Set directly, with no Undo frame; registersClean_ stays false, so the next attempt
          // resets the whole register file.
          registers_[0] = start;
          registers_[1] = pos;
          return Result::Match;
      }
      if (ok) continue;
      if (!backtrack(pc, pos)) {
        registersClean_ = true;
        return Result::NoMatch;
      }
      // The step count is compared only after backtracking, so a run that meets no failure is not
      // cut off by matchLimit.
      if (steps_ > limits_.matchLimit) return Result::LimitExceeded;
    }
  }

  const std::vector<std::int64_t>& registers() const { return registers_; }

 private:
  bool push(const Frame& frame) {
    // Checked before growing, so a refusal leaves the stack as it was. Snapshots are held to the
    // KiB figure separately from the frames.
    if (stack_.size() >= maxFrames_ ||
        store_.size() * sizeof(std::int64_t) > std::uint64_t{limits_.heapLimitKiB} * 1024) {
      return false;
    }
    stack_.push_back(frame);
    return true;
  }

  bool choice(int pc, qsizetype pos) {
    ++steps_;
    return push({Frame::Choice, pc, pos, 0});
  }

  // Sets a register, remembering its value for backtracking.
  bool set(int reg, std::int64_t value) {
    std::int64_t& slot = registers_[static_cast<std::size_t>(reg)];
    if (slot == value) return true;
    if (!push({Frame::Undo, reg, slot, 0})) return false;
    slot = value;
    return true;
  }

  bool wordAt(qsizetype i) const { return i >= 0 && i < n_ && isWordUnit(s_[i]); }

  // Whether the unit or set of `in` matches the code unit next to `pos` in
  // its direction.
  bool unitAt(const Instruction& in, qsizetype pos) const {
    const qsizetype i = in.backward ? pos - 1 : pos;
    if (i < 0 || i >= n_) return false;
    return in.set < 0 ? s_[i] == in.unit : program_.sets[static_cast<std::size_t>(in.set)].contains(s_[i]);
  }

  bool backReference(const Instruction& in, qsizetype& pos) const {
    const std::int64_t from = registers_[static_cast<std::size_t>(2 * in.a)];
    const std::int64_t to = registers_[static_cast<std::size_t>(2 * in.a + 1)];
    if (from < 0 || to < 0) return true;  // an unset group matches the empty string
    const qsizetype length = to - from;
    // Backwards, the compared text ends at pos: a two-unit capture at pos 5 is checked against
    // units 3 and 4.
    const qsizetype at = in.backward ? pos - length : pos;
    if (at < 0 || at + length > n_) return false;
    if (!std::equal(s_ + from, s_ + to, s_ + at)) return false;
    pos = in.backward ? at : at + length;
    return true;
  }

  // A repetition of one code unit: greedy takes as many as it may and gives
  // them back one by one; lazy takes the minimum and then one more at a
  // time. Nothing when a bound is reached.
  std::optional<bool> simpleRepeat(const Instruction& in, int pc, qsizetype& pos) {
    // For a{2,4} on "aaaaa" greedy takes 4 and can later fall back to 3 and 2, while a{2,4}? takes
    // 2 and can grow to 3 and 4. A negative maximum means no bound.
    const std::int64_t limit = in.greedy ? in.max : in.min;
    std::int64_t count = 0;
    qsizetype at = pos;
    const qsizetype step = in.backward ? -1 : 1;
    while ((limit < 0 || count < limit) && unitAt(in, at)) {
      at += step;
      ++count;
    }
    if (count < in.min) return false;
    const bool more = in.greedy ? count > in.min : in.max < 0 || count < in.max;
    if (more) {
      // One frame covers the whole run, however long. Greedy stores the start position, from which
      // a shorter end is computed; lazy stores the end reached.
      ++steps_;
      if (!push({in.greedy ? Frame::Greedy : Frame::Lazy, pc, in.greedy ? pos : at, count})) return std::nullopt;
    }
    pos = at;
    return true;
  }

  // Pops the stack down to the next alternative and resumes it; false when
  // there is none left.
  bool backtrack(int& pc, qsizetype& pos) {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      switch (f.kind) {
        // Frames unwind newest first, so a register written several times ends at its value before
        // the earliest write undone.
        case Frame::Undo:
          registers_[static_cast<std::size_t>(f.a)] = f.b;
          break;
        case Frame::Snapshot:
          std::copy_n(store_.begin() + f.b, captureRegisters_, registers_.begin());
          store_.resize(static_cast<std::size_t>(f.b));
          break;
        case Frame::Choice:
          pc = f.a;
          pos = f.b;
          stack_.pop_back();
          return true;
        case Frame::Look: {
          // The contents found no match: a negative look-around succeeds.
          const Instruction& begin = code_[static_cast<std::size_t>(f.a)];
          // The Undo frames above have already restored the captures. A positive look-around has
          // no way left here, so unwinding continues below it.
          if (begin.negative) {
            pc = begin.b;
            pos = f.b;
            stack_.pop_back();
            return true;
          }
          break;
        }
        case Frame::Greedy: {
          const Instruction& in = code_[static_cast<std::size_t>(f.a)];
          // With a{2,4} from 0 and c = 4 this resumes at 3 and keeps the frame, then at 2 and
          // drops it, as the minimum is reached.
          const std::int64_t count = f.c - 1;
          pc = f.a + 1;
          pos = in.backward ? f.b - count : f.b + count;
          ++steps_;
          if (count > in.min) {
            f.c = count;
          } else {
            stack_.pop_back();
          }
          return true;
        }
        case Frame::Lazy: {
          const Instruction& in = code_[static_cast<std::size_t>(f.a)];
          // If the next unit does not fit, no longer repetition can, and the frame is dropped.
          if (unitAt(in, f.b)) {
            const std::int64_t count = f.c + 1;
            pc = f.a + 1;
            pos = f.b + (in.backward ? -1 : 1);
            ++steps_;
            if (in.max >= 0 && count >= in.max) {
              stack_.pop_back();
            } else {
              f.b = pos;
              f.c = count;
            }
            return true;
          }
          break;
        }
      }
      stack_.pop_back();
    }
    return false;
  }

  const Program& program_;
  const std::vector<Instruction>& code_;
  const char16_t* s_;
  const qsizetype n_;
  const EcmaRegexLimits limits_;
  const std::atomic_bool* cancel_;
  const std::chrono::steady_clock::time_point deadline_;
  // With the default limits and a 24-byte Frame, 268,435,456 / 24 gives 11,184,810, so
  // depthLimit's 10,000,000 is the smaller and applies.
  const std::uint64_t maxFrames_;
  const int captureRegisters_;
  std::vector<std::int64_t> registers_;
  std::vector<Frame> stack_;
  // Capture snapshots of look-arounds, laid end to end and addressed by offset because the vector
  // may reallocate.
  std::vector<std::int64_t> store_;
  std::uint64_t steps_ = 0;
  std::uint64_t ticks_ = 0;
  bool registersClean_ = false;
};

}  // namespace

// The program is shared as const, so copies of an EcmaRegex use the same one. The group count is
// read before the pointer is moved.
EcmaRegex EcmaRegex::compile(const QString& pattern) {
  EcmaRegex regex;
  auto program = std::make_shared<Program>(ecma_regex::compileProgram(ecma_regex::parsePattern(pattern)));
  regex.groupCount_ = program->groupCount;
  regex.program_ = std::move(program);
  return regex;
}

EcmaRegexSearch EcmaRegex::findAll(const QString& subject, const EcmaRegexLimits& limits,
                                   const std::atomic_bool* cancel) const {
  EcmaRegexSearch search;
  search.matches.groupCount = groupCount_;
  if (!program_) return search;
  try {
    // The deadline is fixed once and covers the search of the whole subject, not each attempt.
    Matcher matcher(*program_, subject, limits, cancel, std::chrono::steady_clock::now() + limits.timeLimit);
    const auto* units = reinterpret_cast<const char16_t*>(subject.utf16());
    const qsizetype length = subject.size();
    const std::optional<ecma_regex::UnitSet>& first = program_->firstUnits;
    qsizetype from = 0;
    while (from <= length) {
      // The first match at or after `from`.
      std::optional<Matcher::Result> result = matcher.interruption();
      for (qsizetype at = from; at <= length && !result; ++at) {
        if (first) {
          while (at < length && !first->contains(units[at])) ++at;
          // A first-unit set exists only if every match consumes a unit, so no match can start at
          // the end.
          if (at == length) break;
        }
        result = matcher.attempt(at);
        if (result == Matcher::Result::NoMatch) result.reset();
      }
      if (!result) break;
      if (*result != Matcher::Result::Match) {
        search.status = *result == Matcher::Result::Cancelled ? EcmaRegexSearch::Status::Cancelled
                                                              : EcmaRegexSearch::Status::LimitExceeded;
        return search;
      }
      const std::vector<std::int64_t>& registers = matcher.registers();
      // The capture registers come first in the register file and number exactly stride(): with 2
      // groups, 6 values.
      search.matches.offsets.insert(search.matches.offsets.end(), registers.begin(),
                                    registers.begin() + static_cast<qsizetype>(search.matches.stride()));
      // a* on "ba" yields 0..0, then 1..2, then 2..2; after an empty match the step to start + 1
      // keeps the search from repeating it.
      from = registers[1] > registers[0] ? registers[1] : registers[0] + 1;
    }
  } catch (const std::bad_alloc&) {
    search.status = EcmaRegexSearch::Status::Failed;
    search.error = QStringLiteral("内存不足，无法匹配。");
  }
  return search;
}
