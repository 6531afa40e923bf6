// Several processes writing one diagnostics log at once, as two starts of the program at the same
// moment, or a watchdog and its replacement, do: each child of this test is a process that
// starts the process-wide log with the services the program hands it and writes long records.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics_log.h"
#include "platform/thread.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "windows/support/log_lines.h"
#include "windows/support/test_roles.h"

namespace quellmark {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

constexpr wchar_t kLogWriter[] = L"QUELLMARK_TEST_LOG_WRITER";
constexpr int kRecordsPerWriter = 60;

// Records of many lengths, some longer than a page, so that the writes of the processes overlap;
// all of them together stay below the size at which the log is moved aside.
std::string record_text(const std::string& writer, int index) {
  const std::size_t length = static_cast<std::size_t>(index % 5) * 1500 + 1;
  return "writer " + writer + " record " + std::to_string(index) + " " +
         std::string(length, writer.empty() ? '?' : writer[0]);
}

// The child: "{folder}|{writer letter}". It waits for the word on its standard input, so that
// every writer begins at the same moment, writes its records, and ends.
[[noreturn]] void write_records(const std::wstring& role) {
  const std::size_t bar = role.find(L'|');
  const std::string folder = to_utf8(role.substr(0, bar));
  const std::string writer = to_utf8(role.substr(bar + 1));
  start_diagnostics_log(kDiagnosticsLogTag, folder + "\\quellmark.exe", GetCurrentProcessId(),
                        platform::diagnostics_services());
  auto streams = platform::windows::standard_streams();
  char go = 0;
  if (!streams.input.read(&go, 1)) ExitProcess(3);
  for (int i = 0; i < kRecordsPerWriter; ++i) {
    write_diagnostics_line(log_level::info, record_text(writer, i));
    // The channel holds 32 records; waiting for the writer now and then loses none.
    if (i % 8 == 7) flush_diagnostics_log();
  }
  flush_diagnostics_log();
  ExitProcess(0);
}

// Runs before main, so the role never reaches the test runner.
const bool kLogWriterRole = [] {
  if (const std::wstring role = testing::environment(kLogWriter); !role.empty())
    write_records(role);
  return false;
}();

TEST(DiagnosticsWriters, ProcessesWritingOneLogAtOnceLeaveEveryRecordWhole) {
  testing::TempDir dir("log-writers");
  const std::vector<std::string> writers = {"a", "b", "c", "d"};
  std::vector<std::unique_ptr<platform::ChildProcess>> children;
  std::vector<std::unique_ptr<platform::ByteWriter>> inputs;
  for (const std::string& writer : writers) {
    children.push_back(
        testing::start_role(kLogWriter, dir.path().wstring() + L"|" + to_wide(writer)));
    ASSERT_TRUE(children.back());
    inputs.push_back(children.back()->take_input());
    ASSERT_TRUE(inputs.back());
  }
  for (auto& input : inputs) {
    ASSERT_TRUE(input->write_all("g"));
    ASSERT_TRUE(input->flush());
  }
  for (auto& child : children) {
    std::optional<std::uint32_t> code;
    for (int i = 0; i < 600 && !code; ++i) {
      auto polled = child->poll_exit();
      ASSERT_TRUE(polled);
      code = *polled;
      if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(code) << "a writer did not end";
    EXPECT_EQ(*code, 0u);
  }

  // Every line is one whole record: a prefix, and a text that one writer wrote.
  const testing::LogLines lines =
      testing::read_log_lines(testing::read_file(dir / "quellmark-diagnostics.log"));
  EXPECT_EQ(lines.broken.size(), 0u);
  std::multiset<std::string> found;
  for (const testing::LogRecord& record : lines.records) found.insert(record.message);
  std::multiset<std::string> expected;
  for (const std::string& writer : writers) {
    expected.insert(diagnostics_header_message());
    for (int i = 0; i < kRecordsPerWriter; ++i) expected.insert(record_text(writer, i));
  }
  ASSERT_FALSE(std::filesystem::exists(dir / "quellmark-diagnostics.previous.log"));
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_TRUE(found == expected) << "some record was cut, written over or lost";
}

}  // namespace
}  // namespace quellmark
