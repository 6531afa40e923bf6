#pragma once

// A recovery client wired through the real transport thread and in-memory pipes to a watchdog
// stand-in on another thread, which records every command and answers with what `answer` says.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recovery/recovery_client.h"
#include "recovery/recovery_transport.h"
#include "support/memory_pipe.h"

namespace quellmark::testing {

// A command as a short word: "begin", "commit", "cancel", "forget" or "other".
inline std::string command_word(const RecoveryCommand& command) {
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

class LoopbackWatchdog {
 public:
  using Answer = std::function<std::string(const RecoveryCommand&)>;

  explicit LoopbackWatchdog(
      RecoveryClient& client, Answer answer = [](const RecoveryCommand&) { return "ok"; })
      : client_(client), answer_(std::move(answer)) {
    RecoveryRequestQueue queue = make_recovery_request_queue();
    transport_thread_ =
        std::thread([receiver = std::move(queue.receiver), in = std::move(to_watchdog_.writer),
                     out = std::move(from_watchdog_.reader)]() mutable {
          run_recovery_transport(std::move(receiver), std::move(in), std::move(out));
        });
    watchdog_thread_ = std::thread([this] {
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
    watchdog_thread_.join();
  }

  std::vector<RecoveryCommand> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  RecoveryClient& client_;
  Answer answer_;
  MemoryPipe to_watchdog_;
  MemoryPipe from_watchdog_;
  std::mutex mutex_;
  std::vector<RecoveryCommand> commands_;
  std::thread transport_thread_;
  std::thread watchdog_thread_;
};

}  // namespace quellmark::testing
