/*
 * Checks which processors end up in a mask, for fixed selections such as one thread per core and
 * for the least-used choice that depends on measured loads. Calls go through build_processor_mask
 * or straight to select_least_used_processors, with small made-up topologies and load lists as
 * input. A ProcessorSelectionMemories object carries the least-used choice from one call to the
 * next, so in the later tests the order of calls and the instants passed in decide the result.
 * Masks have 64 bits, and bit n stands for the processor with index n.
 */
#include "adaptive/processor_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Sel = ProcessorSelection;

constexpr auto kLimit = SelectionSlot::LimitBackgroundProcessors;
constexpr auto kZones = SelectionSlot::DynamicResourceZones;
// Time reaches the code only as an argument, so tests add seconds to this instant instead of
// waiting.
const Instant kStart = Instant{} + 1h;

// `count` processors, `threads` per core, all of one kind.
std::vector<LogicalProcessor> uniform(std::uint64_t count, std::uint64_t threads = 1,
                                      CoreKind kind = CoreKind::Uniform) {
  std::vector<LogicalProcessor> list;
  // Integer division puts neighbouring indices on one core: with two threads, 0 and 1 share core
  // 0, and 2 and 3 share core 1. `threads` must not be zero, and a count of zero gives an empty
  // list.
  for (std::uint64_t i = 0; i < count; ++i)
    list.push_back({i, i / threads, 0, kind});
  return list;
}

// Four performance cores with two threads each (0-7), then four efficiency cores (8-11).
std::vector<LogicalProcessor> hybrid() {
  std::vector<LogicalProcessor> list;
  for (std::uint64_t i = 0; i < 8; ++i)
    list.push_back({i, i / 2, 1, CoreKind::Performance});
  // Subtracting 4 continues the core numbers at 4 to 7. A number shared with a performance core
  // would make the no-SMT masks skip that processor.
  for (std::uint64_t i = 8; i < 12; ++i)
    list.push_back({i, i - 4, 0, CoreKind::Efficiency});
  return list;
}

// Masks are compared as text so that a failing test prints them in hexadecimal. The longest result
// is 18 characters and a terminator, which fits the buffer.
std::string hex(std::uint64_t mask) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(mask));
  return text;
}

TEST(ProcessorSelection, FixedSelectionsOnEachTopology) {
  // Twelve equal loads cover the longest list used here, the hybrid one, so load never separates
  // two processors.
  const std::vector<float> idle(12, 0.0f);
  struct Case {
    const char* name;
    std::vector<LogicalProcessor> processors;
    Sel selection;
    std::vector<std::uint8_t> custom;
    ProcessorMaskChoice expected;
  };
  const std::vector<LogicalProcessor> none;
  // A mask can be filled and still unusable: 0xFF on eight processors names all of them and so
  // restricts nothing. On the hybrid machine, one thread per core is 0x55 from the performance
  // cores plus 0xF00 from the efficiency cores, giving 0xF55.
  const Case cases[] = {
      // Without hybrid cores nothing is of the performance or efficiency kind.
      {"uniform, performance", uniform(8), Sel::PerformanceCores, {}, {false, 0}},
      {"uniform, efficiency", uniform(8), Sel::EfficiencyCores, {}, {false, 0}},
      {"uniform, performance no SMT", uniform(8), Sel::PerformanceCoresNoSmt, {}, {false, 0}},
      {"uniform, least used performance", uniform(8), Sel::LeastUsedPerformanceCores, {}, {}},
      {"uniform, least used efficiency", uniform(8), Sel::LeastUsedEfficiencyCores, {}, {}},
      {"no SMT: one thread per core is every processor",
       uniform(8),
       Sel::AllCoresNoSmt,
       {},
       {false, 0xFF}},
      {"two threads per core", uniform(8, 2), Sel::AllCoresNoSmt, {}, {true, 0x55}},
      {"hybrid, performance", hybrid(), Sel::PerformanceCores, {}, {true, 0xFF}},
      {"hybrid, efficiency", hybrid(), Sel::EfficiencyCores, {}, {true, 0xF00}},
      {"hybrid, all cores no SMT", hybrid(), Sel::AllCoresNoSmt, {}, {true, 0xF55}},
      {"hybrid, performance no SMT", hybrid(), Sel::PerformanceCoresNoSmt, {}, {true, 0x55}},
      {"custom beyond 63 and beyond the machine",
       uniform(8),
       Sel::Custom,
       {2, 3, 70},
       {true, 0x0C}},
      {"custom naming unlisted processors", uniform(8), Sel::Custom, {9, 12}, {false, 0}},
      {"custom naming every processor",
       uniform(8),
       Sel::Custom,
       {0, 1, 2, 3, 4, 5, 6, 7},
       {false, 0xFF}},
      {"custom, empty list", uniform(8), Sel::Custom, {}, {false, 0}},
      {"no processors", none, Sel::LeastUsed, {}, {false, 0}},
  };
  for (const Case& c : cases) {
    ProcessorSelectionMemories memories;
    const auto choice = build_processor_mask(memories, c.selection, c.custom, 50, kLimit,
                                             c.processors, idle, kStart);
    EXPECT_EQ(choice.usable, c.expected.usable) << c.name;
    // The mask is left unchecked only where the row expects an unusable choice with mask 0. The
    // rows with {false, 0xFF} still have theirs compared.
    if (c.expected.usable || c.expected.mask != 0) {
      EXPECT_EQ(hex(choice.mask), hex(c.expected.mask)) << c.name;
    }
  }
}

TEST(ProcessorSelection, LeastUsedWorksWithoutHybridCores) {
  ProcessorSelectionMemories memories;
  const std::vector<float> loads = {50, 10, 90, 20, 80, 70, 60, 40};
  // A quarter of eight processors is two. Loads 10 and 20 are the lowest, so bits 1 and 3 are set:
  // 0x2 + 0x8 = 0xA.
  const auto choice =
      build_processor_mask(memories, Sel::LeastUsed, {}, 25, kLimit, uniform(8), loads, kStart);
  EXPECT_TRUE(choice.usable);
  EXPECT_EQ(hex(choice.mask), hex(0x0A)) << "processors 1 and 3 are the least loaded";
}

TEST(ProcessorSelection, ProcessorsBeyondSixtyThreeMarkTheirCoreButSetNoBit) {
  // Listed out of order on purpose: the first processor of core 0 has index 70.
  const std::vector<LogicalProcessor> list = {
      {70, 0, 0, CoreKind::Uniform}, {1, 0, 0, CoreKind::Uniform}, {2, 1, 0, CoreKind::Uniform}};
  // Processor 70 comes first and takes core 0, although a 64-bit mask has no bit for it. Processor
  // 1 is then skipped as a second thread, and only processor 2 on core 1 is set. If 70 were passed
  // over without taking its core, the result would be 0x6.
  EXPECT_EQ(hex(one_thread_per_core_mask(list)), hex(0x4));
  EXPECT_EQ(one_thread_per_core_mask({}), 0u);
}

TEST(ProcessorSelection, LeastUsedShareRoundsUpWithinOneAndAll) {
  struct Case {
    std::uint64_t processors;
    std::uint8_t percent;
    int chosen;  // 0: unusable
  };
  // The share is rounded up and kept between one and all processors: 30% of 5 is 1.5 and becomes
  // 2, 1% of 8 becomes 1, and 0% is raised to 1. At 100% and above every processor would be
  // chosen, which is no restriction, so the choice is unusable.
  const Case cases[] = {
      {8, 25, 2}, {8, 0, 1}, {8, 1, 1}, {8, 100, 0}, {8, 250, 0}, {6, 50, 3}, {5, 30, 2},
  };
  for (const Case& c : cases) {
    ProcessorSelectionMemories memories;
    std::vector<float> loads;
    for (std::uint64_t i = 0; i < c.processors; ++i)
      loads.push_back(static_cast<float>(i * 10));
    const auto choice = select_least_used_processors(memories, c.percent, kLimit,
                                                     uniform(c.processors), loads, kStart, {});
    const std::string name =
        std::to_string(c.processors) + " processors at " + std::to_string(c.percent) + "%";
    EXPECT_EQ(choice.usable, c.chosen != 0) << name;
    if (c.chosen != 0) {
      // Loads rise with the index, so the lowest indices are chosen.
      EXPECT_EQ(hex(choice.mask), hex((std::uint64_t{1} << c.chosen) - 1)) << name;
    } else {
      EXPECT_FALSE(memories[0]) << name << ": a choice of every processor is forgotten";
    }
  }
}

TEST(ProcessorSelection, EqualLoadsChooseTheLowerIndices) {
  ProcessorSelectionMemories memories;
  // Four processors tie at load 5 for two places. The tie goes to 1 and 2, so equal loads give the
  // same mask on every call.
  const std::vector<float> loads = {30, 5, 5, 5, 5, 30, 30, 30};
  const auto choice =
      select_least_used_processors(memories, 25, kLimit, uniform(8), loads, kStart, {});
  EXPECT_EQ(hex(choice.mask), hex(0x06));
}

TEST(ProcessorSelection, LoadListShorterThanTheProcessorList) {
  ProcessorSelectionMemories memories;
  // Processors 4 to 7 have no load figure and are never candidates, however idle they may be.
  const std::vector<float> loads = {40, 30, 20, 10};
  // The share is taken of the processors that have a load, not of the whole list: 50% of four is
  // two, namely 3 and 2. Half of all eight would have given four processors and 0x0F.
  const auto choice =
      select_least_used_processors(memories, 50, kLimit, uniform(8), loads, kStart, {});
  EXPECT_TRUE(choice.usable);
  EXPECT_EQ(hex(choice.mask), hex(0x0C));
}

TEST(ProcessorSelection, KindFilterKeepsToThatKind) {
  ProcessorSelectionMemories memories;
  // The share is counted within the kind. 25% of eight performance threads is two, 6 and 2, giving
  // 0x40 + 0x4 = 0x44, while 25% of four efficiency cores is one, processor 9.
  std::vector<float> loads(12, 50.0f);
  loads[9] = 1;   // an idle efficiency core
  loads[6] = 10;  // the least loaded performance thread
  loads[2] = 20;
  const auto performance = build_processor_mask(memories, Sel::LeastUsedPerformanceCores, {}, 25,
                                                kLimit, hybrid(), loads, kStart);
  EXPECT_EQ(hex(performance.mask), hex(0x44));
  // The other slot is used here, so the performance choice just remembered plays no part in this
  // one.
  const auto efficiency = build_processor_mask(memories, Sel::LeastUsedEfficiencyCores, {}, 25,
                                               kZones, hybrid(), loads, kStart);
  EXPECT_EQ(hex(efficiency.mask), hex(0x200));
}

// The memory: a remembered choice of processors 0 and 1, then loads that favour 2 and 3.
class LeastUsedMemory : public ::testing::Test {
 protected:
  // Every test of this fixture starts with processors 0 and 1 remembered since kStart. The check
  // is an EXPECT because gtest's ASSERT macros return from the function, which a constructor does
  // not allow.
  LeastUsedMemory() {
    const std::vector<float> first = {0, 0, 50, 50, 90, 90, 90, 90};
    const auto choice = select(first, kStart);
    EXPECT_EQ(hex(choice.mask), hex(0x3));
  }

  // Share, slot and processor list stay the same from call to call, so unless a test passes
  // another percent, only loads and time can move the choice.
  ProcessorMaskChoice select(const std::vector<float>& loads, Instant now,
                             std::uint8_t percent = 25) {
    return select_least_used_processors(memories_, percent, kLimit, uniform(8), loads, now, {});
  }

  ProcessorSelectionMemories memories_;
};

// The remembered pair averages 40 and the best pair 30. A gain of 10 points is too small to move
// the choice after one second.
TEST_F(LeastUsedMemory, ASmallGainWithinThreeSecondsKeepsTheChoice) {
  const std::vector<float> loads = {40, 40, 30, 30, 90, 90, 90, 90};
  EXPECT_EQ(hex(select(loads, kStart + 1s).mask), hex(0x3));
  // If keeping the choice renewed its instant, frequent calls would push the three seconds ahead
  // for ever and a small gain would never win.
  EXPECT_EQ(memories_[0]->chosen_at, kStart) << "a kept choice keeps its instant";
}

TEST_F(LeastUsedMemory, AGainOfFifteenPointsMovesAtOnce) {
  // The gain is now 40 - 20 = 20 points, enough to move at the same one second. The new mask is
  // stored with its own instant, so the three seconds start again from there.
  const std::vector<float> loads = {40, 40, 20, 20, 90, 90, 90, 90};
  EXPECT_EQ(hex(select(loads, kStart + 1s).mask), hex(0xC));
  EXPECT_EQ(memories_[0]->mask, 0xCu);
  EXPECT_EQ(memories_[0]->chosen_at, kStart + 1s);
}

TEST_F(LeastUsedMemory, AfterThreeSecondsTheLeastLoadedWin) {
  for (const float gain : {10.0f, 20.0f}) {
    // The previous round left 0xC chosen at kStart + 3s. Both fields are put back so that the
    // second gain also meets a three-second-old choice of 0 and 1.
    memories_[0]->chosen_at = kStart;
    memories_[0]->mask = 0x3;
    const std::vector<float> loads = {40, 40, 40 - gain, 40 - gain, 90, 90, 90, 90};
    // Exactly three seconds already counts as run out. The gain of 10 that was refused after one
    // second is now enough.
    EXPECT_EQ(hex(select(loads, kStart + 3s).mask), hex(0xC)) << gain;
  }
}

TEST_F(LeastUsedMemory, AnotherShareReplacesTheChoiceAtOnce) {
  // Half of eight is four: 2 and 3 at 30, 4 at 35, and 0, which wins the tie at 40 over 1. The
  // average falls only from 40 to 33.75 within one second, so the changed share alone causes the
  // move.
  const std::vector<float> loads = {40, 40, 30, 30, 35, 90, 90, 90};
  EXPECT_EQ(hex(select(loads, kStart + 1s, 50).mask), hex(0x1D)) << "2, 3, 4 and 0";
  EXPECT_EQ(memories_[0]->percent, 50);
}

// The steps build on each other: each of the first two must leave the remembered choice in place,
// so the call that forgets it comes last.
TEST_F(LeastUsedMemory, AFixedSelectionForgetsItButAMissingSampleDoesNot) {
  ProcessorSelectionMemories& memories = memories_;
  (void)build_processor_mask(memories, Sel::LeastUsed, {}, 25, kLimit, uniform(8), std::nullopt,
                             kStart + 1s);
  EXPECT_TRUE(memories[0]) << "no load list: nothing chosen, nothing forgotten";
  (void)build_processor_mask(memories, Sel::AllCoresNoSmt, {}, 25, kZones, uniform(8, 2),
                             std::nullopt, kStart + 1s);
  EXPECT_TRUE(memories[0]) << "the other slot is not this feature's";
  // A custom list needs no loads, so it is a valid fixed selection even without a sample, and it
  // clears the least-used choice of its own slot.
  const std::vector<std::uint8_t> one = {1};
  (void)build_processor_mask(memories, Sel::Custom, one, 25, kLimit, uniform(8), std::nullopt,
                             kStart + 1s);
  EXPECT_FALSE(memories[0]);
}

// A remembered choice with no load to average over (the load list ended before its processors)
// stays while the three seconds run: only a measured gain replaces it.
TEST(ProcessorSelection, ARememberedChoiceWithoutLoadsStays) {
  ProcessorSelectionMemories memories;
  const std::vector<float> first = {90, 90, 90, 90, 90, 90, 0, 0};
  ASSERT_EQ(hex(select_least_used_processors(memories, 25, kLimit, uniform(8), first, kStart, {})
                    .mask),
            hex(0xC0));
  // Six loads for eight processors: two of the six are chosen, as two were before.
  const std::vector<float> shorter = {10, 10, 50, 50, 50, 50};
  // Processors 6 and 7 have no figure in this list, so no gain over them can be computed, although
  // 0 and 1 at load 10 look better than the rest.
  EXPECT_EQ(hex(select_least_used_processors(memories, 25, kLimit, uniform(8), shorter,
                                             kStart + 1s, {})
                    .mask),
            hex(0xC0));
}

// Another set of eligible processors of the same size replaces the choice at once, whatever the
// gain: the remembered processors may be gone.
TEST(ProcessorSelection, AChangedProcessorSetReplacesTheChoiceAtOnce) {
  ProcessorSelectionMemories memories;
  const std::vector<float> first = {0, 0, 50, 50, 90, 90, 90, 90, 90};
  ASSERT_EQ(hex(select_least_used_processors(memories, 25, kLimit, uniform(8), first, kStart, {})
                    .mask),
            hex(0x3));
  // Processor 0 gives way to 8: eight again, and 2 and 3 are only 10 points below 0 and 1.
  std::vector<LogicalProcessor> changed = uniform(9);
  // The entries left keep their indices 1 to 8, and loads are looked up by index, not by place in
  // the list. Looking up by place would choose 3 and 4, mask 0x18.
  changed.erase(changed.begin());
  const std::vector<float> loads = {40, 40, 30, 30, 90, 90, 90, 90, 90};
  EXPECT_EQ(hex(select_least_used_processors(memories, 25, kLimit, changed, loads, kStart + 1s, {})
                    .mask),
            hex(0xC));
  ASSERT_TRUE(memories[0]);
  // Bits 1 to 8 give 0x1FE. Comparing the sets and not their sizes is what reveals the change,
  // since both hold eight processors.
  EXPECT_EQ(hex(memories[0]->eligible), hex(0x1FE));
}

// The result is 100 minus the given percentage, but at least 1. At 100 the difference would be 0,
// and at 255 it would fall below zero, so both give 1.
TEST(ProcessorSelection, ZoneBackgroundShare) {
  EXPECT_EQ(zone_background_percent(75), 25);
  EXPECT_EQ(zone_background_percent(99), 1);
  EXPECT_EQ(zone_background_percent(100), 1);
  EXPECT_EQ(zone_background_percent(255), 1);
  EXPECT_EQ(zone_background_percent(0), 100);
}

}  // namespace
}  // namespace quellmark
