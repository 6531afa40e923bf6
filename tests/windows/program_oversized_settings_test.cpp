// quellmark.exe started beside a settings file with a text or a list far longer than any use: a
// megabyte plan GUID in a By Time rule, a megabyte start time, half a million saved colours. The
// program refuses the file with the place of the value, keeps it as it was, and its window comes
// up and answers on the defaults.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/windows/offscreen_png.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

std::string list_of(const std::string& element, std::size_t count) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) list += ", ";
    list += element;
  }
  return list + "]";
}

TEST(ProgramOversizedSettings, IsRefusedWhereTheValueStandsAndTheWindowAnswers) {
  const std::string mb(1 << 20, 'g');
  const struct {
    const char* name;
    testing::SettingsLines lines;
    std::string at;  // the text that starts the refused value's line
    std::string message;
  } cases[] = {
      {"1 MB By Time plan",
       {{"end_time = \"08:00\"", "end_time = \"08:00\"\npower_plan_guid = \"" + mb + "\""}},
       "power_plan_guid = ",
       "invalid length 1048576, expected a GUID (characters) of at most 128"},
      {"1 MB start time",
       {{"start_time = \"22:00\"", "start_time = \"" + mb + "\""}},
       "start_time = ",
       "invalid length 1048576, expected a time (characters) of at most 64"},
      {"500,000 saved colours",
       {{"custom_colors = []", "custom_colors = " + list_of("16777215", 500'000)}},
       "custom_colors = ",
       "invalid length 500000, expected a list of at most 64 colours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramCopy program(c.lines);
    const std::string written = testing::read_file(program.settings_file());
    const std::size_t line_at = written.find("\n" + c.at);
    ASSERT_NE(line_at, std::string::npos);
    const std::size_t line =
        2 + static_cast<std::size_t>(std::count(written.begin(), written.begin() + line_at, '\n'));
    const std::string located = "settings.toml: TOML parse error at line " + std::to_string(line) +
                                ", column " + std::to_string(c.at.size() + 1);

    platform::windows::UniqueHandle process =
        testing::start_program(program.exe, L"", program.output());
    ASSERT_TRUE(process);
    const HWND window = testing::find_program_window(GetProcessId(process.get()));
    ASSERT_NE(window, nullptr);
    // The refusal is the start's first problem, told in the log and over Home.
    const std::string notice = testing::startup_notice(program.log());
    EXPECT_EQ(notice.rfind("Failed to parse ", 0), 0u) << notice;
    EXPECT_NE(notice.find(located), std::string::npos) << notice << "\nwanted " << located;
    const std::string log = testing::read_file(program.log());
    EXPECT_NE(log.find(c.message), std::string::npos) << log.substr(0, 2000);
    EXPECT_LT(log.size(), 64u * 1024) << "the value is quoted short";

    // The window keeps answering while its notice is drawn.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    DWORD_PTR answer = 0;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program ended";
    if (const auto shot = testing::client_shot(window)) {
      std::string name = std::string("oversized-") + c.name;
      std::replace(name.begin(), name.end(), ' ', '-');
      EXPECT_TRUE(platform::windows::write_png(
          testing::shots_folder() / platform::windows::to_wide(name + ".png"), *shot));
    }

    EXPECT_TRUE(testing::exit_through_prompt(window, process.get()));
    EXPECT_EQ(testing::read_file(program.settings_file()), written) << "the file was rewritten";
  }
}

}  // namespace
}  // namespace quellmark
