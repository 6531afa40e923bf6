#pragma once

// The simulated machine for the suspension tests: processes, threads, jobs and suspend counts, a
// clock the test moves, and a watchdog whose answers the test scripts per command.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "control/cpu_limiter_target.h"
#include "control/suspension.h"
#include "support/fake_suspension.h"
#include "support/fake_thread_control.h"
#include "support/test_clock.h"

namespace quellmark::testing {

// The watchdog's next answers by command word ("begin", "commit", "forget job", ...); "ok" when
// none is scripted.
struct WatchdogScript {
  std::map<std::string, std::deque<std::string>> answers;
};

// A command as one short word: "begin job", "begin thread", "commit", "cancel", "forget job",
// "forget thread", "other".
std::string command_word(const RecoveryCommand& command);

struct ScriptHolder {
  std::shared_ptr<WatchdogScript> script = std::make_shared<WatchdogScript>();
};

class SuspensionFixture : protected ScriptHolder, public ControlFixture {
 public:
  SuspensionFixture()
      : ControlFixture([script = script](const RecoveryCommand& command) -> std::string {
          auto& queue = script->answers[testing::command_word(command)];
          if (queue.empty()) return "ok";
          std::string answer = queue.front();
          queue.pop_front();
          return answer;
        }) {}

  // The watchdog answers the next `word` command with `answer` ("error:..." or garbage).
  void answer_next(const std::string& word, const std::string& answer) {
    script->answers[word].push_back(answer);
  }

  std::vector<std::string> words() {
    std::vector<std::string> all;
    for (const RecoveryCommand& command : commands())
      all.push_back(testing::command_word(command));
    return all;
  }
  // The words sent since the last call.
  std::vector<std::string> new_words() {
    std::vector<std::string> all = words();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  std::vector<RecoveryEntry> mirror() {
    std::lock_guard lock(client.mutex);
    return client.state ? client.state->journal_mirror : std::vector<RecoveryEntry>{};
  }

  SuspensionRequest request(std::uint32_t pid, std::uint8_t service_account = 0) {
    return {target_of(pid), service_account};
  }
  ProcessClaimKey key(std::uint32_t pid) { return process_claim_key(target_of(pid)); }
  std::string job_name(std::uint32_t pid) {
    const FakeProcess* process = processes.find(pid);
    return suspension_job_name(context_of().executable_hash, pid, process->creation_time);
  }
  SuspensionContext context_of() { return make_suspension_context(context, jobs, clock); }

  FakeThreadControl threads;
  FakeSuspension jobs{processes, threads};
  TestClock clock;

 private:
  std::size_t seen_ = 0;
};

inline std::string command_word(const RecoveryCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, RecoveryCommand::Begin>) {
          if (std::holds_alternative<RecoveryEntry::SuspendedJob>(c.entry.value))
            return "begin job";
          if (std::holds_alternative<RecoveryEntry::ThreadSuspension>(c.entry.value))
            return "begin thread";
          return "begin";
        }
        if constexpr (std::is_same_v<C, RecoveryCommand::Commit>) return "commit";
        if constexpr (std::is_same_v<C, RecoveryCommand::Cancel>) return "cancel";
        if constexpr (std::is_same_v<C, RecoveryCommand::ForgetJob>) return "forget job";
        if constexpr (std::is_same_v<C, RecoveryCommand::ForgetThreadSuspension>)
          return "forget thread";
        return "other";
      },
      command.value);
}

}  // namespace quellmark::testing
