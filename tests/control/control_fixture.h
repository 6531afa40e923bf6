#pragma once

// A simulated machine with a recording watchdog, for the control layer's tests.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "control/process_target.h"
#include "recovery/loopback_watchdog.h"
#include "recovery/recovery_client.h"
#include "support/fake_process_control.h"
#include "support/fake_system.h"

namespace quellmark::testing {

inline constexpr std::uint32_t kOwnPid = 100;

class ControlFixture {
 public:
  explicit ControlFixture(LoopbackWatchdog::Answer answer =
                              [](const RecoveryCommand&) { return std::string("ok"); })
      : watchdog_(std::make_unique<LoopbackWatchdog>(client, std::move(answer))) {
    processes.add(kOwnPid, "quellmark.exe", "C:\\Program Files\\Quellmark\\quellmark.exe");
  }

  FakeProcess& add_game(std::uint32_t pid = 4312) {
    return processes.add(pid, "game.exe", "C:\\Games\\game.exe");
  }

  ProcessTarget target_of(std::uint32_t pid) {
    FakeProcess* process = processes.find(pid);
    return {process->exe_file, process->image_path->text, process->creation_time, pid};
  }

  // The journal traffic as short words: begin, commit, cancel, forget.
  std::vector<std::string> journal() {
    std::vector<std::string> words;
    for (const RecoveryCommand& command : watchdog_->commands())
      words.push_back(journal_word(command));
    return words;
  }

  std::vector<RecoveryCommand> commands() { return watchdog_->commands(); }

  FakeProcesses processes;
  FakeProcessControl control{processes};
  FakePathResolver paths;
  RecoveryClient client;
  ControlContext context{processes, control, paths, client, kOwnPid};

 private:
  std::unique_ptr<LoopbackWatchdog> watchdog_;
};

}  // namespace quellmark::testing
