#pragma once

// Job objects and thread suspend counts of the simulated machine, over its process table and its
// threads: named jobs with their member instances and freeze state, instances that already
// belong to another job, and each thread's suspend count, with scripted failures by call name.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/suspension_control.h"
#include "support/fake_system.h"
#include "support/fake_thread_control.h"

namespace quellmark::testing {

// A process instance: pid and creation time.
using FakeInstance = std::pair<std::uint32_t, std::uint64_t>;

struct FakeJob {
  std::set<FakeInstance> members;
  bool frozen = false;
  int handles = 0;
};

class FakeSuspension final : public platform::SuspensionControl {
 public:
  FakeSuspension(FakeProcesses& processes, FakeThreadControl& threads)
      : processes_(processes), threads_(threads) {}

  std::optional<std::u16string> own_executable_path() override { return own_path; }
  platform::OsResult<platform::CreatedJob> create_job(std::string_view name) override;
  platform::OsResult<bool> is_process_in_job(platform::ProcessHandle& process,
                                             platform::JobHandle* job) override;
  platform::OsResult<void> assign_process(platform::JobHandle& job,
                                          platform::ProcessHandle& process) override;
  platform::OsResult<void> set_job_frozen(platform::JobHandle& job, bool frozen) override;
  Result<std::vector<platform::ThreadSuspendCount>, platform::SuspendCountFailure> suspend_counts(
      platform::ProcessHandle& process) override;
  platform::OsResult<std::unique_ptr<platform::SuspendThreadHandle>> open_thread(
      std::uint32_t thread_id) override;
  platform::OsResult<std::uint32_t> thread_process_id(
      platform::SuspendThreadHandle& thread) override;
  platform::OsResult<std::uint64_t> thread_creation_time(
      platform::SuspendThreadHandle& thread) override;
  platform::OsResult<std::uint32_t> thread_id_of(platform::SuspendThreadHandle& thread) override;
  platform::OsResult<std::uint32_t> suspend_thread(platform::SuspendThreadHandle& thread) override;
  platform::OsResult<std::uint32_t> resume_thread(platform::SuspendThreadHandle& thread) override;
  platform::OsResult<bool> thread_exited(platform::SuspendThreadHandle& thread) override;

  // The instance of an open process handle.
  FakeInstance instance_of(platform::ProcessHandle& process);
  // Whether the job of that name is frozen; false when there is no such job.
  bool frozen(const std::string& name) const;

  std::optional<std::u16string> own_path = u"C:\\Program Files\\Quellmark\\quellmark.exe";
  std::map<std::string, FakeJob> jobs;
  // Instances that belong to a job of someone else.
  std::set<FakeInstance> in_other_job;
  // Consumed one per call by name ("SetInformationJobObject", "SuspendThread", ...); 0 lets the
  // call succeed.
  std::map<std::string, std::vector<std::uint32_t>> failures;
  std::function<void(const std::string& call)> before_call;
  // Off for benchmarks, where the records would grow without bound.
  bool record_calls = true;
  std::map<std::string, int> calls;
  // "freeze NAME" and "thaw NAME" for every successful freeze call, in order.
  std::vector<std::string> freezes;
  int live_threads = 0;

 private:
  std::uint32_t scripted(const std::string& call);
  FakeJob* job_of(platform::JobHandle& handle);

  FakeProcesses& processes_;
  FakeThreadControl& threads_;
};

}  // namespace quellmark::testing
