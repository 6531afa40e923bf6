/*
 * Drives the CPU limiter over a simulated machine and checks when it freezes and thaws a limited
 * group, what it journals and what it reports. An update puts entries into the shared state and
 * sets the wake event; a cycle reads the virtual clock, applies the phase of that instant through
 * the suspension registry and returns the next switch. Many tests run cycles on their own thread,
 * while others start the worker and follow it by counting its waits on the fake timers. Injected
 * failures are lists of error codes per Windows call, used up one per call, after which the call
 * succeeds again.
 */
#include "control/cpu_limiter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "control/suspension_fixture.h"
#include "support/fake_duty_cycle_timer.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::SuspensionFixture;
using Words = std::vector<std::string>;
using Wait = platform::TimerWait;

constexpr std::uint32_t kGame = 4312;

// The limiter's shared state and wake event over the simulated machine, stepped by hand one
// cycle at a time, or by its worker thread on the virtual timer.
struct Limiter : SuspensionFixture {
  // The handle is put together by hand instead of by start_cpu_limiter, so no worker runs until a
  // test asks for one. The creation time is part of the process key, and tests that place the game
  // in another job must repeat the same 9000.
  Limiter() {
    add_game(kGame).creation_time = 9000;
    handle.suspension = std::make_shared<SharedSuspensionRegistry>(context_of());
    handle.shared = std::make_shared<CpuLimiterShared>();
    handle.wake_event = std::move(*timers.create_wake_event());
  }
  // The worker holds references to members of this fixture, so it has to be stopped before they
  // are destroyed. Stopping twice is allowed, so tests may also stop it themselves.
  ~Limiter() { (void)stop_cpu_limiter(handle); }

  CpuLimiterTarget limit(std::uint32_t pid, std::uint8_t percent = 30) {
    return testing::limit_target(target_of(pid), percent);
  }
  Result<void> update(std::vector<CpuLimiterTarget> targets) {
    return update_cpu_limiter_targets(handle, targets);
  }
  // Runs one cycle on the calling thread at the clock's current instant. With no worker started,
  // time and state move only when the test moves them.
  CpuLimiterCycle cycle() { return run_cpu_limiter_cycle(*handle.shared, *handle.suspension, threads); }
  // Null means that the group has no entry, either because it was released or because it was never
  // accepted. The map is read without the lock, so call this only while no worker is running, and
  // don't keep the pointer across an update or cycle that may erase the entry.
  CpuLimiterEntry* entry(std::uint32_t pid = kGame) {
    auto found = handle.shared->targets.find(key(pid));
    return found == handle.shared->targets.end() ? nullptr : &found->second;
  }
  // Taking the reports empties the list, so a second call returns only what was reported in
  // between. Once a fatal error is set, the take returns that failure and there is no list to
  // dereference; tests of fatal ends therefore call it directly.
  std::vector<std::string> report_texts() {
    std::vector<std::string> texts;
    auto reports = take_cpu_limiter_worker_reports(*handle.shared);
    for (const CpuLimiterReport& report : *reports)
      texts.push_back(fmt_cpu_limiter_error(report.error));
    return texts;
  }
  // The freeze calls on the game's job since the last look.
  Words new_freezes() {
    // The fake's list only grows, so the position of the last look separates old calls from new
    // ones. Each entry is cut at its first space to leave just the verb, \"freeze\" or \"thaw\".
    Words fresh(jobs.freezes.begin() + static_cast<std::ptrdiff_t>(seen_freezes_),
                jobs.freezes.end());
    seen_freezes_ = jobs.freezes.size();
    for (std::string& word : fresh)
      word = word.substr(0, word.find(' '));
    return fresh;
  }
  // Takes the lock because tests poll this while the worker may be writing it.
  std::optional<std::string> fatal_error() {
    std::lock_guard lock(handle.shared->mutex);
    return handle.shared->fatal_error;
  }

  // The worker's real thread body over this handle's state.
  void start_worker() {
    handle.worker_panicked = std::make_shared<std::atomic<bool>>(false);
    // std::thread copies its arguments, so the machine is wrapped in std::ref. The shared state,
    // registry and event go in as their handles, so the worker and the test act on the same
    // objects.
    handle.worker = std::thread(run_cpu_limiter_thread, handle.shared, handle.suspension,
                                handle.wake_event, handle.worker_panicked, std::ref(machine));
  }

  // Firing a timer advances the virtual clock through this callback, so a woken worker finds the
  // time it was waiting for. The machine is built from these timers, so they must be declared
  // before it.
  testing::FakeDutyCycleTimers timers{[this](std::chrono::nanoseconds by) { clock.advance(by); }};
  CpuLimiterMachine machine{threads, timers};
  CpuLimiterHandle handle;

 private:
  std::size_t seen_freezes_ = 0;
};

// The fixture is kept apart from the test base so that table tests can create a fresh Limiter for
// each case inside one test body.
class CpuLimiterTest : public Limiter, public ::testing::Test {};

// With 30 percent of a 100 ms period, the process runs from 0 to 30 ms and is frozen from 30 to
// 100 ms, then the same again from 100 ms.
TEST_F(CpuLimiterTest, ThirtyPercentRunsThirtyMillisecondsOfEveryHundred) {
  const Instant start = clock.now();
  ASSERT_TRUE(update({limit(kGame, 30)}));
  struct Step {
    std::chrono::milliseconds at;
    Words freezes;
    std::chrono::milliseconds next;
  };
  // Each switch is taken at exactly its instant.
  const std::vector<Step> steps = {
      {0ms, {}, 30ms},           {30ms, {"freeze"}, 100ms}, {99ms, {}, 100ms},
      {100ms, {"thaw"}, 130ms},  {130ms, {"freeze"}, 200ms}, {200ms, {"thaw"}, 230ms},
  };
  for (const Step& step : steps) {
    // Advances to an absolute instant, so the steps share one origin. The step at 99 ms lands just
    // before a switch and must change nothing.
    clock.advance(start + step.at - clock.now());
    const CpuLimiterCycle cycle = this->cycle();
    EXPECT_EQ(new_freezes(), step.freezes) << step.at.count();
    ASSERT_TRUE(cycle.earliest_switch);
    EXPECT_EQ(*cycle.earliest_switch - start, step.next) << step.at.count();
  }
  // The job is journaled at the first freeze only. The thaw and the second freeze within the same
  // limit add no words.
  EXPECT_EQ(words(), (Words{"begin job", "commit"}));
  EXPECT_TRUE(report_texts().empty());
}

TEST_F(CpuLimiterTest, ALateWorkerCatchesUpOnTheGridAndAppliesOnlyTheFinalState) {
  const Instant start = clock.now();
  ASSERT_TRUE(update({limit(kGame, 30)}));
  // 280 ms falls in the period that began at 200 ms, whose running part ended at 230 ms. The entry
  // is therefore frozen until 300 ms, and the switches slept through at 30, 100, 130 and 200 ms
  // leave no calls behind.
  clock.advance(280ms);
  (void)cycle();
  const CpuLimiterEntry& late = *entry();
  EXPECT_EQ(late.period_start - start, 200ms);
  EXPECT_TRUE(late.in_frozen_part);
  EXPECT_TRUE(late.frozen_applied);
  EXPECT_EQ(late.next_switch - start, 300ms);
  EXPECT_EQ(new_freezes(), (Words{"freeze"}));
  // Already frozen when the next late wake lands in a frozen part: nothing is applied.
  clock.advance(110ms);  // 390 ms: the frozen part of the period from 300 ms
  (void)cycle();
  EXPECT_TRUE(new_freezes().empty());
  EXPECT_EQ(entry()->period_start - start, 300ms);
}

// Wherever a wake lands, the entry ends in the phase of that instant on the 100 ms grid that
// began at its creation, and only a change from what was applied is written.
TEST_F(CpuLimiterTest, AWakeAtAnyInstantEndsInThePhaseOfThatInstant) {
  struct Case {
    std::vector<std::chrono::milliseconds> wakes;  // the last one is looked at
    std::chrono::milliseconds period_start;
    bool frozen;
    std::chrono::milliseconds next;
    Words freezes;
  };
  // Take {30ms, 410ms}: the first wake freezes, and 410 ms lies in the period from 400 ms, which
  // runs until 430 ms, so one thaw is written. In {30ms, 530ms} the process is frozen at both
  // wakes, so the second writes nothing although several switches passed between them.
  const std::vector<Case> cases = {
      {{29ms}, 0ms, false, 30ms, {}},
      {{100ms}, 100ms, false, 130ms, {}},  // the freeze it slept through is not applied
      {{130ms}, 100ms, true, 200ms, {"freeze"}},
      {{1099ms}, 1000ms, true, 1100ms, {"freeze"}},
      {{30ms, 410ms}, 400ms, false, 430ms, {"thaw"}},
      {{30ms, 500ms}, 500ms, false, 530ms, {"thaw"}},
      {{30ms, 530ms}, 500ms, true, 600ms, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.wakes));
    Limiter t;
    const Instant start = t.clock.now();
    ASSERT_TRUE(t.update({t.limit(kGame, 30)}));
    for (const auto wake : c.wakes) {
      // Drops the calls of the earlier wakes, so the final comparison sees those of the last wake
      // alone.
      t.new_freezes();
      t.clock.advance(start + wake - t.clock.now());
      (void)t.cycle();
    }
    const CpuLimiterEntry& entry = *t.entry();
    EXPECT_EQ(entry.period_start - start, c.period_start);
    EXPECT_EQ(entry.in_frozen_part, c.frozen);
    EXPECT_EQ(entry.frozen_applied, c.frozen);
    EXPECT_EQ(entry.next_switch - start, c.next);
    EXPECT_EQ(t.new_freezes(), c.freezes);
  }
}

TEST_F(CpuLimiterTest, AFailedFreezeReleasesTheGroupAndReportsOnce) {
  ASSERT_TRUE(update({limit(kGame)}));
  // One code fails the freeze, and the release that follows needs no further failure to be
  // handled.
  jobs.failures["SetInformationJobObject"] = {31};
  clock.advance(30ms);
  (void)cycle();
  EXPECT_EQ(entry(), nullptr);
  EXPECT_EQ(report_texts(), (Words{"SetInformationJobObject freeze=true failed with error 31."}));
  // The journal entry is begun before the freeze is tried. As the freeze never took effect, it is
  // cancelled and not committed.
  EXPECT_EQ(words(), (Words{"begin job", "cancel"}));
  EXPECT_TRUE(handle.suspension->lock()->records.empty());
}

TEST_F(CpuLimiterTest, AFailedThawWhoseReleaseFailsIsRetriedEveryHundredMilliseconds) {
  ASSERT_TRUE(update({limit(kGame)}));
  clock.advance(30ms);
  (void)cycle();  // frozen
  // The first code hits the thaw and the second the release tried because of it, so the report
  // carries both texts. A third call would succeed.
  jobs.failures["SetInformationJobObject"] = {31, 32};
  clock.advance(70ms);
  (void)cycle();
  EXPECT_EQ(report_texts(),
            (Words{"SetInformationJobObject freeze=false failed with error 31. Rollback failed: "
                   "SetInformationJobObject freeze=false failed with error 32."}));
  // The entry must outlive the failed release, since the job is still frozen and only the entry
  // brings the worker back to it. It is marked released and is due again after 100 ms, off the
  // usual grid.
  ASSERT_TRUE(entry());
  EXPECT_TRUE(entry()->released);
  EXPECT_EQ(entry()->next_switch, clock.now() + 100ms);
  EXPECT_TRUE(jobs.frozen(job_name(kGame)));

  // Within the registry's backoff the retries make no Windows call and are not reported again.
  const int calls = jobs.calls["SetInformationJobObject"];
  for (int retry = 0; retry < 3; ++retry) {
    clock.advance(100ms);
    (void)cycle();
    EXPECT_EQ(entry()->next_switch, clock.now() + 100ms);
  }
  EXPECT_EQ(jobs.calls["SetInformationJobObject"], calls);
  EXPECT_TRUE(report_texts().empty());
  // Past the backoff the registry calls Windows again. Both codes are used up, so the thaw
  // succeeds and the entry can go.
  clock.advance(2s);
  (void)cycle();
  EXPECT_EQ(entry(), nullptr);
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
}

TEST_F(CpuLimiterTest, AFallbackFreezeAlsoSuspendsThreadsStartedSinceTheTableWasBuilt) {
  // Membership in another job rules out the job freeze, so the entry gets its thread table during
  // the update, before any freeze is due.
  jobs.in_other_job.insert({kGame, 9000});
  threads.add(61, kGame);
  threads.add(62, kGame);
  ASSERT_TRUE(update({limit(kGame)}));
  ASSERT_TRUE(entry()->thread_fallback);
  EXPECT_EQ(*cpu_limiter_thread_fallback_targets(*handle.shared),
            (std::set<ProcessClaimKey>{key(kGame)}));
  threads.add(63, kGame);  // started after the limit began
  clock.advance(30ms);
  (void)cycle();
  // The frozen part looks for new threads before suspending. Without that, thread 63 would keep
  // running and the process would exceed its share.
  EXPECT_EQ(entry()->thread_fallback->threads.size(), 3u);
  for (std::uint32_t tid : {61u, 62u, 63u})
    EXPECT_EQ(threads.find(tid)->suspend_count, 1u) << tid;
  clock.advance(70ms);
  (void)cycle();
  for (std::uint32_t tid : {61u, 62u, 63u})
    EXPECT_EQ(threads.find(tid)->suspend_count, 0u) << tid;
  EXPECT_TRUE(report_texts().empty());
}

// Where Windows takes the process into the program's job but refuses to freeze it (Wine answers
// 87, an edition without the freeze class 50), the group is limited thread by thread for as long
// as it stays limited, without a report and without trying the job again.
TEST_F(CpuLimiterTest, AJobThatCannotFreezeSwitchesTheGroupToItsThreads) {
  for (std::uint32_t code : {87u, 50u}) {
    Limiter l;
    l.threads.add(61, kGame);
    l.threads.add(62, kGame);
    const auto counts = [&] {
      return std::vector<std::uint32_t>{l.threads.find(61)->suspend_count,
                                        l.threads.find(62)->suspend_count};
    };
    l.jobs.failures["SetInformationJobObject"] = {code};
    ASSERT_TRUE(l.update({l.limit(kGame, 30)})) << code;
    ASSERT_TRUE(l.entry()) << code;
    // The refusal shows only when the first freeze is tried, so the entry starts out on the job.
    EXPECT_FALSE(l.entry()->thread_fallback) << code;
    l.clock.advance(30ms);
    (void)l.cycle();
    ASSERT_TRUE(l.entry()) << code;
    EXPECT_TRUE(l.entry()->thread_fallback) << code;
    EXPECT_TRUE(l.entry()->frozen_applied) << code;
    EXPECT_EQ(counts(), (std::vector<std::uint32_t>{1, 1})) << code;
    EXPECT_TRUE(l.report_texts().empty()) << code;
    EXPECT_TRUE(l.handle.suspension->lock()->records.empty()) << code;
    EXPECT_EQ(*cpu_limiter_thread_fallback_targets(*l.handle.shared),
              (std::set<ProcessClaimKey>{l.key(kGame)}))
        << code;
    // The job's entry is begun and cancelled, then each of the two threads gets its own begin and
    // commit. All of this happens within the one cycle, so the first frozen part is not lost.
    EXPECT_EQ(l.words(), (Words{"begin job", "cancel", "begin thread", "commit", "begin thread",
                                "commit"}))
        << code;
    EXPECT_EQ(l.jobs.calls["SetInformationJobObject"], 1) << code;
  }

  // The rest uses the test's own fixture to follow one group over several periods: frozen at 30
  // ms, resumed at 100 ms and frozen again at 130 ms.
  threads.add(61, kGame);
  jobs.failures["SetInformationJobObject"] = {87};
  ASSERT_TRUE(update({limit(kGame, 30)}));
  clock.advance(30ms);
  (void)cycle();
  ASSERT_TRUE(entry());
  ASSERT_TRUE(entry()->thread_fallback);
  clock.advance(70ms);
  (void)cycle();
  EXPECT_EQ(threads.find(61)->suspend_count, 0u);
  clock.advance(30ms);
  (void)cycle();
  EXPECT_EQ(threads.find(61)->suspend_count, 1u);
  // A changed percent makes a new entry, on the threads from the start.
  ASSERT_TRUE(update({limit(kGame, 40)}));
  ASSERT_TRUE(entry());
  EXPECT_TRUE(entry()->thread_fallback);
  // The old entry is released before the new one takes over, so the thread runs again at once. The
  // new period starts at this instant, and 40 percent puts its freeze 40 ms later.
  EXPECT_EQ(threads.find(61)->suspend_count, 0u);
  clock.advance(40ms);
  (void)cycle();
  EXPECT_EQ(threads.find(61)->suspend_count, 1u);
  EXPECT_EQ(jobs.calls["SetInformationJobObject"], 1);
  EXPECT_TRUE(report_texts().empty());

  // Once the limit has ended, a new one tries the job again.
  ASSERT_TRUE(update({}));
  EXPECT_EQ(threads.find(61)->suspend_count, 0u);
  EXPECT_TRUE(mirror().empty());
  ASSERT_TRUE(update({limit(kGame, 40)}));
  ASSERT_TRUE(entry());
  EXPECT_FALSE(entry()->thread_fallback);
}

// The switch to the threads fails: one report, and the next update builds the threads directly.
TEST_F(CpuLimiterTest, AFailedSwitchToTheThreadsIsReportedAndTheNextUpdateRetriesTheThreads) {
  threads.add(61, kGame);
  jobs.failures["SetInformationJobObject"] = {87};
  // The snapshot is needed to list the threads, so failing it leaves the group with neither a
  // usable job nor a thread table.
  jobs.failures["PssCaptureSnapshot"] = {31};
  ASSERT_TRUE(update({limit(kGame, 30)}));
  clock.advance(30ms);
  (void)cycle();
  // With no way left to limit the group, its entry is dropped, and nothing may stay suspended or
  // recorded for it.
  EXPECT_EQ(entry(), nullptr);
  EXPECT_EQ(report_texts(),
            (Words{"Failed { operation: \"PssCaptureSnapshot\", thread_id: None, code: 31 }"}));
  EXPECT_TRUE(handle.suspension->lock()->records.empty());
  EXPECT_EQ(threads.find(61)->suspend_count, 0u);

  // The snapshot's code is used up, so the table can be built now. The job is not tried again,
  // which the unchanged call count below confirms.
  ASSERT_TRUE(update({limit(kGame, 30)}));
  ASSERT_TRUE(entry());
  EXPECT_TRUE(entry()->thread_fallback);
  clock.advance(30ms);
  (void)cycle();
  EXPECT_EQ(threads.find(61)->suspend_count, 1u);
  EXPECT_EQ(jobs.calls["SetInformationJobObject"], 1);
  EXPECT_TRUE(report_texts().empty());
}

TEST_F(CpuLimiterTest, TheWorkerSleepsUntilTheEarliestSwitchAndCancelsItsTimerOnceWhenIdle) {
  start_worker();
  // Reaching the nth wait means the worker has finished its work before that wait, so the records
  // can be read without a race.
  ASSERT_TRUE(timers.wait_for_waits(1));
  EXPECT_TRUE(timers.record().arms.empty());  // nothing to switch: no timer
  ASSERT_TRUE(update({limit(kGame, 30)}));
  ASSERT_TRUE(timers.wait_for_waits(2));
  // Due times are in units of 100 ns: 300000 is 30 ms until the freeze, and the 700000 that
  // follows is 70 ms until the thaw.
  EXPECT_EQ(timers.record().arms, (std::vector<std::int64_t>{300000}));
  timers.fire();  // 30 ms on: the frozen part
  ASSERT_TRUE(timers.wait_for_waits(3));
  EXPECT_EQ(timers.record().arms, (std::vector<std::int64_t>{300000, 700000}));
  EXPECT_EQ(new_freezes(), (Words{"freeze"}));
  timers.fire();
  ASSERT_TRUE(timers.wait_for_waits(4));
  EXPECT_EQ(new_freezes(), (Words{"thaw"}));

  ASSERT_TRUE(update({}));
  ASSERT_TRUE(timers.wait_for_waits(5));
  // The second empty update still wakes the worker, but the timer is already cancelled and must
  // not be cancelled again.
  ASSERT_TRUE(update({}));
  ASSERT_TRUE(timers.wait_for_waits(6));
  EXPECT_EQ(timers.record().cancels, 1);
  EXPECT_FALSE(timers.record().armed);
  // Only wakes by the event need a reset. The three updates make three, and the two timer wakes
  // add none.
  EXPECT_EQ(timers.record().resets, 3);  // one per wake
  ASSERT_TRUE(stop_cpu_limiter(handle));
}

TEST_F(CpuLimiterTest, AWakeDuringACycleRunsOneMoreCycleAtOnce) {
  ASSERT_TRUE(update({limit(kGame, 30)}));
  bool woke = false;
  // The hook runs on the worker's thread in the middle of the freeze call. The flag limits it to
  // one wake; otherwise a later call could set the event again and change the counts.
  jobs.before_call = [&](const std::string& call) {
    if (call == "SetInformationJobObject" && !woke) {
      woke = true;
      (void)handle.wake_event->set();
    }
  };
  // The update's own wake is still set: the first wait returns at once.
  start_worker();
  ASSERT_TRUE(timers.wait_for_waits(2));
  timers.fire();
  // The wake given inside the freezing cycle ends the next wait without a timer.
  ASSERT_TRUE(timers.wait_for_waits(4));
  const auto record = timers.record();
  // Waits 1 and 3 end through the event, the first set by the update and the other by the hook,
  // which gives two resets. Wait 2 ends through the timer. Each of the four waits is preceded by
  // arming the timer.
  EXPECT_EQ(record.resets, 2);
  EXPECT_EQ(record.arms.size(), 4u);
  EXPECT_EQ(new_freezes(), (Words{"freeze"}));
  // The hook refers to a local of this test, and the stop still thaws the job through the same
  // call, so the hook is removed first.
  jobs.before_call = nullptr;
  ASSERT_TRUE(stop_cpu_limiter(handle));
}

TEST_F(CpuLimiterTest, AStopEndsTheWorkerWithoutTouchingTheGroups) {
  ASSERT_TRUE(update({limit(kGame, 30)}));
  start_worker();
  ASSERT_TRUE(timers.wait_for_waits(2));
  timers.fire();
  ASSERT_TRUE(timers.wait_for_waits(3));
  (void)new_freezes();
  {
    // Does by hand the first half of a stop, so the state can be seen between the worker's end and
    // the release. The flag is set under the lock because the worker is still running.
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->stop_requested = true;
  }
  // The worker is asleep in its wait and would not notice the flag without a wake.
  ASSERT_TRUE(handle.wake_event->set());
  handle.worker.join();
  EXPECT_TRUE(new_freezes().empty());
  ASSERT_TRUE(entry());
  EXPECT_TRUE(jobs.frozen(job_name(kGame)));
  // The stop itself releases what the worker left; a second stop has nothing to do.
  handle.shared->stop_requested = false;
  ASSERT_TRUE(stop_cpu_limiter(handle));
  EXPECT_EQ(entry(), nullptr);
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
  // The count before and after shows that the second stop makes no further freeze or thaw call.
  const std::size_t freezes = jobs.freezes.size();
  ASSERT_TRUE(stop_cpu_limiter(handle));
  EXPECT_EQ(jobs.freezes.size(), freezes);
}

// Every way the worker can end fatally releases the groups and leaves its text for the control.
TEST_F(CpuLimiterTest, FatalEndsReleaseEveryGroup) {
  struct Case {
    const char* name;
    std::function<void(Limiter&)> arrange;
    std::string text;
  };
  // Each case pairs a way to break one call of the worker with the exact text it must leave.
  // Scripted waits replace what the fake would have returned.
  const std::vector<Case> cases = {
      {"timer not created", [](Limiter& l) { l.timers.create_timer_error = 8; },
       "CreateWaitableTimerExW for CPU Limiter failed with error 8."},
      {"timer not set", [](Limiter& l) { l.timers.arm_error = 6; },
       "SetWaitableTimer for CPU Limiter failed with error 6."},
      {"wait failed", [](Limiter& l) { l.timers.script_waits({{Wait::Kind::Failed, 6}}); },
       "WaitForMultipleObjects for CPU Limiter failed with error 6."},
      {"wait returned something else",
       [](Limiter& l) { l.timers.script_waits({{Wait::Kind::Other, 258}}); },
       "WaitForMultipleObjects for CPU Limiter returned 258."},
      {"event not reset", [](Limiter& l) { l.timers.reset_error = 6; },
       "ResetEvent for CPU Limiter failed with error 6."},
      {"internal fault",
       [](Limiter& l) {
         l.timers.script_waits({{Wait::Kind::TimerDue, 1}});
         // Moves the clock to the start of the frozen part, so that a cycle has a freeze to make
         // and reaches the hook.
         l.clock.advance(30ms);
         // The flag is shared because the hook outlives this lambda. It limits the throw to one
         // call, so the release that follows the fault can get through.
         auto thrown = std::make_shared<bool>(false);
         l.jobs.before_call = [thrown](const std::string& call) {
           if (call == "SetInformationJobObject" && !*thrown) {
             *thrown = true;
             throw std::runtime_error("fault");
           }
         };
       },
       "CPU Limiter worker panicked."},
  };
  for (const Case& c : cases) {
    Limiter l;
    ASSERT_TRUE(l.update({l.limit(kGame)})) << c.name;  // leaves the wake event set
    c.arrange(l);
    l.start_worker();
    // Polls for at most 500 times 10 ms of real time. If the text never appears, the comparison
    // below fails instead of the test hanging.
    for (int i = 0; i < 500 && !l.fatal_error(); ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(l.fatal_error(), c.text) << c.name;
    // The stop reports a fault that ended the worker; a fatal failure is the control's to report.
    const auto stopped = stop_cpu_limiter(l.handle);
    EXPECT_EQ(stopped ? "" : failure_text(stopped),
              c.text == "CPU Limiter worker panicked." ? c.text : "")
        << c.name;
    EXPECT_EQ(l.entry(), nullptr) << c.name;
    EXPECT_FALSE(l.jobs.frozen(l.job_name(kGame))) << c.name;
    // The text is still there after the stop and comes back as a failure in place of the list of
    // reports.
    EXPECT_EQ(failure_text(take_cpu_limiter_worker_reports(*l.handle.shared)), c.text) << c.name;
  }
}

TEST_F(CpuLimiterTest, StartingAndStoppingTheWorker) {
  // When the event cannot be created, the start fails as a whole and returns no handle to stop.
  timers.create_event_error = 1450;
  EXPECT_EQ(failure_text(start_cpu_limiter(handle.suspension, machine)),
            "CreateEventW for CPU Limiter failed with error 1450.");
  timers.create_event_error.reset();
  auto started = start_cpu_limiter(handle.suspension, machine);
  ASSERT_TRUE(started);
  ASSERT_TRUE(update_cpu_limiter_targets(*started, {limit(kGame)}));
  EXPECT_TRUE(cpu_limiter_holds_targets(*started->shared));
  ASSERT_TRUE(stop_cpu_limiter(*started));
  // The stop joins the thread. A std::thread that is still joinable when destroyed would end the
  // program.
  EXPECT_FALSE(started->worker.joinable());
  EXPECT_FALSE(cpu_limiter_holds_targets(*started->shared));
  EXPECT_TRUE(handle.suspension->lock()->records.empty());

}

TEST_F(CpuLimiterTest, UpdatesKeepUnchangedEntriesAndRestartChangedOnes) {
  const Instant start = clock.now();
  ASSERT_TRUE(update({limit(kGame, 30)}));
  clock.advance(50ms);
  (void)cycle();  // frozen part
  (void)new_words();
  // An equal target keeps its entry and its period. If each update restarted the period, updates
  // coming faster than every 30 ms would keep the process from ever being frozen.
  ASSERT_TRUE(update({limit(kGame, 30)}));
  EXPECT_EQ(entry()->period_start, start);
  EXPECT_TRUE(entry()->frozen_applied);
  EXPECT_TRUE(new_words().empty());
  EXPECT_TRUE(report_texts().empty());

  ASSERT_TRUE(update({limit(kGame, 40)}));
  // The update comes at 50 ms and 40 percent gives 40 ms of running time, so the next switch is at
  // 90 ms. The old entry's freeze is undone first and its journal entry withdrawn.
  EXPECT_EQ(entry()->period_start, start + 50ms);
  EXPECT_EQ(entry()->next_switch, start + 90ms);
  EXPECT_FALSE(entry()->frozen_applied);
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
  EXPECT_EQ(new_words(), (Words{"forget job"}));
  EXPECT_TRUE(report_texts().empty());
}

TEST_F(CpuLimiterTest, TargetsThatCannotBeLimitedAreReported) {
  add_game(700).creation_time = 1;
  add_game(701).creation_time = 2;
  add_game(702).creation_time = 3;
  // The target is built while the process still exists, then the process exits, as can happen
  // between a pass and its update.
  CpuLimiterTarget gone = limit(702);
  processes.exit(702);
  // A target that cannot be limited does not fail the update. Each one yields its own report, in
  // the order of the list, and 0 and 100 are the nearest values outside the range.
  ASSERT_TRUE(update({limit(700, 0), limit(701, 100), gone}));
  EXPECT_TRUE(handle.shared->targets.empty());
  EXPECT_EQ(report_texts(), (Words{"Allowed CPU Time must be from 1% to 99%.",
                                   "Allowed CPU Time must be from 1% to 99%.",
                                   "Process exited."}));
}

TEST_F(CpuLimiterTest, AChildInsideALimitedParentsJobBelongsToItsGroup) {
  constexpr std::uint32_t kParent = 800, kChild = 801;
  add_game(kParent).creation_time = 10;
  add_game(kChild).creation_time = 11;
  CpuLimiterTarget child = limit(kChild);
  child.ancestor_pids = {kParent};
  ASSERT_TRUE(update({limit(kParent), child}));
  // Not yet in the parent's job: a group of its own.
  EXPECT_TRUE(entry(kChild));
  // Drops the child's own group first, so that the next update decides afresh where the child
  // belongs.
  ASSERT_TRUE(update({limit(kParent)}));
  // Membership in the job is what counts. The ancestor was named in the first update too, yet the
  // child got its own group until it was in the parent's job.
  jobs.jobs[job_name(kParent)].members.insert({kChild, 11});
  ASSERT_TRUE(update({limit(kParent), child}));
  EXPECT_EQ(entry(kChild), nullptr);
  EXPECT_EQ(handle.shared->covered_members.at(key(kChild)), key(kParent));
  // Covered members count as limited here although they have no entry of their own.
  EXPECT_EQ(*snapshot_cpu_limiter_targets(*handle.shared),
            (std::set<ProcessClaimKey>{key(kParent), key(kChild)}));
  // When the parent's limit ends the child is considered again.
  jobs.jobs[job_name(kParent)].members.clear();
  ASSERT_TRUE(update({child}));
  EXPECT_EQ(entry(kParent), nullptr);
  EXPECT_TRUE(entry(kChild));
  EXPECT_TRUE(handle.shared->covered_members.empty());
  EXPECT_TRUE(report_texts().empty());
}

// A limited parent that keeps starting short-lived children inside its job: each child is a
// covered member only while an update still wants it, and one that comes back is checked again.
TEST_F(CpuLimiterTest, CoveredMembersLeaveWhenNoLongerWanted) {
  constexpr std::uint32_t kParent = 800, kStays = 801;
  add_game(kParent).creation_time = 10;
  add_game(kStays).creation_time = 11;
  const auto child_of_parent = [&](std::uint32_t pid) {
    CpuLimiterTarget child = limit(pid);
    child.ancestor_pids = {kParent};
    return child;
  };
  ASSERT_TRUE(update({limit(kParent)}));
  jobs.jobs[job_name(kParent)].members.insert({kStays, 11});
  std::uint32_t next = 10000;
  for (int wave = 0; wave < 50; ++wave) {
    std::vector<CpuLimiterTarget> wanted{limit(kParent)};
    for (int i = 0; i < 10; ++i, ++next) {
      // The pid also serves as creation time, which keeps each of the 500 children distinct and
      // makes its member pair easy to erase later.
      add_game(next).creation_time = next;
      jobs.jobs[job_name(kParent)].members.insert({next, next});
      wanted.push_back(child_of_parent(next));
    }
    ASSERT_TRUE(update(wanted));
    // The size stays at the 10 of the current wave. If earlier waves were kept, it would reach
    // 500.
    EXPECT_EQ(handle.shared->covered_members.size(), 10u) << wave;
    for (std::uint32_t pid = next - 10; pid < next; ++pid) {
      jobs.jobs[job_name(kParent)].members.erase({pid, pid});
      processes.exit(pid);
    }
  }
  ASSERT_TRUE(update({limit(kParent)}));
  auto held = snapshot_cpu_limiter_targets(*handle.shared);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->size(), 1u);
  EXPECT_TRUE(held->contains(key(kParent)));
  EXPECT_EQ(handle.shared->covered_members.size(), 0u);
  EXPECT_EQ(handle.shared->targets.size(), 1u);

  // A member that is wanted again after an update without it is looked up in the job again.
  ASSERT_TRUE(update({limit(kParent), child_of_parent(kStays)}));
  // Counting the lookups tells a remembered member from a checked one: repeating the update adds
  // none, while leaving the member out once and bringing it back adds exactly one.
  const int lookups = jobs.calls["IsProcessInJob"];
  ASSERT_TRUE(update({limit(kParent), child_of_parent(kStays)}));
  EXPECT_EQ(jobs.calls["IsProcessInJob"], lookups);
  ASSERT_TRUE(update({limit(kParent)}));
  ASSERT_TRUE(update({limit(kParent), child_of_parent(kStays)}));
  EXPECT_EQ(jobs.calls["IsProcessInJob"], lookups + 1);
  EXPECT_EQ(handle.shared->covered_members.size(), 1u);
  EXPECT_TRUE(handle.shared->covered_members.contains(key(kStays)));
  EXPECT_TRUE(report_texts().empty());
}

TEST_F(CpuLimiterTest, AfterAFatalFailureUpdatesReleaseEverythingAndFail) {
  ASSERT_TRUE(update({limit(kGame)}));
  clock.advance(30ms);
  (void)cycle();
  // Sets the text as a worker's fatal end would, while the group is still frozen.
  handle.shared->fatal_error = "SetWaitableTimer for CPU Limiter failed with error 6.";
  const int sets = timers.record().sets;
  EXPECT_EQ(failure_text(update({limit(kGame)})),
            "SetWaitableTimer for CPU Limiter failed with error 6.");
  EXPECT_TRUE(handle.shared->targets.empty());
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
  // The wake event is not set, as no worker is left to act on it.
  EXPECT_EQ(timers.record().sets, sets);
}

TEST_F(CpuLimiterTest, AnEmptyListReleasesEveryGroup) {
  add_game(900).creation_time = 4;
  // Puts the second process on its threads while the game stays on its job, so the empty list has
  // to undo both kinds of freeze.
  jobs.in_other_job.insert({900, 4});
  threads.add(91, 900);
  ASSERT_TRUE(update({limit(kGame), limit(900)}));
  clock.advance(30ms);
  (void)cycle();
  EXPECT_EQ(threads.find(91)->suspend_count, 1u);
  ASSERT_TRUE(update({}));
  EXPECT_TRUE(handle.shared->targets.empty());
  EXPECT_EQ(threads.find(91)->suspend_count, 0u);
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
  EXPECT_TRUE(mirror().empty());
  EXPECT_FALSE(cpu_limiter_holds_targets(*handle.shared));
}

// Under the registry's lock the control only opens processes and makes job, thread and journal
// calls: no process list, window or session walk.
TEST_F(CpuLimiterTest, TheRegistryLockCoversOnlyOpensAndJobCalls) {
  std::set<std::string> under_lock;
  processes.before_call = [&](const std::string& call, std::uint32_t) {
    if (handle.suspension->held_by_current_thread()) under_lock.insert(call);
  };
  add_game(901).creation_time = 5;
  CpuLimiterTarget child = limit(901);
  // Naming the game as ancestor brings in the check for a shared job, one more place that opens
  // processes.
  child.ancestor_pids = {kGame};
  ASSERT_TRUE(update({limit(kGame), child}));
  clock.advance(30ms);
  (void)cycle();
  for (const std::string& call : under_lock)
    EXPECT_NE(call, "walk_processes");
  // Guards the loop above, which would pass without checking anything if the hook had recorded no
  // call.
  EXPECT_TRUE(under_lock.contains("open_process"));
}

}  // namespace
}  // namespace quellmark
