// A cache's bytes kept within a bound: what is charged, what is named for dropping and in which
// order, and that entries still in use are kept.

#include "toolkit/byte_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quellmark::toolkit {
namespace {

using Keys = std::vector<int>;

TEST(ByteBudget, DropsTheEntriesUsedLongestAgoOnceOverTheBound) {
  struct Case {
    const char* name;
    Keys touched;  // after charging 1, 2 and 3 at 40 bytes each
    std::size_t fourth;
    Keys dropped;
  };
  const Case cases[] = {
      {"within the bound", {}, 20, {}},
      {"the oldest goes", {}, 40, {1}},
      {"a touched entry goes later", {1}, 40, {2}},
      {"as many as it takes", {}, 100, {1, 2}},
      {"the new entry stays even when larger than the bound", {3, 2, 1}, 200, {3, 2, 1}},
  };
  for (const Case& k : cases) {
    ByteBudget<int> budget(150);
    for (int key : {1, 2, 3})
      EXPECT_TRUE(budget.charge(key, 40).empty());
    for (int key : k.touched)
      budget.touch(key);
    EXPECT_EQ(budget.charge(4, k.fourth), k.dropped) << k.name;
    std::size_t left = k.fourth;
    for (int key : {1, 2, 3}) {
      if (std::find(k.dropped.begin(), k.dropped.end(), key) == k.dropped.end()) left += 40;
    }
    EXPECT_EQ(budget.bytes(), left) << k.name;
    EXPECT_EQ(budget.entries(), 4 - k.dropped.size()) << k.name;
  }
}

TEST(ByteBudget, ChargingAgainReplacesAndForgettingGivesBack) {
  ByteBudget<std::string> budget(100);
  (void)budget.charge("a", 30);
  (void)budget.charge("b", 30);
  EXPECT_TRUE(budget.charge("a", 60).empty());  // 60 + 30, not 30 + 60 + 30
  EXPECT_EQ(budget.bytes(), 90u);
  EXPECT_EQ(budget.charged("a"), 60u);
  EXPECT_EQ(budget.charged("b"), 30u);
  EXPECT_EQ(budget.charged("missing"), 0u);
  budget.forget("b");
  EXPECT_EQ(budget.charged("b"), 0u);
  budget.forget("missing");
  EXPECT_EQ(budget.bytes(), 60u);
  EXPECT_EQ(budget.entries(), 1u);
  budget.clear();
  EXPECT_EQ(budget.bytes(), 0u);
  EXPECT_EQ(budget.charge("c", 100), std::vector<std::string>{});
}

// Entries a cache is still using are passed over; the next ones go instead, or none.
TEST(ByteBudget, KeepsWhatTheCacheHoldsOnTo) {
  ByteBudget<int> budget(100);
  for (int key : {1, 2, 3})
    (void)budget.charge(key, 30);
  auto in_use = [](const int& key) { return key == 1; };
  EXPECT_EQ(budget.charge(4, 30, in_use), Keys{2});
  EXPECT_EQ(budget.charge(5, 100, [](const int&) { return true; }), Keys{});
  EXPECT_EQ(budget.bytes(), 190u);  // over, until the cache lets go
  EXPECT_EQ(budget.charge(6, 10), (Keys{1, 3, 4, 5}));
  EXPECT_EQ(budget.bytes(), 10u);
}

// The peaks are what the cache held at once after its drops, kept across a clear; the drops count
// every entry named.
TEST(ByteBudget, PeaksAreWhatWasHeldAtOnceAndDropsAreCounted) {
  ByteBudget<int> budget(100);
  (void)budget.charge(1, 30);
  (void)budget.charge(2, 50);
  EXPECT_EQ(budget.peak_bytes(), 80u);
  EXPECT_EQ(budget.peak_entries(), 2u);
  EXPECT_EQ(budget.dropped(), 0u);
  budget.forget(2);
  (void)budget.charge(3, 10);  // 40 held: the peak stays
  EXPECT_EQ(budget.peak_bytes(), 80u);
  EXPECT_EQ(budget.peak_entries(), 2u);
  EXPECT_EQ(budget.charge(4, 90), Keys{1});  // 130 for a moment, 100 once within the bound
  EXPECT_EQ(budget.peak_bytes(), 100u);
  EXPECT_EQ(budget.peak_entries(), 2u);
  EXPECT_EQ(budget.dropped(), 1u);
  EXPECT_EQ(budget.charge(5, 5), Keys{3});
  EXPECT_TRUE(budget.charge(6, 5).empty());  // 4, 5 and 6: 100 bytes
  EXPECT_EQ(budget.peak_entries(), 3u);
  EXPECT_EQ(budget.dropped(), 2u);
  budget.clear();
  EXPECT_EQ(budget.peak_bytes(), 100u);
  EXPECT_EQ(budget.peak_entries(), 3u);
  EXPECT_EQ(budget.dropped(), 2u);
  EXPECT_EQ(budget.bytes(), 0u);
}

}  // namespace
}  // namespace quellmark::toolkit
