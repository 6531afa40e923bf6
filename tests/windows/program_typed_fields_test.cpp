// quellmark.exe on the virtual display, its number fields typed into key by key through xdotool
// as a new user types: numbers out of range are kept on screen, marked, and hold Save back
// naming the field, so the file keeps the values it had; a rate typed with a decimal point in
// kilobytes is saved whole once the user has put the refused fields right again.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/offscreen_png.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "ui/app/app.h"
#include "ui/app/app_message.h"
#include "ui/shell/frame.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/shell/root_view.h"
#include "windows/support/program_flow.h"
#include "test_paths.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::ShownWindow;
using testing::xdotool;

using Edit = std::function<void(AppState&)>;

Edit sent(AppMessage message) {
  return [message](AppState& s) { (void)app_update(s, message); };
}

// The quiet defaults with the Advanced pages shown and one suspendable app whose download
// threshold is read in kilobytes.
Settings starting_settings() {
  const std::filesystem::path golden =
      std::filesystem::path(platform::windows::to_wide(QUELLMARK_SOURCE_DIR)) / "tests" /
      "settings" / "golden" / "no_update_check.toml";
  auto settings = parse_settings_toml("settings.toml", testing::read_file(golden));
  EXPECT_TRUE(settings) << settings.error().message;
  Settings s = settings ? *settings : default_settings();
  s.advanced.show_advanced_controls = true;
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\Tools\\App.exe";
  rule.network_wake_enabled = true;
  rule.audio_wake_enabled = true;
  rule.network_download_threshold_bytes = 1;
  rule.network_download_threshold_unit = NetworkThresholdUnit::Kilobytes;
  s.app_suspension.suspendable_apps.push_back(rule);
  return s;
}

std::string text_of(const Settings& s) {
  auto text = settings_toml_text(s);
  EXPECT_TRUE(text) << text.error().message;
  return text ? *text : std::string();
}

class ProgramTypedFields : public testing::ProgramFlow {
 protected:
  void SetUp() override {
    testing::write_file(program_.settings_file(), text_of(starting_settings()));
    testing::ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice());
  }

  void settle() { std::this_thread::sleep_for(400ms); }

  // The window as the program draws `page` after everything done so far; `scrolled` when the
  // page and then its wide table have been wheeled to their ends.
  ShownWindow on(Page page, bool scrolled = false) const {
    ShownWindow w = shown(page, [done = done_](AppState& s) {
      for (const Edit& e : done) e(s);
    });
    w.page_scrolled_to_end = scrolled;
    w.tables_scrolled_to_end = scrolled;
    return w;
  }
  void did(Edit edit) { done_.push_back(std::move(edit)); }

  bool press(const ShownWindow& where, const std::string& id) {
    const bool pressed = click(where, id);
    settle();
    return pressed;
  }
  bool press(Page page, const std::string& id) { return press(on(page), id); }
  // Clicks the field, replaces what it holds and types the text one key at a time.
  bool type_into(const ShownWindow& where, const std::string& id, const std::string& text) {
    const bool typed = press(where, id) && xdotool("key --delay 50 ctrl+a") &&
                       xdotool("type --delay 120 '" + text + "'");
    settle();
    return typed;
  }
  bool type_into(Page page, const std::string& id, const std::string& text) {
    return type_into(on(page), id, text);
  }
  // Turns the wheel `turns` times (down when positive) with the pointer over `where`.
  bool wheel_at(toolkit::Point where, int turns) {
    const POINT at = testing::on_screen(window_, where);
    const bool turned = xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                " click --repeat " + std::to_string(turns < 0 ? -turns : turns) +
                                " --delay 30 " + (turns < 0 ? "4" : "5"));
    settle();
    return turned;
  }
  bool press_below_page(const ShownWindow& where) {
    const auto page = testing::widget_in_window(window_, where, "page_content");
    if (!page) return false;
    const bool pressed = click_at({page->x + 8, page->bottom() + 8});
    settle();
    return pressed;
  }
  // A point just inside the top of the page's content, clear of any table.
  std::optional<toolkit::Point> page_top(const ShownWindow& where) {
    const auto page = testing::widget_in_window(window_, where, "page_content");
    if (!page) return std::nullopt;
    return toolkit::Point{page->center().x, page->y + 16};
  }
  // From the page shown now, the sidebar's group and then the page in it.
  void through_sidebar(Page from, Page group, Page page) {
    ASSERT_TRUE(press(from, nav_entry_id(group)));
    ASSERT_TRUE(press(group, nav_entry_id(page)));
  }
  // The window as it is on the screen, kept beside the test program for a person to look at.
  void keep_screen(const std::wstring& name) {
    auto shot = testing::client_shot(window_);
    ASSERT_TRUE(shot);
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path shots =
        std::filesystem::path(std::wstring(self, length)).parent_path() / L"shots";
    std::filesystem::create_directories(shots);
    ASSERT_TRUE(platform::windows::write_png(shots / (name + L".png"), *shot));
  }

  std::vector<Edit> done_;
};

using TrimMessage = MemoryTrimMessage;
using SuspensionMessage = AppSuspensionMessage;

Edit trim(TrimMessage m) { return sent(msg::MemoryTrim{std::move(m)}); }
Edit suspension(SuspensionMessage m) { return sent(msg::AppSuspension{std::move(m)}); }

TEST_F(ProgramTypedFields, HalfTypedNumbersAreNeverSavedAndARateInKilobytesIsSavedWhole) {
  const Settings start = starting_settings();
  const std::string before = saved();
  ASSERT_EQ(before, text_of(start));

  const std::string idle = memory_trim_number_field(2).key;
  const std::string load = memory_trim_number_field(0).key;
  through_sidebar(Page::Home, Page::QuellmarkFeatures, Page::MemoryTrim);
  ASSERT_TRUE(press(Page::MemoryTrim, memory_trim_section_id(0)));
  did(trim({TrimMessage::ToggleSection{0}}));
  ASSERT_TRUE(press(Page::MemoryTrim, memory_trim_section_id(1)));
  did(trim({TrimMessage::ToggleSection{1}}));
  ASSERT_TRUE(type_into(Page::MemoryTrim, idle, "86401"));
  did(trim({TrimMessage::IdleTime{"86401"}}));
  ASSERT_TRUE(type_into(Page::MemoryTrim, load, "101"));
  did(trim({TrimMessage::MemoryLoadThreshold{"101"}}));
  // Both fields keep what was typed, marked with their range.
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::MemoryTrim),
                                          memory_trim_section_id(0)));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::MemoryTrim),
                                          memory_trim_section_id(1)));
  keep_screen(L"typed-fields-memory-trim");

  const std::string delay = app_suspension_timing_field(0).key;
  const std::string download =
      app_suspension_threshold_field(0, false, NetworkThresholdUnit::Kilobytes).key;
  through_sidebar(Page::MemoryTrim, Page::Advanced, Page::AppSuspension);
  ASSERT_TRUE(type_into(Page::AppSuspension, delay, "99999"));
  did(suspension({SuspensionMessage::TimingChanged{0, "99999"}}));
  ASSERT_TRUE(press_below_page(on(Page::AppSuspension)));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::AppSuspension), kAppSuspensionDelayId));

  // The apps table is at the page's end and wider than the page at this window size: down the
  // page with the wheel over its top, then sideways with the wheel over the table.
  const auto top = page_top(on(Page::AppSuspension));
  ASSERT_TRUE(top);
  ASSERT_TRUE(wheel_at(*top, 20));
  ShownWindow page_end = on(Page::AppSuspension);
  page_end.page_scrolled_to_end = true;
  const auto in_table = testing::widget_in_window(window_, page_end, app_suspension_freeze_id(0));
  ASSERT_TRUE(in_table) << "the apps table cannot be scrolled into view";
  ASSERT_TRUE(wheel_at(in_table->center(), 20));
  ASSERT_TRUE(type_into(on(Page::AppSuspension, true), download, "1.5"));
  did(suspension({SuspensionMessage::ThresholdChanged{"1.5", 0, false}}));
  // A press on the empty frame below the page takes the keyboard from the field, so that it is
  // drawn as the description draws it, without the caret.
  ASSERT_TRUE(press_below_page(on(Page::AppSuspension, true)));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::AppSuspension, true), download));
  keep_screen(L"typed-fields-app-suspension-rate");

  // Save is refused and names the first field it found; the file is as it was.
  ASSERT_TRUE(press(on(Page::AppSuspension, true), "button.common.save"));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(saved(), before) << "a half-typed number reached the file";
  did([](AppState& s) { s.status = "Idle Time: 1..86400"; });
  EXPECT_TRUE(
      testing::looks_as_described(window_, on(Page::AppSuspension, true), kExitPromptCardId));
  keep_screen(L"typed-fields-app-suspension-refused");
  ASSERT_TRUE(press(on(Page::AppSuspension, true), exit_prompt_button_id("common.done")));
  did([](AppState& s) { s.status.clear(); });

  // Back up the page, where the refused delay is still marked.
  const auto top_at_end = page_top(on(Page::AppSuspension, true));
  ASSERT_TRUE(top_at_end);
  ASSERT_TRUE(wheel_at(*top_at_end, -20));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::AppSuspension), kAppSuspensionDelayId));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::AppSuspension), kUnsavedBarId));
  keep_screen(L"typed-fields-app-suspension-delay");

  // Put right as the user reads them off the marked fields, the rate alone changes the file.
  ASSERT_TRUE(type_into(Page::AppSuspension, delay, "300"));
  did(suspension({SuspensionMessage::TimingChanged{0, "300"}}));
  through_sidebar(Page::AppSuspension, Page::QuellmarkFeatures, Page::MemoryTrim);
  ASSERT_TRUE(type_into(Page::MemoryTrim, idle, "300"));
  did(trim({TrimMessage::IdleTime{"300"}}));
  ASSERT_TRUE(type_into(Page::MemoryTrim, load, "80"));
  did(trim({TrimMessage::MemoryLoadThreshold{"80"}}));
  keep_screen(L"typed-fields-memory-trim-put-right");
  ASSERT_TRUE(press(Page::MemoryTrim, "button.common.save"));
  keep_screen(L"typed-fields-saved");

  Settings expected = start;
  expected.app_suspension.suspendable_apps[0].network_download_threshold_bytes = 1500;
  const std::string want = text_of(expected);
  for (int i = 0; i < 60 && saved() != want; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(saved(), want);
  const std::string file = saved();
  EXPECT_NE(file.find("\nnetwork_download_threshold_bytes = 1500\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\nprocess_idle_seconds = 300\n"), std::string::npos);
  EXPECT_NE(file.find("\nsystem_memory_load_threshold_percent = 80\n"), std::string::npos);
  EXPECT_NE(file.find("\nbackground_delay_seconds = 300\n"), std::string::npos);
  EXPECT_TRUE(running());
}

// The edges of the text field that holds the point `inside` (device pixels of `shot`), a point
// right of any text and caret: up the column from it to the top border, then along that border
// row to where the border ends on both sides, and down the column to the bottom border. Empty
// when no edge lies within 200 pixels.
std::optional<RECT> field_box_on_screen(const platform::windows::PngImage& shot, POINT inside) {
  auto differs = [&shot](std::uint32_t x, std::uint32_t y, const auto& fill) {
    const auto p = shot.at(x, y);
    return std::abs(p.r - fill.r) + std::abs(p.g - fill.g) + std::abs(p.b - fill.b) > 60;
  };
  auto x = static_cast<std::uint32_t>(inside.x), y = static_cast<std::uint32_t>(inside.y);
  if (x >= shot.width || y >= shot.height) return std::nullopt;
  const auto fill = shot.at(x, y);
  std::uint32_t top = y;
  while (top > 0 && y - top < 200 && !differs(x, top - 1, fill)) --top;
  if (top == 0 || y - top >= 200) return std::nullopt;
  std::uint32_t bottom = y;
  while (bottom + 1 < shot.height && bottom - y < 200 && !differs(x, bottom + 1, fill)) ++bottom;
  if (bottom + 1 >= shot.height || bottom - y >= 200) return std::nullopt;
  // Along the border's row the caret and the text are out of the way.
  const std::uint32_t row = top - 1;
  const auto border = shot.at(x, row);
  std::uint32_t left = x, right = x;
  while (left > 0 && x - left < 200 && !differs(left - 1, row, border)) --left;
  while (right + 1 < shot.width && right - x < 200 && !differs(right + 1, row, border)) ++right;
  if (left == 0 || right + 1 >= shot.width) return std::nullopt;
  return RECT{static_cast<LONG>(left), static_cast<LONG>(row), static_cast<LONG>(right + 1),
              static_cast<LONG>(bottom + 2)};
}

// The same box but for the border, which thickens inwards by a pixel or two while the text is
// refused; the moves this guards against are whole scrollbar widths.
bool same_box(const std::optional<RECT>& a, const std::optional<RECT>& b) {
  if (!a || !b) return false;
  auto close_to = [](LONG p, LONG q) { return std::abs(p - q) <= 2; };
  return close_to(a->left, b->left) && close_to(a->top, b->top) && close_to(a->right, b->right) &&
         close_to(a->bottom, b->bottom);
}

std::string describe(const std::optional<RECT>& r) {
  if (!r) return "none";
  return std::to_string(r->left) + "," + std::to_string(r->top) + " to " +
         std::to_string(r->right) + "," + std::to_string(r->bottom);
}

// The defaults with the Advanced pages shown: App Suspension as a new user first meets it.
class ProgramUnsavedBar : public ProgramTypedFields {
 protected:
  void SetUp() override {
    Settings s = starting_settings();
    s.app_suspension.suspendable_apps.clear();
    testing::write_file(program_.settings_file(), text_of(s));
    testing::ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice());
  }
  // Where the field with container id `id` shows now, read off the screen around the middle of
  // where the window laid it out before anything was typed.
  std::optional<RECT> field_on_screen(POINT laid_out) {
    const auto shot = testing::client_shot(window_);
    if (!shot) return std::nullopt;
    return field_box_on_screen(*shot, laid_out);
  }
};

TEST_F(ProgramUnsavedBar, TheDelayKeepsItsBoxWhileTheBarComesAndSaveKeepsTheSectionOpen) {
  const std::string delay = app_suspension_timing_field(0).key;
  through_sidebar(Page::Home, Page::Advanced, Page::AppSuspension);
  ASSERT_TRUE(press(Page::AppSuspension, app_suspension_section_id(0)));
  did(suspension({SuspensionMessage::ToggleSection{0}}));

  const auto laid_out = testing::widget_in_window(window_, on(Page::AppSuspension), delay);
  ASSERT_TRUE(laid_out);
  // A point in the field's right quarter, clear of the digits typed at its start and the caret.
  const float scale = testing::window_scale(window_);
  const POINT client{static_cast<LONG>((laid_out->x + laid_out->width * 0.75f) * scale),
                     static_cast<LONG>(laid_out->center().y * scale)};
  const auto untouched = field_on_screen(client);
  ASSERT_TRUE(untouched) << "no field on the screen at " << client.x << "," << client.y;
  auto keeps_box = [&](const char* when) {
    const auto now = field_on_screen(client);
    EXPECT_TRUE(same_box(now, untouched))
        << when << ": " << describe(now) << " was " << describe(untouched);
  };

  // Typed key by key: the first key brings up the bar.
  ASSERT_TRUE(press(Page::AppSuspension, delay));
  ASSERT_TRUE(xdotool("key --delay 50 ctrl+a"));
  ASSERT_TRUE(xdotool("type --delay 120 '9'"));
  settle();
  did(suspension({SuspensionMessage::TimingChanged{0, "9"}}));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::AppSuspension), kUnsavedBarId));
  keeps_box("with the bar come");
  ASSERT_TRUE(xdotool("type --delay 120 '9999'"));
  settle();
  keeps_box("at 99999");
  ASSERT_TRUE(xdotool("key --delay 50 ctrl+a"));
  ASSERT_TRUE(xdotool("type --delay 120 '450'"));
  settle();
  did(suspension({SuspensionMessage::TimingChanged{0, "450"}}));
  keeps_box("at 450");
  keep_screen(L"unsaved-bar-app-suspension-typed");

  ASSERT_TRUE(press(Page::AppSuspension, "button.common.save"));
  std::string file = saved();
  for (int i = 0; i < 60 && file.find("\nbackground_delay_seconds = 450\n") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(100ms);
    file = saved();
  }
  EXPECT_NE(file.find("\nbackground_delay_seconds = 450\n"), std::string::npos) << file;

  // The saved file on show, the bar gone, and the section as it was left: open.
  const ShownWindow open =
      shown(Page::AppSuspension, suspension({SuspensionMessage::ToggleSection{0}}));
  const ShownWindow closed = shown(Page::AppSuspension);
  EXPECT_TRUE(testing::looks_as_described(window_, open, app_suspension_section_id(0)));
  EXPECT_TRUE(testing::looks_unlike(window_, closed,
                                    {"the open section", *testing::widget_in_window(
                                                             window_, open,
                                                             app_suspension_section_id(0))}));
  keeps_box("after Save");
  keep_screen(L"unsaved-bar-app-suspension-saved");
}

}  // namespace
}  // namespace quellmark
