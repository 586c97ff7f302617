/*
 * Tests ChunkedList against a plain vector: the same content or edit is applied to both, and the
 * list must then read exactly like the vector. expectReadsAs does that comparison for the first
 * three tests, while sharedChunks measures how much storage an edited list still has in common
 * with its source. Edits go through List::Builder, which takes ranges of an existing list and
 * single new elements in order and is then consumed by finish. The sizes are mostly multiples of
 * kChunk with a small offset, so that chunk borders and a partly filled last chunk are covered.
 */
#include "core/containers/chunked_list.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <ranges>

namespace {

using List = ChunkedList<QString>;
constexpr std::size_t kChunk = List::kChunkSize;

// The number after the one-letter prefix equals the element's index; the sort and search checks
// below parse it back with mid(1).
std::vector<QString> texts(std::size_t count, const QString& prefix = QStringLiteral("n")) {
  std::vector<QString> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(prefix + QString::number(i));
  return out;
}

// Every way of reading gives the vector's elements in its order.
void expectReadsAs(const List& list, const std::vector<QString>& expected) {
  // The reads below index both containers up to expected.size(), so a size mismatch has to end
  // this helper here. ASSERT leaves only the helper, and the calling test goes on.
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.empty(), expected.empty());
  EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin(), expected.end()));
  for (std::size_t i = 0; i < expected.size(); i += 7) EXPECT_EQ(list[i], expected[i]) << i;
  if (!expected.empty()) {
    EXPECT_EQ(list.front(), expected.front());
    EXPECT_EQ(list.back(), expected.back());
    // The loop in steps of 7 can miss the last index: with 10 elements it visits just 0 and 7.
    EXPECT_EQ(list[expected.size() - 1], expected.back());
  }
  EXPECT_EQ(list.toVector(), expected);
  EXPECT_TRUE(list == expected);
  // Backwards, and jumps across chunk borders both ways.
  std::vector<QString> backwards(list.begin(), list.end());
  std::reverse(backwards.begin(), backwards.end());
  std::vector<QString> walked;
  // Decrementing before reading keeps end() from being dereferenced, and an empty list skips the
  // loop.
  for (auto it = list.end(); it != list.begin();) walked.push_back(*--it);
  EXPECT_EQ(walked, backwards);
  for (std::ptrdiff_t step : {1, 3, 255, 256, 257, 600}) {
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(expected.size()); i += step) {
      const auto it = list.begin() + i;
      EXPECT_EQ(*it, expected[static_cast<std::size_t>(i)]);
      EXPECT_EQ(it - list.begin(), i);
      // Distance and subtraction from end() must undo each other. With 10 elements and i = 3,
      // end() - 7 is position 3 and its distance to end() is 7 again.
      EXPECT_EQ(list.end() - (list.end() - (static_cast<std::ptrdiff_t>(expected.size()) - i)),
                static_cast<std::ptrdiff_t>(expected.size()) - i);
      EXPECT_EQ(*(list.end() - (static_cast<std::ptrdiff_t>(expected.size()) - i)),
                expected[static_cast<std::size_t>(i)]);
    }
  }
}

// Compares each chunk of one list with each of the other, whatever their positions, because an
// edit near the front can shift the chunks behind it to other indexes.
std::size_t sharedChunks(const List& a, const List& b) {
  std::size_t shared = 0;
  for (std::size_t i = 0; i < a.chunkCount(); ++i) {
    for (std::size_t j = 0; j < b.chunkCount(); ++j) {
      if (a.chunk(i) == b.chunk(j)) ++shared;
    }
  }
  return shared;
}

}  // namespace

// Checked at compile time, so an iterator that loses random access breaks the build before a test
// runs.
static_assert(std::random_access_iterator<List::const_iterator>);
static_assert(std::ranges::random_access_range<const List>);

TEST(ChunkedList, ReadsAsTheVectorItWasMadeFrom) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 5 * kChunk + 17}) {
    SCOPED_TRACE(count);
    const std::vector<QString> items = texts(count);
    const List list(items);
    expectReadsAs(list, items);
    // Rounds up: 0 elements need 0 chunks, kChunk + 1 need 2 and 5 * kChunk + 17 need 6.
    EXPECT_EQ(list.chunkCount(), (count + kChunk - 1) / kChunk);
    // Standard algorithms that need random access.
    if (count > 1) {
      // Compared as numbers, since as text "n10" would sort before "n2".
      EXPECT_TRUE(std::ranges::is_sorted(list, {}, [](const QString& s) { return s.mid(1).toInt(); }));
      const auto found = std::lower_bound(list.begin(), list.end(), count / 2,
                                          [](const QString& s, std::size_t v) { return s.mid(1).toULongLong() < v; });
      // Element i carries the number i, so the first one not below count / 2 sits at that very
      // index.
      EXPECT_EQ(found.index(), count / 2);
    }
  }
}

// Edits made with the builder give what the same edits give on a vector,
// and the new list shares every chunk the edit did not touch.
TEST(ChunkedList, AnEditCopiesOnlyTheChunksItTouches) {
  // Eight full chunks and a tail of 40, nine in all. Replacing one element leaves eight untouched;
  // the minShared values lie below the untouched count, which leaves room for a neighbouring chunk
  // to be recut.
  const std::size_t count = 8 * kChunk + 40;
  const std::vector<QString> items = texts(count);
  const List list(items);

  struct Case {
    const char* name;
    std::function<List(const List&)> onList;
    std::function<void(std::vector<QString>&)> onVector;
    std::size_t minShared;  // chunks of the old list the new one holds
  };
  // Ranges are half-open, so index itself is left out and value takes its place. For the first or
  // last element one of the two ranges is empty.
  const auto replacedAt = [](std::size_t index, QString value) {
    return std::function<List(const List&)>([index, value](const List& l) {
      List::Builder b;
      b.append(l, 0, index);
      b.push_back(value);
      b.append(l, index + 1, l.size());
      return std::move(b).finish();
    });
  };
  // The indexes must ascend, because from moves past each one. {10, 7 * kChunk} copies 0 to 9,
  // then 11 to 7 * kChunk - 1, then the rest; adjacent indexes give empty ranges in between.
  const auto withoutAt = [](std::vector<std::size_t> indexes, std::vector<QString> front) {
    return std::function<List(const List&)>([indexes, front](const List& l) {
      List::Builder b;
      for (const QString& f : front) b.push_back(f);
      std::size_t from = 0;
      for (std::size_t i : indexes) {
        b.append(l, from, i);
        from = i + 1;
      }
      b.append(l, from, l.size());
      return std::move(b).finish();
    });
  };
  const std::vector<Case> cases{
      {"one replaced in the middle", replacedAt(3 * kChunk + 5, "x"),
       [](std::vector<QString>& v) { v[3 * kChunk + 5] = "x"; }, 6},
      {"the first replaced", replacedAt(0, "x"), [](std::vector<QString>& v) { v[0] = "x"; }, 7},
      {"the last replaced", replacedAt(count - 1, "x"), [](std::vector<QString>& v) { v.back() = "x"; }, 7},
      {"one moved to the front", withoutAt({5 * kChunk + 3}, {"n" + QString::number(5 * kChunk + 3)}),
       [](std::vector<QString>& v) { std::rotate(v.begin(), v.begin() + 5 * kChunk + 3, v.begin() + 5 * kChunk + 4); },
       6},
      {"two removed and a new one first", withoutAt({10, 7 * kChunk}, {"new"}),
       [](std::vector<QString>& v) {
         // The higher index goes first, so that erasing it does not shift element 10; the
         // insertion, which shifts everything, comes last.
         v.erase(v.begin() + 7 * kChunk);
         v.erase(v.begin() + 10);
         v.insert(v.begin(), "new");
       },
       5},
      {"a whole chunk removed",
       withoutAt(
           [] {
             std::vector<std::size_t> all(kChunk);
             std::iota(all.begin(), all.end(), 2 * kChunk);
             return all;
           }(),
           {}),
       [](std::vector<QString>& v) { v.erase(v.begin() + 2 * kChunk, v.begin() + 3 * kChunk); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> expected = items;
    c.onVector(expected);
    const List edited = c.onList(list);
    expectReadsAs(edited, expected);
    EXPECT_GE(sharedChunks(list, edited), c.minShared);
    // The old list is as it was.
    expectReadsAs(list, items);
  }
}

// Many edits in a row, the kinds the notes make (a rename puts the renamed
// record first, a save replaces one, a removal), keep the chunks within
// their bounds: the table stays small and no edit copies a long chunk.
TEST(ChunkedList, RepeatedEditsKeepTheChunksBounded) {
  const std::size_t count = 20 * kChunk;
  std::vector<QString> expected = texts(count);
  List list(expected);
  // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    // The modulo needs a list that is not empty. Every third round removes one element, 666 in
    // total, so the starting count must be larger than that.
    const std::size_t at = random() % expected.size();
    List::Builder b;
    if (round % 3 == 0) {
      // Moved to the front.
      b.push_back(expected[at]);
      b.append(list, 0, at);
      b.append(list, at + 1, list.size());
      // Must follow the push_back above, which reads expected[at] at its old place. With at = 2, a
      // b c becomes c a b.
      std::rotate(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(at),
                  expected.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    } else if (round % 3 == 1) {
      // Replaced.
      const QString value = "r" + QString::number(round);
      b.append(list, 0, at);
      b.push_back(value);
      b.append(list, at + 1, list.size());
      expected[at] = value;
    } else {
      // Removed.
      b.append(list, 0, at);
      b.append(list, at + 1, list.size());
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
    list = std::move(b).finish();
  }
  expectReadsAs(list, expected);
  std::size_t longest = 0;
  for (std::size_t c = 0; c < list.chunkCount(); ++c) {
    EXPECT_FALSE(list.chunk(c)->empty());
    longest = std::max(longest, list.chunk(c)->size());
  }
  EXPECT_LE(longest, List::kMaxChunk);
  // count is the starting size, so the limit is 2 * 20 + 2 = 42 chunks even though the removals
  // have shortened the list.
  EXPECT_LE(list.chunkCount(), 2 * count / kChunk + 2);
}

TEST(ChunkedList, ComparisonSkipsSharedChunksAndFindsADifferenceAnywhere) {
  const std::vector<QString> items = texts(4 * kChunk + 3);
  const List list(items);
  const List copy = list;  // every chunk shared
  EXPECT_TRUE(copy == list);
  EXPECT_TRUE(List(items) == list);  // equal elements in other chunks
  {
    // Equal elements in chunks cut elsewhere.
    List::Builder b;
    // One element pushed ahead of a separately built list of the rest moves the chunk borders
    // while the content stays equal.
    b.push_back(items.front());
    b.append(List(std::vector<QString>(items.begin() + 1, items.end())));
    const List cutElsewhere = std::move(b).finish();
    // If the builder had cut the same borders, the comparison below would not test differing cuts.
    ASSERT_NE(cutElsewhere.chunk(0)->size(), list.chunk(0)->size());
    EXPECT_TRUE(cutElsewhere == list);
  }
  // The first element, the first of the second chunk and the very last one, in the short tail.
  for (std::size_t at : {std::size_t{0}, kChunk, 4 * kChunk + 2}) {
    std::vector<QString> other = items;
    other[at] += "!";
    EXPECT_FALSE(List(other) == list) << at;
    // The same elements in chunks cut elsewhere.
    List::Builder b;
    b.push_back(other.front());
    b.append(List(std::vector<QString>(other.begin() + 1, other.end())));
    const List cutElsewhere = std::move(b).finish();
    // Confirms the content first, so that the inequality below can come only from the changed
    // element and not from a badly built list.
    ASSERT_EQ(cutElsewhere.toVector(), other);
    ASSERT_NE(cutElsewhere.chunk(0)->size(), list.chunk(0)->size());
    EXPECT_FALSE(cutElsewhere == list) << at;
  }
  // The shorter list is a prefix of the longer, n0 to n2 against n0 to n3, so only the length
  // tells them apart.
  EXPECT_FALSE(List(texts(3)) == List(texts(4)));
}
