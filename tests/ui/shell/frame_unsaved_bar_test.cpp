// The main window's frame: the unsaved-changes bar and the room it takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_compare.h"
#include "support/toolkit/harness.h"
#include "toolkit/operation.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/shell/frame.h"
#include "ui/shell/frame_fixture.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {
namespace {

using frame_testing::Frame;

// --- Unsaved-changes bar and modals

TEST_F(Frame, UnsavedBarTestsInOrder) {
  struct Case {
    const char* name;
    bool settings, tuning, editor_elsewhere, invalid;
    UnsavedReason reason;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, UnsavedReason::None},
      {"settings", true, false, false, false, UnsavedReason::SettingsDiffer},
      {"settings first", true, true, true, true, UnsavedReason::SettingsDiffer},
      {"tuning", false, true, false, true, UnsavedReason::TuningPending},
      {"editor on another page", false, false, true, true, UnsavedReason::EditorOpen},
      {"invalid draft", false, false, false, true, UnsavedReason::InvalidDraft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state().settings.discard_settings_draft();
    if (c.settings)
      state().settings.edit_draft(
          [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    state().plan_tuning_page.has_pending_edits = c.tuning;
    if (c.editor_elsewhere) {
      state().by_cpu_load_page.editor.emplace(default_settings());
    } else {
      state().by_cpu_load_page.editor.reset();
    }
    state().timer_resolution_page.drafts.clear();
    if (c.invalid) {
      state().timer_resolution_page.drafts.edit(timer_resolution_value_field(0, {}), "abc", 10000);
    }
    ui.send(msg::NavigateTo{Page::ByTime});
    EXPECT_EQ(unsaved_bar_reason(state()), c.reason);
    // The By CPU Load editor is not this page's: no modal, the bar instead.
    EXPECT_FALSE(shown(kEditorModalId));
    EXPECT_EQ(shown(kUnsavedBarId), c.reason != UnsavedReason::None);
  }
}

TEST_F(Frame, TheUnsavedBarLeavesTheSidePanelToggleWithinReach) {
  for (Page page : {Page::ProcessPriority, Page::ActionLog}) {
    SCOPED_TRACE(page_label_key(page));
    ui.send(msg::NavigateTo{page});
    state().side_panel_collapsed = false;
    state().settings.edit_draft(
        [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    refresh();
    ASSERT_TRUE(shown(kUnsavedBarId));
    const auto bar = testing::region_of(ui, kUnsavedBarId);
    const auto panel = testing::region_of(ui, "side_panel");
    const auto toggle = testing::region_of(ui, "side_panel.toggle");
    ASSERT_TRUE(bar && panel && toggle);
    // In the main column's lower right corner, clear of the side panel.
    EXPECT_EQ(bar->width, 360);
    EXPECT_LE(bar->right(), panel->x - 8 - 16 + 0.5f);
    EXPECT_NEAR(bar->bottom(), 760 - 16, 0.5f);
    testing::click(ui, *toggle);
    EXPECT_TRUE(state().side_panel_collapsed);
    ui.send(msg::Discard{});
  }
}

TEST_F(Frame, TheUnsavedBarsRoomLetsTheLastRowScrollClearOfItAndTakeTyping) {
  ui.send(msg::NavigateTo{Page::ByActivity});
  ui.send(msg::ByActivity{{ByActivityMessage::SetEnabled{true}}});
  ui.draw();
  const auto bar = testing::region_of(ui, kUnsavedBarId);
  const auto page = testing::region_of(ui, "page_content");
  ASSERT_TRUE(bar && page);
  // The page's last row is the check interval, showing its stored 1000.
  auto interval_drawn = [this]() -> std::optional<toolkit::Rectangle> {
    for (const std::string& call : ui.draw()) {
      float x = 0, y = 0, w = 0, h = 0;
      if (std::sscanf(call.c_str(), "text '1000' %f,%f %fx%f", &x, &y, &w, &h) == 4)
        return toolkit::Rectangle{x, y, w, h};
    }
    return std::nullopt;
  };
  // As far down as the wheel goes.
  ui.harness().send({toolkit::CursorMoved{page->center()},
                     toolkit::WheelScrolled{toolkit::WheelScrolled::Unit::Lines, 0, -100}});
  const auto interval = interval_drawn();
  ASSERT_TRUE(interval);
  EXPECT_LE(interval->bottom(), bar->y - 16);
  EXPECT_GE(interval->y, page->y);

  // Typed there, the value arrives.
  testing::click(ui, *interval);
  ui.harness().send({toolkit::KeyPressed{toolkit::Key::character("a"), {false, true, false, false}, ""}});
  for (const char* c : {"2", "0", "0", "0"}) {
    ui.harness().send({toolkit::KeyPressed{toolkit::Key::character(c), {}, c}});
    ui.draw();
  }
  EXPECT_EQ(state().settings.draft().general.check_interval_ms, 2000u);
}

// Where every control of the window lies (unscrolled layout bounds, in tree order) but the
// unsaved-changes card's own.
class ControlWalk final : public toolkit::CollectingOperation {
 public:
  void control(toolkit::ControlKind, const toolkit::Rectangle& bounds) override {
    controls.push_back(bounds);
  }
  void finish() override {}
  std::vector<toolkit::Rectangle> controls;
};

std::vector<toolkit::Rectangle> laid_out_controls(testing::UiFixture& ui) {
  ui.draw();
  ControlWalk walk;
  ui.harness().runtime().user_interface()->operate(walk);
  if (const auto card = testing::region_of(ui, kUnsavedBarId)) {
    std::erase_if(walk.controls,
                  [&](const toolkit::Rectangle& r) { return card->contains(r.center()); });
  }
  return walk.controls;
}

// The boxes that start above `above`, one a line.
std::string describe(const std::vector<toolkit::Rectangle>& boxes, float above) {
  std::string out;
  for (const toolkit::Rectangle& r : boxes) {
    if (r.y >= above) continue;
    char line[64];
    std::snprintf(line, sizeof line, "%.1f,%.1f %.1fx%.1f\n", r.x, r.y, r.width, r.height);
    out += line;
  }
  return out;
}

// The first change on a page with a typed field brings up the unsaved-changes card, which takes
// its room at the column's foot: no control of the page moves for it, neither in the default
// window nor in windows just tall enough for the page until the card comes (where the page then
// overflows and shows its scrollbar).
TEST(UnsavedBarRoom, APagesControlsKeepTheirBoxesWhenTheCardComes) {
  struct Case {
    const char* name;
    Page page;
    std::function<void(Settings&)> settings;
    std::vector<AppMessage> opened;  // sections opened first, so the field shows
    AppMessage typed;                // the field's text as the first keystrokes leave it
  };
  using Suspension = AppSuspensionMessage;
  using Trim = MemoryTrimMessage;
  using Limiter = CpuLimiterMessage;
  using Timer = TimerResolutionMessage;
  using Adaptive = AdaptiveEngineMessage;
  const std::vector<Case> cases = {
      {"App Suspension's delay", Page::AppSuspension, {}, {},
       msg::AppSuspension{{Suspension::TimingChanged{0, "450"}}}},
      {"Memory Trim's memory load", Page::MemoryTrim, {},
       {msg::MemoryTrim{{Trim::ToggleSection{0}}}}, msg::MemoryTrim{{Trim::MemoryLoadThreshold{"70"}}}},
      {"the CPU Limiter's default", Page::CpuLimiter, {},
       {msg::CpuLimiter{{Limiter::ToggleDefaultsExpanded{}}}},
       msg::CpuLimiter{{Limiter::PercentDraftChanged{std::nullopt, "40", 0}}}},
      {"a Timer Resolution rule's request", Page::TimerResolution,
       [](Settings& s) {
         s.timer_resolution.rules.push_back({true, "C:\\Games\\Game.exe", 10000});
       },
       {}, msg::TimerResolution{{Timer::RuleValueChanged{"2", 0}}}},
      {"By Activity's idle timeout", Page::ByActivity, {}, {},
       msg::ByActivity{{ByActivityMessage::IdleTimeoutChanged{"120"}}}},
      {"the failure threshold", Page::QuellmarkBehaviour, {}, {},
       msg::Settings{{SettingsMessage::SuppressionThresholdChanged{"7"}}}},
      {"the Adaptive Engine's reaction time", Page::AdaptiveEngine, {},
       {msg::AdaptiveEngine{{Adaptive::ToggleCpuSection{0}}}},
       msg::AdaptiveEngine{{Adaptive::NumberEdited{adaptive_page::kReactionTime.field, "600"}}}},
  };
  auto open = [](testing::UiFixture& ui, const Case& c, float height) {
    testing::UiOptions options = testing::quiet_ui_options();
    if (c.settings) c.settings(options.settings);
    ui.start(options);
    ui.harness().send({toolkit::WindowResized{{1120, height}}});
    ui.send(msg::NavigateTo{c.page});
    for (const AppMessage& m : c.opened) ui.send(m);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> heights = {760};
    {
      // Heights at which the page's content fits its column by 8 to 120 px: less than the card
      // takes, so the card's coming makes it overflow.
      testing::UiFixture measuring;
      open(measuring, c, 760);
      measuring.draw();
      const auto page = testing::page_scroller(measuring);
      ASSERT_TRUE(page);
      const float beside_page = 760 - page->bounds.height;
      for (float spare : {8.0f, 64.0f, 120.0f})
        heights.push_back(page->content.height + beside_page + spare);
    }
    for (const float height : heights) {
      SCOPED_TRACE("window height " + std::to_string(height));
      testing::UiFixture ui;
      open(ui, c, height);
      const std::vector<toolkit::Rectangle> before = laid_out_controls(ui);
      ASSERT_FALSE(testing::region_of(ui, kUnsavedBarId));
      ui.send(c.typed);
      const std::vector<toolkit::Rectangle> after = laid_out_controls(ui);
      const auto card = testing::region_of(ui, kUnsavedBarId);
      ASSERT_TRUE(card);
      // What starts below the card's room is out of view now, and a list may not build it.
      const float room = card->y - 16;
      EXPECT_EQ(describe(after, room), describe(before, room));
    }
  }
}

}  // namespace
}  // namespace quellmark
