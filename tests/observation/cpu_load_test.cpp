/*
 * Checks processor load and frequency sampling on fake system sources, and the release of the GPU
 * engine query. Usage is the difference between two cumulative readings, so a sampler's first call
 * only stores a baseline and later calls measure from the reading stored before. Frequency comes
 * from performance counters kept open inside the sampler, with the system's power information as
 * the fallback when those cannot be opened or collected. Per-core load follows the same baseline
 * rule, but the caller holds the baseline. The fakes hand out queued readings in call order, so
 * the order of samples in a test decides which reading a sampler gets.
 */
#include "observation/cpu_load.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using platform::CounterReading;
using platform::SystemTimes;
using testing::FakePerformanceCounters;
using testing::FakeSystemInfo;

// The fakes are new for each test, so the call counts start at zero. The sampler is not part of
// the fixture, because several tests need two of them or one with a shorter life.
class CpuLoad : public ::testing::Test {
 protected:
  FakeSystemInfo system;
  FakePerformanceCounters counters;

  CpuLoadSample sample(CpuLoadSampler& sampler, bool with_frequency = false) {
    return sample_cpu_load(sampler, with_frequency, system, counters);
  }
  // Queues one reading, which one later sample uses up. Kernel time includes idle time, so the
  // total of an interval is kernel plus user, and idle is subtracted from that total and not added
  // to it.
  void times(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user) {
    system.times_sequence.push_back(SystemTimes{idle, kernel, user});
  }
};

// The second reading adds 50 idle, 100 kernel and 100 user: (200 - 50) / 200 is 75 %.
TEST_F(CpuLoad, UsageNeedsABaselineOfTheSameSampler) {
  CpuLoadSampler sampler;
  times(100, 200, 100);
  times(150, 300, 200);  // d_idle 50, total 200: 75 % busy
  EXPECT_FALSE(sample(sampler).usage_percent.has_value());
  EXPECT_FLOAT_EQ(sample(sampler).usage_percent.value(), 75.0f);
  // Without frequencies no counter source is touched.
  EXPECT_EQ(counters.opens, 0);
  // Power information is the fallback for frequencies, so it must stay unread as well when none
  // are asked for.
  EXPECT_EQ(system.power_calls, 0);
}

// Both samplers draw from one queue, so the sample calls below must keep the order of the
// readings: slow, fast, fast, slow. The slow interval gains 100 idle out of 400, which gives 75 %.
// Had the fast sampler moved a shared baseline, slow would see only the last 200 of user time and
// report 100 %.
TEST_F(CpuLoad, TwoCallersKeepTheirOwnIntervals) {
  CpuLoadSampler fast, slow;
  times(0, 0, 0);        // slow's baseline
  times(0, 0, 0);        // fast's baseline
  times(100, 200, 0);    // fast: 50 %
  times(100, 200, 200);  // slow: 75 % over its whole interval
  sample(slow);
  sample(fast);
  EXPECT_FLOAT_EQ(sample(fast).usage_percent.value(), 50.0f);
  EXPECT_FLOAT_EQ(sample(slow).usage_percent.value(), 75.0f);
}

// An interval that cannot be turned into a percentage gives no value at all, not 0 or a clamped
// figure. In the third case idle grows by 500 while the total grows by 200, and in the last kernel
// plus user does not fit in 64 bits.
TEST_F(CpuLoad, IntervalsWithoutAValue) {
  struct Case {
    const char* what;
    SystemTimes before, after;
  };
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"counter went backwards", {100, 100, 100}, {90, 200, 200}},
      {"no time passed", {100, 100, 100}, {100, 100, 100}},
      {"idle above total", {0, 0, 0}, {500, 100, 100}},
      {"total overflows", {0, 0, 0}, {0, max, max}},
  };
  for (const Case& c : cases) {
    // A machine and sampler for each case, so no baseline carries over from the case before.
    FakeSystemInfo machine;
    // The third reading adds 10 idle and 20 kernel to the bad one, so it gives 50 % only when
    // measured from the bad reading.
    machine.times_sequence = {c.before, c.after,
                              SystemTimes{c.after.idle + 10, c.after.kernel + 20, c.after.user}};
    CpuLoadSampler sampler;
    (void)sample_cpu_load(sampler, false, machine, counters);
    EXPECT_FALSE(sample_cpu_load(sampler, false, machine, counters).usage_percent) << c.what;
    // The bad reading still becomes the new baseline.
    if (c.after.kernel < max / 2) {
      // Left out for the overflow case, where adding 20 to the largest kernel value wraps around
      // and the third reading is no valid successor.
      EXPECT_FLOAT_EQ(sample_cpu_load(sampler, false, machine, counters).usage_percent.value(),
                      50.0f)
          << c.what;
    }
  }
}

// A failed call brings no reading to store, unlike a bad reading, which replaces the baseline. The
// third sample is therefore measured from the first: 100 kernel and no idle, which is 100 %. Had
// the failure cleared the baseline, it would have no value.
TEST_F(CpuLoad, FailedTimesKeepThePreviousBaseline) {
  CpuLoadSampler sampler;
  times(0, 0, 0);
  system.times_sequence.push_back(platform::os_error(platform::OsErrorKind::Failed, 1, "x"));
  times(0, 100, 0);
  sample(sampler);
  EXPECT_FALSE(sample(sampler).usage_percent);
  EXPECT_FLOAT_EQ(sample(sampler).usage_percent.value(), 100.0f);
}

// The performance counter is a percentage of the nominal frequency and may exceed 100: 150 % of
// 2000 MHz is 3000 MHz. The fraction of 2000.4 appears in neither figure. Unlike usage, a
// frequency is there on the first sample, because the query is primed while it is being opened.
TEST_F(CpuLoad, FrequencyFromTheCounters) {
  counters.set_reading(kProcessorFrequencyCounter, CounterReading{true, 2000.4});
  counters.set_reading(kProcessorPerformanceCounter, CounterReading{true, 150.0});
  CpuLoadSampler sampler;
  auto first = sample(sampler, true);
  EXPECT_EQ(first.max_frequency_mhz, 2000u);
  EXPECT_EQ(first.frequency_mhz, 3000u);
  EXPECT_EQ(sampler.frequency_query_state, FrequencyQueryState::OpenBoth);
  sample(sampler, true);
  EXPECT_EQ(counters.opens, 1);     // the query is kept
  EXPECT_EQ(counters.collects, 3);  // the priming collection, then one per sample
  EXPECT_EQ(system.power_calls, 0);
}

// Losing the performance counter does not fail the query. The nominal frequency then stands for
// both the current and the maximum figure, and the state records that there is no percentage to
// read.
TEST_F(CpuLoad, FrequencyWithoutThePerformanceCounter) {
  counters.set_reading(kProcessorFrequencyCounter, CounterReading{true, 2400.0});
  counters.failing_counters.insert(kProcessorPerformanceCounter);
  CpuLoadSampler sampler;
  auto result = sample(sampler, true);
  EXPECT_EQ(sampler.frequency_query_state, FrequencyQueryState::OpenFrequencyOnly);
  EXPECT_EQ(result.frequency_mhz, 2400u);
  EXPECT_EQ(result.max_frequency_mhz, 2400u);
}

// An invalid status, zero, a negative number and infinity are all refused as a percentage. The
// counter was added here, so unlike the test above it is the reading that is rejected, and the
// query stays usable.
TEST_F(CpuLoad, UnusablePerformanceReadingFallsBackToNominal) {
  const CounterReading unusable[] = {
      {false, 150.0}, {true, 0.0}, {true, -5.0}, {true, std::numeric_limits<double>::infinity()}};
  for (const CounterReading& reading : unusable) {
    FakePerformanceCounters machine;
    machine.set_reading(kProcessorFrequencyCounter, CounterReading{true, 1800.0});
    machine.set_reading(kProcessorPerformanceCounter, reading);
    // A new sampler for each reading, so each one goes through opening the query on its own
    // machine.
    CpuLoadSampler sampler;
    auto result = sample_cpu_load(sampler, true, system, machine);
    EXPECT_EQ(result.frequency_mhz, 1800u) << reading.value;
    EXPECT_EQ(result.max_frequency_mhz, 1800u) << reading.value;
  }
}

// The current frequency is the mean over processors that report one, (2000 + 2600 + 2300) / 3 =
// 2300 MHz; counting processor 1 would pull it down to 1725. The maximum is 3000 although
// processor 2 reports none.
TEST_F(CpuLoad, PowerInformationWhenTheQueryCannotOpen) {
  counters.open_fails = true;
  system.processor_count = 4;
  system.power = std::vector<platform::ProcessorPowerInfo>{
      {0, 3000, 2000}, {1, 3000, 0}, {2, 0, 2600}, {3, 3000, 2300}};
  CpuLoadSampler sampler;
  auto result = sample(sampler, true);
  EXPECT_EQ(result.frequency_mhz, (2000u + 2600u + 2300u) / 3);  // processors at 0 MHz left out
  EXPECT_EQ(result.max_frequency_mhz, 3000u);
  EXPECT_EQ(sampler.frequency_query_state, FrequencyQueryState::Failed);
  sample(sampler, true);
  EXPECT_EQ(counters.opens, 1);  // never tried again
  // Only the opening is given up for good; the fallback is read again by the second sample.
  EXPECT_EQ(system.power_calls, 2);
}

// A power-information frequency that stayed the same kSteadyFrequencyReads reads in a row is read
// every kSteadyFrequencyEvery samples, the last figures standing between; a move brings back a
// read every sample, and so does a read that gives nothing.
TEST_F(CpuLoad, ASteadyPowerFrequencyIsReadSeldomUntilItMoves) {
  // Without a counter query the frequencies come from power information, the only source this
  // saving applies to.
  counters.open_fails = true;
  system.processor_count = 1;
  system.power = std::vector<platform::ProcessorPowerInfo>{{0, 3000, 2000}};
  CpuLoadSampler sampler;
  for (std::uint32_t i = 0; i < kSteadyFrequencyReads; ++i)
    EXPECT_EQ(sample(sampler, true).frequency_mhz, 2000u);
  EXPECT_EQ(system.power_calls, static_cast<int>(kSteadyFrequencyReads));
  // Changed while the figures are being held, so the loop below can tell a held figure from a
  // fresh read. It runs one sample short of the interval, and the sample after it is the one that
  // reads.
  system.power = std::vector<platform::ProcessorPowerInfo>{{0, 3200, 2600}};
  for (std::uint32_t i = 1; i < kSteadyFrequencyEvery; ++i) {
    const CpuLoadSample kept = sample(sampler, true);
    EXPECT_EQ(kept.frequency_mhz, 2000u) << i;
    EXPECT_EQ(kept.max_frequency_mhz, 3000u) << i;
  }
  EXPECT_EQ(system.power_calls, static_cast<int>(kSteadyFrequencyReads));
  // Current and maximum come from the same read, so they change together.
  const CpuLoadSample moved = sample(sampler, true);
  EXPECT_EQ(moved.frequency_mhz, 2600u);
  EXPECT_EQ(moved.max_frequency_mhz, 3200u);
  const int calls = system.power_calls;
  for (int i = 0; i < 3; ++i) (void)sample(sampler, true);
  EXPECT_EQ(system.power_calls, calls + 3);  // every sample again

  // Steady once more, then the read fails: the first read after it shows nothing, and from then
  // on every sample reads.
  for (std::uint32_t i = 0; i < kSteadyFrequencyReads + kSteadyFrequencyEvery; ++i)
    (void)sample(sampler, true);
  system.power = platform::os_error(platform::OsErrorKind::Failed, 5, "denied");
  const int before_failure = system.power_calls;
  // Samples until the next read happens, because the position within the interval is not known
  // here. The bound makes the assertion below fail if a whole interval passes without a read.
  for (std::uint32_t i = 0; i < kSteadyFrequencyEvery && system.power_calls == before_failure; ++i)
    (void)sample(sampler, true);
  ASSERT_EQ(system.power_calls, before_failure + 1);
  EXPECT_FALSE(sample(sampler, true).frequency_mhz.has_value());
  EXPECT_FALSE(sample(sampler, true).frequency_mhz.has_value());
  // The failed read and the two samples after it: a failure ends the sparse reading at once.
  EXPECT_EQ(system.power_calls, before_failure + 3);
}

// With no processor reporting a current frequency, the maximum of 3000 is withheld too. The other
// way round the current figure stands alone: 1000 MHz with no maximum.
TEST_F(CpuLoad, PowerInformationEdgeCases) {
  counters.open_fails = true;
  system.power = std::vector<platform::ProcessorPowerInfo>{{0, 3000, 0}, {1, 3000, 0}};
  CpuLoadSampler sampler;
  auto all_zero = sample(sampler, true);
  EXPECT_FALSE(all_zero.frequency_mhz);
  EXPECT_FALSE(all_zero.max_frequency_mhz);

  system.power = std::vector<platform::ProcessorPowerInfo>{{0, 0, 1000}};
  system.processor_count = 0;  // read as one processor
  auto no_max = sample(sampler, true);
  EXPECT_EQ(no_max.frequency_mhz, 1000u);
  EXPECT_FALSE(no_max.max_frequency_mhz);

  system.power = platform::os_error(platform::OsErrorKind::Failed, 5, "denied");
  EXPECT_FALSE(sample(sampler, true).frequency_mhz);
}

// A failed collection sends this one sample to the power information, giving 1200 MHz, but the
// query stays open and the next sample uses the counters again. This differs from a failed
// opening, which is final.
TEST_F(CpuLoad, FailedCollectionKeepsTheQueryOpen) {
  counters.set_reading(kProcessorFrequencyCounter, CounterReading{true, 2000.0});
  system.power = std::vector<platform::ProcessorPowerInfo>{{0, 2500, 1200}};
  system.processor_count = 1;
  CpuLoadSampler sampler;
  counters.collect_fails = true;
  auto fallback = sample(sampler, true);
  EXPECT_EQ(fallback.frequency_mhz, 1200u);
  EXPECT_EQ(counters.live_queries, 1);
  counters.collect_fails = false;
  EXPECT_EQ(sample(sampler, true).frequency_mhz, 2000u);
}

// The sampler owns its query, so leaving the scope must release it. The second half covers a query
// that opened but could not take the frequency counter: without that counter it is of no use and
// must not stay open.
TEST_F(CpuLoad, DroppingTheSamplerClosesItsQuery) {
  counters.set_reading(kProcessorFrequencyCounter, CounterReading{true, 2000.0});
  {
    CpuLoadSampler sampler;
    sample(sampler, true);
    EXPECT_EQ(counters.live_queries, 1);
  }
  EXPECT_EQ(counters.live_queries, 0);
  counters.failing_counters.insert(kProcessorFrequencyCounter);
  CpuLoadSampler failed;
  sample(failed, true);
  EXPECT_EQ(failed.frequency_query_state, FrequencyQueryState::Failed);
  EXPECT_EQ(counters.live_queries, 0);  // closed when the first counter could not be added
}

// Walks one baseline through a queue of readings, so each call depends on the one before. The
// third reading gives no result but is still stored: the fourth is measured from it, 10 idle of 20
// for processor 0 and no idle of 100 for processor 1.
TEST(PerCoreLoad, BaselineCountChangesAndEmptyIntervals) {
  FakeSystemInfo system;
  system.processor_count = 2;
  using P = platform::ProcessorPerformance;
  system.performance_sequence = {
      std::vector<P>{{0, 0, 0}, {0, 0, 0}},
      std::vector<P>{{50, 100, 100}, {100, 100, 0}},  // 75 %, 0 %
      std::vector<P>{{50, 100, 100}, {150, 200, 0}},  // processor 0 had no time: no result
      std::vector<P>{{60, 120, 100}, {150, 250, 50}},
      std::vector<P>{{-5, 120, 100}},  // one processor now; a negative count is read as 0
      std::vector<P>{{10, 220, 100}},
  };
  std::optional<std::vector<ProcessorTimes>> previous;
  EXPECT_FALSE(sample_per_core_load(previous, system));
  ASSERT_TRUE(previous.has_value());
  auto busy = sample_per_core_load(previous, system);
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(*busy, (std::vector<float>{75.0f, 0.0f}));
  // One processor without elapsed time withholds the whole list, although processor 1 alone would
  // have 50 %.
  EXPECT_FALSE(sample_per_core_load(previous, system));
  busy = sample_per_core_load(previous, system);
  ASSERT_TRUE(busy.has_value());
  EXPECT_FLOAT_EQ((*busy)[0], 50.0f);
  EXPECT_FLOAT_EQ((*busy)[1], 100.0f);
  EXPECT_FALSE(sample_per_core_load(previous, system));  // the count changed
  busy = sample_per_core_load(previous, system);
  ASSERT_TRUE(busy.has_value());
  ASSERT_EQ(busy->size(), 1u);
  // The idle count of -5 was stored as 0, so 10 idle of 100 gives 90 %; taken as -5 it would give
  // 85 %.
  EXPECT_FLOAT_EQ((*busy)[0], 90.0f);

  EXPECT_FALSE(sample_per_core_load(previous, system));  // the query fails
  // A failed query drops the baseline, so the next success starts afresh. The system-wide sampler
  // above keeps its baseline in that situation.
  EXPECT_FALSE(previous.has_value());
  EXPECT_EQ(system.performance_counts.back(), 2u);
}

// Counters that only grow, so an interval across a count change would have a value of its own.
TEST(PerCoreLoad, AnotherProcessorCountThanTheBaselineGivesNoValues) {
  using P = platform::ProcessorPerformance;
  struct Case {
    const char* name;
    std::uint32_t before, after;
  };
  const Case cases[] = {{"fewer processors", 4, 2}, {"more processors", 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystemInfo system;
    system.processor_count = c.before;
    system.performance_sequence = {
        std::vector<P>(c.before, P{0, 0, 0}),
        std::vector<P>(c.after, P{50, 100, 100}),
        std::vector<P>(c.after, P{100, 200, 200}),
    };
    std::optional<std::vector<ProcessorTimes>> previous;
    EXPECT_FALSE(sample_per_core_load(previous, system));
    // The reported count changes together with the length of the next reading. Measured from the
    // zero baseline, that reading would give 75 % for the processors both have, so only the
    // comparison of counts can withhold it.
    system.processor_count = c.after;
    EXPECT_FALSE(sample_per_core_load(previous, system));
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(previous->size(), c.after);  // the new count is the next baseline
    const auto busy = sample_per_core_load(previous, system);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(*busy, std::vector<float>(c.after, 75.0f));
  }
}

// The query is put together by hand with a buffer that is not empty, so the test can see that
// closing resets the handle, the flag and the buffer together.
TEST(GpuEngineQuery, CloseReleasesTheQuery) {
  FakePerformanceCounters counters;
  GpuEngineQuery query;
  query.query = std::move(*counters.open_query());
  query.open = true;
  query.buffer.resize(64);
  close_gpu_engine_query(query);
  EXPECT_EQ(counters.live_queries, 0);
  EXPECT_FALSE(query.open);
  EXPECT_TRUE(query.buffer.empty());
}

}  // namespace
}  // namespace quellmark
