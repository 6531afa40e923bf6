#include "control/suspension.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "control/suspension_fixture.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_watchdog.h"
#include "support/fake_power_api.h"
#include "support/fake_recovery_restore.h"
#include "support/memory_pipe.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::FakeProcess;
using testing::SuspensionFixture;
using Kind = SuspensionError::Kind;
using Words = std::vector<std::string>;

constexpr std::uint32_t kGame = 4312;

// A machine with one game and a registry over it; table cases each build their own.
struct Machine : SuspensionFixture {
  Machine() { add_game(kGame).creation_time = 133000000000000001ull; }

  SuspensionRecord* record(std::uint32_t pid = kGame) {
    auto found = registry.records.find(key(pid));
    return found == registry.records.end() ? nullptr : &found->second;
  }
  bool job_frozen(std::uint32_t pid = kGame) { return jobs.frozen(job_name(pid)); }

  SuspensionResult<bool> freeze(std::uint32_t pid = kGame) {
    return freeze_process_with_job(registry, request(pid), true);
  }
  SuspensionResult<void> limiter(bool frozen, std::uint32_t pid = kGame) {
    return set_cpu_limiter_job_frozen(registry, request(pid), frozen, true);
  }

  SuspensionRegistry registry{context_of()};
};

class SuspensionTest : public Machine, public ::testing::Test {};

TEST_F(SuspensionTest, JobNamesFollowTheInstanceAndTheInstallation) {
  // FNV-1a 64 over the path's UTF-16 units, low byte first (an independent reference value).
  EXPECT_EQ(executable_path_hash(u"C:\\Program Files\\Quellmark\\quellmark.exe"),
            0xc1d3522507848a9full);
  EXPECT_EQ(executable_path_hash(std::u16string()), 0xcbf29ce484222325ull);
  EXPECT_EQ(executable_path_hash(std::nullopt), 0x5f3f2a4e13a559f0ull);
  EXPECT_EQ(suspension_job_name(0x00000000000000abull, 4312, 133802064001234567ull),
            "Local\\Quellmark.Suspend.00000000000000ab.4312.133802064001234567");

  jobs.own_path.reset();
  EXPECT_EQ(job_name(kGame), "Local\\Quellmark.Suspend.5f3f2a4e13a559f0.4312.133000000000000001");
  SuspensionRegistry unreadable{context_of()};
  ASSERT_TRUE(freeze_process_with_job(unreadable, request(kGame), true));
  EXPECT_TRUE(jobs.frozen("Local\\Quellmark.Suspend.5f3f2a4e13a559f0.4312.133000000000000001"));
  (void)release_all_suspensions(unreadable);
}

// The journaled freeze of a new record: every way it can end, with the phase it leaves, what was
// sent to the watchdog and whether the job is frozen afterwards.
TEST_F(SuspensionTest, FreezeTransactionOutcomes) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    std::optional<SuspensionError> error;
    std::optional<FreezePhase> phase;  // absent: no record is left
    Words words;
    bool frozen;
  };
  const auto answer = [](const char* word, const char* reply) {
    return [=](Machine& t) { t.answer_next(word, reply); };
  };
  const std::vector<Case> cases = {
      {"commits", [](Machine&) {}, std::nullopt, FreezePhase::Frozen,
       {"begin job", "commit"}, true},
      {"identity unreadable",
       [](Machine& t) {
         t.jobs.before_call = [&t](const std::string& call) {
           if (call == "CreateJobObjectW") t.processes.find(kGame)->image_path.reset();
         };
       },
       SuspensionError::failed("QueryFullProcessImageNameW failed with error 5."), std::nullopt,
       {}, false},
      {"begin refused", answer("begin job", "error:no room"), SuspensionError::journal("no room"),
       std::nullopt, {"begin job"}, false},
      {"freeze refused", [](Machine& t) { t.jobs.failures["SetInformationJobObject"] = {5}; },
       SuspensionError::failed("SetInformationJobObject freeze=true failed with error 5."),
       std::nullopt, {"begin job", "cancel"}, false},
      {"freeze class missing",
       [](Machine& t) { t.jobs.failures["SetInformationJobObject"] = {50}; },
       SuspensionError::freeze_unsupported(), std::nullopt, {"begin job", "cancel"}, false},
      {"freeze class rejected",
       [](Machine& t) { t.jobs.failures["SetInformationJobObject"] = {87}; },
       SuspensionError::freeze_unsupported(), std::nullopt, {"begin job", "cancel"}, false},
      {"commit fails, compensated", answer("commit", "error:disk full"),
       SuspensionError::journal("disk full"), std::nullopt, {"begin job", "commit", "forget job"},
       false},
      {"commit fails, clean-up fails",
       [](Machine& t) {
         t.answer_next("commit", "error:disk full");
         t.answer_next("forget job", "error:busy");
       },
       SuspensionError::journal("disk full Recovery cleanup also failed: busy"),
       FreezePhase::Releasing, {"begin job", "commit", "forget job"}, false},
      {"commit fails, thaw fails",
       [](Machine& t) {
         t.answer_next("commit", "error:disk full");
         t.jobs.failures["SetInformationJobObject"] = {0, 31};
       },
       SuspensionError::failed("disk full Compensation also failed: SetInformationJobObject "
                               "freeze=false failed with error 31."),
       FreezePhase::Unsettled, {"begin job", "commit"}, true},
  };
  for (const Case& c : cases) {
    Machine t;
    const auto image = t.processes.find(kGame)->image_path;
    c.arrange(t);
    auto frozen = t.freeze();
    t.jobs.before_call = nullptr;
    t.processes.find(kGame)->image_path = image;
    if (c.error) {
      ASSERT_FALSE(frozen) << c.name;
      EXPECT_EQ(frozen.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(frozen) << c.name;
      EXPECT_FALSE(*frozen) << c.name;
    }
    SuspensionRecord* left = t.record();
    EXPECT_EQ(left != nullptr, c.phase.has_value()) << c.name;
    if (left && c.phase) {
      EXPECT_EQ(left->phase, *c.phase) << c.name;
      EXPECT_EQ(left->journaled, *c.phase == FreezePhase::Frozen) << c.name;
      // A half-done transaction waits out its backoff before anything else.
      EXPECT_EQ(left->failure.has_value(), *c.phase != FreezePhase::Frozen) << c.name;
    }
    EXPECT_EQ(t.words(), c.words) << c.name;
    EXPECT_EQ(t.job_frozen(), c.frozen) << c.name;
    if (!left) {
      EXPECT_EQ(t.processes.live_handles, 0) << c.name;
    }
  }
}

// Phases after the freeze, driven by App Suspension's and the CPU Limiter's operations.
TEST_F(SuspensionTest, PhaseTransitions) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    std::function<bool(Machine&)> act;  // true when the operation succeeded
    std::optional<FreezePhase> phase;
    bool journaled;
    Words words;  // sent by `act`
    bool frozen;
  };
  const auto thaw = [](Machine& t) {
    return bool(thaw_suspended_process(t.registry, t.key(kGame), false));
  };
  const auto release = [](Machine& t) {
    return bool(release_suspended_process(t.registry, t.key(kGame), false));
  };
  const auto app_frozen = [](Machine& t) { ASSERT_TRUE(t.freeze()); };
  // The CPU Limiter cycling the job: frozen part then running part, journal entry standing.
  const auto cycled = [](Machine& t) {
    ASSERT_TRUE(t.limiter(false));
    ASSERT_TRUE(t.limiter(true));
    ASSERT_TRUE(t.limiter(false));
  };
  const std::vector<Case> cases = {
      {"thawed journaled, refrozen by App Suspension", cycled,
       [](Machine& t) { return bool(t.freeze()); }, FreezePhase::Frozen, true, {}, true},
      {"thawed journaled, thawed without the CPU Limiter",
       [&](Machine& t) {
         cycled(t);
         ASSERT_TRUE(t.record());
         t.record()->limiter_hold = HoldState::NoHold;
       },
       thaw, FreezePhase::Thawed, false, {"forget job"}, false},
      {"frozen, thawed while the CPU Limiter runs", 
       [&](Machine& t) {
         app_frozen(t);
         ASSERT_TRUE(t.record());
         t.record()->limiter_hold = HoldState::WantsThawed;
       },
       thaw, FreezePhase::Thawed, true, {}, false},
      {"frozen, thawed for good", app_frozen, thaw, FreezePhase::Thawed, false, {"forget job"},
       false},
      {"frozen, released", app_frozen, release, std::nullopt, false, {"forget job"}, false},
      {"thawed unjournaled, released",
       [](Machine& t) {
         ASSERT_TRUE(t.limiter(false));
         ASSERT_TRUE(t.record());
         t.record()->limiter_hold = HoldState::NoHold;
       },
       release, std::nullopt, false, {}, false},
      {"thaw pending, thawed again",
       [&](Machine& t) {
         app_frozen(t);
         t.answer_next("forget job", "error:busy");
         ASSERT_FALSE(thaw_suspended_process(t.registry, t.key(kGame), false));
         ASSERT_TRUE(t.record());
         ASSERT_EQ(t.record()->phase, FreezePhase::ThawPending);
         t.clock.advance(1s);
       },
       thaw, FreezePhase::Thawed, false, {"forget job"}, false},
      {"releasing, freeze request cleans up first",
       [](Machine& t) {
         t.answer_next("commit", "error:disk full");
         t.answer_next("forget job", "error:busy");
         ASSERT_FALSE(t.freeze());
         t.clock.advance(1s);
       },
       [](Machine& t) {
         auto again = t.freeze();
         return !again && again.error() ==
                              SuspensionError::repeated(
                                  "The previous failed suspension transaction was cleaned up; "
                                  "retry the request.");
       },
       std::nullopt, false, {"forget job"}, false},
  };
  for (const Case& c : cases) {
    Machine t;
    c.arrange(t);
    (void)t.new_words();
    EXPECT_TRUE(c.act(t)) << c.name;
    SuspensionRecord* left = t.record();
    EXPECT_EQ(left != nullptr, c.phase.has_value()) << c.name;
    if (left && c.phase) {
      EXPECT_EQ(left->phase, *c.phase) << c.name;
      EXPECT_EQ(left->journaled, c.journaled) << c.name;
    }
    EXPECT_EQ(t.new_words(), c.words) << c.name;
    EXPECT_EQ(t.job_frozen(), c.frozen) << c.name;
  }
}

TEST_F(SuspensionTest, AFrozenInstanceIsNotFrozenOrJournaledAgain) {
  ASSERT_EQ(freeze(), SuspensionResult<bool>(false));
  const Words before = words();
  const int freezes = jobs.calls["SetInformationJobObject"];
  EXPECT_EQ(freeze(), SuspensionResult<bool>(true));
  EXPECT_EQ(words(), before);
  EXPECT_EQ(jobs.calls["SetInformationJobObject"], freezes);
  EXPECT_TRUE(is_process_instance_suspended(registry, target_of(kGame)));
  EXPECT_TRUE(is_pid_frozen_or_unsettled(registry, kGame));
}

TEST_F(SuspensionTest, AStaleInstanceOfThePidIsReleasedFirst) {
  ASSERT_TRUE(freeze());
  const std::string old_job = job_name(kGame);
  // The process ends and its id comes back with a new instance.
  processes.exit(kGame);
  add_game(kGame).creation_time = 133000000000000009ull;
  (void)new_words();
  ASSERT_TRUE(freeze());
  EXPECT_EQ(new_words(), (Words{"forget job", "begin job", "commit"}));
  EXPECT_FALSE(jobs.frozen(old_job));
  EXPECT_EQ(jobs.jobs[old_job].handles, 0);
  ASSERT_EQ(registry.records.size(), 1u);
  EXPECT_EQ(registry.records.begin()->first.creation_time, 133000000000000009ull);
  EXPECT_TRUE(job_frozen());
}

TEST_F(SuspensionTest, UnsettledFreezeIsCleanedUpThenRetriedAsANewTransaction) {
  answer_next("commit", "error:disk full");
  jobs.failures["SetInformationJobObject"] = {0, 31};
  ASSERT_FALSE(freeze());
  ASSERT_TRUE(record());
  ASSERT_EQ(record()->phase, FreezePhase::Unsettled);
  EXPECT_TRUE(is_pid_frozen_or_unsettled(registry, kGame));

  // Within the backoff the clean-up is refused without touching Windows.
  const int calls = jobs.calls["SetInformationJobObject"];
  auto refused = freeze();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::RepeatedFailure);
  EXPECT_EQ(jobs.calls["SetInformationJobObject"], calls);

  clock.advance(1s);
  (void)new_words();
  auto cleaned = freeze();
  ASSERT_FALSE(cleaned);
  EXPECT_EQ(cleaned.error(), SuspensionError::repeated("The previous failed suspension "
                                                       "transaction was cleaned up; retry the "
                                                       "request."));
  EXPECT_EQ(new_words(), (Words{"forget job"}));
  EXPECT_EQ(record(), nullptr);
  EXPECT_FALSE(job_frozen());

  ASSERT_EQ(freeze(), SuspensionResult<bool>(false));
  EXPECT_EQ(new_words(), (Words{"begin job", "commit"}));
  EXPECT_TRUE(job_frozen());
}

TEST_F(SuspensionTest, RetriesBackOffFromOneToSixtySecondsWithoutTouchingWindows) {
  ASSERT_TRUE(freeze());
  jobs.failures["SetInformationJobObject"] = std::vector<std::uint32_t>(8, 31);
  const std::vector<int> delays = {1, 2, 4, 8, 16, 32, 60, 60};
  for (std::size_t i = 0; i < delays.size(); ++i) {
    auto thawed = thaw_suspended_process(registry, key(kGame), false);
    ASSERT_FALSE(thawed);
    // The first failure is new; the ones after it were seen before.
    EXPECT_EQ(thawed.error().kind, i == 0 ? Kind::Failed : Kind::RepeatedFailure);
    EXPECT_EQ(thawed.error().text(), "SetInformationJobObject freeze=false failed with error 31.");
    ASSERT_TRUE(record());
    ASSERT_TRUE(record()->failure);
    EXPECT_EQ(record()->failure->retry_delay, std::chrono::seconds(delays[i])) << i;

    const int calls = jobs.calls["SetInformationJobObject"];
    clock.advance(std::chrono::seconds(delays[i]) - 1ms);
    EXPECT_EQ(thaw_suspended_process(registry, key(kGame), false).error().kind,
              Kind::RepeatedFailure);
    EXPECT_EQ(release_suspended_process(registry, key(kGame), false).error().kind,
              Kind::RepeatedFailure);
    EXPECT_EQ(jobs.calls["SetInformationJobObject"], calls);
    clock.advance(1ms);
  }
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->phase, FreezePhase::Frozen);

  // A success clears the backoff, so the next failure starts at 1 s again; ignore_backoff goes
  // through a running delay.
  ASSERT_TRUE(thaw_suspended_process(registry, key(kGame), false));
  ASSERT_TRUE(record());
  EXPECT_FALSE(record()->failure);
  ASSERT_TRUE(freeze());
  jobs.failures["SetInformationJobObject"] = {31};
  ASSERT_FALSE(release_suspended_process(registry, key(kGame), false));
  ASSERT_TRUE(record() && record()->failure);
  EXPECT_EQ(record()->failure->retry_delay, 1s);
  EXPECT_TRUE(release_suspended_process(registry, key(kGame), true));
  EXPECT_EQ(record(), nullptr);
}

TEST_F(SuspensionTest, ACpuLimiterFreezeIsNotAnAppSuspension) {
  ASSERT_TRUE(limiter(true));  // creates the job and freezes it for the frozen part
  EXPECT_TRUE(job_frozen());
  EXPECT_FALSE(is_process_instance_suspended(registry, target_of(kGame)));
  EXPECT_FALSE(has_suspension_record_for_pid(registry, kGame));
  EXPECT_FALSE(is_pid_frozen_or_unsettled(registry, kGame));
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->limiter_hold, HoldState::WantsFrozen);
  EXPECT_EQ(record()->app_hold, HoldState::NoHold);
}

TEST_F(SuspensionTest, ACpuLimiterThawOfAnUnknownProcessCreatesItsJobUnfrozen) {
  ASSERT_TRUE(limiter(false));
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->phase, FreezePhase::Thawed);
  EXPECT_FALSE(record()->journaled);
  EXPECT_EQ(record()->limiter_hold, HoldState::WantsThawed);
  EXPECT_TRUE(jobs.jobs[job_name(kGame)].members.contains({kGame, 133000000000000001ull}));
  EXPECT_TRUE(jobs.freezes.empty());
  EXPECT_TRUE(words().empty());
}

TEST_F(SuspensionTest, CyclingSendsNothingAfterTheFirstFrozenPart) {
  ASSERT_TRUE(limiter(false));
  for (int period = 0; period < 5; ++period) {
    ASSERT_TRUE(limiter(true));
    ASSERT_TRUE(limiter(false));
  }
  EXPECT_EQ(words(), (Words{"begin job", "commit"}));
  EXPECT_EQ(jobs.freezes.size(), 10u);
  // A thaw asked of App Suspension during the frozen part leaves the job frozen.
  ASSERT_TRUE(limiter(true));
  EXPECT_EQ(thaw_suspended_process(registry, key(kGame), false), SuspensionResult<bool>(true));
  EXPECT_TRUE(job_frozen());
}

TEST_F(SuspensionTest, AnAppThawKeepsTheEntryOnlyWhileTheCpuLimiterCycles) {
  // With the CPU Limiter in its running part, App Suspension's thaw keeps the journal entry.
  ASSERT_TRUE(limiter(false));
  ASSERT_TRUE(freeze());
  (void)new_words();
  ASSERT_EQ(thaw_suspended_pid(registry, kGame, false), SuspensionResult<bool>(false));
  EXPECT_TRUE(new_words().empty());
  ASSERT_TRUE(record());
  EXPECT_TRUE(record()->journaled);
  EXPECT_FALSE(job_frozen());

  // Without the CPU Limiter the same thaw withdraws it.
  Machine alone;
  ASSERT_TRUE(alone.freeze());
  (void)alone.new_words();
  ASSERT_EQ(thaw_suspended_pid(alone.registry, kGame, false), SuspensionResult<bool>(false));
  EXPECT_EQ(alone.new_words(), (Words{"forget job"}));
  ASSERT_TRUE(alone.record());
  EXPECT_FALSE(alone.record()->journaled);
  EXPECT_EQ(alone.record()->app_hold, HoldState::WantsThawed);
}

// Each feature's release clears its own hold: App Suspension does not thaw a job in the CPU
// Limiter's frozen part, the CPU Limiter does not thaw an app App Suspension holds, and only
// the release of everything drops what both hold.
TEST_F(SuspensionTest, ReleasesClearOnlyTheCallersHold) {
  ASSERT_TRUE(limiter(true));
  ASSERT_TRUE(freeze());
  (void)new_words();
  ASSERT_TRUE(release_suspended_process(registry, key(kGame), false));
  EXPECT_TRUE(job_frozen());
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->app_hold, HoldState::NoHold);
  EXPECT_TRUE(record()->journaled);
  EXPECT_TRUE(new_words().empty());
  // The CPU Limiter's running part thaws it; its release then ends everything.
  ASSERT_TRUE(limiter(false));
  EXPECT_FALSE(job_frozen());
  ASSERT_TRUE(release_cpu_limiter_hold(registry, key(kGame), true));
  EXPECT_EQ(record(), nullptr);
  EXPECT_EQ(new_words(), (Words{"forget job"}));

  // The other way round: App Suspension keeps the process frozen.
  ASSERT_TRUE(freeze());
  ASSERT_TRUE(limiter(false));
  ASSERT_TRUE(limiter(true));
  ASSERT_TRUE(release_cpu_limiter_hold(registry, key(kGame), true));
  EXPECT_TRUE(job_frozen());
  EXPECT_TRUE(is_process_instance_suspended(registry, target_of(kGame)));
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->limiter_hold, HoldState::NoHold);

  // A release of everything ignores both holds.
  ASSERT_TRUE(limiter(true));
  EXPECT_EQ(release_all_suspensions(registry), std::nullopt);
  EXPECT_TRUE(registry.records.empty());
  EXPECT_FALSE(job_frozen());
}

TEST_F(SuspensionTest, ResumingAPidFollowsTheCpuLimitersHold) {
  ASSERT_TRUE(limiter(false));
  ASSERT_TRUE(freeze());
  EXPECT_EQ(resume_suspended_pid(registry, kGame, false), SuspensionResult<bool>(true));
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->app_hold, HoldState::NoHold);
  EXPECT_FALSE(job_frozen());
  EXPECT_EQ(resume_suspended_pid(registry, 9999, false), SuspensionResult<bool>(false));
  record()->limiter_hold = HoldState::NoHold;
  EXPECT_EQ(resume_suspended_pid(registry, kGame, false), SuspensionResult<bool>(true));
  EXPECT_EQ(record(), nullptr);
}

TEST_F(SuspensionTest, ReleaseAllReportsEveryFailureInKeyOrder) {
  add_game(20).creation_time = 5;
  add_game(10).creation_time = 6;
  ASSERT_TRUE(freeze(20));
  ASSERT_TRUE(freeze(10));
  ASSERT_TRUE(freeze(kGame));
  jobs.failures["SetInformationJobObject"] = {31, 32};
  EXPECT_EQ(release_all_suspensions(registry),
            "PID 10: SetInformationJobObject freeze=false failed with error 31. PID 20: "
            "SetInformationJobObject freeze=false failed with error 32.");
  EXPECT_EQ(registry.records.size(), 2u);
  EXPECT_FALSE(job_frozen(kGame));
}

TEST_F(SuspensionTest, OpenSuspensionJobRefusals) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    std::uint8_t service_account;
    SuspensionError error;
  };
  const auto process = [](std::function<void(FakeProcess&)> change) {
    return [change](Machine& t) { change(*t.processes.find(kGame)); };
  };
  const auto calls = [](const char* call, std::vector<std::uint32_t> codes) {
    return [=](Machine& t) { t.jobs.failures[call] = codes; };
  };
  const std::vector<Case> cases = {
      {"service account mark", [](Machine&) {}, 1, SuspensionError::access_denied()},
      {"session 0", process([](FakeProcess& p) { p.session = 0; }), 0,
       SuspensionError::access_denied()},
      {"session unknown", process([](FakeProcess& p) { p.session.reset(); }), 0,
       SuspensionError::access_denied()},
      {"no token user", process([](FakeProcess& p) { p.user.reset(); }), 0,
       SuspensionError::access_denied()},
      {"LocalSystem", process([](FakeProcess& p) { p.account = platform::WellKnownAccount::LocalSystem; }),
       0, SuspensionError::access_denied()},
      {"LocalService", process([](FakeProcess& p) { p.account = platform::WellKnownAccount::LocalService; }),
       0, SuspensionError::access_denied()},
      {"NetworkService",
       process([](FakeProcess& p) { p.account = platform::WellKnownAccount::NetworkService; }), 0,
       SuspensionError::access_denied()},
      {"open refused", process([](FakeProcess& p) { p.allowed_access = 0x1000; }), 0,
       SuspensionError::access_denied()},
      {"process gone", [](Machine& t) { t.processes.exit(kGame); }, 0,
       SuspensionError::process_exited()},
      {"job create fails", calls("CreateJobObjectW", {1450}), 0,
       SuspensionError::failed("CreateJobObjectW failed with error 1450.")},
      {"existing job without the process",
       [](Machine& t) { t.jobs.jobs[t.job_name(kGame)].handles = 1; }, 0,
       SuspensionError::unsupported()},
      {"existing job unverifiable",
       [](Machine& t) {
         t.jobs.jobs[t.job_name(kGame)].handles = 1;
         t.jobs.failures["IsProcessInJob"] = {5};
       },
       0, SuspensionError::failed("Could not verify the existing suspension job.")},
      {"already in another job",
       [](Machine& t) { t.jobs.in_other_job.insert({kGame, 133000000000000001ull}); }, 0,
       SuspensionError::unsupported()},
      {"assignment refused", calls("AssignProcessToJobObject", {5}), 0,
       SuspensionError::access_denied()},
      {"assignment finds the process gone", calls("AssignProcessToJobObject", {87}), 0,
       SuspensionError::process_exited()},
      {"assignment not supported", calls("AssignProcessToJobObject", {50}), 0,
       SuspensionError::unsupported()},
      {"assignment fails", calls("AssignProcessToJobObject", {1}), 0,
       SuspensionError::failed("AssignProcessToJobObject(4312) failed with error 1.")},
  };
  const auto job_handles = [](Machine& t) {
    int handles = 0;
    for (const auto& [name, job] : t.jobs.jobs)
      handles += job.handles;
    return handles;
  };
  for (const Case& c : cases) {
    Machine t;
    const SuspensionRequest request = t.request(kGame, c.service_account);
    c.arrange(t);
    const int arranged = job_handles(t);
    SuspensionContext context = t.context_of();
    auto job = open_suspension_job(context, request, true);
    ASSERT_FALSE(job) << c.name;
    EXPECT_EQ(job.error(), c.error) << c.name;
    // Every handle opened on the way was closed again.
    EXPECT_EQ(t.processes.live_handles, 0) << c.name;
    EXPECT_EQ(job_handles(t), arranged) << c.name;
  }

  // A freeze-protected name is refused before the process is opened.
  add_game(77).exe_file = "csrss.exe";
  processes.find(77)->image_path = testing::native_path("C:\\Windows\\System32\\csrss.exe");
  SuspensionContext context = context_of();
  const std::size_t opens = processes.opens.size();
  EXPECT_EQ(open_suspension_job(context, request(77), true).error(),
            SuspensionError::access_denied());
  EXPECT_EQ(processes.opens.size(), opens);
}

TEST_F(SuspensionTest, ASecondOpenFindsTheInstancesJobWithoutAssigningAgain) {
  SuspensionContext context = context_of();
  auto first = open_suspension_job(context, request(kGame), true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->job_name, job_name(kGame));
  auto second = open_suspension_job(context, request(kGame), true);
  ASSERT_TRUE(second);
  EXPECT_EQ(jobs.calls["AssignProcessToJobObject"], 1);
  EXPECT_EQ(second->target.process_id, kGame);
}

TEST_F(SuspensionTest, TheRegistrysJournalLeadsTheWatchdogToThawTheJob) {
  ASSERT_TRUE(freeze());
  ASSERT_TRUE(limiter(false));  // a second record that is never journaled
  // Feed what the registry sent into a watchdog over a simulated machine, then end its input.
  testing::FakeRecoveryRestore restore;
  restore.jobs[job_name(kGame)].frozen = true;
  testing::FakePowerApi power;
  power.schemes.push_back(
      {*parse_power_plan_guid("381b4222-f694-41f0-9685-ff5bb260df2e"), "Balanced", "", {}});
  power.active = power.schemes[0].guid;
  std::string input;
  for (const RecoveryCommand& command : commands())
    input += *write_recovery_command(command) + "\n";
  testing::StringReader reader(input);
  testing::StringWriter output, error;
  WatchdogServices services{{reader, output, error}, restore, paths, power,
                            [](std::chrono::milliseconds) {}};
  EXPECT_EQ(run_watchdog_session(services), 0);
  EXPECT_FALSE(restore.jobs[job_name(kGame)].frozen);
  EXPECT_EQ(restore.jobs[job_name(kGame)].thaws, 1);
}

TEST_F(SuspensionTest, DroppingTheLastReferenceReleasesEverySuspension) {
  auto shared = std::make_shared<SharedSuspensionRegistry>(context_of());
  {
    auto locked = shared->lock();
    ASSERT_TRUE(freeze_process_with_job(*locked, request(kGame), true));
  }
  ASSERT_TRUE(job_frozen());
  (void)new_words();
  shared.reset();
  EXPECT_FALSE(job_frozen());
  EXPECT_EQ(new_words(), (Words{"forget job"}));
  EXPECT_TRUE(mirror().empty());
  EXPECT_EQ(processes.live_handles, 0);
}

// The lock hook tells a simulated query whether it runs under the registry's lock.
TEST_F(SuspensionTest, TheLockHookShowsWhatRunsUnderTheLock) {
  SharedSuspensionRegistry shared(context_of());
  std::vector<std::string> under_lock;
  jobs.before_call = [&](const std::string& call) {
    if (shared.held_by_current_thread()) under_lock.push_back(call);
  };
  processes.before_call = [&](const std::string& call, std::uint32_t) {
    if (call == "walk_processes") {
      EXPECT_FALSE(shared.held_by_current_thread());
    }
  };
  EXPECT_FALSE(shared.held_by_current_thread());
  {
    auto locked = shared.lock();
    EXPECT_TRUE(shared.held_by_current_thread());
    ASSERT_TRUE(freeze_process_with_job(*locked, request(kGame), true));
    // Another thread does not hold it.
    bool elsewhere = true;
    std::thread([&] { elsewhere = shared.held_by_current_thread(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(shared.held_by_current_thread());
  (void)processes.walk_processes();
  EXPECT_EQ(under_lock, (Words{"CreateJobObjectW", "AssignProcessToJobObject",
                               "SetInformationJobObject"}));
}

}  // namespace
}  // namespace quellmark
