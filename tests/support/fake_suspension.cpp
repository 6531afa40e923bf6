/*
 * Simulates Windows job objects and thread suspension in memory, on top of the process and thread
 * fakes. The overrides here first ask scripted() for an error code under the name of the Windows
 * call they stand in for, and touch the simulated state when it gives 0. Jobs live in a map by
 * name and count their open handles, while thread handles share ownership of the thread they were
 * opened for. Process membership goes by pid and creation time together, so a reused pid is not
 * mistaken for the old process. Handles write to counters and jobs held by this object, so they
 * must be destroyed before it.
 */
#include "support/fake_suspension.h"

#include "support/win32_codes.h"

namespace quellmark::testing {

namespace {

constexpr std::uint32_t kStillActive = 259;  // the exit code of a thread that runs

// An open handle to a named job. It refers to the entry in the jobs map, whose address stays put
// while other names are added, so that entry must not be erased while a handle is open.
class FakeJobHandle final : public platform::JobHandle {
 public:
  FakeJobHandle(std::string name, FakeJob& job) : name_(std::move(name)), job_(job) {
    ++job_.handles;
  }
  ~FakeJobHandle() override { --job_.handles; }
  const std::string& name() const { return name_; }
  FakeJob& job() { return job_; }

 private:
  std::string name_;
  FakeJob& job_;
};

// Holds the thread by shared pointer, so the handle keeps answering for the same thread after that
// thread ends or leaves the table.
class FakeSuspendThread final : public platform::SuspendThreadHandle {
 public:
  FakeSuspendThread(std::shared_ptr<FakeThread> thread, int& live)
      : thread_(std::move(thread)), live_(live) {
    ++live_;
  }
  ~FakeSuspendThread() override { --live_; }
  std::uint32_t thread_id() const override { return thread_->thread_id; }
  FakeThread& thread() { return *thread_; }

 private:
  std::shared_ptr<FakeThread> thread_;
  int& live_;
};

// The cast is unchecked: the handle must be one that open_thread() made.
FakeThread& of(platform::SuspendThreadHandle& handle) {
  return static_cast<FakeSuspendThread&>(handle).thread();
}

platform::OsError windows_error(std::uint32_t code) {
  return process_seam_error(code, "Windows error " + std::to_string(code));
}

Err<platform::OsError> code_error(std::uint32_t code) {
  return Err<platform::OsError>{windows_error(code)};
}

}  // namespace

// The hook runs before the failure list is read, so it can still script a result for the very call
// it is told about. Codes are taken from the front: with {0, 5} the first call succeeds, the
// second fails with 5 and later ones succeed again.
std::uint32_t FakeSuspension::scripted(const std::string& call) {
  if (record_calls) ++calls[call];
  if (before_call) before_call(call);
  auto found = failures.find(call);
  if (found == failures.end() || found->second.empty()) return 0;
  const std::uint32_t code = found->second.front();
  found->second.erase(found->second.begin());
  return code;
}

FakeJob* FakeSuspension::job_of(platform::JobHandle& handle) {
  return &static_cast<FakeJobHandle&>(handle).job();
}

// Asks the process fake for the times, so that fake's own hook, call count and times_error apply
// too. When the times fail the creation time is 0, and the result then differs from a member
// stored with its real time.
FakeInstance FakeSuspension::instance_of(platform::ProcessHandle& process) {
  auto times = processes_.times(process);
  return {process.pid(), times ? times->creation : 0};
}

// Uses find() because operator[] would create the job that is being asked about.
bool FakeSuspension::frozen(const std::string& name) const {
  auto found = jobs.find(name);
  return found != jobs.end() && found->second.frozen;
}

platform::OsResult<platform::CreatedJob> FakeSuspension::create_job(std::string_view name) {
  if (auto code = scripted("CreateJobObjectW")) return code_error(code);
  // The entry outlives its last handle, so finding the name in the map does not yet mean that the
  // job exists.
  FakeJob& job = jobs[std::string(name)];
  // A job lives while a handle or a member keeps it.
  const bool existed = job.handles > 0 || !job.members.empty();
  // Clears a freeze left over from an earlier life of the name. Assigning in place keeps the
  // entry's address.
  if (!existed) job = FakeJob{};
  // Making the handle raises the count, which is why existed has to be worked out beforehand.
  return platform::CreatedJob{std::make_unique<FakeJobHandle>(std::string(name), job), existed};
}

platform::OsResult<bool> FakeSuspension::is_process_in_job(platform::ProcessHandle& process,
                                                           platform::JobHandle* job) {
  if (auto code = scripted("IsProcessInJob")) return code_error(code);
  const FakeInstance instance = instance_of(process);
  // With a job given, membership of that job alone decides; in_other_job and the remaining jobs
  // count only for a null job.
  if (job) return job_of(*job)->members.contains(instance);
  if (in_other_job.contains(instance)) return true;
  for (const auto& [name, each] : jobs)
    if (each.members.contains(instance)) return true;
  return false;
}

platform::OsResult<void> FakeSuspension::assign_process(platform::JobHandle& job,
                                                        platform::ProcessHandle& process) {
  if (auto code = scripted("AssignProcessToJobObject")) return code_error(code);
  const FakeInstance instance = instance_of(process);
  // Windows refuses a second job to a process whose job does not allow it.
  if (in_other_job.contains(instance)) return code_error(win32::kAccessDenied);
  // Members form a set, so assigning the same instance again succeeds and changes nothing.
  job_of(job)->members.insert(instance);
  return {};
}

platform::OsResult<void> FakeSuspension::set_job_frozen(platform::JobHandle& job, bool frozen) {
  if (auto code = scripted("SetInformationJobObject")) {
    // A system without the freeze refuses its information class.
    platform::OsError error = windows_error(code);
    // Only the kind is replaced; the code and the text stay those of the scripted failure.
    error.kind = platform::information_class_error_kind(code);
    return Err<platform::OsError>{std::move(error)};
  }
  job_of(job)->frozen = frozen;
  // Reached only on success, so a refused freeze shows up in calls but not in freezes.
  if (record_calls)
    freezes.push_back((frozen ? "freeze " : "thaw ") + static_cast<FakeJobHandle&>(job).name());
  return {};
}

Result<std::vector<platform::ThreadSuspendCount>, platform::SuspendCountFailure>
FakeSuspension::suspend_counts(platform::ProcessHandle& process) {
  using Call = platform::SuspendCountFailure::Call;
  // Capture comes before walk: a capture failure returns at once and leaves a code scripted for
  // the walk to a later call.
  if (auto code = scripted("PssCaptureSnapshot"))
    return err(platform::SuspendCountFailure{Call::Capture, windows_error(code)});
  if (auto code = scripted("PssWalkSnapshot"))
    return err(platform::SuspendCountFailure{Call::Walk, windows_error(code)});
  std::vector<platform::ThreadSuspendCount> counts;
  for (const auto& thread : threads_.table) {
    // Ended threads are left out, and a process without live threads gives an empty list, not an
    // error.
    if (thread->owner_pid != process.pid() || thread->ended) continue;
    counts.push_back({thread->creation_time, thread->thread_id,
                      static_cast<std::uint16_t>(thread->suspend_count)});
  }
  return counts;
}

platform::OsResult<std::unique_ptr<platform::SuspendThreadHandle>> FakeSuspension::open_thread(
    std::uint32_t thread_id) {
  if (auto code = scripted("OpenThread")) return code_error(code);
  for (const auto& thread : threads_.table) {
    // Skipping ended threads lets a reused id open the newer, live thread even when the old one is
    // still in the table.
    if (thread->thread_id == thread_id && !thread->ended) {
      return std::unique_ptr<platform::SuspendThreadHandle>(
          std::make_unique<FakeSuspendThread>(thread, live_threads));
    }
  }
  return code_error(win32::kInvalidParameter);
}

platform::OsResult<std::uint32_t> FakeSuspension::thread_process_id(
    platform::SuspendThreadHandle& thread) {
  if (auto code = scripted("GetProcessIdOfThread")) return code_error(code);
  // Read from the thread the handle holds, not looked up by id, so the answer stays right after
  // the id is reused. An ended thread still answers.
  return of(thread).owner_pid;
}

platform::OsResult<std::uint64_t> FakeSuspension::thread_creation_time(
    platform::SuspendThreadHandle& thread) {
  if (auto code = scripted("GetThreadTimes")) return code_error(code);
  return of(thread).creation_time;
}

platform::OsResult<std::uint32_t> FakeSuspension::thread_id_of(
    platform::SuspendThreadHandle& thread) {
  if (auto code = scripted("GetThreadId")) return code_error(code);
  return of(thread).thread_id;
}

platform::OsResult<std::uint32_t> FakeSuspension::suspend_thread(
    platform::SuspendThreadHandle& thread) {
  if (auto code = scripted("SuspendThread")) return code_error(code);
  FakeThread& target = of(thread);
  if (target.ended) return code_error(win32::kInvalidParameter);
  // Gives the count from before the call, as SuspendThread does: a running thread returns 0 and is
  // left at 1.
  return target.suspend_count++;
}

platform::OsResult<std::uint32_t> FakeSuspension::resume_thread(
    platform::SuspendThreadHandle& thread) {
  if (auto code = scripted("ResumeThread")) return code_error(code);
  FakeThread& target = of(thread);
  if (target.ended) return code_error(win32::kInvalidParameter);
  // The previous count is returned, so 2 means the thread is still suspended once and 1 means that
  // it now runs. At 0 nothing is lowered and 0 comes back.
  const std::uint32_t previous = target.suspend_count;
  if (previous > 0) --target.suspend_count;
  return previous;
}

platform::OsResult<bool> FakeSuspension::thread_exited(platform::SuspendThreadHandle& thread) {
  if (auto code = scripted("GetExitCodeThread")) return code_error(code);
  FakeThread& target = of(thread);
  // A thread that ended with exit code 259 answers false, because GetExitCodeThread gives the same
  // code for a running thread.
  return target.ended && target.exit_code != kStillActive;
}

}  // namespace quellmark::testing
