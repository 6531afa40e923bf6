#include "recovery/recovery_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <future>
#include <thread>
#include <vector>

#include "support/memory_pipe.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

const std::string kSuffix(kOutcomeUnknownSuffix);
const RecoveryCommand kCommit{RecoveryCommand::Commit{7}};

// The program's transport thread over in-memory pipes, facing a scripted watchdog that answers
// each line with what the script returns (none: it closes its output at once).
class ScriptedWatchdog {
 public:
  using Script = std::function<std::optional<std::string>(const std::string& line)>;

  explicit ScriptedWatchdog(Script script) {
    RecoveryRequestQueue queue = make_recovery_request_queue();
    transport.transport.emplace(std::move(queue.sender));
    transport.acknowledgement_timeout = 300ms;
    transport_thread_ =
        std::thread([receiver = std::move(queue.receiver), in = std::move(to_watchdog_.writer),
                     out = std::move(from_watchdog_.reader)]() mutable {
          run_recovery_transport(std::move(receiver), std::move(in), std::move(out));
        });
    watchdog_thread_ = std::thread([this, script = std::move(script)] {
      LineReader lines(*to_watchdog_.reader);
      while (true) {
        auto line = lines.read_line();
        if (!line || !line->has_value()) break;
        received.push_back(**line);
        const auto reply = script(**line);
        if (!reply) {
          from_watchdog_.writer.reset();
          continue;
        }
        if (from_watchdog_.writer) (void)from_watchdog_.writer->write_all(*reply);
      }
      input_ended = true;
      from_watchdog_.writer.reset();
    });
  }

  ~ScriptedWatchdog() {
    close();
    watchdog_thread_.join();
  }

  // Drops the only sending end: the transport thread ends and closes the watchdog's input.
  void close() {
    transport.transport.reset();
    if (transport_thread_.joinable()) transport_thread_.join();
  }

  std::shared_ptr<testing::MemoryPipeState> input_state() const { return to_watchdog_.state; }

  RecoveryTransport transport;
  std::vector<std::string> received;
  std::atomic<bool> input_ended{false};

 private:
  testing::MemoryPipe to_watchdog_;
  testing::MemoryPipe from_watchdog_;
  std::thread transport_thread_;
  std::thread watchdog_thread_;
};

ScriptedWatchdog::Script always(std::string reply) {
  return [reply](const std::string&) { return reply; };
}

TEST(RecoveryTransport, RepliesAreClassifiedByTheirExactForm) {
  struct Case {
    std::string reply;
    bool ok;
    std::string text;
    bool sticky;
  };
  const std::vector<Case> cases = {
      {"ok\n", true, "", false},
      {"ok\r\n", true, "", false},
      {"ok \t\n", true, "", false},
      {"error:\n", false, "", false},
      {"error: text\n", false, " text", false},
      {"error:Access is denied.\r\n", false, "Access is denied.", false},
      {" ok\n", false, "Invalid recovery watchdog response:  ok" + kSuffix, true},
      {"OK\n", false, "Invalid recovery watchdog response: OK" + kSuffix, true},
      {"Error:x\n", false, "Invalid recovery watchdog response: Error:x" + kSuffix, true},
      {"\n", false, "Invalid recovery watchdog response: " + kSuffix, true},
      {"o\xFFk\n", false,
       "Failed to read the recovery watchdog response: stream did not contain valid UTF-8" +
           kSuffix,
       true},
  };
  for (const Case& c : cases) {
    ScriptedWatchdog watchdog(always(c.reply));
    auto sent = send_recovery_command(watchdog.transport, kCommit);
    EXPECT_EQ(sent.has_value(), c.ok) << c.reply;
    if (!sent) {
      EXPECT_EQ(failure_text(sent), c.text) << c.reply;
    }
    EXPECT_EQ(watchdog.transport.sticky_failure.has_value(), c.sticky) << c.reply;
  }
}

TEST(RecoveryTransport, CommandIsSentAsOneLineWithItsLineFeed) {
  ScriptedWatchdog watchdog(always("ok\n"));
  ASSERT_TRUE(send_recovery_command(watchdog.transport, kCommit));
  ASSERT_EQ(watchdog.received.size(), 1u);
  EXPECT_EQ(watchdog.received[0], "{\"command\":\"commit\",\"id\":7}\n");
}

TEST(RecoveryTransport, RejectedReplyLeavesTheTransportUsable) {
  int calls = 0;
  ScriptedWatchdog watchdog([&calls](const std::string&) {
    return std::optional<std::string>(++calls == 1 ? "error:no\n" : "ok\n");
  });
  auto first = send_recovery_command(watchdog.transport, kCommit);
  ASSERT_FALSE(first);
  EXPECT_EQ(failure_text(first), "no");
  EXPECT_TRUE(send_recovery_command(watchdog.transport, kCommit));
  EXPECT_EQ(watchdog.received.size(), 2u);
}

TEST(RecoveryTransport, WatchdogEndingBeforeAnsweringIsAnUnknownOutcome) {
  ScriptedWatchdog watchdog([](const std::string&) { return std::optional<std::string>(); });
  auto sent = send_recovery_command(watchdog.transport, kCommit);
  ASSERT_FALSE(sent);
  EXPECT_EQ(failure_text(sent), "Invalid recovery watchdog response: " + kSuffix);
}

TEST(RecoveryTransport, SilencePastTheLimitIsStickyAndLaterCallsReturnAtOnce) {
  std::atomic<int> lines{0};
  ScriptedWatchdog watchdog([&lines](const std::string&) {
    ++lines;
    // A late answer, after the caller gave up: it must change nothing.
    std::this_thread::sleep_for(400ms);
    return std::optional<std::string>("ok\n");
  });
  const std::string expected =
      "Recovery watchdog acknowledgement unavailable: timed out waiting on channel" + kSuffix;
  const auto start = std::chrono::steady_clock::now();
  auto first = send_recovery_command(watchdog.transport, kCommit);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(first);
  EXPECT_EQ(failure_text(first), expected);
  EXPECT_GE(waited, 300ms);

  std::this_thread::sleep_for(200ms);  // the late "ok" arrives meanwhile
  const auto again = std::chrono::steady_clock::now();
  auto second = send_recovery_command(watchdog.transport, kCommit);
  EXPECT_LT(std::chrono::steady_clock::now() - again, 50ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(failure_text(second), expected);
  EXPECT_EQ(lines.load(), 1);
  EXPECT_EQ(watchdog.transport.sticky_failure, expected);
}

TEST(RecoveryTransport, StoppedTransportIsSticky) {
  RecoveryTransport transport;
  {
    RecoveryRequestQueue queue = make_recovery_request_queue();
    transport.transport.emplace(std::move(queue.sender));
  }  // the receiver is gone with the queue's other half
  auto sent = send_recovery_command(transport, kCommit);
  ASSERT_FALSE(sent);
  EXPECT_EQ(failure_text(sent), "Recovery transport stopped." + kSuffix);
  EXPECT_EQ(transport.sticky_failure, "Recovery transport stopped." + kSuffix);
}

TEST(RecoveryTransport, RequestReleasedWithoutReplyIsTold) {
  RecoveryTransport transport;
  RecoveryRequestQueue queue = make_recovery_request_queue();
  transport.transport.emplace(std::move(queue.sender));
  std::thread receiver([r = std::move(queue.receiver)]() mutable {
    auto request = r.receive();  // dropped unanswered
  });
  auto sent = send_recovery_command(transport, kCommit);
  receiver.join();
  ASSERT_FALSE(sent);
  EXPECT_EQ(failure_text(sent),
            "Recovery watchdog acknowledgement unavailable: channel is empty and sending half is "
            "closed" +
                kSuffix);
}

TEST(RecoveryTransport, FailedWriteIsAnUnknownOutcome) {
  ScriptedWatchdog watchdog(always("ok\n"));
  watchdog.input_state()->write_error = "The pipe has been ended.";
  auto sent = send_recovery_command(watchdog.transport, kCommit);
  ASSERT_FALSE(sent);
  EXPECT_EQ(failure_text(sent),
            "Failed to update the recovery watchdog: The pipe has been ended." + kSuffix);
  watchdog.input_state()->write_error.clear();
}

TEST(RecoveryTransport, ReplyLongerThanTheBufferIsReadWhole) {
  const std::string text(20000, 'x');
  int calls = 0;
  ScriptedWatchdog watchdog([&](const std::string&) {
    return std::optional<std::string>(++calls == 1 ? "error:" + text + "\n" : "ok\n");
  });
  auto first = send_recovery_command(watchdog.transport, kCommit);
  ASSERT_FALSE(first);
  EXPECT_EQ(failure_text(first), text);
  EXPECT_TRUE(send_recovery_command(watchdog.transport, kCommit));
}

TEST(RecoveryTransport, ClosingTheQueueEndsTheThreadAndTheWatchdogsInput) {
  ScriptedWatchdog watchdog(always("ok\n"));
  ASSERT_TRUE(send_recovery_command(watchdog.transport, kCommit));
  EXPECT_FALSE(watchdog.input_ended.load());
  watchdog.close();
  for (int i = 0; i < 100 && !watchdog.input_ended; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watchdog.input_ended.load());
}

// A sender or a reply channel's sender replaced by another lets its own end go as if dropped:
// the queue it fed is closed (its transport thread ends) and a waiter on the reply is told.
TEST(RecoveryTransport, AnEndReplacedByAnotherIsLetGoAsIfDropped) {
  RecoveryRequestQueue first = make_recovery_request_queue();
  RecoveryRequestQueue second = make_recovery_request_queue();
  first.sender = std::move(second.sender);
  // Waited on apart, so that a queue left open fails the test rather than hanging it.
  std::promise<bool> ended;
  auto received = ended.get_future();
  std::thread([receiver = std::move(first.receiver), ended = std::move(ended)]() mutable {
    ended.set_value(!receiver.receive().has_value());
  }).detach();
  ASSERT_EQ(received.wait_for(2s), std::future_status::ready) << "the first queue stays open";
  EXPECT_TRUE(received.get());

  auto channel = std::make_shared<ReplyChannel>();
  ReplySender reply(channel);
  reply = ReplySender(std::make_shared<ReplyChannel>());
  RecoveryReply got;
  EXPECT_EQ(channel->wait(std::chrono::steady_clock::now() + 1s, got),
            ReplyChannel::WaitEnd::SenderGone);
}

TEST(RecoveryLineReader, SplitsAtLineFeedsAndKeepsTheRest) {
  testing::StringReader input("a\nbc\r\n\nlast");
  LineReader lines(input);
  std::vector<std::string> read;
  while (true) {
    auto line = lines.read_line();
    ASSERT_TRUE(line);
    if (!line->has_value()) break;
    read.push_back(**line);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"a\n", "bc\r\n", "\n", "last"}));
}

}  // namespace
}  // namespace quellmark
