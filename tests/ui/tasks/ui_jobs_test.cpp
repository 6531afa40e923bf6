// The query jobs themselves: a fault leaves its PANIC record, the dashboard's exchanges, and the
// process list's snapshot.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/diagnostics_log.h"
#include "core/paths.h"
#include "platform/thread.h"
#include "support/fake_activity.h"
#include "support/fake_system.h"
#include "support/fake_ui_platform.h"
#include "support/temp_dir.h"
#include "support/toolkit/run_task.h"
#include "toolkit/runtime.h"
#include "toolkit/widgets.h"
#include "ui/tasks/dashboard.h"
#include "ui/tasks/process_jobs.h"
#include "ui/tasks/ui_query.h"

namespace quellmark {
namespace {

// Names the outcome type once for the tests below. The outer optional is empty when the task gave
// no message, and the inner result carries the job's value or error text, which is why callers
// test both levels.
template <class T>
std::optional<QueryOutcome<T>> run_task(toolkit::Task task) {
  return toolkit::testing::run_task<QueryOutcome<T>>(std::move(task));
}

TEST(UiQueryDeathTest, AFaultingJobLeavesAPanicRecordAndAnswersOneshotCanceled) {
  // In this style the test program is started again for the child process. The log is opened
  // there, so its process-wide state does not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("ui-query-fault");
  const auto log_file = dir / "quellmark-diagnostics.log";
  // Only this path is handed to the log, and the log file is then expected in the same folder.
  const std::string exe = path_to_utf8(dir / "quellmark.exe");
  // The child can report back only through its exit code and the file: 0 means the job answered
  // with the canceled text. It joins the threads and flushes the log before exiting, so that the
  // record is on disk when the parent reads it.
  EXPECT_EXIT(
      {
        start_diagnostics_log(kDiagnosticsLogTag, Result<std::string>(exe), 77,
                              platform::diagnostics_services());
        testing::FakeThreadStarter threads;
        auto outcome = run_task<int>(spawn_ui_query(
            threads, []() -> int { throw std::runtime_error("the snapshot broke"); }));
        threads.join();
        const bool canceled = outcome && !*outcome && outcome->error() == "oneshot canceled";
        flush_diagnostics_log();
        std::exit(canceled ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(log_file);
  // 77 is the number given to start_diagnostics_log, not the child's real process id. The record
  // must name the thread and carry the exception's own text.
  EXPECT_NE(log.find("[PANIC] pid=77 exception in thread quellmark-ui-query: the snapshot broke\n"),
            std::string::npos)
      << log;
}

TEST(UiQuery, JobsRunOnTheirOwnNamedThreadWithA2MiBReservation) {
  testing::FakeThreadStarter threads;
  auto outcome = run_task<int>(spawn_ui_query(threads, [] { return 5; }));
  // The first test is for an answer at all, the second for a successful one; the line below relies
  // on both.
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(**outcome, 5);
  ASSERT_EQ(threads.starts().size(), 1u);
  EXPECT_EQ(threads.starts()[0].name, "quellmark-ui-query");
  // 2 MiB is 2 * 1024 * 1024 = 2097152 bytes.
  EXPECT_EQ(threads.starts()[0].stack_reservation, 2097152u);
}

TEST(UiQuery, ARefusedThreadAnswersItsTextAndTheJobNeverRuns) {
  testing::FakeThreadStarter threads;
  threads.refuse("Not enough memory resources are available (os error 8)");
  bool ran = false;
  auto input = std::make_shared<int>(1);
  // Watches the input without owning it. The job's capture takes over the only owning pointer, so
  // this expires exactly when the job is destroyed.
  std::weak_ptr<int> kept = input;
  auto task = spawn_ui_query(threads, [&ran, input = std::move(input)] {
    ran = true;
    return *input;
  });
  // The job's inputs are released at once.
  EXPECT_TRUE(kept.expired());
  // The refusal is delivered as the task's ordinary answer, so a caller needs no separate path for
  // it.
  auto outcome = run_task<int>(std::move(task));
  ASSERT_TRUE(outcome && !*outcome);
  EXPECT_EQ(outcome->error(), "Not enough memory resources are available (os error 8)");
  EXPECT_FALSE(ran);
}

TEST(DashboardJob, ExchangesAreOneAtATimeAndFailuresHaveTheirTexts) {
  testing::FakeDashboard dashboard;
  {
    auto handle = start_dashboard_thread(dashboard.starter());
    std::vector<std::thread> jobs;
    // All eight places exist before the threads start, so each thread writes its own element and
    // no lock is needed.
    std::vector<Result<SystemMetricsSample, std::string>> results(8, Err<std::string>{""});
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (int i = 0; i < 8; ++i)
      jobs.emplace_back([&, i] { results[i] = request_dashboard_sample(handle); });
    for (auto& job : jobs)
      job.join();
    std::set<std::uint64_t> seen;
    for (const auto& r : results) {
      ASSERT_TRUE(r);
      // A set drops duplicates: if two requests were given the same sample, fewer than eight
      // values would remain.
      seen.insert(r->memory_used_bytes.value_or(0));
    }
    EXPECT_EQ(seen.size(), 8u);  // each job got the sample its own request made
  }                              // the handle joins the thread

  // The starter now fails, yet a handle is still returned. It keeps the error and answers each
  // request with its text.
  dashboard.refusal = std::errc::resource_unavailable_try_again;
  auto failed = start_dashboard_thread(dashboard.starter());
  const std::uint64_t asked = dashboard.requests;
  const std::string text =
      std::make_error_code(std::errc::resource_unavailable_try_again).message();
  EXPECT_EQ(request_dashboard_sample(failed).error(), text);
  EXPECT_EQ(request_dashboard_sample(failed).error(), text);
  // The count is unchanged, so neither request got as far as the dashboard.
  EXPECT_EQ(dashboard.requests, asked);
}

TEST(DashboardJob, AThreadThatEndedClosesItsChannels) {
  testing::FakeDashboard dashboard;
  // The first request is still taken, but the thread ends without replying, so the wait for the
  // answer fails. By the second request nobody receives any more, and it already fails at sending.
  dashboard.end_at_next_request();
  auto handle = start_dashboard_thread(dashboard.starter());
  EXPECT_EQ(request_dashboard_sample(handle).error(), "receiving on a closed channel");
  EXPECT_EQ(request_dashboard_sample(handle).error(), "sending on a closed channel");
}

// Samples asked for without waiting: one relay thread for them all, answers in order, the asker
// never held up by a slow sample, and the relay gone with the handle.
TEST(DashboardRelay, AnswersInOrderFromOneThreadWithoutHoldingUpTheAsker) {
  testing::FakeDashboard dashboard;
  testing::FakeThreadStarter threads;
  // These are declared outside the handle's scope because the deliveries capture them by reference
  // and run on another thread until the handle is gone.
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::uint64_t> samples;
  std::set<std::thread::id> delivered_on;
  {
    auto handle = start_dashboard_thread(dashboard.starter());
    // Holding back the first answer makes the order certain: all five requests must return before
    // any sample can be delivered.
    dashboard.hold();
    for (int i = 0; i < 5; ++i) {
      auto failure = handle->post_sample_request(threads, [&](DashboardOutcome outcome) {
        std::lock_guard lock(mutex);
        // A failed answer is stored as 0, which would show up in the comparison with 1 to 5.
        samples.push_back(outcome ? outcome->memory_used_bytes.value_or(0) : 0);
        delivered_on.insert(std::this_thread::get_id());
        answered.notify_all();
      });
      EXPECT_EQ(failure, std::nullopt);
    }
    {
      // All five were asked for while the dashboard held its first answer.
      std::lock_guard lock(mutex);
      EXPECT_TRUE(samples.empty());
    }
    dashboard.release();
    // Declared after the handle, so it is unlocked before the handle is destroyed and a delivery
    // can still take the mutex.
    std::unique_lock lock(mutex);
    // The condition is checked before waiting, so answers that have already arrived are not
    // missed. The limit turns a relay that never answers into a failure instead of a hang.
    ASSERT_TRUE(
        answered.wait_for(lock, std::chrono::seconds(10), [&] { return samples.size() == 5; }));
  }
  // The relay ends with the handle, so this returns.
  threads.join();
  EXPECT_EQ(samples, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(delivered_on.size(), 1u);
  // The deliveries must not run on the asking thread, so a real caller has to expect its callback
  // on the relay's thread.
  EXPECT_EQ(delivered_on.count(std::this_thread::get_id()), 0u);
  // Five requests started one thread. The dashboard's own thread comes from its separate starter
  // and is not counted here.
  ASSERT_EQ(threads.starts().size(), 1u);
  EXPECT_EQ(threads.starts()[0].name, "quellmark-metrics-relay");
  EXPECT_EQ(threads.starts()[0].stack_reservation, kDashboardRelayStackReservation);
}

// One sample asked through the relay and its answer, waited for (a failure text when it never
// came).
DashboardOutcome answer_of(DashboardHandle& handle, testing::FakeThreadStarter& threads) {
  // The callback shares ownership of the promise, so an answer that arrives after the time limit
  // still has somewhere to go.
  auto outcome = std::make_shared<std::promise<DashboardOutcome>>();
  auto future = outcome->get_future();
  const auto refused = handle.post_sample_request(
      threads, [outcome](DashboardOutcome answer) { outcome->set_value(std::move(answer)); });
  // The prefix tells a relay that did not start from a failure delivered by the dashboard, which
  // comes back without it.
  if (refused) return Err<std::string>{"refused: " + *refused};
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return Err<std::string>{"no answer within 10 s"};
  return future.get();
}

TEST(DashboardRelay, ARefusedRelayAnswersItsTextAndAsksNothing) {
  testing::FakeDashboard dashboard;
  testing::FakeThreadStarter threads;
  auto handle = start_dashboard_thread(dashboard.starter());
  threads.refuse("Not enough memory resources are available (os error 8)");
  bool delivered = false;
  auto failure = handle->post_sample_request(threads, [&](DashboardOutcome) { delivered = true; });
  EXPECT_EQ(failure,
            std::optional<std::string>("Not enough memory resources are available (os error 8)"));
  // Refused again on the next request: each one tries to start the relay.
  EXPECT_TRUE(handle->post_sample_request(threads, [&](DashboardOutcome) { delivered = true; }));
  // Refused attempts are counted as well, so two requests give two starts.
  EXPECT_EQ(threads.starts().size(), 2u);
  // Lifts the refusal. The same handle must now be able to start its relay, so an earlier refusal
  // is not remembered.
  threads.refuse(std::nullopt);
  auto answer = answer_of(*handle, threads);
  ASSERT_TRUE(answer);
  // The refused requests never reached the dashboard.
  EXPECT_EQ(answer->memory_used_bytes, 1u);
  EXPECT_FALSE(delivered);
  // The handle has to go first: the relay runs as long as it exists, and the join would otherwise
  // not return.
  handle.reset();
  threads.join();
}

TEST(DashboardRelay, TheHandlesFailuresReachTheDelivery) {
  testing::FakeDashboard dashboard;
  testing::FakeThreadStarter threads;
  dashboard.refusal = std::errc::resource_unavailable_try_again;
  auto handle = start_dashboard_thread(dashboard.starter());
  // The relay itself starts here. The error text without the refused prefix shows that it came
  // through the callback and not from the post.
  auto answer = answer_of(*handle, threads);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            std::make_error_code(std::errc::resource_unavailable_try_again).message());
  handle.reset();
  threads.join();
}

// The real sampler behind the handle: a sample read from the simulated machine.
TEST(DashboardJob, TheMetricsSamplerAnswersThroughTheHandle) {
  testing::FakeSystem machine;
  testing::FakeMemoryInformation memory;
  testing::FakeNetworkInterfaces network;
  testing::FakeLastInput input;
  testing::FakeGameControllers controllers;
  // The sources refer to the fakes above, which are declared before the handle and so outlive the
  // sampler thread.
  MetricsSources sources{machine.system, machine.counters, memory,        network,
                         input,          controllers,      system_clock()};
  auto handle = start_dashboard_thread([&] { return start_metrics_sampler(sources); });
  auto sample = request_dashboard_sample(handle);
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->memory_total_bytes, memory.status->total_physical);
}

TEST(ProcessSnapshotJob, RowsSamplesIconsAndMemory) {
  testing::FakeProcesses processes;
  testing::FakeMemoryInformation memory;
  SystemClock clock;
  processes.add(10, "a.exe", "C:\\Apps\\a.exe").creation_time = 1;
  processes.add(11, "a.exe", "C:\\Apps\\a.exe").creation_time = 2;
  processes.add(12, "b.exe", "C:\\Apps\\b.exe").creation_time = 3;
  processes.add(13, "c.exe", "C:\\Apps\\c.exe").creation_time = 4;
  processes.add(14, "locked.exe", "C:\\Apps\\locked.exe").creation_time = 5;
  // Pid 14 keeps its row, but without a creation time it gets no usage sample.
  processes.find(14)->times_error = 5;
  // Pid 13 exits once the details are read (while the first row is sampled) and its id is taken
  // by a new process.
  bool reused = false;
  // Runs before each simulated call and acts once, at the first working_set call for pid 10. The
  // new process 13 has creation time 99 instead of 4, so a sample taken under that id would belong
  // to another process.
  processes.before_call = [&](const std::string& call, std::uint32_t pid) {
    if (call != "working_set" || pid != 10 || reused) return;
    reused = true;
    processes.exit(13);
    processes.add(13, "c.exe", "C:\\Apps\\c.exe").creation_time = 99;
  };
  std::vector<std::string> extracted;
  ProcessSnapshotServices services{
      processes, memory, clock, [&](const platform::NativePath& path) {
        extracted.push_back(path.text);
        // Gives an empty icon for b.exe, which is how a failed extraction looks to the job.
        return path.text == "C:\\Apps\\b.exe" ? SharedAppIcon() : std::make_shared<const AppIcon>();
      }};
  // The second argument names paths whose icons are already known, so c.exe must not be extracted
  // again.
  auto snapshot = load_process_snapshot(services, {"C:\\Apps\\c.exe"});
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->processes.size(), 5u);
  EXPECT_EQ(snapshot->total_physical_memory, memory.status->total_physical);
  // One try per path not known; a failed extraction is kept as an entry without icon.
  EXPECT_EQ(extracted, (std::vector<std::string>{"C:\\Apps\\a.exe", "C:\\Apps\\b.exe",
                                                 "C:\\Apps\\locked.exe"}));
  // An assertion, since the lookup on the next line would throw for a missing entry.
  ASSERT_EQ(snapshot->icons.count("C:\\Apps\\b.exe"), 1u);
  EXPECT_FALSE(snapshot->icons.at("C:\\Apps\\b.exe"));
  EXPECT_EQ(snapshot->icons.count("C:\\Apps\\c.exe"), 0u);
  std::vector<std::uint32_t> sampled;
  for (const auto& [pid, sample] : snapshot->usage)
    sampled.push_back(pid);
  // 13 is left out because its id changed hands, 14 because its times cannot be read. Both still
  // count among the five rows.
  EXPECT_EQ(sampled, (std::vector<std::uint32_t>{10, 11, 12}));

  // Unreadable memory information costs only the total; the snapshot itself still succeeds.
  memory.status.reset();
  processes.before_call = nullptr;
  auto without_memory = load_process_snapshot(services, {});
  ASSERT_TRUE(without_memory);
  EXPECT_FALSE(without_memory->total_physical_memory);

  // Without a process list there is nothing to show, so this failure ends the whole job.
  processes.snapshot_fails = true;
  auto failed = load_process_snapshot(services, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to read running process list.");
}

}  // namespace
}  // namespace quellmark
