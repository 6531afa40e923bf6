// quellmark.exe on the virtual display with a Process Priority rule for a running Notepad. Wine
// lacks IsProcessCritical and GetProcessInformation, so the process gate refuses Notepad like
// every other process: the program says once why it changes nothing, the page, its app picker
// and the process list tell the reason, and the watchdog, left behind by a killed program, ends
// cleanly.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "observation/process_lists.h"
#include "observation/process_snapshot.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/shell/frame.h"
#include "ui/tasks/process_jobs.h"
#include "ui/widgets/app_picker.h"
#include "ui/widgets/app_picker_overlay.h"
#include "ui/widgets/status_panel.h"
#include "windows/support/child_process.h"
#include "windows/support/listed_processes.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using testing::ShownWindow;
using testing::WindowPart;
using testing::xdotool;

constexpr const char* kPlanListError = "PowerEnumerate failed at index 0 with error code 120.";

// What the runtime publishes under Wine for the Process Priority rule: Notepad refused as
// unverifiable, and the gate's calls found missing.
void blocked(AppState& s) {
  RuntimeStatus status = s.snapshot.status ? *s.snapshot.status : RuntimeStatus{};
  status.process_priority.refusal = std::string(kCriticalProcessRefusal);
  s.snapshot.status = std::make_shared<const RuntimeStatus>(std::move(status));
  s.snapshot.status_generation = 1;
  s.snapshot.gate_calls_missing = true;
}

// The running apps as the program lists them, read here through the same loader.
void running_apps_loaded(AppState& s) {
  auto apps = load_running_apps(s.services->processes, {}, {});
  EXPECT_TRUE(apps) << (apps ? "" : apps.error());
  if (apps) s.running_apps = std::move(*apps);
}

// The process list with the filter off and "notepad" typed, over the machine's processes read
// through the program's own loader; `marked` may change the rows first.
std::function<void(AppState&)> listed(std::function<void(ProcessSnapshotEntry&)> marked = {}) {
  return [marked = std::move(marked)](AppState& s) {
    if (!testing::load_listed_processes(s, "notepad", marked)) return;
    ProcessListPageState& page = s.process_list_page;
    // The columns were fitted over every row when the filter went off, before the search.
    auto text = platform::windows::DWriteText::create("en-us");
    EXPECT_TRUE(text) << (text ? "" : text.error().message);
    page.search_text.clear();
    rebuild_process_rows(page, text ? text->get() : nullptr);
    page.search_text = "notepad";
    rebuild_process_rows(page, text ? text->get() : nullptr);
    EXPECT_EQ(page.display_rows.size(), 1u) << "Notepad alone matches";
  };
}

// The other process running `exe` than `program`: its recovery watchdog, which the program
// starts outside its own process tree (so not as its child).
std::optional<DWORD> watchdog_of(DWORD program, const std::filesystem::path& exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::optional<DWORD> found;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == program || _wcsicmp(entry.szExeFile, L"quellmark.exe") != 0)
      continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, image, &size) &&
        _wcsicmp(image, exe.wstring().c_str()) == 0)
      found = entry.th32ProcessID;
    CloseHandle(process);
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
  // The status panel is blocked with the gate's own words and says why nothing is changed; it no
  // longer looks as a panel that is only waiting.
  const ShownWindow refused = shown(Page::ProcessPriority, blocked);
  EXPECT_TRUE(testing::looks_as_described(window_, refused, ui::kStatusPanelSummaryId));
  EXPECT_TRUE(testing::looks_as_described(window_, refused, ui::kStatusPanelNoticeId));
  EXPECT_TRUE(
      testing::looks_unlike(window_, shown(Page::ProcessPriority), ui::kStatusPanelSummaryId));

  // Typed into Thread Priority's exclusion picker (Notepad is no exclusion there yet), Notepad's
  // name finds only a refused app: the open dropdown says so, over the page.
  ASSERT_TRUE(click(refused, nav_entry_id(Page::ThreadPriority)));
  ASSERT_TRUE(click(shown(Page::ThreadPriority), ui::kPrioritySearchId));
  ASSERT_TRUE(xdotool("type --delay 50 notepad"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  keep_shot(L"refusals-picker-open");
  const auto typed = [](AppState& s) {
    s.priority_pages.search = "notepad";
    running_apps_loaded(s);
  };
  const ShownWindow noted = shown(Page::ThreadPriority, typed);
  const auto size = testing::logical_client_size(window_);
  const auto field = testing::widget_in_window(window_, noted, ui::kPrioritySearchId);
  ASSERT_TRUE(size && field);
  const toolkit::Rectangle dropdown = ui::app_picker_dropdown_bounds(
      {field->x, field->y, std::min(field->width, ui::kAppPickerWidth), field->height}, *size, 0);
  // Where the note stands, in the dropdown's first lines, above its browse row.
  const WindowPart words{"note", {dropdown.x + 12, dropdown.y + 6, dropdown.width - 24, 14}};
  EXPECT_TRUE(testing::looks_unlike(window_, noted, words));
  ASSERT_TRUE(xdotool("key Escape"));
  // Closed, the page below the add row is as it was before anything was typed: the reason
  // pushed nothing down, and left nothing of itself behind.
  const auto add = testing::widget_in_window(window_, noted, ui::kPriorityAddId);
  const auto content = testing::widget_in_window(window_, noted, "page_content");
  ASSERT_TRUE(add && content);
  const WindowPart below{"below the add row",
                         {content->x, add->bottom() + 4, content->width, 120}};
  EXPECT_TRUE(testing::looks_as_described(window_, noted, below));
  EXPECT_TRUE(testing::looks_as_described(window_, shown(Page::ThreadPriority, running_apps_loaded),
                                          below));
  keep_shot(L"refusals-picker-closed");
  // The finding is written once to the diagnostics log, however many cycles met it since.
  const std::string diagnostics = testing::read_file(program_.log());
  const std::string missing(kProcessGateCallsMissingMessage);
  const std::size_t told = diagnostics.find(missing);
  ASSERT_NE(told, std::string::npos) << diagnostics;
  EXPECT_EQ(told, diagnostics.rfind(missing)) << diagnostics;
  const std::size_t line = diagnostics.rfind('\n', told);
  const std::size_t line_end = diagnostics.find('\n', told);
  std::printf("%s\n",
              diagnostics
                  .substr(line == std::string::npos ? 0 : line + 1,
                          line_end == std::string::npos ? std::string::npos : line_end - (line + 1))
                  .c_str());
  EXPECT_NE(diagnostics.find("[INFO] pid=", line == std::string::npos ? 0 : line),
            std::string::npos)
      << diagnostics;
  EXPECT_LT(diagnostics.find("[INFO] pid=", line == std::string::npos ? 0 : line), told)
      << diagnostics;

  // The process list asks for the plans, and Wine's refusal comes up first.
  ASSERT_TRUE(click(shown(Page::ThreadPriority), nav_entry_id(Page::ProcessList)));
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
  const auto body =
      testing::widget_in_window(window_, shown(Page::ProcessList), "process_list.body");
  ASSERT_TRUE(body);
  ASSERT_TRUE(click_at({body->x + 140, body->y + 15}));
  ASSERT_TRUE(xdotool("type --delay 50 notepad"));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  keep_shot(L"refusals-process-list");
  // Notepad's row says "Unverifiable", not "Access denied".
  const std::string status_cell = process_row_id(0) + ".status";
  EXPECT_TRUE(
      testing::looks_as_described(window_, shown(Page::ProcessList, listed()), status_cell));
  const ShownWindow denied =
      shown(Page::ProcessList, listed([](ProcessSnapshotEntry& row) { row.critical = kMarkNo; }));
  EXPECT_TRUE(testing::looks_unlike(window_, denied, status_cell));

  // Killed, the program leaves its watchdog to restore what it journaled: here nothing.
  const auto watchdog = watchdog_of(GetProcessId(process_.get()), program_.exe);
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
  EXPECT_NE(recovery.find("Crash recovery found nothing journaled to restore."), std::string::npos)
      << recovery;
  EXPECT_NE(recovery.find("Recovery helper finished restoration."), std::string::npos) << recovery;
  EXPECT_EQ(recovery.find("Crash recovery failed"), std::string::npos) << recovery;
}

}  // namespace
}  // namespace quellmark
