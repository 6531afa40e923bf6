// quellmark.exe on the virtual display, its pages used as a new user would with the mouse and
// keyboard through xdotool: the By Activity idle plan field over a plan Wine does not have, and
// the six priority pages with an exclusion added, saved and a later edit discarded. Controls are
// found with the program's own layout, and what the window shows is checked against the same
// layout drawn offscreen.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/windows/handle.h"
#include "ui/app/app.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/priority/state.h"
#include "ui/shell/frame.h"
#include "ui/shell/root_view.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::UniqueHandle;
using testing::ShownWindow;
using testing::WindowPart;
using testing::xdotool;
using ui::PriorityPageMessage;
using ui::WindowScope;

// Dimmed by a dialog's backdrop: well below what the window showed without one.
bool dimmed_from(double bright, double now) { return now >= 0 && now < bright * 0.8; }

// The first problem the start logged is what the status dialog shows (the English interface
// shows the log's own text).
std::string startup_notice(const std::filesystem::path& log_file) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    const std::string log = testing::read_file(log_file);
    const std::size_t at = log.find(" [ERROR] pid=");
    if (at != std::string::npos) {
      const std::size_t text = log.find(' ', at + 13) + 1;
      return log.substr(text, log.find('\n', text) - text);
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// The file once it differs from `before`, or as it stands after the wait.
std::string changed_file(const std::filesystem::path& file, const std::string& before,
                         std::chrono::milliseconds timeout = 5s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::string now = testing::read_file(file);
  while (now == before && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
    now = testing::read_file(file);
  }
  return now;
}

// The text of the settings section `[name]` (or an array entry `[[name]]`) up to the next one.
std::string section_of(const std::string& toml, const std::string& header) {
  const std::size_t at = toml.find("\n" + header + "\n");
  if (at == std::string::npos) return {};
  const std::size_t end = toml.find("\n[", at + 1);
  return toml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Under Wine no power plan can be listed, so every page that lists them says so.
constexpr const char* kPlanListFailure = "PowerEnumerate failed at index 0 with error code 120.";

class ProgramPages : public ::testing::Test {
 protected:
  // Starts the program beside the defaults with `lines` replaced; the start's notice is read.
  void start(const testing::SettingsLines& lines = {}) {
    program_.emplace(lines);
    original_ = testing::read_file(program_->settings_file());
    process_ = testing::start_program(program_->exe, L"", program_->output());
    ASSERT_TRUE(process_);
    window_ = testing::find_program_window(GetProcessId(process_.get()));
    ASSERT_NE(window_, nullptr);
    // Wine cannot list power plans, so the start always brings the clean-up's notice.
    notice_ = startup_notice(program_->log());
    ASSERT_NE(notice_.find("Adaptive power-plan recovery failed: "), std::string::npos) << notice_;
  }
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      EXPECT_TRUE(testing::exit_through_prompt(window_, process_.get()));
    }
  }

  ShownWindow shown(Page page, std::function<void(AppState&)> then = {}) const {
    ShownWindow s;
    s.settings_file = program_->settings_file();
    s.page = page;
    s.then = std::move(then);
    s.tables_scrolled_to_end = tables_at_end_;
    return s;
  }
  // Turns the wheel down `turns` times with the pointer over `where`.
  bool wheel_at(toolkit::Point where, int turns) {
    const POINT at = testing::on_screen(window_, where);
    const bool turned = xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                " click --repeat " + std::to_string(turns) + " --delay 30 5");
    std::this_thread::sleep_for(400ms);
    return turned;
  }
  bool click(const ShownWindow& where, const std::string& id) {
    const auto point = testing::widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    return testing::xdotool_click(*point);
  }
  bool click_at(toolkit::Point logical) {
    return testing::xdotool_click(testing::on_screen(window_, logical));
  }
  // The pointer where no widget shows a hover look (the main column's bottom-left margin, beside the sidebar), so
  // that the window looks as described. Off the window it would do too, but after a click Wine
  // does not always tell the program that the pointer left, and the last hover look stays.
  bool park_pointer() {
    const auto sidebar = testing::widget_in_window(window_, shown(Page::Home), kSidebarId);
    const auto size = testing::logical_client_size(window_);
    if (!sidebar || !size) {
      ADD_FAILURE() << "the window is gone";
      return false;
    }
    const POINT rest = testing::on_screen(window_, {sidebar->right() + 6, size->height - 12});
    return xdotool("mousemove " + std::to_string(rest.x) + " " + std::to_string(rest.y));
  }

  // A dialog's backdrop has come over a window `bright` before; `dim` is how bright it is now.
  ::testing::AssertionResult dims(double bright, double& dim) {
    dim = testing::wait_for_brightness(window_,
                                       [bright](double b) { return dimmed_from(bright, b); });
    if (dimmed_from(bright, dim)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no dialog: " << dim << " against " << bright;
  }
  // The dialog that dimmed the window to `dim` is gone.
  ::testing::AssertionResult cleared(double dim) {
    const double now =
        testing::wait_for_brightness(window_, [dim](double b) { return b > dim * 1.25; }, 3s);
    if (now > dim * 1.25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still dimmed: " << now << " against " << dim;
  }
  // Done on the start's dialog, once it shows the start's notice.
  void close_startup_notice() {
    std::this_thread::sleep_for(2s);
    const double under_notice = testing::client_brightness(window_);
    const ShownWindow noticed = shown(Page::Home, [this](AppState& s) { s.status = notice_; });
    ASSERT_TRUE(testing::looks_as_described(window_, noticed, kExitPromptCardId));
    ASSERT_TRUE(click(noticed, exit_prompt_button_id("common.done")));
    ASSERT_TRUE(cleared(under_notice));
    bright_ = testing::client_brightness(window_);
  }
  // Done on the dialog that a page listing power plans brings up, over `page`.
  void close_plan_list_failure(Page page) {
    double dim = 0;
    ASSERT_TRUE(dims(bright_, dim));
    const ShownWindow failed = shown(page, [](AppState& s) { s.status = kPlanListFailure; });
    ASSERT_TRUE(testing::looks_as_described(window_, failed, kExitPromptCardId));
    ASSERT_TRUE(click(failed, exit_prompt_button_id("common.done")));
    ASSERT_TRUE(cleared(dim));
  }

  std::optional<testing::ProgramCopy> program_;
  std::string original_;
  UniqueHandle process_;
  HWND window_ = nullptr;
  std::string notice_;
  double bright_ = 0;
  // Wide tables have been wheeled to their right ends.
  bool tables_at_end_ = false;
};

// --- By Activity's idle plan field over a plan that does not exist

constexpr const char* kMissingPlan = "5d1f0c3e-8a47-4b2e-9c61-7e0a2b3c4d5f";

void idle_plan_chosen_none(AppState& s) {
  update_by_activity(s.by_activity_drafts, s.settings,
                     {ByActivityMessage::IdlePlanSelected{std::nullopt}});
}

TEST_F(ProgramPages, AnIdlePlanNoPlanHasShowsItsGuidUntilNoneIsChosenAndSaved) {
  start({{"[by_activity.power_plans]",
          std::string("[by_activity.power_plans]\npower_save_guid = \"") + kMissingPlan + "\""}});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(original_.find(std::string("\npower_save_guid = \"") + kMissingPlan + "\"\n"),
            std::string::npos);
  close_startup_notice();
  ASSERT_FALSE(HasFatalFailure());

  // Into the power plan group, then By Activity; each lists the plans, and Wine refuses each time.
  ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::PowerPlanControl)));
  close_plan_list_failure(Page::PowerPlanControl);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(click(shown(Page::PowerPlanControl), nav_entry_id(Page::ByActivity)));
  close_plan_list_failure(Page::ByActivity);
  ASSERT_FALSE(HasFatalFailure());

  // The field shows the stored GUID, not None.
  const std::string field_id = by_activity_field_id("by_activity.idle_plan");
  const std::string row_id = by_activity_row_id("by_activity.idle_plan");
  const ShownWindow page = shown(Page::ByActivity);
  const ShownWindow chosen_none = shown(Page::ByActivity, idle_plan_chosen_none);
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, page, row_id));
  EXPECT_TRUE(testing::looks_unlike(window_, chosen_none, row_id));

  // Where the unsaved-changes bar would come, and nothing there.
  const auto bar = testing::widget_in_window(window_, chosen_none, kUnsavedBarId);
  ASSERT_TRUE(bar);
  const WindowPart bar_place("unsaved_bar_place", *bar);
  EXPECT_TRUE(testing::looks_as_described(window_, page, bar_place));
  EXPECT_TRUE(testing::looks_unlike(window_, chosen_none, bar_place));

  // Ctrl with the wheel, both ways, over the field: nothing to step to, nothing changes.
  const auto field = testing::widget_in_window(window_, page, field_id);
  ASSERT_TRUE(field);
  const POINT over_field = testing::on_screen(window_, field->center());
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(over_field.x) + " " +
                      std::to_string(over_field.y) +
                      " keydown ctrl click --delay 100 5 click --delay 100 4 keyup ctrl"));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, page, bar_place, 1s));
  EXPECT_TRUE(testing::looks_as_described(window_, page, row_id));

  // Opened, its menu holds one row, None, and nothing below it.
  const auto size = testing::logical_client_size(window_);
  ASSERT_TRUE(size);
  const auto only_row = testing::select_menu_row(*field, 1, 0, *size);
  ASSERT_TRUE(only_row);
  ASSERT_GT(only_row->y, field->bottom()) << "the menu opens below the field";
  // From inside the gap between field and menu down to where a second row would end.
  const float menu_top = field->bottom() + ui::kSelectMenuGap / 2;
  const WindowPart menu("idle_plan_menu",
                        {field->x, menu_top, field->width,
                         only_row->bottom() + ui::kSelectRowPitch + ui::kSelectMenuPadding -
                             menu_top});
  ShownWindow open = page;
  open.open_select = field_id;
  // The pointer stays on the field, outside the menu it is compared over.
  ASSERT_TRUE(click(page, field_id));
  EXPECT_TRUE(testing::looks_as_described(window_, open, menu));
  EXPECT_TRUE(testing::looks_unlike(window_, page, menu));
  // Escape closes it and changes nothing.
  ASSERT_TRUE(xdotool("key Escape"));
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, page, menu));
  EXPECT_TRUE(testing::looks_as_described(window_, page, bar_place));
  EXPECT_TRUE(testing::looks_as_described(window_, page, row_id));

  // Opened again, Down to None and Enter: the field shows None and the bar comes.
  ASSERT_TRUE(click(page, field_id));
  ASSERT_TRUE(xdotool("key --delay 150 Down Return"));
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, chosen_none, row_id));
  EXPECT_TRUE(testing::looks_as_described(window_, chosen_none, kUnsavedBarId));

  // Saved: the key is gone and every other byte is as it was.
  ASSERT_TRUE(click(chosen_none, "button.common.save"));
  const std::string saved = changed_file(program_->settings_file(), original_);
  EXPECT_EQ(saved.find("power_save_guid"), std::string::npos) << saved;
  std::string expected = original_;
  const std::string line = std::string("power_save_guid = \"") + kMissingPlan + "\"\n";
  expected.erase(expected.find(line), line.size());
  EXPECT_EQ(saved, expected);
  EXPECT_TRUE(testing::looks_as_described(window_, shown(Page::ByActivity), bar_place));
}

// --- The six priority pages

constexpr Page kPriorityPages[] = {Page::ProcessPriority, Page::ThreadPriority,
                                   Page::DynamicPriorityBoost, Page::IoPriority,
                                   Page::GpuPriority, Page::MemoryPriority};

// The message to Process Priority's section, as the page's view publishes it.
std::function<void(AppState&)> to_process_priority(std::vector<PriorityPageMessage> messages) {
  return [messages = std::move(messages)](AppState& s) {
    for (const PriorityPageMessage& m : messages)
      (void)app_update(s, AppMessage(msg::PriorityPage{PriorityFeature::process_priority, m}));
  };
}

// Where High stands among Process Priority's options, all of them offered.
std::size_t high_option(std::size_t& count) {
  constexpr ui::PriorityChoice kHigh{static_cast<std::uint8_t>(PriorityFeature::process_priority),
                                     static_cast<std::uint8_t>(PriorityClass::High)};
  const auto options = ui::priority_choice_options(PriorityFeature::process_priority, true);
  count = options.size();
  return static_cast<std::size_t>(std::find(options.begin(), options.end(), kHigh) -
                                  options.begin());
}

TEST_F(ProgramPages, EachPriorityPageOpensAndAnExclusionIsSavedThenAnEditDiscarded) {
  // High is among the levels only while every level is offered.
  start({{"expose_all_priority_values = false", "expose_all_priority_values = true"}});
  ASSERT_FALSE(HasFatalFailure());
  close_startup_notice();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(park_pointer());

  // The group opens with its first click; then each page from the sidebar, as the one before it
  // left the window.
  ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::PriorityControl)));
  ASSERT_TRUE(park_pointer());
  ASSERT_TRUE(testing::looks_as_described(window_, shown(Page::PriorityControl), kSidebarId));
  Page before = Page::PriorityControl;
  for (Page page : kPriorityPages) {
    SCOPED_TRACE(std::string(page_label_key(page)));
    ASSERT_TRUE(click(shown(before), nav_entry_id(page)));
    ASSERT_TRUE(park_pointer());
    // Its on/off row and the two detection tiers, then the exclusions, as its view draws them.
    EXPECT_TRUE(testing::looks_as_described(window_, shown(page), "page_content"));
    EXPECT_TRUE(testing::looks_as_described(window_, shown(page),
                                            ui::priority_switch_id(WindowScope::Background)));
    // The pages differ in their texts alone.
    EXPECT_TRUE(testing::looks_unlike(window_, shown(before), "page_content", 0.001));
    before = page;
  }

  // Process Priority: switched on.
  ASSERT_TRUE(click(shown(before), nav_entry_id(Page::ProcessPriority)));
  const ShownWindow page = shown(Page::ProcessPriority);
  ASSERT_TRUE(testing::looks_as_described(window_, page, "page_content"));
  ASSERT_TRUE(click(page, ui::priority_switch_id(WindowScope::Background)));
  std::vector<PriorityPageMessage> done{{PriorityPageMessage::SetEnabled{true}}};
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, shown(Page::ProcessPriority,
                                                          to_process_priority(done)),
                                          ui::priority_switch_id(WindowScope::Background)));

  // The path typed into the picker and added.
  ASSERT_TRUE(click(shown(Page::ProcessPriority, to_process_priority(done)), ui::kPrioritySearchId));
  ASSERT_TRUE(xdotool("type --delay 60 C:/Tools/App.exe"));
  std::this_thread::sleep_for(300ms);
  done.push_back({PriorityPageMessage::SearchChanged{"C:/Tools/App.exe"}});
  ASSERT_TRUE(click(shown(Page::ProcessPriority, to_process_priority(done)), ui::kPriorityAddId));
  done.push_back({PriorityPageMessage::AddExclusion{}});
  const std::string background = ui::priority_rule_select_id(0, WindowScope::Background);
  // At the window's first size, its side panel open, the table is wider than the page and its
  // levels read whole: the wheel over the row turns it sideways to its end, where the
  // background select is.
  const std::string foreground = ui::priority_rule_select_id(0, WindowScope::Foreground);
  const auto first_tier =
      testing::widget_in_window(window_, shown(Page::ProcessPriority, to_process_priority(done)),
                                foreground);
  ASSERT_TRUE(first_tier);
  ASSERT_TRUE(wheel_at(first_tier->center(), 12));
  tables_at_end_ = true;
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, shown(Page::ProcessPriority,
                                                          to_process_priority(done)),
                                          background));

  // High for the exclusion's background tier, from the open menu.
  std::size_t count = 0;
  const std::size_t high = high_option(count);
  ASSERT_LT(high, count);
  const ShownWindow added = shown(Page::ProcessPriority, to_process_priority(done));
  const auto select = testing::widget_in_window(window_, added, background);
  ASSERT_TRUE(select);
  const auto size = testing::logical_client_size(window_);
  ASSERT_TRUE(size);
  const auto row = testing::select_menu_row(*select, count, high, *size);
  ASSERT_TRUE(row);
  ASSERT_TRUE(click(added, background));
  ShownWindow open = added;
  open.open_select = background;
  EXPECT_TRUE(testing::looks_as_described(window_, open, WindowPart("background_menu_row", *row)));
  // The open menu photographed for a person to look at, when a folder is named for it.
  if (const char* dir = std::getenv("QUELLMARK_SHOT_DIR")) {
    if (const auto screen = testing::client_shot(window_))
      (void)platform::windows::write_png(std::filesystem::path(dir) / L"priority-background-menu.png",
                                         *screen);
  }
  ASSERT_TRUE(click_at(row->center()));
  done.push_back({PriorityPageMessage::SetExclusionPriority{
      0, WindowScope::Background,
      ui::priority_choice_options(PriorityFeature::process_priority, true)[high]}});
  const ShownWindow edited = shown(Page::ProcessPriority, to_process_priority(done));
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, edited, background));

  // Saved: the switch and the one exclusion with its tier.
  ASSERT_TRUE(click(edited, "button.common.save"));
  const std::string saved = changed_file(program_->settings_file(), original_);
  const std::string section = section_of(saved, "[process_priority]");
  EXPECT_NE(section.find("\nenabled = true\n"), std::string::npos) << section;
  EXPECT_EQ(count_of(saved, "[[process_priority.exclusions]]"), 1u) << saved;
  const std::string rule = section_of(saved, "[[process_priority.exclusions]]");
  EXPECT_NE(rule.find("\nexecutable_path = 'C:\\Tools\\App.exe'\n"), std::string::npos) << rule;
  EXPECT_NE(rule.find("\nprocess_background_priority = \"high\"\n"), std::string::npos) << rule;
  EXPECT_TRUE(testing::looks_as_described(window_, shown(Page::ProcessPriority), "page_content"));

  // A further edit, discarded: the file stays byte for byte and the page shows it again.
  const ShownWindow after_save = shown(Page::ProcessPriority);
  ASSERT_TRUE(click(after_save, ui::priority_switch_id(WindowScope::Background)));
  const ShownWindow switched_off = shown(
      Page::ProcessPriority, to_process_priority({{PriorityPageMessage::SetEnabled{false}}}));
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, switched_off, kUnsavedBarId));
  ASSERT_TRUE(click(switched_off, "button.common.discard"));
  ASSERT_TRUE(park_pointer());
  EXPECT_TRUE(testing::looks_as_described(window_, after_save, "page_content"));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(testing::read_file(program_->settings_file()), saved);
}

}  // namespace
}  // namespace quellmark
