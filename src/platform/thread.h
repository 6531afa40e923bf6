#pragma once

// Thread and fault services with one implementation per back end (Win32, POSIX for the host).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostics_log.h"
#include "core/thread_starter.h"

namespace quellmark::platform {

// Names the calling thread where the system supports thread names.
void name_current_thread(std::string_view name);

// A text backtrace of the calling thread; says so when none can be captured.
std::string capture_backtrace();

// Called with a description of a fatal hardware fault (access violation and the like) on any
// thread, before the process ends.
using FatalFaultHandler = void (*)(const std::string& description);

// Installs the handler for native faults; the system's own handling runs after it.
void install_fatal_fault_handler(FatalFaultHandler handler);

// The log's appends through the file services: two starts at once, or a watchdog and its
// replacement, write the same file, one at a time under the writers' lock.
Result<void> append_diagnostics_bytes(const std::filesystem::path& file, std::string_view bytes);

// The lock every process writing the log `file` takes to rotate and append: on Windows a named
// mutex only an elevated copy of the program can hold, so no other process of the user can make
// the log wait; the in-process lock on the host.
std::unique_ptr<DiagnosticsWriterLock> lock_diagnostics_writers(const std::filesystem::path& file,
                                                                std::chrono::milliseconds patience);

// The services above, as the diagnostics log is started with them.
inline DiagnosticsServices diagnostics_services() {
  return {name_current_thread, capture_backtrace, install_fatal_fault_handler,
          append_diagnostics_bytes, lock_diagnostics_writers};
}

// The thread-starting interface lives in core so that the toolkit sees it too.
using ::quellmark::ThreadStarter;

// The system's threads.
ThreadStarter& system_thread_starter();

// A lock with a condition its holders wait on, for a thread that sleeps until another hands it
// work. On Windows the system's slim lock and condition variable: waking a sleeper there stays in
// the process under Wine, where the C++ library's condition variable signals a semaphore through
// the Wine server, a round trip each time the window thread hands work on.
class WaitLock {
 public:
  WaitLock();
  ~WaitLock();
  WaitLock(const WaitLock&) = delete;
  WaitLock& operator=(const WaitLock&) = delete;

  void lock();
  void unlock();
  // Sleeps with the lock given up until `ready()` holds; called and returns with it held.
  template <class Ready>
  void wait(std::unique_lock<WaitLock>& held, Ready ready) {
    while (!ready()) sleep(held);
  }
  void notify_one();
  void notify_all();

 private:
  void sleep(std::unique_lock<WaitLock>& held);
  struct State;
  std::unique_ptr<State> state_;
};

// "{system text} (os error {code})", the text of a thread that could not be created.
std::string thread_start_failure_text(std::string_view system_text, std::uint32_t code);

}  // namespace quellmark::platform
