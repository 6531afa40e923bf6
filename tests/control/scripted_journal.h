#pragma once

// Watchdog answers a test scripts per command kind: the next N commands of a kind are refused
// with "error:" before the watchdog sees them.

#include <map>
#include <mutex>
#include <string>

#include "recovery/loopback_watchdog.h"

namespace quellmark::testing {

// "begin", "commit", "cancel", "forget" or "other".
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

class ScriptedJournal {
 public:
  void refuse(const std::string& word, int count = 1) {
    std::lock_guard lock(mutex_);
    refusals_[word] += count;
  }

  // Runs on the watchdog stand-in's thread.
  std::string answer(const RecoveryCommand& command) {
    std::lock_guard lock(mutex_);
    int& left = refusals_[command_word(command)];
    if (left == 0) return "ok";
    --left;
    return "error:refused by the test";
  }

  LoopbackWatchdog::Answer answerer() {
    return [this](const RecoveryCommand& command) { return answer(command); };
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> refusals_;
};

// Declared as the first base so it exists before the fixture's watchdog asks it anything.
struct JournalScript {
  ScriptedJournal script;
};

}  // namespace quellmark::testing
