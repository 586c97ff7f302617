/*
 * Turns the parsed tree of a pattern into one flat instruction list for the matcher. Compiler::run
 * walks the tree with emitNode, passing down the matching direction; branch and loop targets not
 * yet known are filled in once the code before them has been laid out. A second walk, firstUnits,
 * works out which code units a match can begin with, letting a search skip hopeless start
 * positions. A Compiler is good for one run, because its sets and program are moved out at the
 * end.
 */
#include "features/it_tools/domain/text/ecma_regex_program.h"

namespace ecma_regex {

namespace {

// The code units a match of a node can start with, read forwards.
struct FirstUnits {
  UnitSet units;
  bool anything = false;  // a back-reference can start with any unit
  bool canBeEmpty = true;
};

class Compiler {
 public:
  explicit Compiler(Pattern pattern) : pattern_(std::move(pattern)) {}

  Program run() {
    program_.groupCount = pattern_.groupCount;
    emitNode(pattern_.root, false);
    add({.op = Op::Match});
    // Must come before the sets are moved away below, as firstUnits reads them. The result is kept
    // only when each match has to consume a listed unit: \bfoo gives f, while a* gives no set.
    FirstUnits first = firstUnits(pattern_.root);
    if (!first.anything && !first.canBeEmpty) {
      first.units.finish();
      program_.firstUnits = std::move(first.units);
    }
    program_.sets = std::move(pattern_.sets);
    return std::move(program_);
  }

 private:
  int add(const Instruction& instruction) {
    program_.code.push_back(instruction);
    return static_cast<int>(program_.code.size()) - 1;
  }
  int here() const { return static_cast<int>(program_.code.size()); }

  // A node that matches exactly one code unit, seen through (?:...).
  static const Node* singleUnit(const Node& n) {
    if (n.kind == Node::Kind::Unit || n.kind == Node::Kind::Set) return &n;
    // A capturing group is not seen through, since its Open and Close have to run.
    if (n.kind == Node::Kind::Group && n.group == 0) return singleUnit(n.children.front());
    return nullptr;
  }

  void emitNode(const Node& n, bool backward) {
    switch (n.kind) {
      case Node::Kind::Empty:
        return;
      case Node::Kind::Unit:
        add({.op = Op::Unit, .backward = backward, .unit = n.unit});
        return;
      case Node::Kind::Set:
        add({.op = Op::Set, .backward = backward, .set = n.set});
        return;
      case Node::Kind::Sequence:
        // A look-behind matches its terms from right to left.
        if (backward) {
          for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) emitNode(*it, backward);
        } else {
          for (const Node& child : n.children) emitNode(child, backward);
        }
        return;
      // a|b|c becomes 0 Split(1, 3), 1 a, 2 Jump 7, 3 Split(4, 6), 4 b, 5 Jump 7, 6 c. Targets are
      // patched by index because add may reallocate the code.
      case Node::Kind::Alternation: {
        std::vector<int> jumps;
        for (std::size_t i = 0; i < n.children.size(); ++i) {
          const bool last = i + 1 == n.children.size();
          const int split = last ? -1 : add({.op = Op::Split});
          if (!last) program_.code[split].a = here();
          emitNode(n.children[i], backward);
          if (!last) {
            jumps.push_back(add({.op = Op::Jump}));
            program_.code[split].b = here();
          }
        }
        for (const int jump : jumps) program_.code[jump].a = here();
        return;
      }
      case Node::Kind::Group:
        if (n.group > 0) add({.op = Op::Open, .a = n.group});
        emitNode(n.children.front(), backward);
        if (n.group > 0) add({.op = Op::Close, .backward = backward, .a = n.group});
        return;
      case Node::Kind::Look: {
        const int look = program_.lookCount++;
        const int begin = add({.op = Op::LookBegin, .negative = n.negative, .a = look});
        // The direction comes from the look-around itself, so a look-ahead inside a look-behind
        // reads forwards again.
        emitNode(n.children.front(), n.behind);
        add({.op = Op::LookEnd, .negative = n.negative, .a = look});
        program_.code[begin].b = here();
        return;
      }
      case Node::Kind::BackReference:
        add({.op = Op::BackReference, .backward = backward, .a = n.group});
        return;
      case Node::Kind::Assertion: {
        // Indexed by the assertion's enum value, so the order here must follow that enum.
        static constexpr Op kOps[] = {Op::Start, Op::End, Op::WordBoundary, Op::NotWordBoundary};
        add({.op = kOps[static_cast<int>(n.assertion)]});
        return;
      }
      case Node::Kind::Repeat:
        emitRepeat(n, backward);
        return;
    }
  }

  void emitRepeat(const Node& n, bool backward) {
    if (n.max == 0) return;  // never tried: its groups stay unset
    if (const Node* unit = singleUnit(n.children.front())) {
      // A single-unit body sets no captures and cannot be empty, so it needs neither loop
      // registers nor a frame per iteration.
      add({.op = Op::SimpleRepeat,
           .backward = backward,
           .greedy = n.greedy,
           .unit = unit->unit,
           .set = unit->kind == Node::Kind::Set ? unit->set : -1,
           .min = n.min,
           .max = n.max});
      return;
    }
    const int loop = program_.loopCount++;
    add({.op = Op::LoopInit, .a = loop});
    // (?:ab){2,} becomes 0 LoopInit, 1 LoopHead, 2 LoopEnter, 3 a, 4 b, 5 LoopTail back to 1, with
    // the head's exit patched to 6.
    const int head = add({.op = Op::LoopHead, .greedy = n.greedy, .a = loop, .min = n.min, .max = n.max});
    add({.op = Op::LoopEnter, .a = loop, .group = n.firstGroup, .span = n.groupSpan});
    emitNode(n.children.front(), backward);
    add({.op = Op::LoopTail, .a = loop, .b = head, .min = n.min});
    program_.code[head].b = here();
  }

  // The set may be too wide but must not miss a possible first unit, or findAll would skip a real
  // match. Assertions and look-arounds count as empty, so the node after them decides.
  FirstUnits firstUnits(const Node& n) const {
    FirstUnits f;
    switch (n.kind) {
      case Node::Kind::Empty:
      case Node::Kind::Assertion:
      case Node::Kind::Look:
        return f;  // consume nothing
      case Node::Kind::Unit:
        f.units.add(n.unit);
        f.canBeEmpty = false;
        return f;
      case Node::Kind::Set:
        f.units.add(pattern_.sets[static_cast<std::size_t>(n.set)]);
        f.canBeEmpty = false;
        return f;
      case Node::Kind::BackReference:
        f.anything = true;
        return f;
      case Node::Kind::Group:
        return firstUnits(n.children.front());
      case Node::Kind::Repeat:
        if (n.max == 0) return f;
        f = firstUnits(n.children.front());
        f.canBeEmpty = f.canBeEmpty || n.min == 0;
        return f;
      case Node::Kind::Sequence:
        // Gathers units up to the first child that must consume one: a?bc gives a and b, and c is
        // not reached.
        for (const Node& child : n.children) {
          const FirstUnits c = firstUnits(child);
          f.units.add(c.units);
          f.anything = f.anything || c.anything;
          if (!c.canBeEmpty) {
            f.canBeEmpty = false;
            return f;
          }
        }
        return f;
      case Node::Kind::Alternation:
        // One branch that can be empty makes the whole alternation so: ab|c* lists a and c but
        // stays possibly empty.
        f.canBeEmpty = false;
        for (const Node& child : n.children) {
          const FirstUnits c = firstUnits(child);
          f.units.add(c.units);
          f.anything = f.anything || c.anything;
          f.canBeEmpty = f.canBeEmpty || c.canBeEmpty;
        }
        return f;
    }
    return f;
  }

  Pattern pattern_;
  Program program_;
};

}  // namespace

Program compileProgram(Pattern pattern) { return Compiler(std::move(pattern)).run(); }

}  // namespace ecma_regex
