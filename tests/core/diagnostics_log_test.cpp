#include "core/diagnostics_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

using namespace std::chrono;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class FixedClock final : public Clock {
 public:
  Instant now() const override { return Instant{}; }
  WallTime wall_now() const override {
    return WallTime(duration_cast<system_clock::duration>(
        (sys_days(2026y / December / 21) + hours(11) + milliseconds(5)).time_since_epoch()));
  }
};

std::unique_ptr<DiagnosticsLog> start_log(const std::filesystem::path& file,
                                          const Clock* clock = nullptr,
                                          std::function<void()> before_write = {}) {
  auto log = DiagnosticsLog::start({file, 77, clock, std::move(before_write)});
  EXPECT_TRUE(log);
  return std::move(log).value();
}

TEST(DiagnosticsLog, LineFormat) {
  TempDir dir;
  FixedClock clock;
  auto log = start_log(dir / "quellmark-diagnostics.log", &clock);
  log->write(log_level::start, diagnostics_header_message());
  log->write(log_level::error, "Something failed.");
  log->flush();
  EXPECT_EQ(read_file(dir / "quellmark-diagnostics.log"),
            "2026-12-21T11:00:00.005+00:00 [START] pid=77 Quellmark 0.9.1-alpha (windows, x86_64)\n"
            "2026-12-21T11:00:00.005+00:00 [ERROR] pid=77 Something failed.\n");
}

TEST(DiagnosticsLog, RealClockPrefixMatchesRfc3339) {
  TempDir dir;
  auto log = start_log(dir / "x.log");
  log->write(log_level::info, "hello");
  log->flush();
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00 \[INFO\] pid=77 hello\n)");
  EXPECT_TRUE(std::regex_match(read_file(dir / "x.log"), line)) << read_file(dir / "x.log");
}

TEST(DiagnosticsLog, MessagesAreCutAtACharacterBoundary) {
  const std::string exact(kDiagnosticsMessageLimit, 'a');
  EXPECT_EQ(limit_diagnostics_message(exact), exact);

  const std::string over(kDiagnosticsMessageLimit + 1, 'a');
  EXPECT_EQ(limit_diagnostics_message(over),
            std::string(kDiagnosticsMessageLimit, 'a') + "\n[truncated]");

  // A three-byte character that starts two bytes before the limit straddles it.
  std::string straddling(kDiagnosticsMessageLimit - 2, 'b');
  straddling +=
      "\xE5\xBF\xAB"
      "tail";
  EXPECT_EQ(limit_diagnostics_message(straddling),
            std::string(kDiagnosticsMessageLimit - 2, 'b') + "\n[truncated]");

  TempDir dir;
  auto log = start_log(dir / "x.log");
  log->write(log_level::info, over);
  log->flush();
  const std::string written = read_file(dir / "x.log");
  ASSERT_GT(written.size(), 13u);
  EXPECT_EQ(written.substr(written.size() - 13), "\n[truncated]\n");
}

TEST(DiagnosticsLog, RotatesBeforeALineWouldPassTheLimit) {
  TempDir dir;
  FixedClock clock;
  const auto file = dir / "quellmark-diagnostics.log";
  const auto previous = dir / "quellmark-diagnostics.previous.log";
  EXPECT_EQ(diagnostics_previous_path(file), previous);

  const std::string prefix = diagnostics_prefix(clock.wall_now(), log_level::info, 77);
  const std::string old_content(1048000, 'o');
  auto log = start_log(file, &clock);

  // 500 bytes still fit: appended.
  write_file(file, old_content);
  log->write(log_level::info, std::string(500 - prefix.size() - 1, 'x'));
  log->flush();
  EXPECT_EQ(std::filesystem::file_size(file), 1048500u);
  EXPECT_FALSE(std::filesystem::exists(previous));

  // 600 bytes do not: the file moves aside (replacing an older one) and the line starts anew.
  write_file(file, old_content);
  write_file(previous, "older previous");
  const std::string message(600 - prefix.size() - 1, 'y');
  log->write(log_level::info, message);
  log->flush();
  EXPECT_EQ(read_file(previous), old_content);
  EXPECT_EQ(read_file(file), prefix + message + "\n");
}

TEST(DiagnosticsLog, RotationWithoutAPreviousFile) {
  TempDir dir;
  const auto file = dir / "t.log";
  write_file(file, std::string(kDiagnosticsFileLimit, 'o'));
  auto log = start_log(file);
  log->write(log_level::info, "next");
  log->flush();
  EXPECT_EQ(std::filesystem::file_size(dir / "t.previous.log"), kDiagnosticsFileLimit);
  EXPECT_NE(read_file(file).find("next\n"), std::string::npos);
}

// Two logs on one file, as two processes of the program write one: both cross the limit at
// their first line and again about a megabyte later. Each rotation happens once, so every line
// either writer wrote is still in the log or in the file moved aside, whole.
TEST(DiagnosticsLog, TwoWritersOfOneFileRotateWithoutLosingALine) {
  TempDir dir;
  const auto file = dir / "shared.log";
  const auto previous = dir / "shared.previous.log";
  write_file(file, std::string(kDiagnosticsFileLimit - 10, 'o'));
  constexpr int kLines = 1000;
  // About 1.4 MB in all: more than one file holds, less than the two hold together.
  const auto message = [](char writer, int index) {
    return std::string(1, writer) + std::to_string(index) + " " +
           std::string(300 + static_cast<std::size_t>(index % 8) * 100, writer);
  };
  {
    auto first = start_log(file);
    auto second = start_log(file);
    const auto feed = [&](DiagnosticsLog& log, char writer) {
      for (int i = 0; i < kLines; ++i) {
        log.write(log_level::info, message(writer, i));
        // The channel holds 32 records; waiting now and then drops none.
        if (i % 16 == 15) log.flush(seconds(10));
      }
      log.flush(seconds(10));
    };
    std::thread a([&] { feed(*first, 'a'); });
    std::thread b([&] { feed(*second, 'b'); });
    a.join();
    b.join();
  }
  ASSERT_TRUE(std::filesystem::exists(previous));
  EXPECT_LE(std::filesystem::file_size(file), kDiagnosticsFileLimit);
  EXPECT_LE(std::filesystem::file_size(previous), kDiagnosticsFileLimit);

  std::multiset<std::string> found;
  std::size_t torn = 0;
  const std::string prefix_end = "] pid=77 ";
  for (const auto& part : {previous, file}) {
    const std::string content = read_file(part);
    for (std::size_t at = 0; at < content.size();) {
      std::size_t end = content.find('\n', at);
      if (end == std::string::npos) end = content.size();
      const std::string line = content.substr(at, end - at);
      at = end + 1;
      if (line.find_first_not_of('o') == std::string::npos) continue;  // what was there before
      const std::size_t body = line.find(prefix_end);
      if (body == std::string::npos) {
        ++torn;
        continue;
      }
      found.insert(line.substr(body + prefix_end.size()));
    }
  }
  std::multiset<std::string> expected;
  for (int i = 0; i < kLines; ++i) {
    expected.insert(message('a', i));
    expected.insert(message('b', i));
  }
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_TRUE(found == expected) << "a line was lost or cut";
}

// A lock another writer keeps too long: the line is still written, after one wait, and the file
// is not moved aside behind that writer's back. Once the lock is had again, the log rotates.
std::mutex g_lock_mutex;
std::vector<milliseconds> g_asked_patience;
bool g_lock_free = false;
std::unique_ptr<DiagnosticsWriterLock> scripted_lock(const std::filesystem::path&,
                                                     milliseconds patience) {
  std::lock_guard guard(g_lock_mutex);
  g_asked_patience.push_back(patience);
  if (!g_lock_free) return nullptr;
  return std::make_unique<DiagnosticsWriterLock>();
}

TEST(DiagnosticsLog, ALockHeldElsewhereCostsOneWaitAndMovesNothing) {
  TempDir dir;
  const auto file = dir / "held.log";
  const std::string full(kDiagnosticsFileLimit, 'o');
  write_file(file, full);
  DiagnosticsLogOptions options;
  options.file = file;
  options.lock_writers = scripted_lock;
  auto log = DiagnosticsLog::start(std::move(options));
  ASSERT_TRUE(log);
  (*log)->write(log_level::info, "one");
  (*log)->write(log_level::info, "two");
  (*log)->flush(seconds(5));
  EXPECT_FALSE(std::filesystem::exists(dir / "held.previous.log"));
  const std::string held = read_file(file);
  EXPECT_EQ(held.substr(0, full.size()), full);
  EXPECT_NE(held.find("one\n"), std::string::npos);
  EXPECT_NE(held.find("two\n"), std::string::npos);

  {
    std::lock_guard guard(g_lock_mutex);
    g_lock_free = true;
  }
  (*log)->write(log_level::info, "three");
  (*log)->write(log_level::info, "four");
  (*log)->flush(seconds(5));
  EXPECT_EQ(read_file(dir / "held.previous.log"), held);
  EXPECT_NE(read_file(file).find("three\n"), std::string::npos);
  std::lock_guard guard(g_lock_mutex);
  EXPECT_EQ(g_asked_patience, (std::vector<milliseconds>{kDiagnosticsLockPatience, milliseconds(0),
                                                         milliseconds(0),
                                                         kDiagnosticsLockPatience}));
}

// A writer held on a gate stands in for a stalled disk.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  std::atomic<int> entered{0};
  void wait() {
    ++entered;
    std::unique_lock lock(mutex);
    opened_cv.wait(lock, [&] { return opened; });
  }
  void open() {
    {
      std::lock_guard lock(mutex);
      opened = true;
    }
    opened_cv.notify_all();
  }
};

TEST(DiagnosticsLog, FullChannelDropsRecordsWithoutBlocking) {
  TempDir dir;
  Gate gate;
  auto log = start_log(dir / "x.log", nullptr, [&] { gate.wait(); });
  log->write(log_level::info, "first");  // taken by the writer, which then stalls
  while (gate.entered.load() == 0)
    std::this_thread::yield();

  const auto started = steady_clock::now();
  for (int i = 0; i < 100; ++i)
    log->write(log_level::info, "r" + std::to_string(i));
  EXPECT_LT(steady_clock::now() - started, milliseconds(100));

  // A flush cannot even be queued now and returns at once.
  const auto flush_started = steady_clock::now();
  log->flush();
  EXPECT_LT(steady_clock::now() - flush_started, milliseconds(100));

  gate.open();
  log.reset();  // drains what was queued, then ends the writer
  const std::string written = read_file(dir / "x.log");
  EXPECT_NE(written.find("first\n"), std::string::npos);
  EXPECT_NE(written.find("r31\n"), std::string::npos);  // 32 waited in the channel
  EXPECT_EQ(written.find("r32\n"), std::string::npos);  // the rest were dropped
}

TEST(DiagnosticsLog, FlushGivesUpAfterItsWait) {
  TempDir dir;
  Gate gate;
  auto log = start_log(dir / "x.log", nullptr, [&] { gate.wait(); });
  log->write(log_level::info, "stuck");
  while (gate.entered.load() == 0)
    std::this_thread::yield();
  const auto started = steady_clock::now();
  log->flush();
  const auto waited = steady_clock::now() - started;
  EXPECT_GE(waited, milliseconds(190));
  EXPECT_LT(waited, milliseconds(1500));
  gate.open();
}

TEST(DiagnosticsLog, FileErrorsKeepTheWriterRunning) {
  TempDir dir;
  // The log path is a directory: appending fails, and the writer carries on.
  std::filesystem::create_directories(dir / "busy.log");
  auto log = start_log(dir / "busy.log");
  log->write(log_level::info, "lost");
  log->flush();
  log->write(log_level::info, "also lost");
  log->flush();
  SUCCEED() << "no crash";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "busy.log"));
}

TEST(DiagnosticsLog, PathsSitBesideTheExecutable) {
  const auto exe = path_from_utf8("C:/Tools/Quellmark/quellmark.exe");
  EXPECT_EQ(diagnostics_log_path(exe, kRecoveryLogTag),
            path_from_utf8("C:/Tools/Quellmark/quellmark-recovery.log"));
}

// Stand-ins for what the program entry hands the log.
std::mutex g_named_mutex;
std::vector<std::string> g_named_threads;
void record_thread_name(std::string_view name) {
  std::lock_guard lock(g_named_mutex);
  g_named_threads.emplace_back(name);
}
std::string handed_backtrace() { return "backtrace: handed in by the entry"; }
int g_fault_handlers_installed = 0;
void count_fault_handler(void (*)(const std::string&)) { ++g_fault_handlers_installed; }

TEST(DiagnosticsLog, WriterNamesItsThreadThroughTheHandedService) {
  TempDir dir;
  DiagnosticsLogOptions options;
  options.file = dir / "named.log";
  options.name_current_thread = record_thread_name;
  auto log = DiagnosticsLog::start(std::move(options));
  ASSERT_TRUE(log);
  (*log)->write(log_level::info, "hello");
  (*log)->flush(seconds(5));
  std::lock_guard lock(g_named_mutex);
  EXPECT_EQ(g_named_threads, std::vector<std::string>{"quellmark-diagnostics"});
}

// A stand-in for the system's append: what each call was handed; a call whose bytes contain
// "refused" fails.
std::mutex g_appended_mutex;
std::vector<std::string> g_appended;
Result<void> record_append(const std::filesystem::path&, std::string_view bytes) {
  std::lock_guard lock(g_appended_mutex);
  g_appended.emplace_back(bytes);
  if (bytes.find("refused") != std::string_view::npos) return fail("the disk said no");
  return {};
}

// Another process may append to the same file between any two writes: each record is handed
// over whole, prefix to line break, in one append, and a refused one leaves the writer going.
TEST(DiagnosticsLog, EachRecordIsOneAppendThroughTheHandedService) {
  TempDir dir;
  FixedClock clock;
  DiagnosticsLogOptions options;
  options.file = dir / "appended.log";
  options.process_id = 77;
  options.clock = &clock;
  options.append_to_file = record_append;
  auto log = DiagnosticsLog::start(std::move(options));
  ASSERT_TRUE(log);
  const std::string long_message(kDiagnosticsMessageLimit + 10, 'z');
  (*log)->write(log_level::error, "first");
  (*log)->write(log_level::info, "refused");
  (*log)->write(log_level::info, long_message);
  (*log)->flush(seconds(5));

  const std::string prefix = "2026-12-21T11:00:00.005+00:00 ";
  std::lock_guard lock(g_appended_mutex);
  EXPECT_EQ(g_appended, (std::vector<std::string>{
                            prefix + "[ERROR] pid=77 first\n",
                            prefix + "[INFO] pid=77 refused\n",
                            prefix + "[INFO] pid=77 " + limit_diagnostics_message(long_message) +
                                "\n",
                        }));
  // The handed service writes the file, not the library's own append.
  EXPECT_FALSE(std::filesystem::exists(dir / "appended.log"));
}

// The process-wide log and its fault hook run in a child process so their once-only state does
// not leak into other tests.
TEST(DiagnosticsLogDeathTest, FaultOnAThreadLeavesAPanicRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir("panic-record");
  const std::string exe = path_to_utf8(dir / "quellmark.exe");
  const DiagnosticsServices services{record_thread_name, handed_backtrace, count_fault_handler};
  EXPECT_DEATH(
      {
        start_diagnostics_log(kDiagnosticsLogTag, exe, 9, services);
        // No second header, no second hook.
        start_diagnostics_log(kDiagnosticsLogTag, exe, 9, services);
        if (g_fault_handlers_installed != 1) write_diagnostics_line(log_level::info, "hooks twice");
        std::thread([] { throw std::runtime_error("worker exploded"); }).join();
      },
      "");
  const std::string written = read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(written.find("[START] pid=9 Quellmark 0.9.1-alpha (windows, x86_64)\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("[START]"), written.rfind("[START]")) << written;
  EXPECT_EQ(written.find("hooks twice"), std::string::npos) << written;
  EXPECT_NE(written.find("[PANIC] pid=9 uncaught exception: worker exploded\n"
                         "backtrace: handed in by the entry\n"),
            std::string::npos)
      << written;
}

TEST(DiagnosticsLogDeathTest, WithoutABacktraceServiceThePanicSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir("panic-without-services");
  const std::string exe = path_to_utf8(dir / "quellmark.exe");
  EXPECT_DEATH(
      {
        start_diagnostics_log(kDiagnosticsLogTag, exe, 4, DiagnosticsServices{});
        std::thread([] { throw std::runtime_error("no frames"); }).join();
      },
      "");
  const std::string written = read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(written.find("[PANIC] pid=4 uncaught exception: no frames\nbacktrace: unavailable\n"),
            std::string::npos)
      << written;
}

TEST(DiagnosticsLogDeathTest, UnlocatableExecutableLeavesLoggingOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_diagnostics_log(kDiagnosticsLogTag, fail("no module"), 1, DiagnosticsServices{});
        write_diagnostics_line(log_level::info, "ignored");
        flush_diagnostics_log();
        std::exit(diagnostics_log_started() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "Cannot locate diagnostic log: no module");
}

}  // namespace
}  // namespace quellmark
