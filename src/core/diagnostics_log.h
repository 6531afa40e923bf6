#pragma once

// The diagnostics log: one text file per process role, beside the executable. Any thread may
// write; records pass through a bounded channel to one writer thread, so no caller waits for the
// disk.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"

namespace quellmark {

inline constexpr std::string_view kProgramVersion = "0.9.1-alpha";
inline constexpr std::string_view kDiagnosticsLogTag = "quellmark-diagnostics";
inline constexpr std::string_view kRecoveryLogTag = "quellmark-recovery";

inline constexpr std::size_t kDiagnosticsChannelCapacity = 32;
inline constexpr std::size_t kDiagnosticsMessageLimit = 65536;
inline constexpr std::uintmax_t kDiagnosticsFileLimit = 1048576;
inline constexpr std::chrono::milliseconds kDiagnosticsFlushWait{200};
// How long a line waits for another writer of the same file to finish its append.
inline constexpr std::chrono::milliseconds kDiagnosticsLockPatience{1000};
// The exit's and a panic's flush: a line that waits out the lock's patience still gets written
// before the process ends.
inline constexpr std::chrono::milliseconds kDiagnosticsFinalFlushWait{2500};

namespace log_level {
inline constexpr std::string_view start = "START";
inline constexpr std::string_view info = "INFO";
inline constexpr std::string_view error = "ERROR";
inline constexpr std::string_view panic = "PANIC";
}  // namespace log_level

// The header record's message: "Quellmark 0.9.1-alpha (windows, x86_64)".
std::string diagnostics_header_message();

// "{time} [{level}] pid={pid} "
std::string diagnostics_prefix(WallTime time, std::string_view level, std::uint32_t pid);

// Cuts a message longer than the limit at a character boundary and marks it "\n[truncated]".
std::string limit_diagnostics_message(std::string_view message);

// "{tag}.log" and "{tag}.previous.log" in the executable's directory.
std::filesystem::path diagnostics_log_path(const std::filesystem::path& executable,
                                           std::string_view tag);
std::filesystem::path diagnostics_previous_path(const std::filesystem::path& log_file);

// Held while a writer rotates and appends; every process writing the same file takes the same
// one. Releasing is destroying it.
class DiagnosticsWriterLock {
 public:
  virtual ~DiagnosticsWriterLock() = default;
};

// Takes the writers' lock of `file`, waiting at most `patience`; null when it cannot be had in
// that time or is not this program's to take.
using DiagnosticsLockWriters = std::unique_ptr<DiagnosticsWriterLock> (*)(
    const std::filesystem::path& file, std::chrono::milliseconds patience);

// A lock shared by the writers of one file within this process, for a system that offers none
// between processes.
std::unique_ptr<DiagnosticsWriterLock> lock_writers_in_process(const std::filesystem::path& file,
                                                               std::chrono::milliseconds patience);

// What the log needs of the operating system. The program entry hands it over at start, so the
// ground of the program includes nothing from the platform seam; a missing service is skipped.
struct DiagnosticsServices {
  void (*name_current_thread)(std::string_view name) = nullptr;
  // A text backtrace of the calling thread, saying so when none can be captured.
  std::string (*capture_backtrace)() = nullptr;
  // Installs the handler told about a native fault (access violation and the like).
  void (*install_fatal_fault_handler)(void (*handler)(const std::string& description)) = nullptr;
  // Appends the bytes at the file's end in one write that no other writer's append can overlap,
  // creating the file when missing; the standard library's append mode when null.
  Result<void> (*append_to_file)(const std::filesystem::path& file, std::string_view bytes) =
      nullptr;
  // Serialises rotation and append with the other processes writing the file; the in-process
  // lock when null.
  DiagnosticsLockWriters lock_writers = nullptr;
};

struct DiagnosticsLogOptions {
  std::filesystem::path file;
  std::uint32_t process_id = 0;
  const Clock* clock = nullptr;  // the system clock when null
  // Test hook: runs on the writer thread before each record is written.
  std::function<void()> before_write;
  // Names the writer thread; left unnamed when null.
  void (*name_current_thread)(std::string_view name) = nullptr;
  // Writes each line (see DiagnosticsServices).
  Result<void> (*append_to_file)(const std::filesystem::path& file, std::string_view bytes) =
      nullptr;
  // Takes the writers' lock (see DiagnosticsServices).
  DiagnosticsLockWriters lock_writers = nullptr;
};

// One log: its channel and writer thread. Destroying it ends the writer once the queue drains.
class DiagnosticsLog {
 public:
  static Result<std::unique_ptr<DiagnosticsLog>> start(DiagnosticsLogOptions options);
  ~DiagnosticsLog();

  DiagnosticsLog(const DiagnosticsLog&) = delete;
  DiagnosticsLog& operator=(const DiagnosticsLog&) = delete;

  // Queues one record without waiting; dropped silently when the channel is full.
  void write(std::string_view level, std::string_view message);
  // Waits until everything queued before the call is written, at most `max_wait`.
  void flush(std::chrono::milliseconds max_wait = kDiagnosticsFlushWait);

  const std::filesystem::path& file() const;

  struct Channel;

 private:
  explicit DiagnosticsLog(std::shared_ptr<Channel> channel);
  std::shared_ptr<Channel> channel_;
};

// Process-wide log. Starting twice keeps the first log and its services; writing and flushing
// before a start do nothing. `executable_path` is the running executable (or the failure of
// finding it).
void start_diagnostics_log(std::string_view tag, const Result<std::string>& executable_path,
                           std::uint32_t process_id, const DiagnosticsServices& services);
void write_diagnostics_line(std::string_view level, std::string_view message);
void flush_diagnostics_log(std::chrono::milliseconds max_wait = kDiagnosticsFlushWait);
bool diagnostics_log_started();

// Writes a PANIC record "{description}\n{backtrace}" and flushes, waiting out the lock's
// patience. Used by the fault hooks.
void report_panic(std::string_view description);

}  // namespace quellmark
