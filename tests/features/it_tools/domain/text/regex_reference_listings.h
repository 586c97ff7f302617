#pragma once

// Listings of an ECMAScript engine (node's RegExp with the flag "g", in the
// tool's listing format) for the corners where a regular-expression engine
// most easily lists something else: loops whose body can match the empty
// string, groups cleared at every iteration, back-references to unset
// groups, look-behinds of any length matched from right to left, escapes in
// group names. The listing test checks ours against them; the node test
// checks them against node.

#include <QString>
#include <vector>

namespace regex_reference {

struct Listing {
  QString pattern;
  QString sample;
  QString listing;
};

inline const std::vector<Listing>& ecmaScriptCorners() {
  static const std::vector<Listing> cases{
      // An iteration past the minimum that matches empty fails.
      {"(|a)+", "aa", "命中数：2\n#1 [0, 2) aa\n  分组 1：a\n#2 [2, 2) \n  分组 1："},
      {"(x?)*y", "xxy", "命中数：1\n#1 [0, 3) xxy\n  分组 1：x"},
      {"(\\d*)*-", "12-", "命中数：1\n#1 [0, 3) 12-\n  分组 1：12"},
      {"(a|b*)*c", "bbc", "命中数：1\n#1 [0, 3) bbc\n  分组 1：bb"},
      {"(a*)*b", "b aab", "命中数：2\n#1 [0, 1) b\n  分组 1：\n#2 [2, 5) aab\n  分组 1：aa"},
      {"(a*)+b", "b", "命中数：1\n#1 [0, 1) b\n  分组 1："},
      {"(a*)?b", "b", "命中数：1\n#1 [0, 1) b\n  分组 1："},
      {"(a*?)*", "aa", "命中数：2\n#1 [0, 2) aa\n  分组 1：a\n#2 [2, 2) \n  分组 1："},
      {"(?:a?)*?b", "aab", "命中数：1\n#1 [0, 3) aab"},
      {"(a|)*", "aab", "命中数：3\n#1 [0, 2) aa\n  分组 1：a\n#2 [2, 2) \n  分组 1：\n#3 [3, 3) \n  分组 1："},
      {"(?:a*)+?", "aa", "命中数：2\n#1 [0, 2) aa\n#2 [2, 2)"},
      {"(?:a{0,2}){2,}b", "b aaab", "命中数：2\n#1 [0, 1) b\n#2 [2, 6) aaab"},
      {"(?:a|())*?b", "ab", "命中数：1\n#1 [0, 2) ab\n  分组 1："},
      {"(?:)*", "ab", "命中数：3\n#1 [0, 0) \n#2 [1, 1) \n#3 [2, 2)"},
      {"(?:\\b)+a", "a a", "命中数：2\n#1 [0, 1) a\n#2 [2, 3) a"},
      // Every iteration clears the groups inside the loop.
      {"(?:(\\d+)|([a-z]+))+", "12ab", "命中数：1\n#1 [0, 4) 12ab\n  分组 1：\n  分组 2：ab"},
      {"(?:(a)|b)+", "ab", "命中数：1\n#1 [0, 2) ab\n  分组 1："},
      {"((a)|b)+", "ab", "命中数：1\n#1 [0, 2) ab\n  分组 1：b\n  分组 2："},
      {"((a)|(b))*", "ab",
       "命中数：2\n#1 [0, 2) ab\n  分组 1：b\n  分组 2：\n  分组 3：b\n#2 [2, 2) \n  分组 1：\n  分组 2：\n  分组 3："},
      {"(z)((a+)?(b+)?(c))*", "zaacbbbcac",
       "命中数：1\n#1 [0, 10) zaacbbbcac\n  分组 1：z\n  分组 2：ac\n  分组 3：a\n  分组 4：\n  分组 5：c"},
      {"(?:(?:(a)|b)c)+", "acbc", "命中数：1\n#1 [0, 4) acbc\n  分组 1："},
      {"(?:(a)|b)*?c", "abc", "命中数：1\n#1 [0, 3) abc\n  分组 1："},
      {"(?:(?=(a))a)*", "aa", "命中数：2\n#1 [0, 2) aa\n  分组 1：a\n#2 [2, 2) \n  分组 1："},
      // Back-references to unset groups match the empty string.
      {"(?:(a)|b\\1)+", "aba", "命中数：1\n#1 [0, 3) aba\n  分组 1：a"},
      {"(a\\1)", "aa", "命中数：2\n#1 [0, 1) a\n  分组 1：a\n#2 [1, 2) a\n  分组 1：a"},
      {"(?!(a))\\1", "a", "命中数：1\n#1 [1, 1) \n  分组 1："},
      {"(?:(a)\\1?b)+", "abaab", "命中数：1\n#1 [0, 5) abaab\n  分组 1：a"},
      {"(a)*(b)*?\\2", "abb",
       "命中数：4\n#1 [0, 1) a\n  分组 1：a\n  分组 2：\n#2 [1, 1) \n  分组 1：\n  分组 2：\n#3 [2, 2) \n  分组 1：\n"
       "  分组 2：\n#4 [3, 3) \n  分组 1：\n  分组 2："},
      // Look-behinds of any length, matched from right to left.
      {"(?<=\\$\\d+\\.)\\d\\d", "$10.50 $3.25", "命中数：2\n#1 [4, 6) 50\n#2 [10, 12) 25"},
      {"(?<=(\\d+)(\\d+))$", "1053", "命中数：1\n#1 [4, 4) \n  分组 1：1\n  分组 2：053"},
      {"(?<=\\1(a))b", "aab", "命中数：1\n#1 [2, 3) b\n  分组 1：a"},
      {"(?<=(a)\\1)b", "ab", "命中数：1\n#1 [1, 2) b\n  分组 1：a"},
      {"(?<!a+)b", "aab b", "命中数：1\n#1 [4, 5) b"},
      {"(?<=^|,)\\w+", "a,bb,c", "命中数：3\n#1 [0, 1) a\n#2 [2, 4) bb\n#3 [5, 6) c"},
      {"(?<=(?<!x)a)b", "xab ab", "命中数：1\n#1 [5, 6) b"},
      {"(?<=(a+?))b", "aaab", "命中数：1\n#1 [3, 4) b\n  分组 1：a"},
      {"(?<=(a+))b", "aaab", "命中数：1\n#1 [3, 4) b\n  分组 1：aaa"},
      {"(?<=([ab]+)?)c", "abc", "命中数：1\n#1 [2, 3) c\n  分组 1：ab"},
      {"(?<=\\b\\w+ )\\w", "ab cd ef", "命中数：2\n#1 [3, 4) c\n#2 [6, 7) e"},
      {"(?<=a(?=b)b)c", "abc", "命中数：1\n#1 [2, 3) c"},
      // Quantified look-aheads: an empty iteration past the minimum fails.
      {"(?=(a))*a", "a", "命中数：1\n#1 [0, 1) a\n  分组 1："},
      {"(?=(a))+a", "a", "命中数：1\n#1 [0, 1) a\n  分组 1：a"},
      {"(?=(a)){2}a", "a", "命中数：1\n#1 [0, 1) a\n  分组 1：a"},
      // Escapes in group names; \u{...} outside names is "u" repeated.
      {"(?<\\u0061b>x)\\k<ab>", "xx", "命中数：1\n#1 [0, 2) xx\n  分组 1：x"},
      {"(?<\\u{62}>y)\\k<b>", "yy", "命中数：1\n#1 [0, 2) yy\n  分组 1：y"},
      {"(?<\\ud835\\udc9c>z)", "z", "命中数：1\n#1 [0, 1) z\n  分组 1：z"},
      {"(?<a\\u200d>q)", "q", "命中数：1\n#1 [0, 1) q\n  分组 1：q"},
      {"\\u{61}", "uuu", "命中数：0"},
      {"[\\u{61}]", "u{61}", "命中数：5\n#1 [0, 1) u\n#2 [1, 2) {\n#3 [2, 3) 6\n#4 [3, 4) 1\n#5 [4, 5) }"},
      // Counts beyond 65,535.
      {"a{0,70000}", "aa", "命中数：2\n#1 [0, 2) aa\n#2 [2, 2)"},
  };
  return cases;
}

}  // namespace regex_reference
