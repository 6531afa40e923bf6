// quellmark.exe on the virtual display, its power plan pages used as a new user would with the
// mouse and keyboard through xdotool: a rule made in By CPU Load's and By Time's editor, a path
// typed into By Foreground, a tuning preset added from the side panel and By Activity's idle
// timeout, each saved to the settings file, and a second edit of each discarded, which leaves the
// file as it was. Controls are found with the program's own layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/app/app.h"
#include "ui/app/app_message.h"
#include "ui/pages/by_activity/state.h"
#include "ui/shell/frame.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/shell/root_view.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::ShownWindow;
using testing::xdotool;

// The entries of a `[[name]]` array, each up to the next header.
std::vector<std::string> entries_of(const std::string& toml, const std::string& name) {
  std::vector<std::string> entries;
  const std::string header = "\n[[" + name + "]]\n";
  for (std::size_t at = toml.find(header); at != std::string::npos;
       at = toml.find(header, at + 1)) {
    const std::size_t end = toml.find("\n[", at + 1);
    entries.push_back(toml.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return entries;
}

bool has_line(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos || text.ends_with("\n" + line);
}

// Under Wine no power plan can be listed, so every page that lists them says so.
constexpr const char* kPlanListFailure = "PowerEnumerate failed at index 0 with error code 120.";

// What the user did so far, done again to the state the locator lays out.
using Step = std::function<void(AppState&)>;
using Steps = std::vector<Step>;

Step rules(bool by_cpu_load, PowerRulesMessage m) {
  return [=](AppState& s) { app_update(s, msg::PowerRules{by_cpu_load, m}); };
}
Step typed_rule(bool by_cpu_load, PowerRuleDraftField field, std::string text) {
  return [=](AppState& s) {
    // The editor's messages name the rule it edits.
    const std::size_t index = (by_cpu_load ? s.by_cpu_load_page : s.by_time_page).editing_index;
    app_update(s, msg::PowerRules{by_cpu_load,
                                  {PowerRulesMessage::FieldTextChanged{field, index, text}}});
  };
}

Step tuning(AdvancedPowerPlanTuningMessage m) {
  return [m](AppState& s) { app_update(s, msg::AdvancedPowerPlanTuning{m}); };
}

Step app_rules(bool by_running_app, ProcessPowerPlansMessage m) {
  return [=](AppState& s) { app_update(s, msg::ProcessPowerPlans{by_running_app, m}); };
}

class ProgramPowerPlans : public testing::ProgramFlow {
 protected:
  void SetUp() override {
    original_ = testing::read_file(program_.settings_file());
    ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice([this](const ShownWindow& noticed) {
      // The pointer away from the dialog's buttons (an earlier run's Exit was pressed there), so
      // that no hover look differs from the description.
      const POINT corner = testing::on_screen(window_, {4, 4});
      if (!xdotool("mousemove " + std::to_string(corner.x) + " " + std::to_string(corner.y)))
        return ::testing::AssertionFailure() << "the pointer did not move";
      return testing::looks_as_described(window_, noticed, kExitPromptCardId);
    }));
    // The backdrop fades out; the window as it then stays.
    std::this_thread::sleep_for(1s);
    bright_ = testing::client_brightness(window_);
  }
  void TearDown() override {
    ProgramFlow::TearDown();
    // Nothing but Wine's appearance lines reached the program's output.
    EXPECT_TRUE(testing::only_appearance_lines(testing::read_file(program_.output())));
  }

  ShownWindow after(Page page, Steps steps = {}) const {
    return shown(page, [steps = std::move(steps)](AppState& state) {
      for (const auto& step : steps)
        step(state);
    });
  }
  // A click, and time for the program to draw what it brought.
  bool press(const ShownWindow& where, const std::string& id) {
    const bool done = click(where, id);
    std::this_thread::sleep_for(400ms);
    return done;
  }
  // Clicks into a text field and replaces what it holds with `text`.
  bool type_into(const ShownWindow& where, const std::string& id, const std::string& text) {
    if (!press(where, id)) return false;
    const bool done = xdotool("key --delay 50 ctrl+a") && xdotool("type --delay 60 '" + text + "'");
    std::this_thread::sleep_for(400ms);
    return done;
  }
  // Opens `page` from the sidebar as `from` shows it, pressing Done on the plan list's failure
  // the page brings.
  void open_page(Page from, Page page) {
    ASSERT_TRUE(press(after(from), nav_entry_id(page)));
    double dim = 0;
    ASSERT_TRUE(dims(bright_, dim)) << "on page " << static_cast<int>(page_id(page));
    // The dialog says that and nothing else.
    const ShownWindow failed = shown(page, [](AppState& s) { s.status = kPlanListFailure; });
    ASSERT_TRUE(testing::looks_as_described(window_, failed, kExitPromptCardId));
    ASSERT_TRUE(press(failed, exit_prompt_button_id("common.done")));
    ASSERT_TRUE(cleared(dim));
    std::this_thread::sleep_for(1s);
  }
  void open_power_page(Page page) {
    open_page(Page::Home, Page::PowerPlanControl);
    ASSERT_FALSE(HasFatalFailure());
    open_page(Page::PowerPlanControl, page);
  }
  // Save in the unsaved-changes bar; the file once `done` holds for it, or after five seconds.
  std::string save(const ShownWindow& where, const std::function<bool(const std::string&)>& done) {
    if (!press(where, "button.common.save")) return {};
    const auto end = std::chrono::steady_clock::now() + 5s;
    std::string now = testing::read_file(program_.settings_file());
    while (!done(now) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      now = testing::read_file(program_.settings_file());
    }
    return now;
  }
  // Discard in the bar, after which the file must still read `saved`, byte for byte.
  void discard(const ShownWindow& where, const std::string& saved) {
    ASSERT_TRUE(press(where, "button.common.discard"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(testing::read_file(program_.settings_file()), saved);
  }

  // A field of the rule editor, the text typed into it and the message that carries it.
  struct Typed {
    const char* field;
    PowerRuleDraftField draft;
    std::string text;
  };
  // Create in the side panel, `typed` into the editor's fields and the editor's Save; what the
  // user did, for the locator.
  Steps make_rule(bool by_cpu_load, const std::vector<Typed>& typed) {
    const Page page = by_cpu_load ? Page::ByCpuLoad : Page::ByTime;
    // A step that failed has said so; the caller stops there.
    Steps steps;
    if (!press(after(page), "side_panel.action")) return steps;
    steps.push_back(rules(by_cpu_load, {PowerRulesMessage::AddRule{}}));
    for (const Typed& t : typed) {
      if (!type_into(after(page, steps), power_rule_editor_id(t.field), t.text)) return steps;
      steps.push_back(typed_rule(by_cpu_load, t.draft, t.text));
    }
    if (!press(after(page, steps), power_rule_editor_id("save"))) return steps;
    steps.push_back(rules(by_cpu_load, {PowerRulesMessage::SaveRule{}}));
    return steps;
  }
  // Another rule made and kept in the editor, then Discard in the bar: nothing reaches the file.
  void discard_a_new_rule(bool by_cpu_load, const std::string& saved) {
    const Steps again = make_rule(by_cpu_load, {});
    ASSERT_FALSE(HasFailure());
    discard(after(by_cpu_load ? Page::ByCpuLoad : Page::ByTime, again), saved);
  }

  std::string original_;
  double bright_ = 0;
};

using RuleField = PowerRuleDraftField;

TEST_F(ProgramPowerPlans, AByCpuLoadRuleMadeInTheEditorIsSavedAfterTheDefaults) {
  ASSERT_EQ(entries_of(original_, "by_cpu_load.rules").size(), 2u);
  open_power_page(Page::ByCpuLoad);
  ASSERT_FALSE(HasFatalFailure());

  const Steps steps = make_rule(true, {{"threshold", RuleField::Threshold, "35"},
                                       {"duration", RuleField::Duration, "60"}});
  ASSERT_FALSE(HasFailure());
  const std::string saved = save(after(Page::ByCpuLoad, steps), [](const std::string& file) {
    return entries_of(file, "by_cpu_load.rules").size() == 3;
  });
  const auto entries = entries_of(saved, "by_cpu_load.rules");
  ASSERT_EQ(entries.size(), 3u) << saved;
  EXPECT_TRUE(has_line(entries[2], "name = \"New By CPU Load Rule\"")) << entries[2];
  EXPECT_TRUE(has_line(entries[2], "threshold_percent = 35")) << entries[2];
  EXPECT_TRUE(has_line(entries[2], "duration_seconds = 60")) << entries[2];
  // The defaults stay first, as they were.
  const auto before = entries_of(original_, "by_cpu_load.rules");
  EXPECT_EQ(entries[0], before[0]);
  EXPECT_EQ(entries[1], before[1]);

  discard_a_new_rule(true, saved);
}

TEST_F(ProgramPowerPlans, AByTimeRuleStartingAt2300IsSavedAfterTheDefault) {
  ASSERT_EQ(entries_of(original_, "by_time.rules").size(), 1u);
  open_power_page(Page::ByTime);
  ASSERT_FALSE(HasFatalFailure());

  const Steps steps = make_rule(false, {{"start", RuleField::StartTime, "23:00"}});
  ASSERT_FALSE(HasFailure());
  const std::string saved = save(after(Page::ByTime, steps), [](const std::string& file) {
    return entries_of(file, "by_time.rules").size() == 2;
  });
  const auto entries = entries_of(saved, "by_time.rules");
  ASSERT_EQ(entries.size(), 2u) << saved;
  EXPECT_TRUE(has_line(entries[1], "start_time = \"23:00\"")) << entries[1];
  EXPECT_EQ(entries[0], entries_of(original_, "by_time.rules")[0]);

  discard_a_new_rule(false, saved);
}

TEST_F(ProgramPowerPlans, AForegroundPathTypedWithSlashesIsAddedAndSavedWithBackslashes) {
  ASSERT_TRUE(entries_of(original_, "by_foreground.rules").empty());
  open_power_page(Page::ByForeground);
  ASSERT_FALSE(HasFatalFailure());

  using App = ProcessPowerPlansMessage;
  // Types the path, closes the picker's list that opened under the field (the text stays) and
  // presses Add.
  auto add_path = [this](const std::string& path, Steps& steps) {
    ASSERT_TRUE(type_into(after(Page::ByForeground, steps), kAppPowerRulesSearchId, path));
    ASSERT_TRUE(xdotool("key Escape"));
    std::this_thread::sleep_for(300ms);
    steps.push_back(app_rules(false, {App::SearchChanged{path}}));
    ASSERT_TRUE(press(after(Page::ByForeground, steps), kAppPowerRulesAddId));
    steps.push_back(app_rules(false, {App::AddRule{}}));
  };
  Steps steps;
  add_path("C:/Tools/App.exe", steps);
  ASSERT_FALSE(HasFatalFailure());

  const std::string saved = save(after(Page::ByForeground, steps), [](const std::string& file) {
    return entries_of(file, "by_foreground.rules").size() == 1;
  });
  const auto entries = entries_of(saved, "by_foreground.rules");
  ASSERT_EQ(entries.size(), 1u) << saved;
  EXPECT_TRUE(has_line(entries[0], "executable_path = 'C:\\Tools\\App.exe'")) << entries[0];

  Steps again;
  add_path("C:/Tools/Other.exe", again);
  ASSERT_FALSE(HasFatalFailure());
  discard(after(Page::ByForeground, again), saved);
}

TEST_F(ProgramPowerPlans, ATuningPresetAddedFromTheSidePanelIsSaved) {
  ASSERT_EQ(original_.find("Quiet"), std::string::npos);
  open_power_page(Page::AdvancedPowerPlanTuning);
  ASSERT_FALSE(HasFatalFailure());
  // Opening the page picks the plan to tune; Wine lists none, and the page says so.
  const Step opened = [](AppState& s) {
    select_tuning_target_plan(s.plan_tuning_page, s.power_plans);
  };
  EXPECT_TRUE(testing::looks_as_described(window_, after(Page::AdvancedPowerPlanTuning, {opened}),
                                          kTuningStatusId));

  // Add in the side panel, the name typed into the editor, and the editor's Save.
  auto add_preset = [this](const std::string& name, Steps& steps) {
    ASSERT_TRUE(press(after(Page::AdvancedPowerPlanTuning, steps), kTuningAddPresetId));
    steps.push_back(
        tuning({AdvancedPowerPlanTuningMessage::OpenPresetEditor{PresetEditorKind::New}}));
    ASSERT_TRUE(type_into(after(Page::AdvancedPowerPlanTuning, steps), kTuningPresetNameId, name));
    steps.push_back(tuning({AdvancedPowerPlanTuningMessage::PresetNameChanged{name}}));
    ASSERT_TRUE(press(after(Page::AdvancedPowerPlanTuning, steps), kTuningPresetSaveId));
    steps.push_back(tuning({AdvancedPowerPlanTuningMessage::SavePreset{}}));
  };
  Steps steps{opened};
  add_preset("Quiet", steps);
  ASSERT_FALSE(HasFatalFailure());

  const std::string saved =
      save(after(Page::AdvancedPowerPlanTuning, steps),
           [](const std::string& file) { return file.find("Quiet") != std::string::npos; });
  const auto presets = entries_of(saved, "advanced_power_plan_tuning_presets");
  ASSERT_EQ(presets.size(), 1u) << saved;
  EXPECT_TRUE(has_line(presets[0], "name = \"Quiet\"")) << presets[0];

  Steps again{opened};
  add_preset("Loud", again);
  ASSERT_FALSE(HasFatalFailure());
  discard(after(Page::AdvancedPowerPlanTuning, again), saved);
}

TEST_F(ProgramPowerPlans, AnIdleTimeoutTypedIntoByActivityIsSaved) {
  ASSERT_FALSE(has_line(original_, "idle_timeout_seconds = 90"));
  open_power_page(Page::ByActivity);
  ASSERT_FALSE(HasFatalFailure());

  auto timeout = [](std::string text) -> Step {
    return [text](AppState& s) {
      app_update(s, msg::ByActivity{{ByActivityMessage::IdleTimeoutChanged{text}}});
    };
  };
  // Down to the page's end with the wheel, then into the number field, which sits between the
  // step buttons at the row's right end.
  auto type_timeout = [&](const std::string& text) {
    ShownWindow scrolled = after(Page::ByActivity);
    scrolled.page_scrolled_to_end = true;
    const auto page = testing::widget_in_window(window_, scrolled, "page_content");
    if (!page) return false;
    const POINT over_page = testing::on_screen(window_, page->center());
    if (!xdotool("mousemove " + std::to_string(over_page.x) + " " + std::to_string(over_page.y) +
                 " click --repeat 20 --delay 30 5"))
      return false;
    std::this_thread::sleep_for(500ms);
    const auto row = testing::widget_in_window(window_, scrolled,
                                               by_activity_row_id("by_activity.idle_timeout"));
    if (!row) {
      ADD_FAILURE() << "the idle timeout cannot be scrolled into view";
      return false;
    }
    if (!click_at({row->right() - 12 - 32 - 6 - 40, row->center().y})) return false;
    std::this_thread::sleep_for(300ms);
    const bool done = xdotool("key --delay 50 ctrl+a") && xdotool("type --delay 60 " + text);
    std::this_thread::sleep_for(400ms);
    return done;
  };
  ASSERT_TRUE(type_timeout("90"));
  const std::string saved =
      save(after(Page::ByActivity, {timeout("90")}),
           [](const std::string& f) { return has_line(f, "idle_timeout_seconds = 90"); });
  EXPECT_TRUE(has_line(saved, "idle_timeout_seconds = 90")) << saved;

  ASSERT_TRUE(type_timeout("120"));
  discard(after(Page::ByActivity, {timeout("120")}), saved);
}

}  // namespace
}  // namespace quellmark
