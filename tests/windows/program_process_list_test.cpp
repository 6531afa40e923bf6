// quellmark.exe on the virtual display, its Process List page used with the mouse and keyboard
// through xdotool: a ping.exe child found with the filter and the search, its context menu and
// details dialog. Wine answers no critical-process query, so the program may act on no process:
// the child shows only with "Hide inaccessible processes" off, its Rulesets tab only refuses,
// and nothing stops it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/shell/root_view.h"
#include "ui/tasks/process_jobs.h"
#include "windows/support/child_process.h"
#include "windows/support/listed_processes.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using testing::ShownWindow;
using testing::WindowPart;
using testing::xdotool;

constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 120 127.0.0.1";
// What Wine answers the plan-list query with, each time a page asks for the plans.
constexpr const char* kPlanListError = "PowerEnumerate failed at index 0 with error code 120.";

// The display row of the process, if the page lists it.
std::optional<std::size_t> display_row_of(const ProcessListPageState& page, std::uint32_t pid) {
  for (std::size_t i = 0; i < page.display_rows.size(); ++i)
    for (std::size_t index : page.display_rows[i].row_indices)
      if (page.rows[index].pid == pid) return i;
  return std::nullopt;
}

class ProgramProcessList : public testing::ProgramFlow {
 protected:
  void SetUp() override {
    ASSERT_TRUE(child_.started());
    original_ = testing::read_file(program_.settings_file());
    testing::ProgramFlow::SetUp();
  }

  // The page once the filter is off and "ping" typed, listing the machine as the program does:
  // the same snapshot, read here through the same loader, so that whatever else runs (a console
  // host under the child makes it a tree) shapes the menu as it does there.
  static void listed(AppState& s) {
    if (testing::load_listed_processes(s, "ping"))
      rebuild_process_rows(s.process_list_page, nullptr);
  }
  // The listed page with the child's row selected.
  std::function<void(AppState&)> selected(std::function<void(ProcessListPageState&)> then) const {
    const DWORD pid = child_.pid();
    return [pid, then = std::move(then)](AppState& s) {
      listed(s);
      ProcessListPageState& page = s.process_list_page;
      const auto row = display_row_of(page, pid);
      EXPECT_TRUE(row) << "the child is not listed";
      if (!row) return;
      page.selection = process_selection_of(page, page.display_rows[*row]);
      then(page);
    };
  }

  std::optional<toolkit::Rectangle> bounds(const ShownWindow& where, const std::string& id) {
    return testing::widget_in_window(window_, where, id);
  }
  bool right_click_at(toolkit::Point logical) {
    const POINT p = testing::on_screen(window_, logical);
    return xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 3");
  }
  bool child_running() { return WaitForSingleObject(child_.handle(), 0) == WAIT_TIMEOUT; }
  // A second and a half on, no stop confirmation has come up for the child (of its tree with
  // `tree`).
  ::testing::AssertionResult asks_no_stop(bool tree) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const ShownWindow asking = shown(Page::ProcessList, selected([tree](ProcessListPageState& p) {
                                       p.pending_stop = PendingStopConfirmation{*p.selection, tree};
                                       p.selection.reset();
                                     }));
    return testing::looks_unlike(window_, asking, "process_list.stop_card");
  }
  // Done on a status dialog showing `text` over `page`, once it has dimmed a `bright` window.
  void done_on_status(double bright, Page page, const std::string& text) {
    double dim = 0;
    ASSERT_TRUE(dims(bright, dim));
    const ShownWindow status = shown(page, [text](AppState& s) { s.status = text; });
    ASSERT_TRUE(testing::looks_as_described(window_, status, kExitPromptCardId));
    ASSERT_TRUE(click(status, exit_prompt_button_id("common.done")));
    ASSERT_TRUE(cleared(dim));
  }

  // The part no longer looks as `shown` draws it, within three seconds.
  ::testing::AssertionResult gone(const ShownWindow& shown, const std::string& part) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    ::testing::AssertionResult unlike = testing::looks_unlike(window_, shown, part);
    while (!unlike && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      unlike = testing::looks_unlike(window_, shown, part);
    }
    return unlike;
  }

  testing::ChildProcess child_{kPing};
  std::string original_;
};

TEST_F(ProgramProcessList, TheChildIsFoundButNeitherItsMenuNorDeleteStopsIt) {
  ASSERT_TRUE(close_startup_notice());
  const double bright = testing::client_brightness(window_);

  // The page asks for the plans, and Wine's refusal comes up.
  ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::ProcessList)));
  done_on_status(bright, Page::ProcessList, kPlanListError);
  ASSERT_FALSE(HasFatalFailure());

  // Every process is inaccessible, so the list is empty where the child's row will be.
  const auto row = bounds(shown(Page::ProcessList, listed), process_row_id(0));
  ASSERT_TRUE(row);
  const WindowPart first_row{"first-row", *row};
  EXPECT_TRUE(testing::looks_as_described(window_, shown(Page::ProcessList), first_row));

  // The checkbox's box starts the row.
  const auto hide = bounds(shown(Page::ProcessList), "process_list.filter.hide_inaccessible");
  ASSERT_TRUE(hide);
  ASSERT_TRUE(click_at({hide->x + 9, hide->center().y}));
  // The search field (280 wide) starts the page's first line. The locator keeps only what shows
  // inside the page's first scrollable, here the table, so the field is found from the body.
  const auto body = bounds(shown(Page::ProcessList, listed), "process_list.body");
  ASSERT_TRUE(body);
  ASSERT_TRUE(click_at({body->x + 140, body->y + 15}));
  ASSERT_TRUE(xdotool("type --delay 50 ping"));
  // A refresh each second lists the child alone.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(testing::looks_unlike(window_, shown(Page::ProcessList), first_row));

  // The menu opens at the press, which the page keeps relative to its body; the pointer lands on
  // whole pixels.
  const toolkit::Point on_row{std::floor(row->x + 80), std::floor(row->center().y)};
  ASSERT_TRUE(right_click_at(on_row));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const ShownWindow menu =
      shown(Page::ProcessList, selected([on_row, body](ProcessListPageState& p) {
              p.context_menu_at = on_row - toolkit::Vector{body->x, body->y};
              p.context_submenu = 7;
            }));
  ASSERT_TRUE(
      testing::looks_as_described(window_, menu, "process_list.menu.process_list.stop_process"));

  // A stop that could go ahead would ask first; neither is offered, and the menu stays.
  for (const bool tree : {false, true}) {
    const std::string entry =
        std::string("process_list.menu.") +
        (tree ? "process_list.stop_process_tree" : "process_list.stop_process");
    if (!bounds(menu, entry)) continue;
    ASSERT_TRUE(click(menu, entry));
    EXPECT_TRUE(asks_no_stop(tree)) << entry;
    EXPECT_TRUE(testing::looks_as_described(window_, menu, entry)) << entry;
    EXPECT_TRUE(child_running()) << entry;
  }

  // The details dialog opens on its Rulesets tab, which only refuses, over the whole window.
  ASSERT_TRUE(click(menu, "process_list.menu.process_list.open_rule_details"));
  const auto tab = [this](bool rulesets) {
    return shown(Page::ProcessList,
                 selected([rulesets](ProcessListPageState& p) { p.rule_details_open = rulesets; }));
  };
  ASSERT_TRUE(testing::looks_as_described(window_, tab(true), "process_list.details"));
  EXPECT_TRUE(testing::looks_unlike(window_, tab(false), "process_list.details"));
  // A press on the backdrop, clear of the card, closes it.
  const auto card = bounds(tab(true), "process_list.details");
  ASSERT_TRUE(card);
  ASSERT_GT(card->x, 12.0f);
  ASSERT_TRUE(click_at({card->x - 8, card->center().y}));
  EXPECT_TRUE(gone(tab(true), "process_list.details"));

  // A left press marks the row; Delete asks nothing for a process the program may not stop.
  ASSERT_TRUE(click_at(row->center()));
  ASSERT_TRUE(xdotool("key Delete"));
  EXPECT_TRUE(asks_no_stop(false));
  EXPECT_TRUE(child_running());
  // Nothing the page did edited the settings.
  EXPECT_EQ(testing::read_file(program_.settings_file()), original_);
}

}  // namespace
}  // namespace quellmark
