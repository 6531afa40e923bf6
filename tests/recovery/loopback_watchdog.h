#pragma once

// A watchdog stand-in on its own thread, behind in-memory pipes: it records every command and
// answers with what `answer` says. LoopbackWatchdog wires it to a recovery client through the
// real transport thread; StandInChild hands its pipe ends out as a started watchdog child, so the
// program's own start of the watchdog can be driven.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "recovery/recovery_client.h"
#include "recovery/recovery_transport.h"
#include "support/memory_pipe.h"

namespace quellmark::testing {

// A command as a short word: "begin", "commit", "cancel", "forget" or "other".
inline std::string journal_word(const RecoveryCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, RecoveryCommand::Begin>) return "begin";
        if constexpr (std::is_same_v<C, RecoveryCommand::Commit>) return "commit";
        if constexpr (std::is_same_v<C, RecoveryCommand::Cancel>) return "cancel";
        if constexpr (std::is_same_v<C, RecoveryCommand::ForgetProcess>) return "forget";
        return "other";
      },
      command.value);
}

class WatchdogStandIn {
 public:
  using Answer = std::function<std::string(const RecoveryCommand&)>;

  explicit WatchdogStandIn(Answer answer = [](const RecoveryCommand&) { return "ok"; })
      : answer_(std::move(answer)) {
    thread_ = std::thread([this] {
      LineReader lines(*to_watchdog_.reader);
      while (true) {
        auto line = lines.read_line();
        if (!line || !line->has_value()) break;
        std::string text = **line;
        text.pop_back();
        auto command = read_recovery_command(text);
        std::string reply = command ? answer_(*command) : "error:" + failure_text(command);
        if (command) {
          std::lock_guard lock(mutex_);
          commands_.push_back(*command);
        }
        (void)from_watchdog_.writer->write_all(reply + "\n");
      }
      input_ended_ = true;
    });
  }

  // Whoever took the input end must have dropped it by now.
  ~WatchdogStandIn() {
    to_watchdog_.writer.reset();
    thread_.join();
  }

  WatchdogStandIn(const WatchdogStandIn&) = delete;
  WatchdogStandIn& operator=(const WatchdogStandIn&) = delete;

  // The program's ends: it writes commands into the first and reads replies from the second.
  std::unique_ptr<platform::ByteWriter> take_input() { return std::move(to_watchdog_.writer); }
  std::unique_ptr<platform::ByteReader> take_output() { return std::move(from_watchdog_.reader); }

  bool input_ended() const { return input_ended_; }

  std::vector<RecoveryCommand> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  Answer answer_;
  MemoryPipe to_watchdog_;
  MemoryPipe from_watchdog_;
  std::mutex mutex_;
  std::vector<RecoveryCommand> commands_;
  std::atomic<bool> input_ended_{false};
  std::thread thread_;
};

class LoopbackWatchdog {
 public:
  using Answer = WatchdogStandIn::Answer;

  explicit LoopbackWatchdog(
      RecoveryClient& client, Answer answer = [](const RecoveryCommand&) { return "ok"; })
      : client_(client), watchdog_(std::move(answer)) {
    RecoveryRequestQueue queue = make_recovery_request_queue();
    transport_thread_ =
        std::thread([receiver = std::move(queue.receiver), in = watchdog_.take_input(),
                     out = watchdog_.take_output()]() mutable {
          run_recovery_transport(std::move(receiver), std::move(in), std::move(out));
        });
    RecoveryClientState state;
    state.transport.transport.emplace(std::move(queue.sender));
    state.transport.acknowledgement_timeout = std::chrono::milliseconds(500);
    std::lock_guard lock(client_.mutex);
    client_.state = std::move(state);
  }

  ~LoopbackWatchdog() {
    {
      std::lock_guard lock(client_.mutex);
      client_.state.reset();
    }
    transport_thread_.join();
  }

  std::vector<RecoveryCommand> commands() { return watchdog_.commands(); }

 private:
  RecoveryClient& client_;
  WatchdogStandIn watchdog_;
  std::thread transport_thread_;
};

// A started watchdog child whose standard streams lead to a stand-in; it has exited (code 0)
// once the stand-in saw the end of its input, or with the code it was ended with. Either pipe can
// be withheld.
class StandInChild final : public platform::ChildProcess {
 public:
  StandInChild(WatchdogStandIn& watchdog, std::uint32_t pid, bool with_input = true,
               bool with_output = true)
      : watchdog_(watchdog), pid_(pid) {
    if (with_input) input_ = watchdog.take_input();
    if (with_output) output_ = watchdog.take_output();
  }
  std::uint32_t process_id() const override { return pid_; }
  Result<std::optional<std::uint32_t>> poll_exit() override {
    if (ended_) return ended_;
    if (watchdog_.input_ended()) return std::optional<std::uint32_t>(0);
    return std::optional<std::uint32_t>();
  }
  // The stand-in's thread runs on, but nothing it answers from now on is read.
  Result<void> terminate(std::uint32_t exit_code) override {
    ended_ = exit_code;
    return {};
  }
  std::unique_ptr<platform::ByteWriter> take_input() override { return std::move(input_); }
  std::unique_ptr<platform::ByteReader> take_output() override { return std::move(output_); }

  bool ended_by_parent() const { return ended_.has_value(); }

 private:
  WatchdogStandIn& watchdog_;
  std::uint32_t pid_;
  std::optional<std::uint32_t> ended_;
  std::unique_ptr<platform::ByteWriter> input_;
  std::unique_ptr<platform::ByteReader> output_;
};

}  // namespace quellmark::testing
