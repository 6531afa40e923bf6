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

#include "platform/windows/handle.h"
#include "ui/app.h"
#include "ui/app_message.h"
#include "ui/by_activity_page.h"
#include "ui/frame.h"
#include "ui/page_slots/power_plan_pages.h"
#include "ui/root_view.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::UniqueHandle;
using testing::ShownWindow;
using testing::xdotool;

bool dimmed_from(double bright, double now) { return now >= 0 && now < bright * 0.8; }

// The first problem the start logged is what the status dialog shows.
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

// The file once `done` holds for it, or as it stands after the wait.
std::string file_when(const std::filesystem::path& file,
                      const std::function<bool(const std::string&)>& done,
                      std::chrono::milliseconds timeout = 5s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::string now = testing::read_file(file);
  while (!done(now) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
    now = testing::read_file(file);
  }
  return now;
}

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
  return text.find("\n" + line + "\n") != std::string::npos ||
         text.ends_with("\n" + line);
}

// Under Wine no power plan can be listed, so every page that lists them says so.
constexpr const char* kPlanListFailure = "PowerEnumerate failed at index 0 with error code 120.";

// What the user did so far, done again to the state the locator lays out.
using Steps = std::vector<std::function<void(AppState&)>>;

std::function<void(AppState&)> rules(bool by_cpu_load, PowerRulesMessage::Kind kind,
                                     std::string text = {}) {
  return [=](AppState& s) {
    PowerRulesMessage m;
    m.kind = kind;
    m.text = text;
    // The editor's messages name the rule it edits.
    m.index = (by_cpu_load ? s.by_cpu_load_page : s.by_time_page).editing_index;
    app_update(s, msg::PowerRules{by_cpu_load, std::move(m)});
  };
}

std::function<void(AppState&)> tuning(PlanTuningMessage m) {
  return [m](AppState& s) { app_update(s, msg::PlanTuning{m}); };
}

std::function<void(AppState&)> app_rules(bool by_running_app, AppPowerRulesMessage::Kind kind,
                                         std::string text = {}) {
  return [=](AppState& s) {
    AppPowerRulesMessage m;
    m.kind = kind;
    m.text = text;
    app_update(s, msg::AppPowerRules{by_running_app, std::move(m)});
  };
}

class ProgramPowerPlans : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = testing::read_file(program_.settings_file());
    process_ = testing::start_program(program_.exe, L"", program_.output());
    ASSERT_TRUE(process_);
    window_ = testing::find_program_window(GetProcessId(process_.get()));
    ASSERT_NE(window_, nullptr);
    // Wine cannot list power plans, so the start always brings the clean-up's notice.
    notice_ = startup_notice(program_.log());
    ASSERT_NE(notice_.find("Adaptive power-plan recovery failed: "), std::string::npos) << notice_;
    std::this_thread::sleep_for(2s);
    const double under_notice = testing::client_brightness(window_);
    ASSERT_TRUE(click(shown(Page::Home, {[this](AppState& s) { s.status = notice_; }}),
                      exit_prompt_button_id("common.done")));
    ASSERT_TRUE(cleared(under_notice));
    // The backdrop fades out; the window as it then stays.
    std::this_thread::sleep_for(1s);
    bright_ = testing::client_brightness(window_);
  }
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      EXPECT_TRUE(testing::exit_through_prompt(window_, process_.get()));
    }
    // Nothing but Wine's appearance lines reached the program's output.
    EXPECT_TRUE(testing::only_appearance_lines(testing::read_file(program_.output())));
  }

  ShownWindow shown(Page page, Steps steps = {}) const {
    ShownWindow s;
    s.settings_file = program_.settings_file();
    s.page = page;
    s.then = [steps = std::move(steps)](AppState& state) {
      for (const auto& step : steps) step(state);
    };
    return s;
  }
  bool click(const ShownWindow& where, const std::string& id) {
    const auto point = testing::widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    const bool done = testing::xdotool_click(*point);
    std::this_thread::sleep_for(400ms);
    return done;
  }
  // Clicks into a text field and replaces what it holds with `text`.
  bool type_into(const ShownWindow& where, const std::string& id, const std::string& text) {
    if (!click(where, id)) return false;
    const bool done = xdotool("key --delay 50 ctrl+a") && xdotool("type --delay 60 '" + text + "'");
    std::this_thread::sleep_for(400ms);
    return done;
  }
  ::testing::AssertionResult cleared(double dim) {
    const double now =
        testing::wait_for_brightness(window_, [dim](double b) { return b > dim * 1.25; }, 3s);
    if (now > dim * 1.25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still dimmed: " << now << " against " << dim;
  }
  // Opens `page` from the sidebar as `from` shows it, pressing Done on the plan list's failure
  // the page brings.
  void open_page(Page from, Page page) {
    ASSERT_TRUE(click(shown(from), nav_entry_id(page)));
    const double dim =
        testing::wait_for_brightness(window_, [this](double b) { return dimmed_from(bright_, b); });
    ASSERT_TRUE(dimmed_from(bright_, dim))
        << "no dialog on page " << static_cast<int>(page_id(page)) << ": " << dim << " against "
        << bright_;
    ASSERT_TRUE(click(shown(page, {[](AppState& s) { s.status = kPlanListFailure; }}),
                      exit_prompt_button_id("common.done")));
    ASSERT_TRUE(cleared(dim));
    std::this_thread::sleep_for(1s);
  }
  void open_power_page(Page page) {
    open_page(Page::Home, Page::PowerPlanControl);
    ASSERT_FALSE(HasFatalFailure());
    open_page(Page::PowerPlanControl, page);
  }
  // Save in the unsaved-changes bar; the file once `done` holds for it.
  std::string save(const ShownWindow& where, const std::function<bool(const std::string&)>& done) {
    if (!click(where, "button.common.save")) return {};
    return file_when(program_.settings_file(), done);
  }
  // Discard in the bar, after which the file must still read `saved`, byte for byte.
  void discard(const ShownWindow& where, const std::string& saved) {
    ASSERT_TRUE(click(where, "button.common.discard"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(testing::read_file(program_.settings_file()), saved);
  }

  testing::ProgramCopy program_;
  std::string original_;
  UniqueHandle process_;
  HWND window_ = nullptr;
  std::string notice_;
  double bright_ = 0;
};

using RuleKind = PowerRulesMessage::Kind;

TEST_F(ProgramPowerPlans, AByCpuLoadRuleMadeInTheEditorIsSavedAfterTheDefaults) {
  ASSERT_EQ(entries_of(original_, "by_cpu_load.rules").size(), 2u);
  open_power_page(Page::ByCpuLoad);
  ASSERT_FALSE(HasFatalFailure());

  Steps steps;
  ASSERT_TRUE(click(shown(Page::ByCpuLoad, steps), "side_panel.action"));
  steps.push_back(rules(true, RuleKind::AddRule));
  ASSERT_TRUE(type_into(shown(Page::ByCpuLoad, steps), power_rule_editor_id("threshold"), "35"));
  steps.push_back(rules(true, RuleKind::ThresholdChanged, "35"));
  ASSERT_TRUE(type_into(shown(Page::ByCpuLoad, steps), power_rule_editor_id("duration"), "60"));
  steps.push_back(rules(true, RuleKind::DurationChanged, "60"));
  ASSERT_TRUE(click(shown(Page::ByCpuLoad, steps), power_rule_editor_id("save")));
  steps.push_back(rules(true, RuleKind::SaveRule));

  const std::string saved = save(shown(Page::ByCpuLoad, steps), [](const std::string& file) {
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

  // Another rule, kept in the editor, then discarded: nothing reaches the file.
  Steps again;
  ASSERT_TRUE(click(shown(Page::ByCpuLoad), "side_panel.action"));
  again.push_back(rules(true, RuleKind::AddRule));
  ASSERT_TRUE(click(shown(Page::ByCpuLoad, again), power_rule_editor_id("save")));
  again.push_back(rules(true, RuleKind::SaveRule));
  discard(shown(Page::ByCpuLoad, again), saved);
}

TEST_F(ProgramPowerPlans, AByTimeRuleStartingAt2300IsSavedAfterTheDefault) {
  ASSERT_EQ(entries_of(original_, "by_time.rules").size(), 1u);
  open_power_page(Page::ByTime);
  ASSERT_FALSE(HasFatalFailure());

  Steps steps;
  ASSERT_TRUE(click(shown(Page::ByTime, steps), "side_panel.action"));
  steps.push_back(rules(false, RuleKind::AddRule));
  ASSERT_TRUE(type_into(shown(Page::ByTime, steps), power_rule_editor_id("start"), "23:00"));
  steps.push_back(rules(false, RuleKind::StartTimeChanged, "23:00"));
  ASSERT_TRUE(click(shown(Page::ByTime, steps), power_rule_editor_id("save")));
  steps.push_back(rules(false, RuleKind::SaveRule));

  const std::string saved = save(shown(Page::ByTime, steps), [](const std::string& file) {
    return entries_of(file, "by_time.rules").size() == 2;
  });
  const auto entries = entries_of(saved, "by_time.rules");
  ASSERT_EQ(entries.size(), 2u) << saved;
  EXPECT_TRUE(has_line(entries[1], "start_time = \"23:00\"")) << entries[1];

  Steps again;
  ASSERT_TRUE(click(shown(Page::ByTime), "side_panel.action"));
  again.push_back(rules(false, RuleKind::AddRule));
  ASSERT_TRUE(click(shown(Page::ByTime, again), power_rule_editor_id("save")));
  again.push_back(rules(false, RuleKind::SaveRule));
  discard(shown(Page::ByTime, again), saved);
}

TEST_F(ProgramPowerPlans, AForegroundPathTypedWithSlashesIsAddedAndSavedWithBackslashes) {
  ASSERT_TRUE(entries_of(original_, "by_foreground.rules").empty());
  open_power_page(Page::ByForeground);
  ASSERT_FALSE(HasFatalFailure());

  using AppKind = AppPowerRulesMessage::Kind;
  Steps steps;
  ASSERT_TRUE(type_into(shown(Page::ByForeground), kAppPowerRulesSearchId, "C:/Tools/App.exe"));
  // The picker's list, open under the field, goes with Escape; the text stays.
  ASSERT_TRUE(xdotool("key Escape"));
  std::this_thread::sleep_for(300ms);
  steps.push_back(app_rules(false, AppKind::SearchChanged, "C:/Tools/App.exe"));
  ASSERT_TRUE(click(shown(Page::ByForeground, steps), kAppPowerRulesAddId));
  steps.push_back(app_rules(false, AppKind::AddRule));

  const std::string saved = save(shown(Page::ByForeground, steps), [](const std::string& file) {
    return entries_of(file, "by_foreground.rules").size() == 1;
  });
  const auto entries = entries_of(saved, "by_foreground.rules");
  ASSERT_EQ(entries.size(), 1u) << saved;
  EXPECT_TRUE(has_line(entries[0], "executable_path = 'C:\\Tools\\App.exe'")) << entries[0];

  Steps again;
  ASSERT_TRUE(type_into(shown(Page::ByForeground), kAppPowerRulesSearchId, "C:/Tools/Other.exe"));
  ASSERT_TRUE(xdotool("key Escape"));
  std::this_thread::sleep_for(300ms);
  again.push_back(app_rules(false, AppKind::SearchChanged, "C:/Tools/Other.exe"));
  ASSERT_TRUE(click(shown(Page::ByForeground, again), kAppPowerRulesAddId));
  again.push_back(app_rules(false, AppKind::AddRule));
  discard(shown(Page::ByForeground, again), saved);
}

TEST_F(ProgramPowerPlans, ATuningPresetAddedFromTheSidePanelIsSaved) {
  ASSERT_EQ(original_.find("Quiet"), std::string::npos);
  open_power_page(Page::AdvancedPowerPlanTuning);
  ASSERT_FALSE(HasFatalFailure());

  auto open_new = [] {
    PlanTuningMessage m;
    m.kind = PlanTuningMessage::Kind::OpenPresetEditor;
    m.editor_kind = PresetEditorKind::New;
    return tuning(m);
  };
  auto named = [](std::string name) {
    PlanTuningMessage m;
    m.kind = PlanTuningMessage::Kind::PresetNameChanged;
    m.text = std::move(name);
    return tuning(m);
  };
  PlanTuningMessage save_preset;
  save_preset.kind = PlanTuningMessage::Kind::SavePreset;

  Steps steps;
  ASSERT_TRUE(click(shown(Page::AdvancedPowerPlanTuning), kTuningAddPresetId));
  steps.push_back(open_new());
  ASSERT_TRUE(type_into(shown(Page::AdvancedPowerPlanTuning, steps), kTuningPresetNameId, "Quiet"));
  steps.push_back(named("Quiet"));
  ASSERT_TRUE(click(shown(Page::AdvancedPowerPlanTuning, steps), kTuningPresetSaveId));
  steps.push_back(tuning(save_preset));

  const std::string saved =
      save(shown(Page::AdvancedPowerPlanTuning, steps), [](const std::string& file) {
        return file.find("Quiet") != std::string::npos;
      });
  const std::size_t list = saved.find("advanced_power_plan_tuning_presets");
  ASSERT_NE(list, std::string::npos) << saved;
  EXPECT_NE(saved.find("name = \"Quiet\"", list), std::string::npos) << saved.substr(list);

  Steps again;
  ASSERT_TRUE(click(shown(Page::AdvancedPowerPlanTuning), kTuningAddPresetId));
  again.push_back(open_new());
  ASSERT_TRUE(type_into(shown(Page::AdvancedPowerPlanTuning, again), kTuningPresetNameId, "Loud"));
  again.push_back(named("Loud"));
  ASSERT_TRUE(click(shown(Page::AdvancedPowerPlanTuning, again), kTuningPresetSaveId));
  again.push_back(tuning(save_preset));
  discard(shown(Page::AdvancedPowerPlanTuning, again), saved);
}

TEST_F(ProgramPowerPlans, AnIdleTimeoutTypedIntoByActivityIsSaved) {
  ASSERT_FALSE(has_line(original_, "idle_timeout_seconds = 90"));
  open_power_page(Page::ByActivity);
  ASSERT_FALSE(HasFatalFailure());

  auto timeout = [](std::string text) {
    return [text](AppState& s) {
      app_update(s, msg::ByActivity{{ByActivityMessage::Kind::IdleTimeoutChanged, false, text,
                                     std::nullopt}});
    };
  };
  // Down to the page's end with the wheel, then into the number field, which sits between the
  // step buttons at the row's right end.
  auto type_timeout = [&](const Steps& before, const std::string& text) {
    ShownWindow scrolled = shown(Page::ByActivity, before);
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
    if (!testing::xdotool_click(
            testing::on_screen(window_, {row->right() - 12 - 32 - 6 - 40, row->center().y})))
      return false;
    std::this_thread::sleep_for(300ms);
    const bool done = xdotool("key --delay 50 ctrl+a") && xdotool("type --delay 60 " + text);
    std::this_thread::sleep_for(400ms);
    return done;
  };
  ASSERT_TRUE(type_timeout({}, "90"));
  const std::string saved = save(shown(Page::ByActivity, {timeout("90")}), [](const std::string& f) {
    return has_line(f, "idle_timeout_seconds = 90");
  });
  EXPECT_TRUE(has_line(saved, "idle_timeout_seconds = 90")) << saved;

  ASSERT_TRUE(type_timeout({}, "120"));
  discard(shown(Page::ByActivity, {timeout("120")}), saved);
}

}  // namespace
}  // namespace quellmark
