#include "control/process_target.h"

#include <gtest/gtest.h>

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
