/*
 * Feeds scripted counters to the load sampler and checks the figures and the bottleneck class that
 * come out. Processor and system times are cumulative and taken from queues, one record per
 * sample, so a test queues a baseline first and a measured interval after it. GPU engine values
 * are one standing answer that stays until replaced. The readings become percentages, then tenths,
 * then a class that must repeat before it is published. The sampler lives in the fixture, so later
 * calls in a test depend on earlier ones.
 */
#include "adaptive/adaptive_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/runtime_fixture.h"
#include "support/fake_system.h"
#include "support/win32_codes.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::CounterArrayItem;
using B = BottleneckClass;

class AdaptiveLoad : public ::testing::Test {
 protected:
  // Busy percentages per processor over the next interval (the first call is the baseline).
  void cores(const std::vector<double>& busy) {
    // Another processor count starts new totals at zero, so the first call after a change is a
    // baseline again.
    if (core_totals_.size() != busy.size()) core_totals_.assign(busy.size(), {0, 0, 0});
    std::vector<platform::ProcessorPerformance> records;
    for (std::size_t i = 0; i < busy.size(); ++i) {
      core_totals_[i].kernel += 1000;
      // Kernel time includes idle time, as Windows reports it. For 95 percent busy, kernel grows
      // by 1000 and idle by 50, so 950 of 1000 was work.
      core_totals_[i].idle += static_cast<std::int64_t>(std::llround(1000 * (1 - busy[i] / 100)));
      records.push_back(core_totals_[i]);
    }
    machine_.system.performance_sequence.push_back(records);
  }
  // The system busy share over the next interval.
  void cpu(double busy) {
    system_total_.kernel += 1000;
    system_total_.idle += static_cast<std::uint64_t>(std::llround(1000 * (1 - busy / 100)));
    machine_.system.times_sequence.push_back(system_total_);
  }
  void gpu(std::vector<CounterArrayItem> items) { array(std::move(items)); }
  void array(platform::OsResult<std::vector<CounterArrayItem>> answer) {
    machine_.counters.arrays.insert_or_assign(kGpuEngineCounter, std::move(answer));
  }
  static CounterArrayItem engine(std::string name, double value, bool valid = true) {
    return {std::move(name), valid, value};
  }

  AdaptiveLoadStatus evaluate(bool enabled = true) {
    return evaluate_adaptive_load(sampler_, enabled, services_);
  }

  testing::FakeSystem machine_;
  testing::TestClock clock_;
  LoadServices services_{clock_, machine_.system, machine_.counters, machine_.processes};
  AdaptiveLoadSampler sampler_;

 private:
  std::vector<platform::ProcessorPerformance> core_totals_;
  platform::SystemTimes system_total_;
};

// The queue length shows when a real sample is taken: the first call uses one of three records,
// the call at 999 ms none, and the call at exactly 1 s the second, which gives 40 percent.
TEST_F(AdaptiveLoad, OneCpuSampleASecondServesEveryCaller) {
  cpu(0);
  cpu(40);
  cpu(80);
  EXPECT_FALSE(cached_cpu_load_sample(sampler_, services_).usage_percent) << "a baseline first";
  clock_.advance(999ms);
  EXPECT_FALSE(cached_cpu_load_sample(sampler_, services_).usage_percent) << "still cached";
  EXPECT_EQ(machine_.system.times_sequence.size(), 2u);
  clock_.advance(1ms);
  EXPECT_FLOAT_EQ(*cached_cpu_load_sample(sampler_, services_).usage_percent, 40.0f);
  EXPECT_EQ(machine_.system.times_sequence.size(), 1u);
}

// The part of a name after the pid identifies the engine, so values of several processes on it are
// added and capped at 100: 40 + 50 gives 90, 3 x 50 gives 100. Of separate engines the largest
// counts, 70 over 40. With no instances the answer is empty, not 0.
TEST_F(AdaptiveLoad, BusiestGpuEngineSumsTheProcessesOfOneEngine) {
  struct Case {
    const char* name;
    std::vector<CounterArrayItem> items;
    std::optional<float> busiest;
  };
  const std::string three_d = "_luid_0x00000000_0x0000C2E1_phys_0_eng_0_engtype_3D";
  const Case cases[] = {
      {"no instances", {}, std::nullopt},
      {"two processes on one engine",
       {engine("pid_10" + three_d, 40), engine("pid_22" + three_d, 50)},
       90.0f},
      {"three at half load",
       {engine("pid_1" + three_d, 50), engine("pid_2" + three_d, 50),
        engine("pid_3" + three_d, 50)},
       100.0f},
      {"engines apart",
       {engine("pid_10" + three_d, 40), engine("pid_10_luid_x_eng_1_engtype_Copy", 70)},
       70.0f},
      {"names without a process part are keys of their own",
       {engine("pid_", 30), engine("pid_", 30), engine("engine", 20)},
       60.0f},
      {"invalid, negative or non-finite values are left out",
       {engine("pid_1" + three_d, 40, false), engine("pid_2" + three_d, -5),
        engine("pid_3" + three_d, std::nan("")),
        engine("pid_4" + three_d, std::numeric_limits<double>::infinity()),
        engine("pid_5" + three_d, 15, true)},
       15.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(busiest_gpu_engine(c.items), c.busiest) << c.name;
}

// The query is opened on demand and kept across calls. Failing to add the counter or a failed read
// closes it, and a later call can open it anew; data that is not there yet is no error and keeps
// it open.
TEST_F(AdaptiveLoad, GpuQueryStates) {
  GpuEngineQuery query;
  auto& counters = machine_.counters;

  counters.open_fails = true;
  auto measured = measure_gpu_engines(query, counters);
  EXPECT_EQ(measured.error, "PDH GPU Engine query failed with status 0x00000001.");
  counters.open_fails = false;
  counters.failing_counters = {kGpuEngineCounter};
  measured = measure_gpu_engines(query, counters);
  EXPECT_EQ(measured.error, "PDH GPU Engine query failed with status 0xC0000BB8.");
  EXPECT_EQ(counters.live_queries, 0) << "a query without its counter is closed";
  counters.failing_counters.clear();

  // The first collection of a rate counter has no data: no value, no error, the query kept.
  counters.collect_code = testing::pdh::kCStatusInvalidData;
  measured = measure_gpu_engines(query, counters);
  EXPECT_FALSE(measured.busiest || measured.error);
  EXPECT_TRUE(query.open);
  counters.collect_code = 0;

  gpu({engine("pid_1_eng_0", 33)});
  measured = measure_gpu_engines(query, counters);
  EXPECT_EQ(measured.busiest, 33.0f);
  EXPECT_FALSE(measured.error);
  // One open that failed, one closed again for lack of its counter, and one that has served both
  // calls since.
  EXPECT_EQ(counters.opens, 3) << "opened once the counter could be added, and kept";

  array(
      platform::os_error(platform::OsErrorKind::NoDataYet, testing::pdh::kCStatusInvalidData, ""));
  EXPECT_FALSE(measure_gpu_engines(query, counters).error);
  EXPECT_TRUE(query.open);
  array(platform::os_error(platform::OsErrorKind::Failed, 0x800007D5, ""));
  EXPECT_EQ(measure_gpu_engines(query, counters).error,
            "PDH GPU Engine query failed with status 0x800007D5.");
  EXPECT_FALSE(query.open);
  EXPECT_EQ(counters.live_queries, 0);
}

// The limits are inclusive: 85 for the whole CPU, 75 for the GPU and 90 for the busiest processor.
// CPU and GPU both at their limit give Mixed, and one processor at 90 is enough for CpuBound at 60
// percent overall. Without a CPU or GPU figure the class is Unknown, whatever the busiest
// processor shows.
TEST_F(AdaptiveLoad, Classification) {
  struct Case {
    std::optional<float> cpu, gpu, busiest;
    B expected;
  };
  const Case cases[] = {
      {90, 80, std::nullopt, B::Mixed},   {85, 75, 0, B::Mixed},
      {86, 10, 0, B::CpuBound},           {60, 20, 95, B::CpuBound},
      {60, 20, 90, B::CpuBound},          {60, 20, 89.9f, B::Headroom},
      {50, 75, 0, B::GpuBound},           {84.9f, 74.9f, std::nullopt, B::Headroom},
      {std::nullopt, 80, 95, B::Unknown}, {90, std::nullopt, 95, B::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_bottleneck(c.cpu, c.gpu, c.busiest), c.expected)
        << (c.cpu ? *c.cpu : -1) << " " << (c.gpu ? *c.gpu : -1);
  }
}

// The Headroom in the middle restarts the count, so the first five calls hold no run of three and
// the sixth completes one. Another class needs a run of its own, which is why one Headroom at the
// end changes nothing.
TEST_F(AdaptiveLoad, AClassIsPublishedOnItsThirdEvaluationInARow) {
  BottleneckHysteresis h;
  for (const B found : {B::CpuBound, B::CpuBound, B::Headroom, B::CpuBound, B::CpuBound})
    EXPECT_EQ(advance_bottleneck(h, found), B::Unknown);
  EXPECT_EQ(advance_bottleneck(h, B::CpuBound), B::CpuBound);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(advance_bottleneck(h, B::CpuBound), B::CpuBound);
  EXPECT_EQ(h.count, 255) << "the count saturates";
  EXPECT_EQ(advance_bottleneck(h, B::Headroom), B::CpuBound);
}

// Results are limited to the range 0 to 1000, but a value that is not finite gives no result
// instead of a limit.
TEST_F(AdaptiveLoad, TenthsOfAPercent) {
  EXPECT_EQ(tenths_of_percent(12.25), 123) << "halves away from zero";
  EXPECT_EQ(tenths_of_percent(12.24), 122);
  EXPECT_EQ(tenths_of_percent(150.0), 1000);
  EXPECT_EQ(tenths_of_percent(-3.0), 0);
  EXPECT_FALSE(tenths_of_percent(std::nan("")));
  EXPECT_FALSE(tenths_of_percent(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(tenths_of_percent(std::nullopt));
}

// The first evaluation has baselines but no interval, so it publishes no figures. Each later one
// reads 90, 95 and 80 percent as 900, 950 and 800 tenths, which is Mixed, and the third in a row
// publishes it. Switching off closes the GPU query and forgets the class.
TEST_F(AdaptiveLoad, EvaluationsPublishFiguresAndTheClassAfterHysteresis) {
  machine_.system.processor_count = 2;
  const std::string eng = "pid_4_luid_0_eng_0_engtype_3D";
  cpu(0);
  cores({0, 0});
  machine_.counters.collect_code = testing::pdh::kCStatusInvalidData;
  AdaptiveLoadStatus first = evaluate();
  EXPECT_TRUE(first.active);
  EXPECT_FALSE(first.total_cpu || first.busiest_cpu || first.busiest_gpu_engine || first.error);
  EXPECT_EQ(first.bottleneck, B::Unknown);
  machine_.counters.collect_code = 0;
  gpu({engine(eng, 80)});

  for (int i = 0; i < 3; ++i) {
    clock_.advance(5s);
    cpu(90);
    cores({95, 85});
    const AdaptiveLoadStatus s = evaluate();
    EXPECT_EQ(s.total_cpu, 900);
    EXPECT_EQ(s.busiest_cpu, 950);
    EXPECT_EQ(s.busiest_gpu_engine, 800);
    EXPECT_EQ(s.bottleneck, i < 2 ? B::Unknown : B::Mixed) << i;
  }

  const AdaptiveLoadStatus off = evaluate(false);
  EXPECT_EQ(off, AdaptiveLoadStatus{});
  EXPECT_FALSE(sampler_.gpu.open);
  EXPECT_EQ(machine_.counters.live_queries, 0);
  EXPECT_EQ(sampler_.classification.current, B::Unknown);
}

// An empty GPU answer is a missing figure, not an idle GPU, so the class stays Unknown although
// the CPU figures are there.
TEST_F(AdaptiveLoad, AMachineWithoutGpuCountersStaysUnknownWithoutError) {
  gpu({});
  cpu(0);
  cpu(50);
  cores({0, 0, 0, 0});
  cores({10, 20, 30, 40});
  evaluate();
  clock_.advance(5s);
  const AdaptiveLoadStatus s = evaluate();
  EXPECT_EQ(s.total_cpu, 500);
  EXPECT_EQ(s.busiest_cpu, 400);
  EXPECT_FALSE(s.busiest_gpu_engine);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.bottleneck, B::Unknown);
}

TEST_F(AdaptiveLoad, CoreMaximaByKind) {
  // Two performance cores with two threads each, then two efficiency cores.
  testing::CoreRecordsBuilder hybrid;
  // The masks give processors 0 to 3 to the performance cores, 4 and 5 to the efficiency cores.
  // The measured sample below therefore splits into max(12.5, 50, 25, 12.5) = 50 and max(100, 75)
  // = 100.
  hybrid.core(1, {{0x3, 0}}).core(1, {{0xC, 0}}).core(0, {{0x10, 0}}).core(0, {{0x20, 0}});
  machine_.system.core_records = hybrid.bytes;
  machine_.system.processor_count = 6;
  EXPECT_EQ(core_load_maxima(sampler_, services_), CoreLoadMaxima{}) << "a baseline first";
  cores({0, 0, 0, 0, 0, 0});
  cores({12.5, 50, 25, 12.5, 100, 75});
  // The first call above took no sample (the queue was empty); this one is the baseline.
  EXPECT_EQ(core_load_maxima(sampler_, services_), CoreLoadMaxima{});
  EXPECT_EQ(core_load_maxima(sampler_, services_), (CoreLoadMaxima{50.0f, 100.0f, std::nullopt}));

  // A sample that does not match the topology goes to "other" as a whole.
  machine_.system.processor_count = 4;
  // Four readings cannot be matched to a topology of six. The first of the two samples is a
  // baseline again, and the second reports its largest value, 75.
  cores({0, 0, 0, 0});
  cores({12.5, 75, 25, 12.5});
  (void)core_load_maxima(sampler_, services_);
  EXPECT_EQ(core_load_maxima(sampler_, services_),
            (CoreLoadMaxima{std::nullopt, std::nullopt, 75.0f}));
}

TEST_F(AdaptiveLoad, UniformProcessorsReportOnlyOther) {
  machine_.system.processor_count = 3;  // no core records: a plain list
  cores({0, 0, 0});
  cores({5, 25, 15});
  (void)core_load_maxima(sampler_, services_);
  EXPECT_EQ(core_load_maxima(sampler_, services_),
            (CoreLoadMaxima{std::nullopt, std::nullopt, 25.0f}));
  EXPECT_EQ(sampler_.topology.size(), 3u);
}

class IoRate : public AdaptiveLoad {
 protected:
  IoRate() {
    auto& a = machine_.processes.add(100, "a.exe");
    a.creation_time = 1;
    auto& b = machine_.processes.add(200, "b.exe");
    b.creation_time = 2;
  }
  void counts(std::uint32_t pid, std::uint64_t read, std::uint64_t write) {
    machine_.processes.find(pid)->io_counts = platform::IoTransferCounts{read, write};
  }
  IoRates sample() { return sample_system_io_rate(sampler_, services_); }
};

// The early call neither answers nor replaces the stored snapshot, so the full 2 s count: 4000 / 2
// = 2000 read, 2000 / 2 = 1000 written, 3000 in total, which IoRates holds first.
TEST_F(IoRate, TwoSnapshotsASecondApartGiveTheRate) {
  counts(100, 1000, 0);
  counts(200, 0, 500);
  EXPECT_EQ(sample(), IoRates{}) << "the first snapshot has nothing to compare with";
  counts(100, 5000, 0);
  counts(200, 0, 2500);
  clock_.advance(500ms);
  EXPECT_EQ(sample(), IoRates{}) << "not yet a second";
  clock_.advance(1500ms);
  // 4000 read and 2000 written over the 2 s between the snapshots.
  EXPECT_EQ(sample(), (IoRates{3000.0, 2000.0, 1000.0}));
}

// One counter going back excludes the whole process, so the 1000 written by pid 100 are dropped as
// well, and the new process under pid 200 has no earlier counts of its own. The snapshot is stored
// all the same, and the next second gives 1500 - 500 = 1000.
TEST_F(IoRate, ReusedIdsAndCountersThatWentBackAreNotCounted) {
  counts(100, 1000, 1000);
  counts(200, 1000, 1000);
  (void)sample();
  clock_.advance(1s);
  machine_.processes.exit(200);
  auto& reused = machine_.processes.add(200, "c.exe");
  reused.creation_time = 9;
  reused.io_counts = platform::IoTransferCounts{900000, 0};
  counts(100, 500, 2000);  // read went back
  EXPECT_EQ(sample(), IoRates{}) << "no process could be counted";
  clock_.advance(1s);
  counts(100, 1500, 2000);
  EXPECT_EQ(sample(), (IoRates{1000.0, 1000.0, 0.0}));
}

// After the failure the next good walk is a new first snapshot, and the one after it gives 100
// read over 1 s. A reset starts over in the same way.
TEST_F(IoRate, AFailedWalkOrAResetStartsOver) {
  counts(100, 0, 0);
  (void)sample();
  clock_.advance(1s);
  machine_.processes.walk_end_error = 5;
  EXPECT_EQ(sample(), IoRates{});
  EXPECT_FALSE(sampler_.io.last) << "the stored snapshot is dropped with the failed one";
  machine_.processes.walk_end_error.reset();
  clock_.advance(1s);
  (void)sample();
  clock_.advance(1s);
  counts(100, 100, 0);
  EXPECT_EQ(sample().total, 100.0);
  reset_system_io_sampler(sampler_);
  counts(100, 200, 0);
  EXPECT_EQ(sample(), IoRates{}) << "the first sample after a reset gives no rate";
}

}  // namespace
}  // namespace quellmark
