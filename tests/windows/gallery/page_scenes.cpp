#include "windows/gallery/page_scenes.h"

#include <array>

#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "toolkit/widgets.h"
#include "ui/app_state.h"
#include "ui/by_activity_page.h"
#include "ui/frame.h"
#include "ui/page_slots/power_plan_pages.h"
#include "ui/strings/strings.h"
#include "ui/widgets/priority_section.h"
#include "windows/gallery/frame_scenes.h"
#include "windows/gallery/widgets_scene.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::gallery {

namespace {

const std::vector<PowerPlanInfo>& sample_plans() {
  static const std::vector<PowerPlanInfo> plans = {
      {"{381b4222-f694-41f0-9685-ff5bb260df2e}", "Balanced", true},
      {"{a1841308-3541-4fab-bc81-f71556f20b4a}", "Power saver", false},
      {"{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}", "High performance", false}};
  return plans;
}

const char* const kRowKeys[] = {
    "by_activity.enable",         "by_activity.idle_plan",        "by_activity.active_plan",
    "by_activity.keyboard_input", "by_activity.mouse_input",      "by_activity.controller_input",
    "by_activity.idle_timeout",   "by_activity.check_interval"};

constexpr std::array<PriorityFeature, 6> kPriorityFeatures = {
    PriorityFeature::process_priority,  PriorityFeature::thread_priority,
    PriorityFeature::dynamic_priority_boost, PriorityFeature::io_priority,
    PriorityFeature::gpu_priority,     PriorityFeature::memory_priority};

std::string priority_scene_name(PriorityFeature feature) {
  std::string name = ui::priority_key_prefix(feature);
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

const std::vector<RunningApp>& running_apps() {
  static const std::vector<RunningApp> apps = {
      {"Code.exe", {"C:\\Program Files\\Editor\\Code.exe", true, {}}, true, nullptr},
      {"steam.exe", {"C:\\Program Files (x86)\\Steam\\steam.exe", true, {}}, true, nullptr},
      {"obs64.exe", {"C:\\Program Files\\OBS\\bin\\64bit\\obs64.exe", true, {}}, true, nullptr}};
  return apps;
}

// What a page shows: the feature on, its Background tier open, three exclusions (two of running
// apps) with values set through the section's own update.
struct PriorityScene {
  ui::PriorityPageState state;
  Settings settings;
};

PriorityScene& priority_scene(PriorityFeature feature) {
  static std::array<std::optional<PriorityScene>, 6> scenes;
  auto& scene = scenes[static_cast<std::size_t>(feature)];
  if (scene) return *scene;
  scene.emplace();
  using M = ui::PriorityPageMessage;
  auto apply = [&](decltype(M::value) m) {
    ui::update_priority_exclusions_section(scene->state, scene->settings, feature, M{std::move(m)},
                                           text_paths());
  };
  apply(M::SetEnabled{true});
  apply(M::ToggleScopeSection{ui::WindowScope::Background});
  const auto options = ui::priority_choice_options(feature, false);
  const char* paths[] = {"C:\\Program Files\\Editor\\Code.exe",
                         "C:\\Program Files (x86)\\Steam\\steam.exe", "D:\\Games\\Game.exe"};
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    apply(M::SearchChanged{paths[i]});
    apply(M::AddExclusion{});
    apply(M::SetExclusionPriority{i, ui::WindowScope::Foreground, options[1]});
    apply(M::SetExclusionPriority{i, ui::WindowScope::Background, options.back()});
  }
  apply(M::SetExclusionPriority{1, ui::WindowScope::Foreground, options[0]});
  return *scene;
}

}  // namespace

std::vector<std::string> page_scene_names() { return {"by-activity", "by-activity-typed"}; }

toolkit::Size page_scene_size() { return {760, 560}; }

std::vector<std::string> priority_page_scene_names() {
  std::vector<std::string> names;
  for (PriorityFeature feature : kPriorityFeatures) names.push_back(priority_scene_name(feature));
  return names;
}

toolkit::Size priority_page_scene_size() { return {kPageMaxWidth + 40, 660}; }

toolkit::Element page_scene_view(const std::string& scene, bool chinese) {
  set_current_locale(chinese ? "zh-TW" : "en");
  for (PriorityFeature feature : kPriorityFeatures) {
    if (scene != priority_scene_name(feature)) continue;
    const PriorityScene& shown = priority_scene(feature);
    return toolkit::Container(ui::priority_exclusions_section_view(
                                  shown.state, shown.settings, feature, running_apps(),
                                  text_paths()))
        .padding(toolkit::Padding::all(20))
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fill());
  }
  Settings settings = default_settings();
  ByActivityDrafts drafts;
  ByActivitySettings& by_activity = settings.by_activity;
  by_activity.enabled = true;
  by_activity.input_detection.controller = false;
  by_activity.power_plans.power_save_guid = sample_plans()[1].guid;
  by_activity.power_plans.performance_guid = sample_plans()[2].guid;
  if (scene == "by-activity-typed") {
    // A plan since deleted, a timeout out of bounds and an interval written with its sign.
    by_activity.power_plans.power_save_guid = "{0b1ce5a7-0000-4000-8000-00000000dead}";
    drafts.idle_timeout = "3601";
    drafts.check_interval = "+500";
  }
  return toolkit::Container(by_activity_page_view(settings, drafts, sample_plans()))
      .padding(toolkit::Padding::all(20))
      .width(toolkit::Length::fill())
      .height(toolkit::Length::fill());
}

std::vector<std::string> page_scene_regions(const std::string&) {
  std::vector<std::string> ids;
  for (const char* key : kRowKeys) ids.push_back(by_activity_row_id(key));
  return ids;
}

namespace {

const std::string kUnlistedPlan = "{0b1ce5a7-0000-4000-8000-00000000dead}";

// The runtime follows the first By CPU Load rule into Balanced.
std::shared_ptr<const PowerPlanStatus> cpu_load_decision() {
  PowerPlanStatus status;
  status.rule_index = 0;
  status.source = 5;
  status.target_kind = PowerPlanTargetKind::DecisionPlan;
  status.target_plan_guid = sample_plans()[0].guid;
  status.active_plan_guid = sample_plans()[0].guid;
  return std::make_shared<const PowerPlanStatus>(status);
}

void power_plan_settings(const std::string& scene, Settings& s) {
  s.general.enabled = true;
  s.general.show_feature_status_on_cards = true;
  s.by_cpu_load.enabled = true;
  s.by_foreground.enabled = true;
  // Applied, waiting, and one switched off.
  ByCpuLoadRule off = clone_by_cpu_load_rule(s.by_cpu_load.rules[0]);
  off.name = "Overnight";
  off.enabled = false;
  s.by_cpu_load.rules.push_back(std::move(off));
  for (ByCpuLoadRule& rule : s.by_cpu_load.rules) {
    if (rule.name != "Overnight") rule.enabled = true;
    rule.power_plan_guid = sample_plans()[0].guid;
  }
  s.by_cpu_load.rules[1].power_plan_guid = sample_plans()[2].guid;
  if (scene.starts_with("power-by-running-app")) {
    s.by_running_app.enabled = true;
    const char* paths[] = {"C:\\Program Files (x86)\\Steam\\steam.exe",
                           "C:\\Program Files\\OBS\\bin\\64bit\\obs64.exe",
                           "D:\\Games\\Game.exe"};
    for (const char* path : paths) {
      ByRunningAppRule rule;
      rule.enabled = true;
      rule.executable_path = path;
      rule.name = path;
      rule.power_plan_guid = sample_plans()[2].guid;
      s.by_running_app.rules.push_back(rule);
    }
    s.by_running_app.rules[2].power_plan_guid = kUnlistedPlan;
  }
  s.advanced_power_plan_tuning_presets = {{"Quiet", {0, 5, 60, 0, BoostMode::Disabled}}};
}

void power_plan_state(const std::string& scene, AppState& s) {
  s.power_plans = sample_plans();
  s.power_plans_loaded = true;
  s.snapshot.power_plan_status = cpu_load_decision();
  s.running_apps = running_apps();
  auto edit_rules = [&s](bool by_cpu_load, PowerRulesMessage m) {
    s.settings.edit_profile([&](Settings& edited) {
      update_power_rules(by_cpu_load ? s.by_cpu_load_page : s.by_time_page, by_cpu_load, edited,
                         s.power_plans, m);
    });
  };
  auto go = [&s](Page page) { testing::show_page(s, page); };
  if (scene == "power-by-cpu-load") {
    go(Page::ByCpuLoad);
  } else if (scene == "power-by-cpu-load-editor") {
    go(Page::ByCpuLoad);
    edit_rules(true, {PowerRulesMessage::Kind::EditRule, 0});
    PowerRulesMessage typed{PowerRulesMessage::Kind::ThresholdChanged};
    typed.text = "150";
    edit_rules(true, typed);
  } else if (scene == "power-by-time-editor") {
    go(Page::ByTime);
    edit_rules(false, {PowerRulesMessage::Kind::EditRule, 0});
  } else if (scene.starts_with("power-by-running-app")) {
    go(Page::ByRunningApp);
  } else if (scene == "power-plan-tuning" || scene == "power-plan-tuning-preset") {
    go(Page::AdvancedPowerPlanTuning);
    PlanTuningState& tuning = s.plan_tuning_page;
    tuning.target_plan = sample_plans()[0].guid;
    tuning.values = ProcessorPowerPair{{50, 5, 100, 60, BoostMode::Enabled},
                                       {30, 5, 80, 40, BoostMode::EfficientAggressive}};
    tuning.personality = 2;
    tuning.expanded = {true, true};
    tuning.status = "Loaded processor tuning values from " + sample_plans()[0].guid + ".";
    if (scene == "power-plan-tuning-preset")
      tuning.preset_editor = ProcessorPresetEditor{PresetEditorKind::ViewBuiltIn, 0, "Performance",
                                                   BUILTIN_TUNING_PRESETS[0].values};
  } else {
    go(Page::PowerPlanControl);
  }
}

}  // namespace

std::vector<std::string> power_plan_scene_names() {
  return {"power-by-cpu-load",           "power-by-cpu-load-editor", "power-by-time-editor",
          "power-by-running-app",        "power-by-running-app-picker", "power-plan-tuning",
          "power-plan-tuning-preset",    "power-plan-control"};
}

std::string power_plan_scene_pressed(const std::string& scene) {
  return scene == "power-by-running-app-picker" ? kAppPowerRulesSearchId : "";
}

toolkit::Size power_plan_scene_size() { return {1280, 800}; }

toolkit::Element power_plan_scene_view(const std::string& scene, bool chinese) {
  auto frame = std::make_shared<FrameScene>(
      chinese, [&](Settings& s) { power_plan_settings(scene, s); },
      [&](AppState& s) { power_plan_state(scene, s); });
  return toolkit::Responsive(
      [frame](toolkit::Size offered) { return frame->view_at(offered.width); });
}

std::vector<std::string> power_plan_scene_regions(const std::string& scene) {
  if (scene == "power-by-cpu-load")
    return {power_rule_row_id(0), power_rule_row_id(1), power_rule_row_id(2), "side_panel"};
  if (scene == "power-by-cpu-load-editor" || scene == "power-by-time-editor" ||
      scene == "power-plan-tuning-preset")
    return {kEditorModalId};
  if (scene.starts_with("power-by-running-app")) return {kAppPowerRulesSearchId, "page_content"};
  // The status line lies below the fold, under both open sections.
  if (scene == "power-plan-tuning")
    return {"processor_power.target", "processor_power.ac", "processor_power.battery", "side_panel"};
  std::vector<std::string> ids;
  for (Page child : {Page::ByForeground, Page::ByRunningApp, Page::ByCpuLoad, Page::ByActivity,
                     Page::ByTime, Page::AdvancedPowerPlanTuning})
    ids.push_back(group_overview_card_id(child));
  return ids;
}

}  // namespace quellmark::gallery
