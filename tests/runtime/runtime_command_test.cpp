/*
 * Checks the commands sent to the automation worker and the one-shot channel that brings each
 * reply back. A command owns the sending half of its channel, and the requester keeps the
 * receiving half and waits on it. Answering uses the channel up, and destroying an unanswered
 * command closes it, so a waiter is released in both cases. The tests cover the error texts, what
 * each kind of command carries, and the channel when either side answers twice, goes away or comes
 * late.
 */
#include "runtime/runtime_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/reply_channel.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// Three of the errors have fixed sentences, while `failed` hands back its own text unchanged, even
// when that is empty.
TEST(RuntimeCommandTest, RequestErrorTexts) {
  struct Case {
    RuntimeRequestError error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {RuntimeRequestError::stopped(), "The automation runtime has stopped."},
      {RuntimeRequestError::worker_exited(),
       "The automation worker exited before processing the request."},
      {RuntimeRequestError::queue_full(),
       "Too many process control requests are already waiting. Try again shortly."},
      {RuntimeRequestError::failed("App Suspension requires an absolute executable path."),
       "App Suspension requires an absolute executable path."},
      {RuntimeRequestError::failed(""), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime_request_error_text(c.error), c.text);
  }
  // Pins the numeric values, so reordering the enumerators or inserting one between them fails
  // here.
  EXPECT_EQ(static_cast<int>(RuntimeRequestError::Kind::Stopped), 0);
  EXPECT_EQ(static_cast<int>(RuntimeRequestError::Kind::WorkerExited), 1);
  EXPECT_EQ(static_cast<int>(RuntimeRequestError::Kind::QueueFull), 2);
  EXPECT_EQ(static_cast<int>(RuntimeRequestError::Kind::Failed), 3);
}

TEST(RuntimeCommandTest, MarkerOutcomesAndPayloadKinds) {
  EXPECT_EQ(unidentified_target_outcome({true}),
            "Could not identify the selected process instance.");
  EXPECT_EQ(unidentified_target_outcome({false}), "Quellmark cannot modify this process.");

  // Walks the kinds by number: 8 and 9 are the ones that take no target list, and the other values
  // up to 10 do.
  for (int tag = 0; tag <= 10; ++tag) {
    const auto kind = static_cast<RuntimeCommandKind>(tag);
    EXPECT_EQ(runtime_command_takes_targets(kind), tag != 8 && tag != 9) << tag;
  }

  ProcessInstanceTarget game{"game.exe", "C:\\Games\\game.exe", 1, 133, 42, ServiceAccount::None};
  const RuntimeCommand command = RuntimeCommand::for_targets(
      RuntimeCommandKind::SetIoPriority, 3,
      {ProcessActionTarget::identified(game), ProcessActionTarget::unidentified(true)}, {});
  ASSERT_NE(command.targets(), nullptr);
  ASSERT_EQ(command.targets()->size(), 2u);
  ASSERT_NE((*command.targets())[0].instance(), nullptr);
  EXPECT_EQ(*(*command.targets())[0].instance(), game);
  // An unidentified target keeps its place in the list and has a null instance, so callers must
  // test the pointer before they read it.
  EXPECT_EQ((*command.targets())[1].instance(), nullptr);
  EXPECT_EQ(command.level, 3);
  EXPECT_EQ(command.executable_path(), nullptr);

  const RuntimeCommand freeze = RuntimeCommand::app_suspension_request("C:\\a.exe", true, {});
  EXPECT_EQ(freeze.kind, RuntimeCommandKind::AppSuspensionRequest);
  // The freeze choice travels in `level`: true is stored as 1 and false as 0.
  EXPECT_EQ(freeze.level, 1);
  ASSERT_NE(freeze.executable_path(), nullptr);
  EXPECT_EQ(*freeze.executable_path(), "C:\\a.exe");
  EXPECT_EQ(freeze.targets(), nullptr);
  EXPECT_EQ(RuntimeCommand::app_suspension_request("C:\\a.exe", false, {}).level, 0);

  const RuntimeCommand trim = RuntimeCommand::trim_memory_now({});
  EXPECT_EQ(trim.kind, RuntimeCommandKind::TrimMemoryNow);
  EXPECT_EQ(trim.targets(), nullptr);
  EXPECT_EQ(trim.executable_path(), nullptr);
}

TEST(RuntimeCommandTest, ReplyReachesTheWaiterExactlyOnce) {
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  RuntimeCommand command =
      RuntimeCommand::for_targets(RuntimeCommandKind::SetProcessPriority, 2,
                                  {ProcessActionTarget::unidentified(false)}, std::move(sender));

  std::optional<RuntimeCommandReply> got;
  // The waiter may reach receive() before or after the answer is sent, and both orders must
  // deliver the reply.
  std::thread waiter([&] { got = receiver.receive(); });
  command.answer(ProcessActionOutcomes{std::string("Quellmark cannot modify this process.")});
  // A second answer has nowhere to go.
  command.answer(err(RuntimeRequestError::stopped()));
  EXPECT_FALSE(command.reply.send(err(RuntimeRequestError::stopped())));
  // `got` is written by the waiter thread without a lock, so it may be read only after the join.
  waiter.join();

  ASSERT_TRUE(got.has_value());
  // The result has two layers: the outer optional tells whether a reply arrived at all, the inner
  // one whether the request was carried out or refused with an error.
  ASSERT_TRUE(got->has_value());
  const auto* outcomes = std::get_if<ProcessActionOutcomes>(&got->value());
  ASSERT_NE(outcomes, nullptr);
  ASSERT_EQ(outcomes->size(), 1u);
  EXPECT_EQ((*outcomes)[0], "Quellmark cannot modify this process.");
  // The channel is spent: a later receive reports it closed.
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(RuntimeCommandTest, DroppedCommandClosesTheChannel) {
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  { RuntimeCommand command = RuntimeCommand::trim_memory_now(std::move(sender)); }
  // Starts true so that the call has to write false: a closed channel must be reported as closed
  // at once and not as a timeout.
  bool timed_out = true;
  EXPECT_FALSE(receiver.receive_for(1s, timed_out).has_value());
  EXPECT_FALSE(timed_out);
}

// Counts how many copies are alive, so a test sees when a dropped reply is destroyed.
struct Tracked {
  explicit Tracked(std::shared_ptr<std::atomic<int>> live) : live(std::move(live)) {
    // The parameter has the same name and was just moved from, so `this->` is needed to reach the
    // member.
    ++*this->live;
  }
  // Copies the pointer instead of moving it, because the moved-from object is still destroyed
  // later and its destructor counts down through `live`.
  Tracked(Tracked&& other) noexcept : live(other.live) { ++*live; }
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() { --*live; }
  std::shared_ptr<std::atomic<int>> live;
};

TEST(RuntimeCommandTest, ReplyToAGoneReceiverIsDroppedSilently) {
  auto live = std::make_shared<std::atomic<int>>(0);
  auto [sender, receiver] = make_one_shot<Tracked>();
  EXPECT_TRUE(sender.connected());
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.connected());
  // The temporary raises the count to 1. A refused send must leave no copy behind, so the count is
  // back at 0 on the next line.
  EXPECT_FALSE(sender.send(Tracked(live)));
  EXPECT_EQ(live->load(), 0);

  // A reply sent first and never read is freed when the receiver goes.
  auto [sender2, receiver2] = make_one_shot<Tracked>();
  EXPECT_TRUE(sender2.send(Tracked(live)));
  // The one copy left is the reply waiting inside the channel, which has to go when the receiver
  // does.
  EXPECT_EQ(live->load(), 1);
  { auto gone = std::move(receiver2); }
  EXPECT_EQ(live->load(), 0);
}

TEST(RuntimeCommandTest, ReceiveWaitsForALateSenderAndTimesOut) {
  auto [sender, receiver] = make_one_shot<int>();
  bool timed_out = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(receiver.receive_for(30ms, timed_out).has_value());
  EXPECT_TRUE(timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  // The timeout above must not use up the channel: the same receiver still gets the 7 sent about
  // 20 ms later.
  std::thread late([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    s.send(7);
  });
  EXPECT_EQ(receiver.receive(), 7);
  late.join();
}

}  // namespace
}  // namespace quellmark
