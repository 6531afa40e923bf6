// The program started through names that spell its file differently from how it names itself:
// the watchdog it starts through the launcher must still be taken for its own, so crash
// protection is on.

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/child_process.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "test_paths.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using platform::windows::names_same_file;
using platform::windows::to_utf8;
using platform::windows::to_wide;
using platform::windows::UniqueHandle;

std::wstring upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// A folder `link` that names `target`: a link this system makes, else the build's own fixture.
// Empty when neither is there.
struct LinkedFolder {
  fs::path target;
  fs::path link;
};
LinkedFolder linked_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked", ec);
  if (!ec) return {dir / "real", dir / "linked"};
  const fs::path fixture = to_wide(QUELLMARK_LINK_FIXTURE);
  if (!fs::is_directory(fixture / "linked-folder")) return {};
  for (const auto& entry : fs::directory_iterator(fixture / "folder")) fs::remove_all(entry.path());
  return {fixture / "folder", fixture / "linked-folder"};
}

TEST(ProgramPaths, NamesOfOneFileAreTheSameFileAndOthersAreNot) {
  testing::TempDir dir;
  const LinkedFolder folder = linked_folder(dir.path());
  ASSERT_FALSE(folder.target.empty()) << "no folder link to test with";
  const fs::path file = folder.target / "quellmark.exe";
  testing::write_file(file, "image");
  testing::write_file(folder.target / "copy.exe", "image");
  fs::create_directories(folder.target / "sub");
  // The \\?\ form takes backslashes only.
  const std::wstring plain = fs::path(file).make_preferred().wstring();
  struct Case {
    const char* name;
    std::wstring other;
    bool same;
  };
  const Case cases[] = {
      {"the same text", plain, true},
      {"another letter case", upper(plain), true},
      {"with .. segments", (folder.target / "sub" / ".." / "quellmark.exe").wstring(), true},
      {"in the \\\\?\\ form", L"\\\\?\\" + plain, true},
      {"through a link to its folder", (folder.link / "quellmark.exe").wstring(), true},
      {"a copy with the same bytes", (folder.target / "copy.exe").wstring(), false},
      {"a file that is not there", (folder.target / "absent.exe").wstring(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_same_file(c.other, plain), c.same) << c.name << ": " << to_utf8(c.other);
    EXPECT_EQ(names_same_file(plain, c.other), c.same) << c.name << ": " << to_utf8(c.other);
  }
}

// The program copied into `folder` with the quiet settings, started as `started`, its window
// waited for and closed through the exit prompt; its diagnostics log.
std::string run_started_as(const fs::path& folder, const fs::path& started) {
  testing::ProgramCopy quiet;
  fs::copy_file(quiet.exe, folder / "quellmark.exe", fs::copy_options::overwrite_existing);
  fs::copy_file(quiet.settings_file(), folder / "settings.toml",
                fs::copy_options::overwrite_existing);
  UniqueHandle process = testing::start_program(started);
  if (!process) return {};
  HWND window = testing::find_program_window(GetProcessId(process.get()));
  if (window == nullptr) {
    ADD_FAILURE() << "the program's window did not appear";
    TerminateProcess(process.get(), 1);
    return {};
  }
  EXPECT_TRUE(testing::exit_through_prompt(window, process.get()));
  return testing::read_file(folder / "quellmark-diagnostics.log");
}

TEST(ProgramPaths, StartedThroughAnotherNameItsCrashProtectionIsOn) {
  testing::TempDir dir;
  const LinkedFolder folder = linked_folder(dir.path());
  ASSERT_FALSE(folder.target.empty()) << "no folder link to test with";
  fs::create_directories(folder.target / "sub");
  struct Case {
    const char* name;
    fs::path started;
  };
  const Case cases[] = {
      {"through a link to its folder", folder.link / "quellmark.exe"},
      {"through .. segments", folder.target / "sub" / ".." / "quellmark.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder.target / "quellmark-diagnostics.log");
    fs::remove(folder.target / "quellmark-recovery.log");
    const std::string log = run_started_as(folder.target, c.started);
    ASSERT_NE(log.find("Application exit completed."), std::string::npos) << log;
    EXPECT_EQ(log.find("Crash recovery protection is unavailable"), std::string::npos) << log;
    EXPECT_EQ(log.find("watchdog launcher"), std::string::npos) << log;
    // The watchdog ran and wrote its own log beside the program.
    EXPECT_TRUE(fs::exists(folder.target / "quellmark-recovery.log"));
  }
}

}  // namespace
}  // namespace quellmark
