/*
 * Joins fake processes, a real RecoveryClient and a loopback watchdog, so that control code can
 * run against a machine whose journal traffic is visible. A command from the client first meets
 * the scripted refusals, then the answer given to the constructor, and only an "ok" reaches the
 * JournalModel. Tests can read the commands sent, the client's mirror of the journal, or what the
 * model restores after a simulated crash.
 */
#pragma once

// A simulated machine with a recording watchdog, for the control layer's tests.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "control/process_target.h"
#include "recovery/journal_model.h"
#include "recovery/loopback_watchdog.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_client.h"
#include "recovery/recovery_watchdog.h"
#include "support/fake_power_api.h"
#include "support/fake_process_control.h"
#include "support/fake_recovery_restore.h"
#include "support/fake_system.h"
#include "support/fake_thread_control.h"
#include "support/memory_pipe.h"

namespace quellmark::testing {

inline constexpr std::uint32_t kOwnPid = 100;

class ControlFixture {
 public:
  // By default each command is acknowledged. The callback captures this and uses model,
  // script_mutex_ and refusals_, so watchdog_ is declared after them: it is built last and
  // destroyed first, and they outlive it.
  explicit ControlFixture(LoopbackWatchdog::Answer answer =
                              [](const RecoveryCommand&) { return std::string("ok"); })
      : watchdog_(std::make_unique<LoopbackWatchdog>(
            client, [this, answer = std::move(answer)](const RecoveryCommand& command) {
              // A scripted reply takes precedence, and answer is then not called for that command.
              auto scripted = scripted_reply(command);
              std::string reply = scripted ? std::move(*scripted) : answer(command);
              // The watchdog acts on exactly the commands it acknowledges.
              if (reply == "ok") model.apply(command);
              return reply;
            })) {
    processes.add(kOwnPid, "quellmark.exe", "C:\\Program Files\\Quellmark\\quellmark.exe");
  }

  FakeProcess& add_game(std::uint32_t pid = 4312) {
    return processes.add(pid, "game.exe", "C:\\Games\\game.exe");
  }

  // The process must be in the table and have an image path, as neither is checked. The creation
  // time is part of the target, so a target taken before a process id is reused still names the
  // earlier process.
  ProcessTarget target_of(std::uint32_t pid) {
    FakeProcess* process = processes.find(pid);
    return {process->exe_file, process->image_path->text, process->creation_time, pid};
  }

  // A command as a short word: begin, commit, cancel, forget.
  static std::string command_word(const RecoveryCommand& command) { return journal_word(command); }

  // The journal traffic as short words.
  std::vector<std::string> journal() {
    std::vector<std::string> words;
    for (const RecoveryCommand& command : watchdog_->commands())
      words.push_back(journal_word(command));
    return words;
  }

  // The next command of that word is answered with `reply` and not acted on.
  void refuse_next(const std::string& word, std::string reply = "error:disk full") {
    std::lock_guard lock(script_mutex_);
    // Refusals for the same word queue up and are used in the order they were added.
    refusals_.emplace_back(word, std::move(reply));
  }

  std::vector<RecoveryCommand> commands() { return watchdog_->commands(); }

  // The journal key of one property of a process ("process:4312:...:priority_class").
  std::string process_key(std::uint32_t pid, std::string_view property) {
    return "process:" + std::to_string(pid) + ":" +
           std::to_string(processes.find(pid)->creation_time) + ":" + std::string(property);
  }
  std::string thread_key(std::uint32_t pid, const FakeThread& thread) {
    return "thread:" + std::to_string(pid) + ":" +
           std::to_string(processes.find(pid)->creation_time) + ":" +
           std::to_string(thread.thread_id) + ":" + std::to_string(thread.creation_time);
  }

  // The keys of the program's copy of the journal.
  std::set<std::string> mirror_keys() {
    std::set<std::string> keys;
    // client.mutex is held while the mirror is read, so a caller must not already hold it.
    std::lock_guard lock(client.mutex);
    if (!client.state) return keys;
    for (const RecoveryEntry& entry : client.state->journal_mirror)
      keys.insert(recovery_entry_key(entry));
    return keys;
  }
  bool mirror_holds(const std::string& key) { return mirror_keys().count(key) != 0; }

  // The live processes (and threads) as the watchdog's restore sees them.
  FakeRecoveryRestore machine_view(const FakeThreadControl* threads = nullptr) {
    FakeRecoveryRestore view;
    for (const auto& process : processes.table) {
      // Processes without an image path are left out of the view, since the restore state needs
      // one.
      if (!process->image_path) continue;
      FakeRestoreProcessState& s = view.processes[process->pid];
      s.creation_time = process->creation_time;
      s.image_path = process->image_path->text;
      const FakeAttributes& a = control.attributes(process->pid);
      s.priority_class = a.priority_class;
      s.power_throttling = {a.power_throttling.version, a.power_throttling.control_mask,
                            a.power_throttling.state_mask};
      s.boost_disabled = a.boost_disabled;
      s.io_priority = a.io_priority;
      s.gpu_priority = static_cast<std::uint32_t>(a.gpu_priority);
      s.memory_priority = a.memory_priority;
      if (!threads) continue;
      for (const auto& thread : threads->table) {
        // Ended threads are left out, as are those of other processes. Without a thread control
        // the view holds no threads at all.
        if (thread->owner_pid != process->pid || thread->ended) continue;
        s.threads[thread->thread_id] = {thread->owner_pid, thread->creation_time, thread->priority,
                                        0};
      }
    }
    return view;
  }

  // What a crash now would leave on the machine, once the watchdog has restored.
  FakeRecoveryRestore& crash_restore(const FakeThreadControl* threads = nullptr) {
    (void)model.crash(machine_view(threads));
    // The view is a snapshot taken at this moment, so the model restores onto a copy and the live
    // fakes keep their values.
    return model.restored();
  }

  // The order matters: control and context are built from references to members declared above
  // them.
  FakeProcesses processes;
  FakeProcessControl control{processes};
  FakePathResolver paths;
  RecoveryClient client;
  ControlContext context{processes, control, paths, client, kOwnPid};
  JournalModel model;

 private:
  std::optional<std::string> scripted_reply(const RecoveryCommand& command) {
    std::lock_guard lock(script_mutex_);
    const std::string word = command_word(command);
    // The first refusal with this word is taken and erased, so it answers one command. Refusals
    // for other words stay queued, whatever their position.
    auto found = std::find_if(refusals_.begin(), refusals_.end(),
                              [&](const auto& r) { return r.first == word; });
    if (found == refusals_.end()) return std::nullopt;
    std::string reply = std::move(found->second);
    refusals_.erase(found);
    return reply;
  }

  std::mutex script_mutex_;
  std::vector<std::pair<std::string, std::string>> refusals_;
  std::unique_ptr<LoopbackWatchdog> watchdog_;
};

}  // namespace quellmark::testing
