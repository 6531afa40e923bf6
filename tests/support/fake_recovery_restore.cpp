/*
 * Serves the restore seam with small handle objects that refer to state held in the maps of
 * FakeRecoveryRestore. A process handle wraps one map entry, and the thread handles opened from it
 * wrap entries of that process's own thread map. Both append to the one `writes` list, which
 * therefore keeps the order of changes across processes and threads. The handles hold references,
 * so the fake and the entries they came from must outlive them.
 */
#include "support/fake_recovery_restore.h"

namespace quellmark::testing {

namespace {

// Reads and writes here take no scripted failures, unlike the named properties of a process. The
// log line carries the pid the thread was opened through, which is stored apart from the `owner`
// that process_id() reports, so a test can make the two differ.
class Thread final : public platform::RestoreThread {
 public:
  explicit Thread(FakeRestoreThread& thread, std::uint32_t pid, std::vector<std::string>& writes)
      : thread_(thread), pid_(pid), writes_(writes) {}
  Result<std::uint64_t> creation_time() override { return thread_.creation_time; }
  Result<std::uint32_t> process_id() override { return thread_.owner; }
  Result<std::int32_t> priority() override { return thread_.priority; }
  Result<void> set_priority(std::int32_t priority) override {
    thread_.priority = priority;
    writes_.push_back(std::to_string(pid_) + ":thread_priority=" + std::to_string(priority));
    return {};
  }

 private:
  FakeRestoreThread& thread_;
  std::uint32_t pid_;
  std::vector<std::string>& writes_;
};

// Identity and liveness come straight from the state and cannot be made to fail. The tunable
// properties go through read() and write(), where the name passed in is both the key of the
// failure maps and the word in the log.
class Process final : public platform::RestoreProcess {
 public:
  Process(FakeRestoreProcessState& state, std::uint32_t pid, std::vector<std::string>& writes)
      : s_(state), pid_(pid), writes_(writes) {}

  Result<bool> still_active() override { return s_.active; }
  Result<std::uint64_t> creation_time() override { return s_.creation_time; }
  Result<std::string> image_path() override { return s_.image_path; }

  Result<std::uint32_t> priority_class() override {
    return read("priority_class", s_.priority_class);
  }
  Result<void> set_priority_class(std::uint32_t v) override {
    return write("priority_class", s_.priority_class, v, std::to_string(v));
  }
  Result<platform::ThrottlingValues> power_throttling() override {
    return read("power_throttling", s_.power_throttling);
  }
  Result<void> set_power_throttling(const platform::ThrottlingValues& v) override {
    // Logged as version/control mask/state mask, so the default values would appear as "1/0/0".
    return write("power_throttling", s_.power_throttling, v,
                 std::to_string(v.version) + "/" + std::to_string(v.control_mask) + "/" +
                     std::to_string(v.state_mask));
  }
  Result<std::uint64_t> affinity() override { return read("affinity", s_.affinity); }
  Result<void> set_affinity(std::uint64_t v) override {
    return write("affinity", s_.affinity, v, std::to_string(v));
  }
  Result<std::vector<std::uint32_t>> default_cpu_sets() override {
    return read("cpu_sets", s_.cpu_sets);
  }
  Result<void> set_default_cpu_sets(const std::vector<std::uint32_t>& v) override {
    // Ids 3 and 5 are logged as "[3,5]". An empty list gives "[]", which keeps a cleared set
    // visible in the log.
    std::string text;
    for (auto id : v)
      text += (text.empty() ? "" : ",") + std::to_string(id);
    return write("cpu_sets", s_.cpu_sets, v, "[" + text + "]");
  }
  Result<bool> priority_boost_disabled() override {
    return read("dynamic_priority_boost", s_.boost_disabled);
  }
  Result<void> set_priority_boost_disabled(bool v) override {
    return write("dynamic_priority_boost", s_.boost_disabled, v, v ? "true" : "false");
  }
  Result<std::uint32_t> io_priority() override { return read("io_priority", s_.io_priority); }
  Result<void> set_io_priority(std::uint32_t v) override {
    return write("io_priority", s_.io_priority, v, std::to_string(v));
  }
  Result<std::uint32_t> gpu_priority() override { return read("gpu_priority", s_.gpu_priority); }
  Result<void> set_gpu_priority(std::uint32_t v) override {
    return write("gpu_priority", s_.gpu_priority, v, std::to_string(v));
  }
  Result<std::uint32_t> memory_priority() override {
    return read("memory_priority", s_.memory_priority);
  }
  Result<void> set_memory_priority(std::uint32_t v) override {
    return write("memory_priority", s_.memory_priority, v, std::to_string(v));
  }

  // An unknown thread is a success holding a null pointer, not a failure, so the result needs two
  // checks. The creation time is not compared here.
  Result<std::unique_ptr<platform::RestoreThread>> open_thread(std::uint32_t thread_id) override {
    auto found = s_.threads.find(thread_id);
    if (found == s_.threads.end()) return std::unique_ptr<platform::RestoreThread>();
    return std::unique_ptr<platform::RestoreThread>(
        std::make_unique<Thread>(found->second, pid_, writes_));
  }

 private:
  // The failure entry is left in the map, so the same property keeps failing until the test
  // removes it.
  template <class T>
  Result<T> read(const std::string& name, const T& value) {
    if (auto f = s_.read_failures.find(name); f != s_.read_failures.end()) return fail(f->second);
    return value;
  }
  // A scripted failure returns before the field is touched, leaving both the state and the log as
  // they were. Writing a value equal to the current one is still logged.
  template <class T>
  Result<void> write(const std::string& name, T& field, const T& value, const std::string& text) {
    if (auto f = s_.write_failures.find(name); f != s_.write_failures.end()) return fail(f->second);
    field = value;
    writes_.push_back(std::to_string(pid_) + ":" + name + "=" + text);
    return {};
  }

  FakeRestoreProcessState& s_;
  std::uint32_t pid_;
  std::vector<std::string>& writes_;
};

// The constructor and destructor keep `open_handles` in step, so a test can see whether a handle
// was leaked. Thawing a job that is not frozen succeeds too and adds to `thaws`.
class Job final : public platform::RestoreJob {
 public:
  explicit Job(FakeRestoreJob& job) : job_(job) { ++job_.open_handles; }
  ~Job() override { --job_.open_handles; }
  Result<void> thaw() override {
    job_.frozen = false;
    ++job_.thaws;
    return {};
  }

 private:
  FakeRestoreJob& job_;
};

}  // namespace

Result<std::unique_ptr<platform::RestoreProcess>> FakeRecoveryRestore::open_process(
    std::uint32_t process_id, std::uint32_t access) {
  // Recorded ahead of the checks, so refused opens and opens of missing processes appear as well.
  opened_access.push_back(access);
  // A scripted failure wins over the lookup, even for a pid that is in `processes`. A pid found in
  // neither map gives a success with a null pointer.
  if (auto f = open_failures.find(process_id); f != open_failures.end()) return fail(f->second);
  auto found = processes.find(process_id);
  if (found == processes.end()) return std::unique_ptr<platform::RestoreProcess>();
  return std::unique_ptr<platform::RestoreProcess>(
      std::make_unique<Process>(found->second, process_id, writes));
}

Result<std::unique_ptr<platform::RestoreJob>> FakeRecoveryRestore::open_job(std::string_view name) {
  auto found = jobs.find(std::string(name));
  // A missing job is a failure, unlike a missing process or thread, which comes back as null.
  if (found == jobs.end()) return fail("OpenJobObjectW failed with error 2.");
  return std::unique_ptr<platform::RestoreJob>(std::make_unique<Job>(found->second));
}

Result<bool> FakeRecoveryRestore::resume_suspended_thread(
    platform::RestoreProcess&, std::uint32_t process_id, std::uint32_t thread_id,
    std::uint64_t thread_creation_time, std::uint16_t original, std::uint16_t expected) {
  auto& threads = processes[process_id].threads;
  auto found = threads.find(thread_id);
  // The creation time guards against a reused thread id: a different instance under the same
  // number is left alone and the answer is false.
  if (found == threads.end() || found->second.creation_time != thread_creation_time) return false;
  FakeRestoreThread& t = found->second;
  // Resumes only if the count is exactly one above the original. With original 0 and expected 1, a
  // count of 1 drops to 0 and returns true, while a count of 2 stays as it is and returns false.
  // An original of 65535 is refused, as one more does not fit in 16 bits.
  if (original < 65535 && expected == original + 1 && t.suspend_count == expected) {
    --t.suspend_count;
    writes.push_back(std::to_string(process_id) + ":resume=" + std::to_string(thread_id));
    return true;
  }
  return false;
}

}  // namespace quellmark::testing
