// quellmark.exe on the virtual display with a Process Priority rule for a running Notepad. Wine
// lacks IsProcessCritical and GetProcessInformation, so the process gate refuses Notepad like
// every other process: the program says once why it changes nothing, the page and the process
// list tell the reason, and the watchdog, left behind by a killed program, ends cleanly.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "observation/process_snapshot.h"
#include "platform/windows/offscreen_png.h"
#include "ui/shell/frame.h"
#include "ui/pages/process_list/process_list_views.h"
#include "windows/support/child_process.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using testing::xdotool;

constexpr const char* kPlanListError = "PowerEnumerate failed at index 0 with error code 120.";

// The first child of `parent` named quellmark.exe: the recovery watchdog.
std::optional<DWORD> watchdog_of(DWORD parent) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::optional<DWORD> found;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"quellmark.exe") == 0)
      found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

class ProgramRefusals : public testing::ProgramFlow {
 protected:
  void SetUp() override {
    ASSERT_TRUE(notepad_.started());
    std::string settings = saved();
    const std::string off = "\n[process_priority]\nenabled = false\n";
    const std::size_t section = settings.find(off);
    ASSERT_NE(section, std::string::npos);
    settings.replace(section, off.size(), "\n[process_priority]\nenabled = true\n");
    const std::size_t rules = settings.find("\nexclusions = []\n", section);
    ASSERT_NE(rules, std::string::npos);
    settings.replace(rules, 17,
                     "\nexclusions = [{ enabled = true, executable_path = "
                     "'C:\\windows\\notepad.exe', process_foreground_priority = 'high', "
                     "process_background_priority = 'high' }]\n");
    testing::write_file(program_.settings_file(), settings);
    testing::ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice());
  }

  // The window as it is now, kept beside the test program for a person to look at.
  void keep_shot(const std::wstring& name) {
    const auto shot = testing::client_shot(window_);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(platform::windows::write_png(testing::shots_folder() / (name + L".png"), *shot));
  }

  testing::ChildProcess notepad_{L"C:\\windows\\notepad.exe"};
};

TEST_F(ProgramRefusals, NotepadIsRefusedWithItsReasonAndTheWatchdogEndsCleanly) {
  // The saved rule stays as it was written.
  EXPECT_NE(saved().find("notepad.exe"), std::string::npos);
  const double bright = testing::client_brightness(window_);

  // Process Priority's entry is inside its group, which opens with its first click.
  ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::PriorityControl)));
  ASSERT_TRUE(click(shown(Page::PriorityControl), nav_entry_id(Page::ProcessPriority)));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  keep_shot(L"refusals-process-priority");
  // The finding is written once to the diagnostics log, however many cycles met it since.
  const std::string diagnostics =
      testing::read_file(program_.log());
  const std::string missing(kProcessGateCallsMissingMessage);
  const std::size_t told = diagnostics.find(missing);
  ASSERT_NE(told, std::string::npos) << diagnostics;
  EXPECT_EQ(told, diagnostics.rfind(missing)) << diagnostics;
  const std::size_t line = diagnostics.rfind('\n', told);
  EXPECT_NE(diagnostics.find("[INFO] pid=", line == std::string::npos ? 0 : line),
            std::string::npos)
      << diagnostics;
  EXPECT_LT(diagnostics.find("[INFO] pid=", line == std::string::npos ? 0 : line), told)
      << diagnostics;

  // The process list asks for the plans, and Wine's refusal comes up first.
  ASSERT_TRUE(click(shown(Page::ProcessPriority), nav_entry_id(Page::ProcessList)));
  double dim = 0;
  ASSERT_TRUE(dims(bright, dim));
  const testing::ShownWindow refusal =
      shown(Page::ProcessList, [](AppState& s) { s.status = kPlanListError; });
  ASSERT_TRUE(click(refusal, exit_prompt_button_id("common.done")));
  ASSERT_TRUE(cleared(dim));
  const auto hide = testing::widget_in_window(window_, shown(Page::ProcessList),
                                              "process_list.filter.hide_inaccessible");
  ASSERT_TRUE(hide);
  ASSERT_TRUE(click_at({hide->x + 9, hide->center().y}));
  const auto body = testing::widget_in_window(window_, shown(Page::ProcessList), "process_list.body");
  ASSERT_TRUE(body);
  ASSERT_TRUE(click_at({body->x + 140, body->y + 15}));
  ASSERT_TRUE(xdotool("type --delay 50 notepad"));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  keep_shot(L"refusals-process-list");

  // Killed, the program leaves its watchdog to restore what it journaled: here nothing.
  const auto watchdog = watchdog_of(GetProcessId(process_.get()));
  ASSERT_TRUE(watchdog);
  HANDLE helper = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *watchdog);
  ASSERT_NE(helper, nullptr);
  ASSERT_TRUE(TerminateProcess(process_.get(), 9));
  EXPECT_EQ(WaitForSingleObject(helper, 20000), WAIT_OBJECT_0);
  DWORD code = 259;
  EXPECT_TRUE(GetExitCodeProcess(helper, &code));
  CloseHandle(helper);
  EXPECT_EQ(code, 0u);
  const std::string recovery =
      testing::read_file(program_.exe.parent_path() / "quellmark-recovery.log");
  std::printf("%s", recovery.c_str());
  EXPECT_NE(recovery.find("Crash recovery found nothing journaled to restore."),
            std::string::npos)
      << recovery;
  EXPECT_NE(recovery.find("Recovery helper finished restoration."), std::string::npos)
      << recovery;
  EXPECT_EQ(recovery.find("Crash recovery failed"), std::string::npos) << recovery;
}

}  // namespace
}  // namespace quellmark
