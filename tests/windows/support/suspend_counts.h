#pragma once

// Test-only: Wine 8 lacks the process snapshot calls, so the real suspend-count snapshot fails
// there. This decorator reads the counts of the processes a test started itself with a
// SuspendThread and ResumeThread pair (the first returns the count, the second puts it back) and
// passes everything else to the real implementation. The product never contains it.

#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/suspension_control.h"
#include "platform/windows/handle.h"

namespace quellmark::testing {

struct ObservedThread {
  std::uint32_t thread_id = 0;
  std::uint64_t creation_time = 0;
  std::uint32_t suspend_count = 0;
  std::uint64_t cpu_time = 0;  // kernel and user, 100 ns units
};

// While one reader holds its SuspendThread, any other reader sees the count one higher: a watchdog
// reading through the decorator below would take a test's poll for someone else's suspension and
// leave the thread alone. Readers in every process of a test take turns on this mutex.
class ObserverTurn {
 public:
  ObserverTurn()
      : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\QuellmarkTestSuspendCountReader")) {
    // An abandoned mutex (its holder was killed) is still owned by this wait.
    if (mutex_) owned_ = WaitForSingleObject(mutex_.get(), INFINITE) != WAIT_FAILED;
  }
  bool owned() const { return owned_; }
  ~ObserverTurn() {
    if (owned_) ReleaseMutex(mutex_.get());
  }
  ObserverTurn(const ObserverTurn&) = delete;
  ObserverTurn& operator=(const ObserverTurn&) = delete;

 private:
  platform::windows::UniqueHandle mutex_;
  bool owned_ = false;
};

// Every thread of the process as a third party sees it.
inline std::vector<ObservedThread> observe_threads(DWORD pid) {
  std::vector<ObservedThread> threads;
  ObserverTurn turn;
  if (!turn.owned()) return threads;  // an unserialized reading could be the wrong count
  platform::windows::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    platform::windows::UniqueHandle thread(OpenThread(
        THREAD_SUSPEND_RESUME | THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
    if (!thread) continue;
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread.get(), &created, &exited, &kernel, &user)) continue;
    const DWORD previous = SuspendThread(thread.get());
    if (previous == static_cast<DWORD>(-1)) continue;
    ResumeThread(thread.get());
    const auto number = [](const FILETIME& t) {
      return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    threads.push_back({entry.th32ThreadID, number(created), previous,
                       number(kernel) + number(user)});
  }
  return threads;
}

// Sum of the process's thread times: Wine 8's GetProcessTimes does not advance for another
// process.
inline std::uint64_t process_cpu_time(DWORD pid) {
  std::uint64_t total = 0;
  for (const ObservedThread& thread : observe_threads(pid))
    total += thread.cpu_time;
  return total;
}

class CountingSuspension final : public platform::SuspensionControl {
 public:
  explicit CountingSuspension(platform::SuspensionControl& real) : real_(real) {}

  void count_for(std::uint32_t pid) { counted_.insert(pid); }

  std::optional<std::u16string> own_executable_path() override {
    return real_.own_executable_path();
  }
  platform::OsResult<platform::CreatedJob> create_job(std::string_view name) override {
    return real_.create_job(name);
  }
  platform::OsResult<bool> is_process_in_job(platform::ProcessHandle& process,
                                             platform::JobHandle* job) override {
    return real_.is_process_in_job(process, job);
  }
  platform::OsResult<void> assign_process(platform::JobHandle& job,
                                          platform::ProcessHandle& process) override {
    return real_.assign_process(job, process);
  }
  platform::OsResult<void> set_job_frozen(platform::JobHandle& job, bool frozen) override {
    return real_.set_job_frozen(job, frozen);
  }
  Result<std::vector<platform::ThreadSuspendCount>, platform::SuspendCountFailure> suspend_counts(
      platform::ProcessHandle& process) override {
    if (!counted_.contains(process.pid())) return real_.suspend_counts(process);
    std::vector<platform::ThreadSuspendCount> counts;
    for (const ObservedThread& thread : observe_threads(process.pid()))
      counts.push_back({thread.creation_time, thread.thread_id,
                        static_cast<std::uint16_t>(thread.suspend_count)});
    return counts;
  }
  platform::OsResult<std::unique_ptr<platform::SuspendThreadHandle>> open_thread(
      std::uint32_t thread_id) override {
    return real_.open_thread(thread_id);
  }
  platform::OsResult<std::uint32_t> thread_process_id(
      platform::SuspendThreadHandle& thread) override {
    return real_.thread_process_id(thread);
  }
  platform::OsResult<std::uint64_t> thread_creation_time(
      platform::SuspendThreadHandle& thread) override {
    return real_.thread_creation_time(thread);
  }
  platform::OsResult<std::uint32_t> thread_id_of(platform::SuspendThreadHandle& thread) override {
    return real_.thread_id_of(thread);
  }
  platform::OsResult<std::uint32_t> suspend_thread(platform::SuspendThreadHandle& thread) override {
    return real_.suspend_thread(thread);
  }
  platform::OsResult<std::uint32_t> resume_thread(platform::SuspendThreadHandle& thread) override {
    return real_.resume_thread(thread);
  }
  platform::OsResult<bool> thread_exited(platform::SuspendThreadHandle& thread) override {
    return real_.thread_exited(thread);
  }

 private:
  platform::SuspensionControl& real_;
  std::set<std::uint32_t> counted_;
};

}  // namespace quellmark::testing
