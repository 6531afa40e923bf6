// quellmark.exe on the virtual display, its Process List page used with the mouse and keyboard
// through xdotool: a ping.exe child found with the filter and the search, its context menu and
// details dialog. Wine answers no critical-process query, so the program may act on no process:
// the child shows only with "Hide inaccessible processes" off, and nothing stops it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windows/handle.h"
#include "ui/frame.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/root_view.h"
#include "windows/support/child_process.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

using platform::windows::UniqueHandle;
using testing::ShownWindow;
using testing::xdotool;

constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 120 127.0.0.1";
constexpr const char* kPingPath = "C:\\windows\\system32\\ping.exe";
// What Wine answers the plan-list query with, each time a page asks for the plans.
constexpr const char* kPlanListError = "PowerEnumerate failed at index 0 with error code 120.";

bool dimmed_from(double bright, double now) { return now >= 0 && now < bright * 0.8; }

// The first problem the start logged, which the start-up dialog shows.
std::string startup_notice(const std::filesystem::path& log_file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    const std::string log = testing::read_file(log_file);
    const std::size_t at = log.find(" [ERROR] pid=");
    if (at != std::string::npos) {
      const std::size_t text = log.find(' ', at + 13) + 1;
      return log.substr(text, log.find('\n', text) - text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

class ProgramProcessList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(child_.started());
    original_ = testing::read_file(program_.settings_file());
    process_ = testing::start_program(program_.exe, L"", program_.output());
    ASSERT_TRUE(process_);
    window_ = testing::find_program_window(GetProcessId(process_.get()));
    ASSERT_NE(window_, nullptr);
    notice_ = startup_notice(program_.log());
    ASSERT_NE(notice_.find("Adaptive power-plan recovery failed: "), std::string::npos) << notice_;
  }
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      EXPECT_TRUE(testing::exit_through_prompt(window_, process_.get()));
    }
  }

  // The page as the user has set it up by now: the filter off and "ping" typed.
  static void filtered(AppState& s) {
    s.process_list_page.hide_inaccessible = false;
    s.process_list_page.search_text = "ping";
  }
  // The child's row as the program lists it, and the menu the right press at `at` opened.
  static ProcessSnapshotEntry child_row(DWORD pid) {
    ProcessSnapshotEntry row;
    row.pid = pid;
    row.name = "ping.exe";
    row.image_path = platform::NativePath{kPingPath, true, {}};
    return row;
  }
  ShownWindow shown(Page page, std::function<void(AppState&)> then = {}) const {
    ShownWindow s;
    s.settings_file = program_.settings_file();
    s.page = page;
    s.then = std::move(then);
    return s;
  }
  std::optional<toolkit::Rectangle> bounds(const ShownWindow& where, const std::string& id) {
    return testing::widget_in_window(window_, where, id);
  }
  bool click(const ShownWindow& where, const std::string& id) {
    const auto point = testing::widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    return testing::xdotool_click(*point);
  }
  bool click_at(toolkit::Point logical, int button = 1) {
    const POINT p = testing::on_screen(window_, logical);
    return xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click " +
                   std::to_string(button));
  }
  bool child_running() { return WaitForSingleObject(child_.handle(), 0) == WAIT_TIMEOUT; }

  ::testing::AssertionResult dims(double bright, double& dim) {
    dim = testing::wait_for_brightness(window_,
                                       [bright](double b) { return dimmed_from(bright, b); });
    if (dimmed_from(bright, dim)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no dialog: " << dim << " against " << bright;
  }
  ::testing::AssertionResult cleared(double dim) {
    const double now = testing::wait_for_brightness(
        window_, [dim](double b) { return b > dim * 1.25; }, std::chrono::seconds(3));
    if (now > dim * 1.25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still dimmed: " << now << " against " << dim;
  }
  // No dialog comes over a window that was `bright` within a second and a half.
  ::testing::AssertionResult stays_bright(double bright) {
    const double now = testing::wait_for_brightness(
        window_, [bright](double b) { return dimmed_from(bright, b); },
        std::chrono::milliseconds(1500));
    if (!dimmed_from(bright, now)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dimmed: " << now << " against " << bright;
  }

  testing::ChildProcess child_{kPing};
  testing::ProgramCopy program_;
  std::string original_;
  UniqueHandle process_;
  HWND window_ = nullptr;
  std::string notice_;
};

TEST_F(ProgramProcessList, TheChildIsFoundButNeitherItsMenuNorDeleteStopsIt) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double under_notice = testing::client_brightness(window_);
  ASSERT_TRUE(click(shown(Page::Home, [this](AppState& s) { s.status = notice_; }),
                    exit_prompt_button_id("common.done")));
  ASSERT_TRUE(cleared(under_notice));
  const double bright = testing::client_brightness(window_);

  // The page asks for the plans, and Wine's refusal comes up.
  double dim = 0;
  ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::ProcessList)));
  ASSERT_TRUE(dims(bright, dim));
  ASSERT_TRUE(click(shown(Page::ProcessList, [](AppState& s) { s.status = kPlanListError; }),
                    exit_prompt_button_id("common.done")));
  ASSERT_TRUE(cleared(dim));

  // The checkbox's box starts the row.
  const auto hide = bounds(shown(Page::ProcessList), "process_list.filter.hide_inaccessible");
  ASSERT_TRUE(hide);
  ASSERT_TRUE(click_at({hide->x + 9, hide->center().y}));
  // The search field (280 wide) starts the page's first line. The locator keeps only what shows
  // inside the page's first scrollable, here the table, so the field is found from the body.
  const auto body = bounds(shown(Page::ProcessList, filtered), "process_list.body");
  ASSERT_TRUE(body);
  ASSERT_TRUE(click_at({body->x + 140, body->y + 15}));
  ASSERT_TRUE(xdotool("type --delay 50 ping"));
  // A refresh each second lists the child alone.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The first row: under the search line (about 30), the spacing (8) and the table's header (32).
  const toolkit::Point on_row{body->x + 80, body->y + 30 + 8 + 32 + kProcessRowHeight / 2};
  ASSERT_TRUE(click_at(on_row, 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  const DWORD pid = child_.pid();
  const auto menu_open = [pid, on_row, body](AppState& s) {
    filtered(s);
    ProcessListState& page = s.process_list_page;
    page.rows = {child_row(pid)};
    page.haystacks = {process_haystack(page.rows[0])};
    rebuild_process_rows(page, nullptr);
    page.selection = ProcessSelection{{page.rows[0]}, kPingPath, "ping.exe", false};
    page.context_menu_at = toolkit::Point{on_row.x - body->x, on_row.y - body->y};
    page.context_submenu = 7;
  };
  // A stop that could go ahead would ask first; this one is not offered.
  ASSERT_TRUE(click(shown(Page::ProcessList, menu_open),
                    "process_list.menu.process_list.stop_process"));
  EXPECT_TRUE(stays_bright(bright));
  EXPECT_TRUE(child_running());

  // The details dialog opens on its Rulesets tab over the page, and closes again.
  ASSERT_TRUE(click(shown(Page::ProcessList, menu_open),
                    "process_list.menu.process_list.open_rule_details"));
  ASSERT_TRUE(dims(bright, dim));
  // A press on the backdrop, clear of the card's 12 px margin, closes it.
  ASSERT_TRUE(click_at({body->x + 4, body->y + 4}));
  ASSERT_TRUE(cleared(dim));

  // A left press marks the row; Delete asks nothing for a process the program may not stop.
  ASSERT_TRUE(click_at(on_row));
  ASSERT_TRUE(xdotool("key Delete"));
  EXPECT_TRUE(stays_bright(bright));
  EXPECT_TRUE(child_running());
  // Nothing the page did edited the settings.
  EXPECT_EQ(testing::read_file(program_.settings_file()), original_);
}

}  // namespace
}  // namespace quellmark
