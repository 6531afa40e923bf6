#pragma once

// A real watchdog behind the commands a test's stand-in acknowledges, so that its journal and
// what a crash would restore can be compared with the program's.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "recovery/power_plans.h"
#include "recovery/recovery_watchdog.h"
#include "support/fake_power_api.h"
#include "support/fake_recovery_restore.h"
#include "support/fake_system.h"
#include "support/memory_pipe.h"

namespace quellmark::testing {

// The watchdog's side of the journal: every command the loopback acknowledged reaches a real
// watchdog, whose restoration then shows what a crash at that moment would put back.
class JournalModel {
 public:
  JournalModel()
      : services_{{input_, output_, error_},
                  machine_,
                  paths_,
                  power_,
                  [](std::chrono::milliseconds) {}},
        watchdog_(services_) {
    // The plan clean-up that ends every restoration needs a plan to find.
    FakePowerScheme balanced;
    balanced.guid = *parse_power_plan_guid("381b4222-f694-41f0-9685-ff5bb260df2e");
    balanced.name = "Balanced";
    power_.schemes.push_back(balanced);
    power_.active = balanced.guid;
  }

  // Runs on the loopback's thread.
  void apply(const RecoveryCommand& command) {
    auto line = write_recovery_command(command);
    std::lock_guard lock(mutex_);
    if (const auto* begin = std::get_if<RecoveryCommand::Begin>(&command.value)) {
      // The program made the job before it journals the freeze; the watchdog opens it by name.
      if (const auto* job = std::get_if<RecoveryEntry::SuspendedJob>(&begin->entry.value))
        machine_.jobs.try_emplace(job->name);
    }
    if (line) (void)watchdog_.handle_line(*line + "\n");
  }

  std::vector<RecoveryEntry> journal() {
    std::lock_guard lock(mutex_);
    return watchdog_.journal();
  }
  std::size_t pending_count() {
    std::lock_guard lock(mutex_);
    return watchdog_.pending_count();
  }

  // Restores onto `machine` what a crash now would restore; the journal itself stays. Jobs are
  // changed in place and never dropped: the watchdog holds handles to them from a begin on.
  Result<void> crash(FakeRecoveryRestore machine) {
    std::lock_guard lock(mutex_);
    std::map<std::string, FakeRestoreJob> jobs = std::move(machine.jobs);
    machine.jobs = std::move(machine_.jobs);
    machine_ = std::move(machine);
    for (auto& [name, job] : machine_.jobs)
      job = {false, 0, job.open_handles};
    for (const auto& [name, job] : jobs) {
      FakeRestoreJob& kept = machine_.jobs[name];
      kept = {job.frozen, job.thaws, kept.open_handles};
    }
    return watchdog_.restore();
  }
  FakeRecoveryRestore& restored() { return machine_; }

 private:
  std::mutex mutex_;
  StringReader input_{""};
  StringWriter output_;
  StringWriter error_;
  FakeRecoveryRestore machine_;
  FakePathResolver paths_;
  FakePowerApi power_;
  WatchdogServices services_;
  RecoveryWatchdog watchdog_;
};

}  // namespace quellmark::testing
