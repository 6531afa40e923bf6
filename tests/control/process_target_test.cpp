#include "control/process_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/control_fixture.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using testing::kOwnPid;
using testing::native_path;

class OpenForControl : public ::testing::Test, public ControlFixture {
 protected:
  ControlResult<OpenedProcessTarget> open(const ProcessTarget& target, bool other = true,
                                          AccessProfile profile = AccessProfile::PropertyWrite) {
    return open_process_for_control(context, target, other, profile);
  }
};

TEST_F(OpenForControl, OpensAndDescribesTheInstance) {
  add_game().session = 3;
  ProcessTarget target = target_of(4312);
  target.executable_path = "C:/games/GAME.exe";
  target.name = " Game.EXE ";
  paths.existing["C:/games/GAME.exe"] = "C:\\Games\\game.exe";
  paths.existing["C:\\Games\\game.exe"] = "C:\\Games\\game.exe";
  auto opened = open(target);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->key.name, "game.exe");
  EXPECT_EQ(opened->key.path_key, "c:\\games\\game.exe");
  EXPECT_EQ(opened->key.executable_path, "C:/games/GAME.exe");
  EXPECT_EQ(opened->key.session_id, 3u);
  EXPECT_EQ(processes.opens.back().access, 0x1200u);
}

TEST_F(OpenForControl, RefusalsBeforeAnythingIsOpened) {
  add_game();
  watchdog_process_id() = 4400;
  processes.add(4400, "watchdog.exe", "C:\\Q\\watchdog.exe");
  const ProcessTarget base = target_of(4312);
  struct Case {
    std::uint32_t pid;
    std::string path;
    ControlError expected;
  } cases[] = {
      {0, base.executable_path,
       ControlError::access_denied("Quellmark cannot modify this process.")},
      {kOwnPid, base.executable_path,
       ControlError::access_denied("Quellmark cannot modify this process.")},
      {4400, base.executable_path,
       ControlError::access_denied("Quellmark cannot modify this process.")},
      {4312, "", ControlError::process_exited()},
      {4312, "game.exe", ControlError::process_exited()},
      {4312, "\\Games\\game.exe", ControlError::process_exited()},
  };
  for (const Case& c : cases) {
    ProcessTarget target = base;
    target.process_id = c.pid;
    target.executable_path = c.path;
    auto opened = open(target);
    ASSERT_FALSE(opened) << c.pid << " " << c.path;
    EXPECT_EQ(opened.error(), c.expected) << c.pid << " " << c.path;
  }
  EXPECT_TRUE(processes.opens.empty());
  watchdog_process_id() = 0;
}

TEST_F(OpenForControl, InstanceProofFailures) {
  testing::FakeProcess& game = add_game();
  const ProcessTarget target = target_of(4312);

  game.allowed_access = 0;
  EXPECT_EQ(open(target).error(), ControlError::access_denied());
  game.allowed_access = 0xFFFFFFFF;

  ProcessTarget gone = target;
  gone.process_id = 9999;
  EXPECT_EQ(open(gone).error(), ControlError::process_exited());

  game.times_error = 6;
  EXPECT_EQ(open(target).error(),
            ControlError::unavailable("GetProcessTimes(4312) failed with error 6."));
  game.times_error.reset();

  ProcessTarget older = target;
  older.creation_time -= 1;  // the id now belongs to another process
  EXPECT_EQ(open(older).error(), ControlError::process_exited());

  game.image_path.reset();
  game.image_error = 31;
  EXPECT_EQ(open(target).error(),
            ControlError::unavailable("QueryFullProcessImageNameW(4312) failed with error 31."));
  game.image_path = native_path("C:\\Other\\game.exe");
  EXPECT_EQ(open(target).error(), ControlError::process_exited());
  game.image_path = native_path("C:\\Games\\game.exe");

  ProcessTarget renamed = target;
  renamed.name = "other.exe";
  EXPECT_EQ(open(renamed).error(), ControlError::process_exited());
  EXPECT_EQ(processes.live_handles, 0);
}

TEST_F(OpenForControl, SessionCheckOnlyWhenOtherSessionsAreRefused) {
  testing::FakeProcess& game = add_game();
  game.session = 2;
  const ProcessTarget target = target_of(4312);
  EXPECT_TRUE(open(target, true));
  EXPECT_EQ(
      open(target, false).error(),
      ControlError::access_denied("Processes in another Windows session cannot be modified."));
  game.session.reset();
  auto unknown = open(target, true);
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->key.session_id);
  EXPECT_EQ(
      open(target, false).error(),
      ControlError::access_denied("Processes in another Windows session cannot be modified."));
  game.session = 1;
  EXPECT_TRUE(open(target, false));
  processes.find(kOwnPid)->session.reset();
  EXPECT_EQ(open(target, false).error(), current_session_unknown_error());
}

TEST_F(OpenForControl, GateRefusalsAndProfiles) {
  processes.add(500, "explorer.exe", "C:\\Windows\\explorer.exe");
  EXPECT_EQ(open(target_of(500)).error(),
            ControlError::access_denied("Built-in Windows processes cannot be modified."));

  testing::FakeProcess& game = add_game();
  game.granted_stripped = 0x200;
  EXPECT_EQ(open(target_of(4312)).error(),
            ControlError::access_denied("Windows denied process control access."));
  EXPECT_TRUE(open(target_of(4312), true, AccessProfile::ThreadControl));
  EXPECT_EQ(processes.opens.back().access, 0x1000u);
  game.granted_stripped = 0;

  // Without SYNCHRONIZE the job profile falls back to its second mask.
  game.allowed_access = 0x1101;
  processes.opens.clear();
  EXPECT_TRUE(open(target_of(4312), true, AccessProfile::JobAssignment));
  ASSERT_EQ(processes.opens.size(), 2u);
  EXPECT_EQ(processes.opens[0].access, 0x101101u);
  EXPECT_EQ(processes.opens[1].access, 0x1101u);
  game.allowed_access = 0x1000;
  EXPECT_EQ(open(target_of(4312), true, AccessProfile::JobAssignment).error(),
            ControlError::access_denied());
}

// An apply from a pass hands over what the cycle read of the instance: the open still proves the
// handle's instance by its creation time and asks nothing else the marks or the cycle's path
// already say.
TEST_F(OpenForControl, WhatTheCycleObservedIsNotAskedAgain) {
  testing::FakeProcess& game = add_game();
  game.session = 3;
  const ProcessTarget target = target_of(4312);
  ObservedInstance observed;
  observed.session_id = 3;
  observed.marks = {true, true};

  processes.calls.clear();
  auto opened = open_process_for_control(context, target, true, AccessProfile::PropertyWrite,
                                         &observed);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(processes.calls, (std::map<std::string, int>{{"open_process", 1}, {"times", 1}}));
  EXPECT_EQ(opened->key.session_id, 3u);
  EXPECT_EQ(opened->key, open(target)->key);

  // Without them the open reads everything, as a restore does.
  processes.calls.clear();
  ASSERT_TRUE(open(target));
  EXPECT_EQ(processes.calls, (std::map<std::string, int>{{"granted_access", 1},
                                                         {"image_path", 1},
                                                         {"is_critical", 1},
                                                         {"open_process", 1},
                                                         {"protection_level", 1},
                                                         {"session_id", 1},
                                                         {"times", 1}}));
}

TEST_F(OpenForControl, WhatTheCycleObservedDoesNotLowerAnyRefusal) {
  ObservedInstance observed;
  observed.session_id = 1;
  observed.marks = {true, true};
  auto open_observed = [&](const ProcessTarget& target, bool other_sessions = true) {
    return open_process_for_control(context, target, other_sessions, AccessProfile::PropertyWrite,
                                    &observed);
  };

  // The id now names another instance: its creation time gives it away.
  testing::FakeProcess& game = add_game();
  ProcessTarget older = target_of(4312);
  older.creation_time -= 1;
  EXPECT_EQ(open_observed(older).error(), ControlError::process_exited());
  ProcessTarget renamed = target_of(4312);
  renamed.name = "other.exe";
  EXPECT_EQ(open_observed(renamed).error(), ControlError::process_exited());

  // Where sessions are compared, both are read afresh: the cycle's reading is only recorded.
  game.session = 2;
  EXPECT_EQ(
      open_observed(target_of(4312), false).error(),
      ControlError::access_denied("Processes in another Windows session cannot be modified."));
  game.session = 1;
  EXPECT_TRUE(open_observed(target_of(4312), false));

  processes.add(500, "explorer.exe", "C:\\Windows\\explorer.exe");
  EXPECT_EQ(open_observed(target_of(500)).error(),
            ControlError::access_denied("Built-in Windows processes cannot be modified."));
  EXPECT_EQ(processes.live_handles, 0);
}

// The applies of one instance in a row of cycles: a cycle whose applies opened it more than
// once makes the next cycle keep the first proved handle for the later ones.
TEST_F(OpenForControl, AHeldHandleServesTheAppliesOfACycleThatOpenedTwice) {
  add_game();
  const ProcessTarget target = target_of(4312);
  HeldProcessHandle held;
  ObservedInstance observed;
  observed.session_id = 1;
  observed.marks = {true, true};
  observed.held = &held;
  struct Cycle {
    int applies;
    int opens;
    bool kept_for_next;
  };
  const Cycle cycles[] = {
      {1, 1, false}, {2, 2, true}, {2, 1, true}, {3, 1, true}, {1, 1, false}, {1, 1, false},
  };
  int number = 0;
  for (const Cycle& cycle : cycles) {
    SCOPED_TRACE(++number);
    processes.calls.clear();
    for (int i = 0; i < cycle.applies; ++i) {
      auto verified =
          open_verified_process(context, target, true, AccessProfile::PropertyWrite, &observed);
      ASSERT_TRUE(verified) << verified.error().text();
      EXPECT_EQ(verified->handle->pid(), 4312u);
      // A held handle stays with its holder; the others belong to the open.
      EXPECT_EQ(verified->handle.take_owned() == nullptr, held.handle != nullptr);
    }
    EXPECT_EQ(processes.calls["open_process"], cycle.opens);
    held.end_cycle();
    EXPECT_EQ(held.keep, cycle.kept_for_next);
    EXPECT_FALSE(held.handle);
  }
}

TEST_F(OpenForControl, AHeldHandleServesOnlyItsInstanceAndAccessAndKeepsEveryCheck) {
  testing::FakeProcess& game = add_game();
  const ProcessTarget target = target_of(4312);
  HeldProcessHandle held;
  held.keep = true;
  ObservedInstance observed;
  observed.session_id = 1;
  observed.marks = {true, true};
  observed.held = &held;
  ASSERT_TRUE(
      open_verified_process(context, target, true, AccessProfile::PropertyWrite, &observed));
  ASSERT_TRUE(held.handle);

  processes.calls.clear();
  ProcessTarget later = target;
  later.creation_time += 1;
  EXPECT_EQ(
      open_verified_process(context, later, true, AccessProfile::PropertyWrite, &observed).error(),
      ControlError::process_exited());
  EXPECT_TRUE(
      open_verified_process(context, target, true, AccessProfile::MemoryTrim, &observed));
  EXPECT_EQ(processes.calls["open_process"], 2);

  // Lent, the handle still meets the session check.
  game.session = 2;
  processes.calls.clear();
  EXPECT_EQ(
      open_verified_process(context, target, false, AccessProfile::PropertyWrite, &observed)
          .error(),
      ControlError::access_denied("Processes in another Windows session cannot be modified."));
  EXPECT_EQ(processes.calls["open_process"], 0);

  // An open that hands its handle over opens one of its own.
  processes.calls.clear();
  auto opened =
      open_process_for_control(context, target, true, AccessProfile::PropertyWrite, &observed);
  ASSERT_TRUE(opened);
  EXPECT_NE(opened->handle.get(), held.handle.get());
  EXPECT_EQ(processes.calls["open_process"], 1);
}

TEST(OpenedProcessKey, FilledInPlaceAsMadeAfresh) {
  const ProcessTarget targets[] = {
      {"game.exe", "C:\\Games\\GAME.exe", 7, 4312},
      {"a very long executable name.exe", " D:/Tools/A Very Long Executable Name.EXE ", 9, 8},
      {"", "relative", 1, 2},
  };
  OpenedProcessKey key;
  for (const ProcessTarget& target : targets) {
    SCOPED_TRACE(target.executable_path);
    const OpenedProcessKey fresh = opened_key_of(target, 5);
    fill_opened_key(key, target, 5);
    EXPECT_EQ(key.name, fresh.name);
    EXPECT_EQ(key.executable_path, fresh.executable_path);
    EXPECT_EQ(std::string_view(key.path_key), std::string_view(fresh.path_key));
    EXPECT_EQ(key.session_id, fresh.session_id);
    EXPECT_EQ(key, fresh);
    const SharedText given = fresh.path_key;
    fill_opened_key(key, target, std::nullopt, &given);
    EXPECT_TRUE(key.path_key.shares_with(std::string_view(given)));
    EXPECT_FALSE(key.session_id);
  }
}

TEST(ClaimKeySets, BothFormsAndTheOrderedProbeAgree) {
  std::vector<ProcessClaimKey> keys;
  for (std::uint32_t pid : {30u, 10u, 20u, 10u})
    keys.push_back({"c:\\p" + std::to_string(pid) + ".exe", 1000 + pid, pid});
  keys.push_back({"c:\\other.exe", 1010, 10});  // same instance numbers, another path
  std::set<ProcessClaimKey> as_set(keys.begin(), keys.end());
  std::vector<ClaimKeyView> views;
  for (const ProcessClaimKey& key : keys)
    views.push_back(claim_key_view(key));
  sort_claim_keys(views);
  ASSERT_EQ(views.size(), as_set.size());

  std::vector<ProcessClaimKey> probes(keys.begin(), keys.end());
  probes.push_back({"c:\\p10.exe", 1011, 10});
  probes.push_back({"c:\\p40.exe", 1040, 40});
  probes.push_back({"c:\\p10.exe", 1010, 9});
  std::sort(probes.begin(), probes.end());
  const ClaimKeySet from_set(as_set);
  const ClaimKeySet from_views(views);
  ClaimKeySet::OrderedProbe in_order(from_views);
  for (const ProcessClaimKey& probe : probes) {
    const bool expected = as_set.count(probe) != 0;
    EXPECT_EQ(from_set.contains(probe), expected) << probe.path_key << " " << probe.process_id;
    EXPECT_EQ(from_views.contains(probe), expected) << probe.path_key << " " << probe.process_id;
    EXPECT_EQ(in_order.contains(probe), expected) << probe.path_key << " " << probe.process_id;
    const OpenedProcessKey opened = build_opened_process_target(
        probe.process_id, "p.exe", probe.path_key, probe.creation_time, std::nullopt);
    EXPECT_EQ(from_views.contains(opened), expected) << probe.path_key;
  }
  // A probe out of order is still answered right.
  EXPECT_TRUE(in_order.contains(keys[1]));
  EXPECT_FALSE(ClaimKeySet().contains(keys[0]));
}

TEST(OpenedProcessKey, OrdersByIdCreationAndPathKeyOnly) {
  const OpenedProcessKey a = build_opened_process_target(7, "a.exe", "C:\\A\\a.exe", 5, 1);
  const OpenedProcessKey b = build_opened_process_target(7, "x.exe", "c:/a/A.EXE", 5, 2);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a < b || b < a);
  const OpenedProcessKey later = build_opened_process_target(7, "a.exe", "C:\\A\\a.exe", 6, 1);
  EXPECT_TRUE(a < later);
  const ProcessTarget back = process_target_from_opened(b);
  EXPECT_EQ(back.name, "x.exe");
  EXPECT_EQ(back.executable_path, "c:/a/A.EXE");
  EXPECT_EQ(back.creation_time, 5u);
  EXPECT_EQ(back.process_id, 7u);
  EXPECT_EQ(claim_key_of(a), process_claim_key(back));
}

}  // namespace
}  // namespace quellmark
