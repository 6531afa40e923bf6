/*
 * Turns log calls into lines in a file through a queue and one writer thread. A caller stamps and
 * formats its line, then offers it to the channel; the writer takes entries in order, gets the
 * file's lock, rotates the file if needed and appends. A flush travels through the same queue, so
 * its answer comes after the lines ahead of it. The process-wide functions forward to a single
 * published log, and the panic hooks use them to record a failure before the process ends.
 */
#include "core/diagnostics_log.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "core/paths.h"
#include "core/text.h"

namespace quellmark {

namespace fs = std::filesystem;

std::string diagnostics_header_message() {
  return "Quellmark " + std::string(kProgramVersion) + " (windows, x86_64)";
}

std::string diagnostics_prefix(WallTime time, std::string_view level, std::uint32_t pid) {
  std::string out = format_rfc3339_utc(time);
  out += " [";
  out += level;
  out += "] pid=";
  out += std::to_string(pid);
  out += ' ';
  return out;
}

std::string limit_diagnostics_message(std::string_view message) {
  // A message of exactly the limit passes unchanged. The marker is added after the cut, so a
  // shortened message can end up slightly longer than the limit.
  if (message.size() <= kDiagnosticsMessageLimit) return std::string(message);
  std::string out(message.substr(0, utf8_prefix_length(message, kDiagnosticsMessageLimit)));
  out += "\n[truncated]";
  return out;
}

fs::path diagnostics_log_path(const fs::path& executable, std::string_view tag) {
  return executable.parent_path() / path_from_utf8(std::string(tag) + ".log");
}

fs::path diagnostics_previous_path(const fs::path& log_file) {
  fs::path previous = log_file;
  // Only the last extension is replaced: "quellmark-diagnostics.log" becomes
  // "quellmark-diagnostics.previous.log".
  previous.replace_extension(".previous.log");
  return previous;
}

namespace {

// A finished line, with its prefix and closing newline, so the writer does no formatting.
struct Record {
  std::string line;
};
// A marker in the queue; the writer fulfils the promise when it reaches it.
struct FlushRequest {
  std::shared_ptr<std::promise<void>> done;
};
using Entry = std::variant<Record, FlushRequest>;

// Goes to stderr because reporting through the log would queue more work for the writer that is
// failing.
void report_writer_failure(const std::string& what) {
  std::fprintf(stderr, "Cannot write diagnostic log: %s\n", what.c_str());
}

// Takes over a mutex that is already locked and unlocks it on destruction. It must be destroyed on
// the thread that took the lock, as std::timed_mutex requires. The shared pointer keeps the mutex
// alive meanwhile.
class InProcessWriterLock final : public DiagnosticsWriterLock {
 public:
  explicit InProcessWriterLock(std::shared_ptr<std::timed_mutex> mutex) : mutex_(std::move(mutex)) {}
  ~InProcessWriterLock() override { mutex_->unlock(); }

 private:
  std::shared_ptr<std::timed_mutex> mutex_;
};

}  // namespace

std::unique_ptr<DiagnosticsWriterLock> lock_writers_in_process(const fs::path& file,
                                                               std::chrono::milliseconds patience) {
  // Leaked: the process-wide writer may still write while statics are destroyed at exit.
  static auto* locks_mutex = new std::mutex;
  static auto* locks = new std::map<fs::path, std::shared_ptr<std::timed_mutex>>;
  std::shared_ptr<std::timed_mutex> mutex;
  {
    // The map's mutex covers only the lookup. The wait below happens without it, so a busy file
    // does not hold up writers of other files.
    std::lock_guard guard(*locks_mutex);
    // Normalising makes "logs/./a.log" and "logs/a.log" share one mutex. It works on the text
    // alone and does not resolve links.
    auto& slot = (*locks)[file.lexically_normal()];
    if (!slot) slot = std::make_shared<std::timed_mutex>();
    mutex = slot;
  }
  if (!mutex->try_lock_for(patience)) return nullptr;
  return std::make_unique<InProcessWriterLock>(std::move(mutex));
}

// State shared by the callers and the writer thread. The settings are filled in before the thread
// starts and stay unchanged, so they are read without the mutex; the mutex guards the queue and
// the closed flag. Only the writer thread touches lock_stuck.
struct DiagnosticsLog::Channel {
  fs::path file;
  std::uint32_t pid = 0;
  const Clock* clock = nullptr;
  std::function<void()> before_write;
  void (*name_current_thread)(std::string_view) = nullptr;
  Result<void> (*append_to_file)(const fs::path&, std::string_view) = nullptr;
  DiagnosticsLockWriters lock_writers = nullptr;

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Entry> queue;
  bool closed = false;
  std::thread writer;

  bool offer(Entry entry) {
    {
      std::lock_guard lock(mutex);
      // Flush requests count towards the capacity too. The entry being written has already left
      // the queue and does not count.
      if (closed || queue.size() >= kDiagnosticsChannelCapacity) return false;
      queue.push_back(std::move(entry));
    }
    // Notifies after the mutex is released, so the woken writer does not run straight into it.
    ready.notify_one();
    return true;
  }

  // Whether the last line waited out the lock's patience: the next one does not wait again until
  // the lock is had once more, so a stuck holder costs one patience, not one per line.
  bool lock_stuck = false;

  // Moves a log that `line_size` more bytes would take past the limit aside. The size is read
  // only while the writers' lock is held: another writer may have moved the file a moment ago.
  bool rotate_if_full(std::size_t line_size) {
    std::error_code ec;
    std::uintmax_t size = 0;
    // Captures ec by reference, so it reports whichever call failed last.
    const auto refuse = [&ec] {
      report_writer_failure(ec.message());
      return false;
    };
    if (fs::exists(file, ec)) {
      size = fs::file_size(file, ec);
      if (ec) return refuse();
    } else if (ec) {
      return refuse();
    }
    // With the limit at 1048576, a file of 1048000 bytes still takes a line of 576 bytes, while
    // one of 577 moves it aside first. A missing file counts as size 0.
    if (size + line_size <= kDiagnosticsFileLimit) return true;
    const fs::path previous = diagnostics_previous_path(file);
    fs::remove(previous, ec);  // a missing file is not an error for remove()
    if (ec) return refuse();
    // After the move no file has the log's name; the append that follows creates it again. One
    // older file is kept at most.
    fs::rename(file, previous, ec);
    if (ec) return refuse();
    return true;
  }

  void write_line(const std::string& line) {
    // Another process may write to the same file: the whole line goes in one append.
    if (append_to_file) {
      if (auto appended = append_to_file(file, line); !appended)
        report_writer_failure(appended.error().message);
      return;
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return report_writer_failure("cannot open " + path_to_utf8(file));
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Closing pushes out buffered bytes, so the check after it also catches a failure that write()
    // did not show.
    out.close();
    if (!out) report_writer_failure("cannot write " + path_to_utf8(file));
  }

  // Holds the lock from the size check through the write, releasing it on return. When the lock is
  // held but rotation fails, the line is dropped after the failure is reported, so the file does
  // not grow past its limit.
  void append(const std::string& line) {
    // A zero patience still tries the lock once, so the writer notices when it becomes free and
    // goes back to the full wait.
    const auto patience = lock_stuck ? std::chrono::milliseconds(0) : kDiagnosticsLockPatience;
    std::unique_ptr<DiagnosticsWriterLock> held =
        (lock_writers ? lock_writers : lock_writers_in_process)(file, patience);
    lock_stuck = held == nullptr;
    // Without the lock another writer may be between its size check and its move of the file:
    // the line is added and the file left where it is, so nobody's lines are deleted.
    if (held && !rotate_if_full(line.size())) return;
    write_line(line);
  }

  void run() {
    if (name_current_thread) name_current_thread("quellmark-diagnostics");
    for (;;) {
      Entry entry;
      {
        std::unique_lock lock(mutex);
        // Tests the state under the mutex, so entries queued before the writer got here are found
        // without a notification. Closing does not end the loop while entries remain.
        ready.wait(lock, [&] { return closed || !queue.empty(); });
        if (queue.empty()) return;  // closed and drained
        // Taken out under the mutex and handled after its release, so callers can queue lines
        // during slow disk work.
        entry = std::move(queue.front());
        queue.pop_front();
      }
      // An exception leaving a thread's function would end the process. Here it costs one entry,
      // and the loop goes on.
      try {
        if (auto* flush = std::get_if<FlushRequest>(&entry)) {
          // One thread handles entries in order, so every earlier record has been dealt with by
          // now, whether its write succeeded or failed.
          flush->done->set_value();
          continue;
        }
        if (before_write) before_write();
        append(std::get<Record>(entry).line);
      } catch (const std::exception& e) {
        report_writer_failure(e.what());
      } catch (...) {
        report_writer_failure("unknown failure");
      }
    }
  }
};

DiagnosticsLog::DiagnosticsLog(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

Result<std::unique_ptr<DiagnosticsLog>> DiagnosticsLog::start(DiagnosticsLogOptions options) {
  auto channel = std::make_shared<Channel>();
  channel->file = std::move(options.file);
  channel->pid = options.process_id;
  channel->clock = options.clock ? options.clock : &system_clock();
  channel->before_write = std::move(options.before_write);
  channel->name_current_thread = options.name_current_thread;
  channel->append_to_file = options.append_to_file;
  channel->lock_writers = options.lock_writers;
  try {
    // A raw pointer is enough: the log's destructor joins the thread before it gives up the
    // channel.
    channel->writer = std::thread([raw = channel.get()] { raw->run(); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return std::unique_ptr<DiagnosticsLog>(new DiagnosticsLog(std::move(channel)));
}

// Sets closed under the mutex so the writer cannot miss the change between testing its condition
// and going to sleep. The join then waits for the remaining entries to be handled, so destruction
// can take as long as their writes.
DiagnosticsLog::~DiagnosticsLog() {
  {
    std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
  }
  channel_->ready.notify_all();
  if (channel_->writer.joinable()) channel_->writer.join();
}

const fs::path& DiagnosticsLog::file() const { return channel_->file; }

void DiagnosticsLog::write(std::string_view level, std::string_view message) {
  // The time is read on the calling thread, so a line shows when it was logged, not when it
  // reached the disk.
  std::string line = diagnostics_prefix(channel_->clock->wall_now(), level, channel_->pid);
  line += limit_diagnostics_message(message);
  line += '\n';
  channel_->offer(Record{std::move(line)});
}

void DiagnosticsLog::flush(std::chrono::milliseconds max_wait) {
  // Fixed before the request is offered, so time spent getting into the queue counts towards
  // max_wait.
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  // The queued request shares ownership of the promise, so the writer can still fulfil it after
  // this call has timed out and returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> acknowledged = done->get_future();
  if (!channel_->offer(FlushRequest{std::move(done)})) return;
  acknowledged.wait_until(deadline);
}

namespace {

// Set once by the first successful start and never cleared; deliberately leaked so the writer
// outlives static destruction at exit.
std::atomic<DiagnosticsLog*> g_process_log{nullptr};
std::mutex g_start_mutex;
std::terminate_handler g_previous_terminate = nullptr;
// Written once, before the log is published in g_process_log.
std::string (*g_capture_backtrace)() = nullptr;

void on_native_fault(const std::string& description) { report_panic(description); }

// An exception_ptr gives no direct access to its object, so the exception is rethrown here and
// caught by type. A std::runtime_error("disk") yields "uncaught exception: disk".
std::string describe_current_exception() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("uncaught exception: ") + e.what();
  } catch (...) {
    return "uncaught exception of unknown type";
  }
}

// Records the failure before calling the earlier handler, which may end the process. The abort
// covers a missing handler or one that returns, since a terminate handler must not return.
[[noreturn]] void diagnostics_panic_hook() {
  report_panic(describe_current_exception());
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

void start_diagnostics_log(std::string_view tag, const Result<std::string>& executable_path,
                           std::uint32_t process_id, const DiagnosticsServices& services) {
  if (!executable_path) {
    std::fprintf(stderr, "Cannot locate diagnostic log: %s\n",
                 executable_path.error().message.c_str());
    return;
  }
  std::lock_guard lock(g_start_mutex);
  // Tested under the mutex, so of two threads starting together only one creates a log. A failed
  // start leaves the pointer null, and a later call can try again.
  if (g_process_log.load()) return;
  auto log = DiagnosticsLog::start(
      DiagnosticsLogOptions{diagnostics_log_path(path_from_utf8(*executable_path), tag),
                            process_id, nullptr, {}, services.name_current_thread,
                            services.append_to_file, services.lock_writers});
  if (!log) {
    std::fprintf(stderr, "Cannot start diagnostic writer: %s\n", log.error().message.c_str());
    return;
  }
  g_capture_backtrace = services.capture_backtrace;
  // Published before the hooks are installed, because report_panic does nothing until it finds a
  // log.
  g_process_log.store(std::move(*log).release());
  g_previous_terminate = std::set_terminate(diagnostics_panic_hook);
  if (services.install_fatal_fault_handler) services.install_fatal_fault_handler(on_native_fault);
  // The start mutex is still held, but writing a line takes only the channel's mutex, so this does
  // not deadlock.
  write_diagnostics_line(log_level::start, diagnostics_header_message());
}

void write_diagnostics_line(std::string_view level, std::string_view message) {
  if (DiagnosticsLog* log = g_process_log.load()) log->write(level, message);
}

void flush_diagnostics_log(std::chrono::milliseconds max_wait) {
  if (DiagnosticsLog* log = g_process_log.load()) log->flush(max_wait);
}

bool diagnostics_log_started() { return g_process_log.load() != nullptr; }

// Builds the backtrace on the calling thread, then queues and flushes the record. The description
// comes first, so when the message limit cuts a long record, the end of the backtrace goes first.
void report_panic(std::string_view description) {
  // The log's publication also publishes the backtrace service stored before it.
  if (!g_process_log.load()) return;
  std::string message(description);
  message += '\n';
  message += g_capture_backtrace ? g_capture_backtrace() : "backtrace: unavailable";
  write_diagnostics_line(log_level::panic, message);
  flush_diagnostics_log(kDiagnosticsFinalFlushWait);
}

}  // namespace quellmark
