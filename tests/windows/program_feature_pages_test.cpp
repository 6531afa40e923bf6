// quellmark.exe on the virtual display, its feature pages used as a new user would with the mouse
// and keyboard through xdotool: a value typed or switched on each page, saved, then a further
// edit discarded, which leaves the settings file byte for byte; and the priority separation page,
// whose Apply writes the registry and nothing else. Controls are found with the program's own
// layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/app/app.h"
#include "ui/app/app_message.h"
#include "ui/shell/frame.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/shell/root_view.h"
#include "windows/support/program_flow.h"
#include "windows/support/separation_registry.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::section_of;
using testing::ShownWindow;
using testing::xdotool;

using Edit = std::function<void(AppState&)>;

// What a control sent, done again through the shell's update to the state the locator lays out.
Edit sent(AppMessage message) {
  return [message](AppState& s) { (void)app_update(s, message); };
}

// The text of the array entry `[[name]]` up to the next header.
std::string entry_of(const std::string& toml, const std::string& name) {
  const std::size_t at = toml.find("\n[[" + name + "]]\n");
  if (at == std::string::npos) return {};
  const std::size_t end = toml.find("\n[", at + 1);
  return toml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Number fields that sit inside a shared control with no id of their own, found from the right
// edge of the container around it: the CPU Limiter's stepper ends in its 80-pixel field, and an
// App Suspension timing panel (12 of padding) ends in a 32-pixel button after its field.
constexpr float kLimiterFieldFromRight = 40;
constexpr float kTimingFieldFromRight = 12 + 32 + 6 + 40;

class ProgramFeaturePages : public testing::ProgramFlow {
 protected:
  // The Advanced pages shown, as the Experimental Features switch leaves the file; then the
  // start-up notice closed, so the window shows Home with nothing over it.
  void SetUp() override {
    std::string settings = saved();
    const std::string hidden = "\nshow_advanced_controls = false\n";
    const std::size_t at = settings.find(hidden);
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, hidden.size(), "\nshow_advanced_controls = true\n");
    testing::write_file(program_.settings_file(), settings);
    testing::ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice());
  }

  void settle() { std::this_thread::sleep_for(400ms); }

  // The window as the program draws it on `page` once `done` has happened there.
  ShownWindow on(Page page, std::vector<Edit> done = {}) const {
    return shown(page, [page, done](AppState& s) {
      // The CPU allocation pages show the processors read when they opened.
      if (page == Page::CpuSetsSoft || page == Page::ProcessorAffinityHard)
        s.cpu_processors = cpu_allocation_processors(s.services->system_info);
      for (const Edit& e : done)
        e(s);
    });
  }
  bool press(const ShownWindow& where, const std::string& id) {
    const bool done = click(where, id);
    settle();
    return done;
  }
  // A click on the field that ends `from_right` logical pixels before the container's right edge.
  bool press_field(const ShownWindow& where, const std::string& id, float from_right) {
    const auto bounds = testing::widget_in_window(window_, where, id);
    if (!bounds) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    const bool done = click_at({bounds->right() - from_right, bounds->y + bounds->height / 2});
    settle();
    return done;
  }
  // Replaces what the focused field holds.
  bool type_over(const std::string& text) {
    const bool done = xdotool("key --delay 50 ctrl+a") && xdotool("type --delay 80 '" + text + "'");
    settle();
    return done;
  }
  void through_sidebar(Page group, Page page) {
    ASSERT_TRUE(press(on(Page::Home), nav_entry_id(group)));
    ASSERT_TRUE(press(on(group), nav_entry_id(page)));
  }
  // Waits until `found` finds `line` in the file.
  bool saved_with(const std::function<std::string(const std::string&)>& found,
                  const std::string& line) {
    for (int i = 0; i < 100; ++i) {
      if (found(saved()).find("\n" + line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no " << line << " where expected in\n" << saved();
    return false;
  }

  // Saves what `edits` did through the unsaved-changes bar and finds `line`; then does `redo`,
  // which the program shows as `redone` over the saved file, and discards it: the file stays as
  // Save left it. Save keeps the page as it was (its sections stay open).
  void save_then_discard(Page page, const std::vector<Edit>& edits,
                         const std::function<std::string(const std::string&)>& found,
                         const std::string& line, const std::function<bool()>& redo,
                         const std::vector<Edit>& redone) {
    const std::string before_save = saved();
    ASSERT_TRUE(press(on(page, edits), "button.common.save"));
    ASSERT_TRUE(saved_with(found, line));
    settle();
    const std::string after_save = saved();
    EXPECT_NE(after_save, before_save);
    ASSERT_TRUE(redo());
    // The edit reached the program: its unsaved-changes bar is back.
    EXPECT_TRUE(testing::looks_as_described(window_, on(page, redone), kUnsavedBarId));
    ASSERT_TRUE(press(on(page, redone), "button.common.discard"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(saved(), after_save) << "Discard wrote the file";
    EXPECT_TRUE(running());
  }
};

std::function<std::string(const std::string&)> in_section(std::string name) {
  return [name](const std::string& toml) { return section_of(toml, name); };
}
std::function<std::string(const std::string&)> in_entry(std::string name) {
  return [name](const std::string& toml) { return entry_of(toml, name); };
}

TEST_F(ProgramFeaturePages, CpuLimiterBackgroundDefault) {
  through_sidebar(Page::CpuControl, Page::CpuLimiter);
  using M = CpuLimiterMessage;
  const Edit open = sent(msg::CpuLimiter{M{M::ToggleDefaultsExpanded{}}});
  ASSERT_TRUE(press(on(Page::CpuLimiter), kCpuLimiterDefaultsId));
  const std::string field = cpu_limiter_percent_field_id(false, 2);
  const auto typed = [](std::string text) {
    return sent(msg::CpuLimiter{M{M::PercentDraftChanged{std::nullopt, std::move(text), 2}}});
  };
  ASSERT_TRUE(press_field(on(Page::CpuLimiter, {open}), field, kLimiterFieldFromRight));
  ASSERT_TRUE(type_over("40"));
  save_then_discard(Page::CpuLimiter, {open, typed("40")}, in_section("cpu_limiter"),
                    "background_allowed_cpu_time_percent = 40",
                    [&] {
                      return press_field(on(Page::CpuLimiter, {open}), field,
                                         kLimiterFieldFromRight) &&
                             type_over("55");
                    },
                    {open, typed("55")});
}

TEST_F(ProgramFeaturePages, CpuSetsRuleTypedAsAPath) {
  through_sidebar(Page::CpuControl, Page::CpuSetsSoft);
  using M = CpuAllocationMessage;
  const auto search = [](std::string text) {
    return sent(msg::CpuAllocation{false, M{M::ExecutablePathChanged{std::move(text)}}});
  };
  const Edit add = sent(msg::CpuAllocation{false, M{M::AddRule{}}});
  ASSERT_TRUE(press(on(Page::CpuSetsSoft), kCpuAllocationSearchId));
  ASSERT_TRUE(type_over("C:/Tools/App.exe"));
  ASSERT_TRUE(press(on(Page::CpuSetsSoft, {search("C:/Tools/App.exe")}), kCpuAllocationAddId));
  const std::vector<Edit> added = {search("C:/Tools/App.exe"), add};
  save_then_discard(Page::CpuSetsSoft, added, in_entry("cpu_sets_soft.rules"),
                    "executable_path = 'C:\\Tools\\App.exe'",
                    [&] {
                      return press(on(Page::CpuSetsSoft), kCpuAllocationSearchId) &&
                             type_over("C:/Tools/Other.exe") &&
                             press(on(Page::CpuSetsSoft, {search("C:/Tools/Other.exe")}),
                                   kCpuAllocationAddId);
                    },
                    {search("C:/Tools/Other.exe"), add});
}

TEST_F(ProgramFeaturePages, MemoryTrimLoadThreshold) {
  through_sidebar(Page::QuellmarkFeatures, Page::MemoryTrim);
  using M = MemoryTrimMessage;
  const Edit open = sent(msg::MemoryTrim{M{M::ToggleSection{0}}});
  const auto typed = [](std::string text) {
    return sent(msg::MemoryTrim{M{M::MemoryLoadThreshold{std::move(text)}}});
  };
  const std::string field = memory_trim_field_id("memory_trim.memory_threshold");
  ASSERT_TRUE(press(on(Page::MemoryTrim), memory_trim_section_id(0)));
  ASSERT_TRUE(press(on(Page::MemoryTrim, {open}), field));
  ASSERT_TRUE(type_over("85"));
  save_then_discard(Page::MemoryTrim, {open, typed("85")}, in_section("memory_trim"),
                    "system_memory_load_threshold_percent = 85",
                    [&] {
                      return press(on(Page::MemoryTrim, {open}), field) && type_over("90");
                    },
                    {open, typed("90")});
}

TEST_F(ProgramFeaturePages, TimerResolutionRuleInMilliseconds) {
  through_sidebar(Page::Advanced, Page::TimerResolution);
  using M = TimerResolutionMessage;
  const auto path = [](std::string text) {
    return sent(msg::TimerResolution{M{M::ExecutablePathChanged{std::move(text)}}});
  };
  const Edit add = sent(msg::TimerResolution{M{M::AddRule{}}});
  const auto value = [](std::string text) {
    return sent(msg::TimerResolution{M{M::RuleValueChanged{std::move(text), 0}}});
  };
  ASSERT_TRUE(press(on(Page::TimerResolution), kTimerResolutionSearchId));
  ASSERT_TRUE(type_over("C:/Tools/App.exe"));
  ASSERT_TRUE(press(on(Page::TimerResolution, {path("C:/Tools/App.exe")}), kTimerResolutionAddId));
  const std::vector<Edit> added = {path("C:/Tools/App.exe"), add};
  ASSERT_TRUE(press(on(Page::TimerResolution, added), timer_resolution_value_id(0)));
  ASSERT_TRUE(type_over("2"));
  std::vector<Edit> done = added;
  done.push_back(value("2"));
  save_then_discard(
      Page::TimerResolution, done, in_entry("timer_resolution.rules"), "desired_100ns = 20000",
      [&] {
        return press(on(Page::TimerResolution), timer_resolution_value_id(0)) && type_over("3");
      },
      {value("3")});
}

TEST_F(ProgramFeaturePages, AppSuspensionBackgroundDelay) {
  through_sidebar(Page::Advanced, Page::AppSuspension);
  using M = AppSuspensionMessage;
  const auto typed = [](std::string text) {
    return sent(msg::AppSuspension{M{M::TimingChanged{0, std::move(text)}}});
  };
  ASSERT_TRUE(press_field(on(Page::AppSuspension), kAppSuspensionDelayId, kTimingFieldFromRight));
  ASSERT_TRUE(type_over("600"));
  save_then_discard(Page::AppSuspension, {typed("600")}, in_section("app_suspension"),
                    "background_delay_seconds = 600",
                    [&] {
                      return press_field(on(Page::AppSuspension), kAppSuspensionDelayId,
                                         kTimingFieldFromRight) &&
                             type_over("700");
                    },
                    {typed("700")});
}

// A value typed past its range leaves the field where it was: pressed there again, it takes the
// keys that put it right, and Save stores them.
TEST_F(ProgramFeaturePages, AFieldTypedPastItsRangeStaysWhereItWas) {
  through_sidebar(Page::Advanced, Page::AppSuspension);
  using M = AppSuspensionMessage;
  const auto typed = [](std::string text) {
    return sent(msg::AppSuspension{M{M::TimingChanged{0, std::move(text)}}});
  };
  ASSERT_TRUE(press_field(on(Page::AppSuspension), kAppSuspensionDelayId, kTimingFieldFromRight));
  ASSERT_TRUE(type_over("99999"));
  EXPECT_TRUE(testing::looks_as_described(window_, on(Page::AppSuspension, {typed("99999")}),
                                          kUnsavedBarId));
  // Where the field lay before its text turned invalid.
  ASSERT_TRUE(press_field(on(Page::AppSuspension), kAppSuspensionDelayId, kTimingFieldFromRight));
  ASSERT_TRUE(type_over("450"));
  ASSERT_TRUE(press(on(Page::AppSuspension, {typed("450")}), "button.common.save"));
  EXPECT_TRUE(saved_with(in_section("app_suspension"), "background_delay_seconds = 450"));
}

TEST_F(ProgramFeaturePages, BackgroundEfficiencyOn) {
  through_sidebar(Page::QuellmarkFeatures, Page::BackgroundEfficiency);
  using M = BackgroundEfficiencyMessage;
  const auto enabled = [](bool on) {
    return sent(msg::BackgroundEfficiency{M{M::SetEnabled{on}}});
  };
  const std::string toggle = background_efficiency_switch_id(2);
  ASSERT_TRUE(press(on(Page::BackgroundEfficiency), toggle));
  save_then_discard(Page::BackgroundEfficiency, {enabled(true)},
                    in_section("background_efficiency"), "enabled = true",
                    [&] { return press(on(Page::BackgroundEfficiency), toggle); },
                    {enabled(false)});
}

TEST_F(ProgramFeaturePages, PrioritySeparationApplyWritesTheRegistryOnly) {
  testing::SeparationAtTwo registry;
  ASSERT_TRUE(registry.set);
  const std::string before = saved();
  through_sidebar(Page::Advanced, Page::Win32PrioritySeparation);
  using M = Win32PrioritySeparationMessage;
  const std::string duration =
      priority_separation_select_id(PrioritySeparationPart::QuantumDuration);
  const auto point =
      testing::widget_on_screen(window_, on(Page::Win32PrioritySeparation), duration);
  ASSERT_TRUE(point);
  // Short, then Long: one step down with Ctrl and the wheel.
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(point->x) + " " + std::to_string(point->y) +
                      " sleep 0.2 keydown ctrl click 5 sleep 0.2 keyup ctrl"));
  settle();
  const Edit long_quantum = sent(
      msg::Win32PrioritySeparation{M{M::SetPart{PrioritySeparationPart::QuantumDuration, 0x10}}});
  ASSERT_TRUE(press(on(Page::Win32PrioritySeparation, {long_quantum}), kSeparationApplyId));
  std::optional<DWORD> value;
  for (int i = 0; i < 100; ++i) {
    value = testing::separation_value();
    if (value != 2u) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(value, 0x16u);
  EXPECT_EQ(testing::separation_backup(), 2u);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(saved(), before) << "the separation page wrote the settings";
  EXPECT_TRUE(running());
}

}  // namespace
}  // namespace quellmark
