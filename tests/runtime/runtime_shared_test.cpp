// The shared runtime record: the runtime error, status publication, and the mailbox of
// executables that kept failing, with its hand-off to the interface and back.

#include "runtime/runtime_shared.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/feature_pass.h"
#include "runtime/automation_runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_own_process_power.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr auto kPriorityList = ReportedExecutableList::ProcessPriority;

// Each test gets a fresh shared record with a counting waker. shared_ is initialised from fixture_
// and words_, so both must be declared before it.
class RuntimeSharedTest : public ::testing::Test {
 protected:
  RuntimeSharedTest() {
    shared_->set_ui_waker([this] { ++waker_calls_; });
  }

  // Readers watch this counter to learn that something was published, so the tests measure it
  // before and after a call to tell a real change from a repeat.
  std::uint64_t generation() { return shared_->status_generation_hint.load(); }

  // Builds the status from scratch each time, so two calls with the same text offer equal blocks.
  // `reported` goes in separately, which lets a test vary the paths while the status stays the
  // same.
  void publish(const std::string& text, std::vector<std::string> reported = {}) {
    PriorityDefaultsStatus status;
    status.status_text = text;
    shared_->publish_pass_result(&RuntimeStatus::process_priority, kPriorityList, status, reported);
  }

  testing::RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(default_settings(), words_);
  int waker_calls_ = 0;
};

TEST_F(RuntimeSharedTest, RuntimeErrorChangesCountOnceAndClearingCountsToo) {
  const std::uint64_t start = generation();
  // Traced through: none over none leaves the count at `start`, the first text makes it start + 1,
  // its repeat adds nothing, and clearing makes it start + 2.
  shared_->set_runtime_error(std::nullopt);
  EXPECT_EQ(generation(), start) << "none over none";
  shared_->set_runtime_error("Disk on fire.");
  shared_->set_runtime_error("Disk on fire.");
  EXPECT_EQ(generation(), start + 1) << "the same text twice counts once";
  shared_->set_runtime_error(std::nullopt);
  EXPECT_EQ(generation(), start + 2);
  EXPECT_EQ(words_.wakes, 0) << "errors never wake the runner";
}

TEST_F(RuntimeSharedTest, AnEqualStatusBlockPublishesNothing) {
  publish("Process priority defaults active.");
  const std::uint64_t after_first = generation();
  std::shared_ptr<const RuntimeStatus> held;
  {
    std::lock_guard lock(shared_->mutex);
    // Keeps the first published record alive, so the last check can tell whether the later publish
    // wrote into it or put a new one in its place.
    held = shared_->state.status;
  }
  publish("Process priority defaults active.");
  EXPECT_EQ(generation(), after_first);
  publish("Paused: foreground app is unknown.");
  EXPECT_EQ(generation(), after_first + 1);
  EXPECT_EQ(held->process_priority.status_text, "Process priority defaults active.")
      << "a published record is replaced, never changed";
}

TEST_F(RuntimeSharedTest, OnlyNewAbsolutePathsReachTheMailbox) {
  publish("a", {"C:\\Games\\game.exe"});
  // The path raises the mailbox generation to 1 and calls the waker once; a rejected path must
  // move neither.
  EXPECT_EQ(shared_->suppressed_generation.load(), 1u);
  EXPECT_EQ(waker_calls_, 1);

  // The third path matches the listed one once letter case and slash direction are ignored, so it
  // counts as a duplicate, just like the exact repeat after it.
  for (const char* path : {"game.exe", "   ", "c:/GAMES/GAME.EXE", "C:\\Games\\game.exe"})
    publish("a", {path});
  EXPECT_EQ(shared_->suppressed_generation.load(), 1u) << "relative, blank or already listed";
  EXPECT_EQ(waker_calls_, 1);

  // The status is still "a", so this path gets through although the status block has not changed.
  // It is stored trimmed and with backslashes, as "D:\Tools\tool.exe", with its letter case kept.
  publish("a", {" D:/Tools/tool.exe "});
  std::lock_guard lock(shared_->mutex);
  EXPECT_THAT(shared_->state.suppressed.executables[static_cast<std::size_t>(kPriorityList)],
              ElementsAre("C:\\Games\\game.exe", "D:\\Tools\\tool.exe"));
  EXPECT_EQ(shared_->state.suppressed.revision, 1u) << "stamped with the persisted revision";
}

// The two cases mirror each other: the block one pass writes is the block the other must leave at
// its default, so a mix-up fails in either direction.
TEST_F(RuntimeSharedTest, EachPriorityPassPublishesIntoItsOwnBlockAndList) {
  struct Case {
    ScheduledStep step;
    PriorityDefaultsStatus RuntimeStatus::*block;
    PriorityDefaultsStatus RuntimeStatus::*other;
    ReportedExecutableList list;
  };
  const Case cases[] = {
      {ScheduledStep::ProcessPriority, &RuntimeStatus::process_priority,
       &RuntimeStatus::dynamic_priority_boost, ReportedExecutableList::ProcessPriority},
      {ScheduledStep::DynamicPriorityBoost, &RuntimeStatus::dynamic_priority_boost,
       &RuntimeStatus::process_priority, ReportedExecutableList::DynamicPriorityBoost},
  };
  for (const Case& c : cases) {
    // A new record for each case, or the path listed by the first would still be there when the
    // second expects the other lists to be empty.
    std::shared_ptr<RuntimeShared> shared = fixture_.shared(default_settings(), words_);
    PriorityDefaultsStatus status;
    status.status_text = "Active.";
    status.enabled = true;
    status.suppressed_executables = {"C:\\Games\\game.exe"};
    // Goes through the PassPublisher interface, where the step alone decides which block and which
    // list are written.
    PassPublisher& publisher = *shared;
    publisher.publish_priority_defaults(c.step, status);

    std::lock_guard lock(shared->mutex);
    ASSERT_TRUE(shared->state.status);
    EXPECT_EQ((*shared->state.status).*c.block, status);
    EXPECT_EQ((*shared->state.status).*c.other, PriorityDefaultsStatus{});
    // Looks at each list and not just the expected one, so a path that landed in a second list as
    // well would be found.
    for (std::size_t i = 0; i < kReportedExecutableListCount; ++i) {
      const auto& listed = shared->state.suppressed.executables[i];
      if (i == static_cast<std::size_t>(c.list)) {
        EXPECT_THAT(listed, ElementsAre("C:\\Games\\game.exe"));
      } else {
        EXPECT_TRUE(listed.empty()) << "list " << i;
      }
    }
  }
}

TEST_F(RuntimeSharedTest, TheMailboxIsTakenOnceAndAReturnIsHeldBackFiveSeconds) {
  testing::FakeOwnProcessPower own_power;
  SelfPowerCell self_power;
  AutomationRuntime runtime(shared_, fixture_.services(default_feature_passes), self_power,
                            own_power, nullptr);
  // The caller's own marker of the last generation it has seen. Each take gets it by reference,
  // and with nothing new since then the take gives an empty result.
  std::uint64_t seen = 0;
  EXPECT_FALSE(runtime.take_suppressed_executables(seen)) << "nothing yet";

  publish("a", {"C:\\Games\\game.exe"});
  auto taken = runtime.take_suppressed_executables(seen);
  ASSERT_TRUE(taken);
  EXPECT_THAT(taken->executables[static_cast<std::size_t>(kPriorityList)],
              ElementsAre("C:\\Games\\game.exe"));
  EXPECT_FALSE(runtime.take_suppressed_executables(seen)) << "taken once";

  // The return hands the list back at the present clock time. It stays hidden until 5 s have
  // passed, and a clock moved by exactly 5 s is already enough.
  runtime.return_suppressed_executables(std::move(*taken));
  EXPECT_FALSE(runtime.take_suppressed_executables(seen)) << "held back";
  fixture_.clock.advance(5s);
  auto again = runtime.take_suppressed_executables(seen);
  ASSERT_TRUE(again);
  EXPECT_THAT(again->executables[static_cast<std::size_t>(kPriorityList)],
              ElementsAre("C:\\Games\\game.exe"));
  // The single call came from the first publish, so an interface that returns a list has to ask
  // again by itself.
  EXPECT_EQ(waker_calls_, 1) << "a return does not call the waker";

  EXPECT_EQ(runtime.shutdown_automation_runtime(), std::nullopt);
  runtime.return_suppressed_executables(std::move(*again));
  EXPECT_FALSE(runtime.take_suppressed_executables(seen)) << "dropped after shutdown";
}

// A clear works on two sides: the shown list is emptied at once, without waiting for a cycle, and
// the pending flag tells the runner to empty its own log. Without the flag the runner's next
// publication would bring the old entries back.
TEST_F(RuntimeSharedTest, ClearingTheActionLogShowsAnEmptyLogAndTellsTheRunner) {
  testing::FakeOwnProcessPower own_power;
  SelfPowerCell self_power;
  AutomationRuntime runtime(shared_, fixture_.services(default_feature_passes), self_power,
                            own_power, nullptr);
  const std::uint64_t start = generation();
  runtime.request_action_log_clear();
  EXPECT_EQ(generation(), start + 1);
  // Taken only after the request has returned, and held so that the flag, the list and the counter
  // are read as one consistent state.
  std::lock_guard lock(shared_->mutex);
  EXPECT_TRUE(shared_->state.pending.clear_action_log);
  EXPECT_TRUE(shared_->state.action_log_entries->empty());
  // The change counter moves from 0 to 1, which marks the request as something new for the runner.
  EXPECT_EQ(shared_->state.change_counter, 1u);
}

}  // namespace
}  // namespace quellmark
