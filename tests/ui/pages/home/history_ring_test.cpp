/*
 * Checks HistoryRing, a fixed-capacity history that drops its oldest entry when a push finds it
 * full. The tests compare its contents with vectors built separately, through indexing, iterators,
 * front and back. They also cover copies, which share a block with the original until it changes,
 * and equality, which goes by the entries held.
 */
#include "ui/pages/home/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quellmark {
namespace {

// Both ways a ring holds its entries: copied (plain values) and shared (strings).
template <class Ring, class Make>
void keeps_the_last_n_oldest_first(Make make) {
  // Must match the capacity of the ring types passed in, as the expected entries are worked out
  // from it.
  constexpr std::size_t kLen = 4;
  // Covers empty, partly filled, exactly full, one past full, and several times round.
  for (int pushes : {0, 1, 3, 4, 5, 9, 13}) {
    SCOPED_TRACE(pushes);
    Ring ring;
    for (int i = 0; i < pushes; ++i) ring.push(make(i));
    // With 9 pushes 4 are kept, so the expected entries are those made from 5, 6, 7 and 8.
    const int kept = std::min<int>(pushes, kLen);
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(kept));
    EXPECT_EQ(ring.empty(), kept == 0);
    std::vector<decltype(make(0))> want;
    for (int i = pushes - kept; i < pushes; ++i) want.push_back(make(i));
    std::vector<decltype(make(0))> by_index;
    for (std::size_t i = 0; i < ring.size(); ++i) by_index.push_back(ring[i]);
    const std::vector<decltype(make(0))> by_iterator(ring.begin(), ring.end());
    EXPECT_EQ(by_index, want);
    EXPECT_EQ(by_iterator, want);
    // An empty ring has no first or last entry to ask for.
    if (kept > 0) {
      EXPECT_EQ(ring.front(), want.front());
      EXPECT_EQ(ring.back(), want.back());
    }
  }
}

TEST(HistoryRing, KeepsTheLastEntriesOldestFirst) {
  keeps_the_last_n_oldest_first<HistoryRing<int, 4>>([](int i) { return i * 10; });
  keeps_the_last_n_oldest_first<HistoryRing<std::string, 4>>(
      [](int i) { return "entry number " + std::to_string(i) + " long enough to allocate"; });
}

// The first push after the copy must part the two blocks, or "d" would show up in `before`.
// Clearing the original must leave the copy alone as well.
TEST(HistoryRing, ACopyKeepsWhatItHadAfterTheOriginalMovesOn) {
  HistoryRing<std::string, 3> ring;
  for (const char* s : {"a", "b", "c"}) ring.push(s);
  const HistoryRing<std::string, 3> before = ring;
  EXPECT_TRUE(before.shares_block_with(ring));
  ring.push("d");
  ring.push("e");
  EXPECT_FALSE(before.shares_block_with(ring));
  EXPECT_EQ(std::vector<std::string>(before.begin(), before.end()),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(std::vector<std::string>(ring.begin(), ring.end()),
            (std::vector<std::string>{"c", "d", "e"}));
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(before.size(), 3u);
}

TEST(HistoryRing, EqualByBlockOrElseByEntries) {
  // Builds by pushing, so longer lists also drop entries before the comparison.
  const auto ring_of = [](std::vector<int> values) {
    HistoryRing<int, 3> ring;
    for (int v : values) ring.push(v);
    return ring;
  };
  struct Case {
    std::vector<int> a;
    std::vector<int> b;
    bool equal;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{1, 2}, {1, 2}, true},
      {{1, 2}, {2, 1}, false},
      {{1, 2}, {1, 2, 3}, false},
      {{9, 1, 2, 3}, {1, 2, 3}, true},  // the same three kept, the oldest dropped
      {{7, 7, 7}, {7, 7, 7, 7}, true},  // a steady reading that gained one more
      {{7, 7, 7}, {7, 7, 8}, false},
  };
  for (const Case& c : cases) {
    const HistoryRing<int, 3> a = ring_of(c.a);
    const HistoryRing<int, 3> b = ring_of(c.b);
    EXPECT_EQ(a == b, c.equal) << ::testing::PrintToString(c.a) << " "
                                << ::testing::PrintToString(c.b);
    EXPECT_EQ(b == a, c.equal);
  }
  // Shared entries compare by value too, not only by address.
  HistoryRing<std::string, 2> x;
  HistoryRing<std::string, 2> y;
  x.push("same");
  y.push("same");
  EXPECT_FALSE(x.shares_block_with(y));
  EXPECT_EQ(x, y);
  y.push("other");
  EXPECT_NE(x, y);
}

}  // namespace
}  // namespace quellmark
