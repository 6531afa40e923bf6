#include "core/flat_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quellmark {
namespace {

// Keys searched with a lighter view of themselves, as the process keys are.
struct NumberKey {
  int number = 0;
  std::string text;
  friend bool operator==(const NumberKey&, const NumberKey&) = default;
};
struct NumberView {
  int number = 0;
};
struct NumberLess {
  using is_transparent = void;
  static int of(const NumberKey& key) { return key.number; }
  static int of(const NumberView& key) { return key.number; }
  static int of(int key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return of(a) < of(b);
  }
};

using Map = FlatMap<NumberKey, std::string, NumberLess>;
using Model = std::map<int, std::string>;

NumberKey key_of(int number) { return {number, "k" + std::to_string(number)}; }

void expect_same(const Map& map, const Model& model, const std::string& step) {
  ASSERT_EQ(map.size(), model.size()) << step;
  ASSERT_EQ(map.empty(), model.empty()) << step;
  auto it = map.begin();
  for (const auto& [number, value] : model) {
    ASSERT_NE(it, map.end()) << step;
    EXPECT_EQ(it->first.number, number) << step;
    EXPECT_EQ(it->first.text, "k" + std::to_string(number)) << step;
    EXPECT_EQ(it->second, value) << step;
    ++it;
  }
  EXPECT_EQ(it, map.end()) << step;
  // Backwards too, over whatever erased entries lie between.
  auto back = map.rbegin();
  for (auto m = model.rbegin(); m != model.rend(); ++m, ++back) {
    ASSERT_NE(back, map.rend()) << step;
    EXPECT_EQ(back->first.number, m->first) << step;
  }
  EXPECT_EQ(back, map.rend()) << step;
}

// Every operation against std::map over long random runs: orders of arrival, erases by key and
// by position (whose returned successor is checked), erased keys taken again, and the
// compactions those erases cause.
TEST(FlatMap, BehavesLikeAnOrderedMapUnderRandomChanges) {
  struct Run {
    const char* name;
    int keys;      // keys are drawn from [0, keys)
    int erase_in;  // one operation in this many erases
  };
  const std::vector<Run> runs = {
      {"few keys, many erases", 8, 2},
      {"many keys, inserts first", 400, 5},
      {"many keys, balanced", 400, 2},
      {"many keys, mostly erases", 400, 1},
  };
  for (const Run& run : runs) {
    std::mt19937 random(7);
    Map map;
    Model model;
    for (int step = 0; step < 4000; ++step) {
      const int number = static_cast<int>(random() % static_cast<unsigned>(run.keys));
      const std::string value = "v" + std::to_string(step);
      const unsigned op = random() % 6;
      const std::string where = std::string(run.name) + " step " + std::to_string(step);
      const bool erase = random() % static_cast<unsigned>(run.erase_in) == 0;
      if (erase && op % 2 == 0) {
        EXPECT_EQ(map.erase(NumberView{number}), model.erase(number)) << where;
      } else if (erase) {
        auto found = map.find(number);
        auto expected = model.find(number);
        ASSERT_EQ(found == map.end(), expected == model.end()) << where;
        if (found != map.end()) {
          auto next = map.erase(found);
          auto expected_next = model.erase(expected);
          ASSERT_EQ(next == map.end(), expected_next == model.end()) << where;
          if (next != map.end()) {
            EXPECT_EQ(next->first.number, expected_next->first) << where;
          }
        }
      } else if (op < 2) {
        const auto [it, inserted] = map.try_emplace(key_of(number), value);
        const auto [expected, expected_inserted] = model.try_emplace(number, value);
        EXPECT_EQ(inserted, expected_inserted) << where;
        EXPECT_EQ(it->second, expected->second) << where;
      } else if (op < 4) {
        map[key_of(number)] = value;
        model[number] = value;
      } else {
        auto lower = map.lower_bound(NumberView{number});
        auto expected = model.lower_bound(number);
        ASSERT_EQ(lower == map.end(), expected == model.end()) << where;
        if (lower != map.end()) {
          EXPECT_EQ(lower->first.number, expected->first) << where;
        }
        EXPECT_EQ(map.count(number), model.count(number)) << where;
      }
      if (step % 97 == 0) expect_same(map, model, where);
    }
    expect_same(map, model, run.name);
  }
}

// Counts what the map does to its values when it makes room or closes a gap.
struct Counted {
  static inline long moves = 0;
  Counted() = default;
  Counted(const Counted&) = default;
  Counted(Counted&&) noexcept { ++moves; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept {
    ++moves;
    return *this;
  }
};

// Filling in key order appends, and erasing everything in any order costs linear time in all:
// neither moves the other entries once per change.
TEST(FlatMap, AppendsAndMassErasesMoveEachEntryAFewTimesOnly) {
  constexpr int kCount = 3000;
  std::vector<int> ascending(kCount);
  for (int i = 0; i < kCount; ++i)
    ascending[static_cast<std::size_t>(i)] = i;
  std::vector<int> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  const std::vector<int> descending(ascending.rbegin(), ascending.rend());

  struct Case {
    const char* name;
    const std::vector<int>* erase_order;
  };
  for (const Case& c : {Case{"ascending", &ascending}, Case{"descending", &descending},
                        Case{"shuffled", &shuffled}}) {
    FlatMap<int, Counted, NumberLess> map;
    map.reserve(kCount);
    Counted::moves = 0;
    for (int number : ascending)
      map.try_emplace(number);
    // One move into the array per entry.
    EXPECT_LE(Counted::moves, 2L * kCount) << c.name << ": filling";
    Counted::moves = 0;
    for (int number : *c.erase_order)
      ASSERT_EQ(map.erase(number), 1u) << c.name;
    EXPECT_TRUE(map.empty()) << c.name;
    EXPECT_LE(Counted::moves, 4L * kCount) << c.name << ": erasing";
  }
}

// A slot found earlier names its entry while nothing changed, and leads to the right entry (or
// none) once inserts and erases have moved it.
TEST(FlatMap, ASlotKeptAcrossChangesFindsItsOwnEntry) {
  struct Case {
    const char* name;
    std::function<void(Map&)> change;
    bool still_there;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](Map&) {}, true},
      {"an insert before it", [](Map& map) { map.try_emplace(key_of(16), "new"); }, true},
      {"an erase before it", [](Map& map) { map.erase(NumberView{10}); }, true},
      {"many erases before it (compacted)",
       [](Map& map) {
         for (int n = 0; n < 30; ++n)
           map.erase(NumberView{n});
       },
       true},
      {"itself erased", [](Map& map) { map.erase(NumberView{30}); }, false},
      {"everything cleared", [](Map& map) { map.clear(); }, false},
  };
  for (const Case& c : cases) {
    Map map;
    for (int n = 0; n <= 40; n += 10)
      map.try_emplace(key_of(n), "v" + std::to_string(n));
    for (int n = 1; n < 30; n += 2)
      map.try_emplace(key_of(n), "odd");
    const std::size_t slot = map.slot_of(map.find(30));
    EXPECT_EQ(map.at_slot(slot).first.number, 30) << c.name;
    c.change(map);
    auto found = map.find_from_slot(slot, NumberView{30});
    ASSERT_EQ(found != map.end(), c.still_there) << c.name;
    if (c.still_there) {
      EXPECT_EQ(found->second, "v30") << c.name;
    }
  }
}

// A slot taken with the map's layout count is read without a key compare while the count
// stands; every insert and erase moves it, and a stale count falls back to the checked find.
TEST(FlatMap, TheLayoutCountMovesWithEveryInsertAndEraseOnly) {
  struct Case {
    const char* name;
    std::function<void(Map&)> change;
    bool layout_kept;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Map&) {}, true},
      {"a value changed in place", [](Map& map) { map.at(NumberView{30}) = "w"; }, true},
      {"lookups", [](Map& map) { (void)map.find(NumberView{20}), (void)map.contains(5); }, true},
      {"a key that is there emplaced again",
       [](Map& map) { map.try_emplace(key_of(10), "x"); }, true},
      {"an insert after the last", [](Map& map) { map.try_emplace(key_of(50), "x"); }, false},
      {"an insert in front", [](Map& map) { map.try_emplace(key_of(5), "x"); }, false},
      {"an erase elsewhere", [](Map& map) { map.erase(NumberView{10}); }, false},
      {"an erase of the last", [](Map& map) { map.erase(NumberView{40}); }, false},
      {"cleared", [](Map& map) { map.clear(); }, false},
      {"assigned a copy", [](Map& map) { map = Map(map); }, false},
  };
  for (const Case& c : cases) {
    Map map;
    for (int n = 0; n <= 40; n += 10)
      map.try_emplace(key_of(n), "v" + std::to_string(n));
    const std::size_t slot = map.slot_of(map.find(30));
    const std::uint64_t layout = map.layout();
    c.change(map);
    EXPECT_EQ(map.layout() == layout, c.layout_kept) << c.name;
    auto found = map.find_from_slot(slot, NumberView{30}, layout);
    EXPECT_EQ(found, map.find(NumberView{30})) << c.name;
  }
}

// Copies and comparisons see only the entries that are there.
TEST(FlatMap, CopiesAndComparisonsLeaveErasedEntriesOut) {
  Map map{{key_of(1), "a"}, {key_of(2), "b"}, {key_of(3), "c"}};
  map.erase(NumberView{2});
  const Map copy = map;
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy, map);
  EXPECT_EQ(copy, (Map{{key_of(3), "c"}, {key_of(1), "a"}}));
  EXPECT_FALSE(copy == (Map{{key_of(1), "a"}, {key_of(2), "c"}}));
  Map moved = std::move(map);
  EXPECT_EQ(moved, copy);
  EXPECT_TRUE(map.empty());  // NOLINT: a moved-from map is empty and usable
  map.try_emplace(key_of(2), "b");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_THROW((void)copy.at(NumberView{2}), std::out_of_range);
  EXPECT_EQ(copy.at(NumberView{3}), "c");
}

}  // namespace
}  // namespace quellmark
