#pragma once

// Watchdog answers a test scripts per command kind: the next N commands of a kind are refused
// with "error:" before the watchdog sees them.

#include <map>
#include <mutex>
#include <string>

#include "recovery/loopback_watchdog.h"

namespace quellmark::testing {

class ScriptedJournal {
 public:
  void refuse(const std::string& word, int count = 1) {
    std::lock_guard lock(mutex_);
    refusals_[word] += count;
  }

  // Runs on the watchdog stand-in's thread.
  std::string answer(const RecoveryCommand& command) {
    std::lock_guard lock(mutex_);
    int& left = refusals_[journal_word(command)];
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
