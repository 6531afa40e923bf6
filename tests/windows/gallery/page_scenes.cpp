/*
 * Builds made-up application state for named page scenes and turns it into views that can be
 * photographed or timed. Each family of scenes lists its names, gives a size and has a view
 * function that sets up sample settings, applies the scene's own changes by name and returns an
 * element. Simple pages are built from a page view alone; priority pages come from state built
 * once and kept; power plan, home, log and settings scenes show a whole application state, held by
 * the returned element because its view is built only when a width is offered. Names tie the
 * functions together, so a new scene has to be known to the list, the state setup and the regions
 * alike.
 */
#include "windows/gallery/page_scenes.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "windows/gallery/process_scenes.h"

#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/app/app_state.h"
#include "ui/pages/action_log/state.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/group_overview/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "windows/gallery/frame_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/gallery/widgets_scene.h"
#include "windows/gallery/widgets_scene.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::gallery {

namespace {

// Scenes pick plans by position: 0 is Balanced, 1 Power saver, 2 High performance. Reordering the
// list changes what the rules, the status and the tuning page of the scenes show.
const std::vector<PowerPlanInfo>& sample_plans() {
  static const std::vector<PowerPlanInfo> plans = {
      {"{381b4222-f694-41f0-9685-ff5bb260df2e}", "Balanced", true},
      {"{a1841308-3541-4fab-bc81-f71556f20b4a}", "Power saver", false},
      {"{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}", "High performance", false}};
  return plans;
}

// page_scene_regions turns these keys into row ids, for the By Activity scenes only.
const char* const kRowKeys[] = {
    "by_activity.enable",         "by_activity.idle_plan",        "by_activity.active_plan",
    "by_activity.keyboard_input", "by_activity.mouse_input",      "by_activity.controller_input",
    "by_activity.idle_timeout",   "by_activity.check_interval"};

// The order here is the order in which the priority scenes are listed. The cache in priority_scene
// has room for the same six, but is indexed by the enum's value, not by the position in this
// array.
constexpr std::array<PriorityFeature, 6> kPriorityFeatures = {
    PriorityFeature::process_priority,  PriorityFeature::thread_priority,
    PriorityFeature::dynamic_priority_boost, PriorityFeature::io_priority,
    PriorityFeature::gpu_priority,     PriorityFeature::memory_priority};

// Derives the name from the feature's key prefix, with a hyphen for each underscore, so a prefix
// "a_b" gives "a-b". Listing, page lookup and view all compare against this one result, which
// keeps them in step.
std::string priority_scene_name(PriorityFeature feature) {
  std::string name = ui::priority_key_prefix(feature);
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

// The first two paths are repeated in priority_scene, and the second and third in
// power_plan_settings. The match is by the text of the path, so a change here has to be made there
// too. D:\Games\Game.exe is left out of this list, which gives both places one entry that is not
// running.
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

// Builds a feature's scene on the first call and returns the same object from then on, so every
// theme and language is drawn from one state. The reference stays good until the program ends. The
// enum values of the six features must lie in 0 to 5, as they index the array directly.
PriorityScene& priority_scene(PriorityFeature feature) {
  static std::array<std::optional<PriorityScene>, 6> scenes;
  auto& scene = scenes[static_cast<std::size_t>(feature)];
  if (scene) return *scene;
  // The scene has to exist before the first apply, because the lambda writes through it.
  scene.emplace();
  using M = ui::PriorityPageMessage;
  auto apply = [&](decltype(M::value) m) {
    ui::update_priority_exclusions_section(scene->state, scene->settings, feature, M{std::move(m)},
                                           text_paths());
  };
  apply(M::SetEnabled{true});
  apply(M::ToggleScopeSection{ui::WindowScope::Background});
  // The choices are used by position below, so a feature needs at least two of them.
  const auto options = ui::priority_choice_options(feature, false);
  const char* paths[] = {"C:\\Program Files\\Editor\\Code.exe",
                         "C:\\Program Files (x86)\\Steam\\steam.exe", "D:\\Games\\Game.exe"};
  // Each path is typed into the search first, since AddExclusion carries no path of its own. The
  // two priorities then address the exclusion by index i, which relies on a new exclusion being
  // placed after the earlier ones.
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    apply(M::SearchChanged{paths[i]});
    apply(M::AddExclusion{});
    apply(M::SetExclusionPriority{i, ui::WindowScope::Foreground, options[1]});
    apply(M::SetExclusionPriority{i, ui::WindowScope::Background, options.back()});
  }
  // Overwrites one value from the loop: exclusion 1 (steam.exe) ends with options[0] in the
  // foreground, while 0 and 2 keep options[1]. All three keep the last option in the background.
  apply(M::SetExclusionPriority{1, ui::WindowScope::Foreground, options[0]});
  return *scene;
}

}  // namespace

std::vector<std::string> page_scene_names() {
  std::vector<std::string> names = {"by-activity", "by-activity-typed"};
  // The process list's scenes live in their own file.
  for (std::string& name : process_scene_names()) names.push_back(std::move(name));
  return names;
}

// Process scenes bring their own size; the two By Activity scenes share one.
toolkit::Size page_scene_size(const std::string& scene) {
  if (is_process_scene(scene)) return process_scene_size(scene);
  return {760, 560};
}

std::vector<std::string> priority_page_scene_names() {
  std::vector<std::string> names;
  for (PriorityFeature feature : kPriorityFeatures) names.push_back(priority_scene_name(feature));
  return names;
}

// The 40 is the padding of 20 on both sides that page_scene_view adds, so the content gets exactly
// kPageMaxWidth.
toolkit::Size priority_page_scene_size() { return {kPageMaxWidth + 40, 660}; }

// A name that is neither a process scene nor a priority scene falls through to By Activity,
// unknown names included.
Page page_scene_page(const std::string& scene) {
  if (is_process_scene(scene)) return Page::ProcessList;
  for (PriorityFeature feature : kPriorityFeatures)
    if (scene == priority_scene_name(feature)) return priority_feature_page(feature);
  return Page::ByActivity;
}

// Tries the process scenes, then the priority ones, and treats what is left as By Activity. The
// locale is set before a view is built here, so that its texts come out in the scene's language;
// process scenes are told the language instead.
toolkit::Element page_scene_view(const std::string& scene, bool chinese) {
  if (is_process_scene(scene)) return process_scene_view(scene, chinese);
  set_current_locale(chinese ? "zh-TW" : "en");
  for (PriorityFeature feature : kPriorityFeatures) {
    if (scene != priority_scene_name(feature)) continue;
    // State, settings and the running apps are all function statics, so they outlive the element
    // made from them.
    const PriorityScene& shown = priority_scene(feature);
    return toolkit::Container(ui::priority_exclusions_section_view(
                                  shown.state, shown.settings, feature, running_apps(),
                                  text_paths()))
        .padding(toolkit::Padding::all(20))
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fill());
  }
  // Unlike the priority scenes, By Activity starts from fresh default settings and empty drafts on
  // every call, so the typed scene leaves nothing behind for the plain one.
  Settings settings = default_settings();
  ByActivityPageState drafts;
  ByActivitySettings& by_activity = settings.by_activity;
  by_activity.enabled = true;
  by_activity.input_detection.controller = false;
  by_activity.power_plans.power_save_guid = sample_plans()[1].guid;
  by_activity.power_plans.performance_guid = sample_plans()[2].guid;
  if (scene == "by-activity-typed") {
    // A plan since deleted, a timeout out of bounds and an interval written with its sign.
    by_activity.power_plans.power_save_guid = "{0b1ce5a7-0000-4000-8000-00000000dead}";
    // The drafts hold the text as typed, beside the number in the settings. The flag picks the
    // field: false goes with the idle timeout, true with the check interval, which lives in the
    // general settings.
    drafts.edit(by_activity_timing_field(false), "3601", by_activity.idle_timeout_seconds);
    drafts.edit(by_activity_timing_field(true), "+500", settings.general.check_interval_ms);
  }
  return toolkit::Container(by_activity_page_view(settings, drafts, sample_plans()))
      .padding(toolkit::Padding::all(20))
      .width(toolkit::Length::fill())
      .height(toolkit::Length::fill());
}

std::vector<std::string> page_scene_regions(const std::string& scene) {
  std::vector<std::string> ids;
  if (is_process_scene(scene)) return ids;
  for (const char* key : kRowKeys) ids.push_back(by_activity_row_id(key));
  return ids;
}

namespace {

// None of sample_plans() has this GUID, so a rule that names it points at a plan the page cannot
// find in its list.
const std::string kUnlistedPlan = "{0b1ce5a7-0000-4000-8000-00000000dead}";
// What Browse fills in: longer than the search field shows.
const std::string kBrowsedPath = "C:\\Program Files\\Contoso\\Editor Tools\\notepad.exe";

// The runtime follows the first By CPU Load rule into Balanced.
std::shared_ptr<const PowerPlanStatus> cpu_load_decision() {
  PowerPlanStatus status;
  // Zero-based, and tied to power_plan_settings, which gives rule 0 the same Balanced plan that is
  // named here as target and as active plan. Change one and the status no longer fits the rule.
  status.rule_index = 0;
  status.source = 5;
  status.target_kind = PowerPlanTargetKind::DecisionPlan;
  status.target_plan_guid = sample_plans()[0].guid;
  status.active_plan_guid = sample_plans()[0].guid;
  return std::make_shared<const PowerPlanStatus>(status);
}

// Fills the settings half of a power plan scene; power_plan_state does the pages and the runtime
// status. The rules already in the settings are reused, so there must be at least one By CPU Load
// rule to clone.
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
  // The name keeps the clone switched off while the others are turned on. All rules get Balanced
  // here, and rule 1 is moved to High performance afterwards, so only rule 0 and the later ones
  // agree with the status from cpu_load_decision.
  for (ByCpuLoadRule& rule : s.by_cpu_load.rules) {
    if (rule.name != "Overnight") rule.enabled = true;
    rule.power_plan_guid = sample_plans()[0].guid;
  }
  s.by_cpu_load.rules[1].power_plan_guid = sample_plans()[2].guid;
  // The prefix covers the picker scene too, which needs the same three rules behind its open list.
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
    // The third rule, for the app that is not running, also names the plan that is not listed.
    s.by_running_app.rules[2].power_plan_guid = kUnlistedPlan;
  }
  s.advanced_power_plan_tuning_presets = {{"Quiet", {0, 5, 60, 0, BoostMode::Disabled}}};
}

void power_plan_state(const std::string& scene, AppState& s) {
  s.power_plans = sample_plans();
  s.power_plans_loaded = true;
  s.snapshot.power_plan_status = cpu_load_decision();
  s.running_apps = running_apps();
  // Sends the message through the page's own update inside a profile edit, so an editor opens with
  // the state a click would give it. The flag chooses the page state and has to match the page
  // shown.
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
    // The editor is opened on rule 0 before its threshold text is replaced, as the text belongs to
    // the open draft.
    edit_rules(true, {PowerRulesMessage::EditRule{0}});
    edit_rules(true, {PowerRulesMessage::FieldTextChanged{PowerRuleDraftField::Threshold, 0, "150"}});
  } else if (scene == "power-by-time-editor") {
    // power_plan_settings adds no By Time rule, so this opens the first one the settings already
    // have.
    go(Page::ByTime);
    edit_rules(false, {PowerRulesMessage::EditRule{0}});
  } else if (scene == "power-by-cpu-load-edit-tip") {
    go(Page::ByCpuLoad);
  } else if (scene.starts_with("power-by-running-app")) {
    go(Page::ByRunningApp);
  } else if (scene == "power-by-foreground-browsed") {
    go(Page::ByForeground);
    s.by_foreground_page.search = kBrowsedPath;
  } else if (scene == "power-plan-tuning" || scene == "power-plan-tuning-preset") {
    go(Page::AdvancedPowerPlanTuning);
    AdvancedPowerPlanTuningPageState& tuning = s.plan_tuning_page;
    tuning.target_plan = sample_plans()[0].guid;
    tuning.values = ProcessorPowerPair{{50, 5, 100, 60, BoostMode::Enabled},
                                       {30, 5, 80, 40, BoostMode::EfficientAggressive}};
    tuning.personality = 2;
    tuning.expanded = {true, true};
    tuning.status = "Loaded processor tuning values from " + sample_plans()[0].guid + ".";
    // The preset scene is the tuning page with an editor on top. Index 0 and the values come from
    // the same built-in preset and must be changed together.
    if (scene == "power-plan-tuning-preset")
      tuning.preset_editor = ProcessorPresetEditor{PresetEditorKind::ViewBuiltIn, 0, "Performance",
                                                   BUILTIN_TUNING_PRESETS[0].values};
  } else {
    // Reached by "power-plan-control" and by a name no branch above knows, so a misspelt scene
    // shows this page instead of failing.
    go(Page::PowerPlanControl);
  }
}

}  // namespace

// A name added here needs a branch in power_plan_state, and in power_plan_scene_regions if it
// shows something other than the group's cards.
std::vector<std::string> power_plan_scene_names() {
  return {"power-by-cpu-load",           "power-by-cpu-load-edit-tip",
          "power-by-cpu-load-editor",    "power-by-time-editor",
          "power-by-running-app",        "power-by-running-app-picker",
          "power-by-foreground-browsed", "power-plan-tuning",
          "power-plan-tuning-preset",    "power-plan-control"};
}

// Returns the id of the container to press, or an empty string for no press. A shot looks for the
// id in the laid-out view and counts as failed if it is not there. No scene is named both here and
// in power_plan_scene_rested; a press would win.
std::string power_plan_scene_pressed(const std::string& scene) {
  return scene == "power-by-running-app-picker" ? kAppPowerRulesSearchId : "";
}

std::string power_plan_scene_rested(const std::string& scene) {
  return scene == "power-by-cpu-load-edit-tip" ? power_rule_edit_id(0) : "";
}

toolkit::Size power_plan_scene_size() { return {1280, 800}; }

// Both callbacks hold the scene name by reference, so they are good only as long as the caller's
// string. The frame itself is shared with the Responsive function, which keeps it alive for as
// long as the element may ask for a view at another width.
toolkit::Element power_plan_scene_view(const std::string& scene, bool chinese) {
  auto frame = std::make_shared<FrameScene>(
      chinese, [&](Settings& s) { power_plan_settings(scene, s); },
      [&](AppState& s) { power_plan_state(scene, s); });
  return toolkit::Responsive(
      [frame](toolkit::Size offered) { return frame->view_at(offered.width); });
}

// Gives container ids that belong to each scene. The By CPU Load scenes name rows 0 to 2, so there
// must be three rules once power_plan_settings has appended its clone.
std::vector<std::string> power_plan_scene_regions(const std::string& scene) {
  if (scene == "power-by-cpu-load" || scene == "power-by-cpu-load-edit-tip")
    return {power_rule_row_id(0), power_rule_row_id(1), power_rule_row_id(2), "side_panel"};
  if (scene == "power-by-foreground-browsed")
    return {kAppPowerRulesSearchId, kAppPowerRulesAddId, "page_content"};
  if (scene == "power-by-cpu-load-editor" || scene == "power-by-time-editor" ||
      scene == "power-plan-tuning-preset")
    return {kEditorModalId};
  if (scene.starts_with("power-by-running-app")) return {kAppPowerRulesSearchId, "page_content"};
  // The status line lies below the fold, under both open sections.
  if (scene == "power-plan-tuning")
    return {"processor_power.target", "processor_power.ac", "processor_power.battery", "side_panel"};
  // What remains is the group page, with one card for each of its six child pages.
  std::vector<std::string> ids;
  for (Page child : {Page::ByForeground, Page::ByRunningApp, Page::ByCpuLoad, Page::ByActivity,
                     Page::ByTime, Page::AdvancedPowerPlanTuning})
    ids.push_back(group_overview_card_id(child));
  return ids;
}

}  // namespace quellmark::gallery

// --- Home, the action log and the settings pages, in the whole window

namespace quellmark::gallery {

namespace {

// Scrolls a scrollable of the content once, at its first layout, as a user would have.
class ScrolledOnce final : public toolkit::Wrapper {
 public:
  ScrolledOnce(toolkit::Element content, toolkit::WidgetId id, float y)
      : Wrapper(std::move(content)), id_(std::move(id)), y_(y) {}
  // Lays out the content first, because the scroll operation works on the finished node and the
  // tree state of the first child. The flag is set on the first pass, so later layouts leave the
  // position alone. It lives in the widget and not in the tree: a newly built element scrolls once
  // more.
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasurer& text,
                       const toolkit::Limits& limits) override {
    toolkit::Node node = Wrapper::layout(tree, text, limits);
    if (!done_) {
      done_ = true;
      auto scroll = toolkit::scroll_vertically_to(id_, y_);
      content_.widget().operate(tree.children[0], toolkit::Layout(node.children[0]), *scroll);
      scroll->finish();
    }
    return node;
  }

 private:
  toolkit::WidgetId id_;
  float y_;
  bool done_ = false;
};

// The order of the members matters: the state is built from the services in real, so it comes
// second and is destroyed first. It is optional because it can only be made once real exists.
struct WindowScene {
  testing::RealUiServices real;
  std::optional<AppState> state;
};

constexpr std::uint64_t kLogStart = 1'741'327'509'026;  // 2025-03-07 06:05:09.026 UTC
constexpr std::size_t kLogEntries = 512;

// Each list is cycled at its own length (8 names, 6 features, 4 results, 5 reasons), so the same
// combination returns after 120 entries. As 4 divides 8, a given name always comes with the same
// result. Entry 6, for example, has the name made of spaces, the first feature, result 2 and the
// second reason.
std::vector<ActionLogEntry> sample_log() {
  const char* names[] = {"Code.exe", "steam.exe", "obs64.exe", "chrome.exe", "Discord.exe",
                         "OneDrive.exe", "  ", "explorer.exe"};
  const ActionLogFeature features[] = {
      ActionLogFeature::process_priority, ActionLogFeature::io_priority,
      ActionLogFeature::background_efficiency, ActionLogFeature::cpu_limiter,
      ActionLogFeature::memory_trim, ActionLogFeature::app_suspension};
  const char* reasons[] = {"Background tier: below normal priority class", "Restored on exit",
                           "Excluded by a rule", "Access is denied. (os error 5)",
                           "Throttled while in the background, after 30 s without input from the "
                           "user and with no audio or network activity"};
  std::vector<ActionLogEntry> log;
  for (std::size_t i = 0; i < kLogEntries; ++i) {
    ActionLogEntry e;
    e.sequence = i + 1;
    e.batch = i + 1;  // one entry a cycle
    // Entries are 1.25 s apart, oldest first; the last, number 511, lies 638.75 s after the start,
    // at 06:15:47.776 UTC.
    e.timestamp_ms = kLogStart + i * 1250;
    e.process_name = names[i % std::size(names)];
    // Entries 10, 21, 32 and so on have no process id, so the log also shows rows without one.
    if (i % 11 != 10) e.process_id = static_cast<std::uint32_t>(1200 + i * 4);
    e.feature = features[i % std::size(features)];
    // Needs ActionResult to have values 0 to 3.
    e.result = static_cast<ActionResult>(i % 4);
    e.reason = reasons[i % std::size(reasons)];
    log.push_back(std::move(e));
  }
  return log;
}

// Computes sample i from sines and cosines alone, so each run draws the same curves. The offsets
// keep every figure at zero or above; CPU usage, for instance, stays between 4 and 38 percent.
SystemMetricsSample sample_at(int i) {
  SystemMetricsSample s;
  s.cpu.usage_percent = static_cast<float>(18 + 14 * std::sin(i * 0.45) + (i % 7));
  s.cpu.frequency_mhz = static_cast<std::uint32_t>(2800 + 450 * std::cos(i * 0.3));
  // The frequency swings between 2350 and 3250 MHz, so it goes past this maximum at times: sample
  // 0 has 3250.
  s.cpu.max_frequency_mhz = 3000;
  s.memory_total_bytes = 16ull * 1073741824;
  s.memory_used_bytes = static_cast<std::uint64_t>((7.4 + 0.05 * i) * 1073741824);
  s.memory_cache_bytes = 3ull * 1073741824;
  // Reads back the two optional values set above, so it has to follow them. Sample 0 has 7.4 of 16
  // GiB in use, which is 46.25 percent.
  s.memory_load_percent = static_cast<float>(*s.memory_used_bytes * 100.0 / *s.memory_total_bytes);
  s.disk_read_bytes_per_sec = 2.5e6 * (1 + std::sin(i * 0.8));
  s.disk_write_bytes_per_sec = 9.0e5 * (1 + std::cos(i * 0.5));
  s.disk_total_bytes_per_sec = *s.disk_read_bytes_per_sec + *s.disk_write_bytes_per_sec;
  s.network_download_bytes_per_sec = 4.2e5 * (1.2 + std::sin(i * 0.6));
  s.network_upload_bytes_per_sec = 6.0e4 * (1.1 + std::cos(i * 0.9));
  s.network_total_bytes_per_sec =
      *s.network_download_bytes_per_sec + *s.network_upload_bytes_per_sec;
  s.input_idle = std::chrono::milliseconds(4000);
  return s;
}

Settings window_scene_settings(const std::string& scene, bool chinese) {
  Settings s = default_settings();
  // Qualified because the gallery has a Language of its own.
  s.general.language = chinese ? quellmark::Language::ZhTw : quellmark::Language::English;
  s.general.show_enabled_feature_counts_in_sidebar = true;
  if (scene.rfind("home", 0) == 0) {
    s.by_activity.enabled = true;
    s.by_time.enabled = true;
    s.cpu_limiter.enabled = true;
    s.background_efficiency.enabled = true;
    s.process_priority.enabled = true;
    s.memory_trim.enabled = true;
    s.timer_resolution.enabled = true;
    // The resize makes exactly two rules, whatever the defaults hold.
    s.timer_resolution.rules.resize(2);
  }
  if (scene == "settings-appearance") {
    s.general.accent.source = AccentSource::Custom;
    s.general.accent.custom_color = 0x4FC3A5;
    // The custom colour is also the second of the nine saved ones. The ninth is the region
    // "settings.saved.8".
    s.general.accent.custom_colors = {0xD96F6A, 0x4FC3A5, 0xFFC857, 0x3F8F34, 0x8AA49A,
                                      0x167C68, 0xE46845, 0x786A50, 0x625D48};
  }
  return s;
}

// Brings a fresh state to what the scene shows, by the same name window_scene_settings was given.
// A name without a branch leaves the state as it was created.
void prepare(AppState& s, const std::string& scene) {
  auto go = [&s](Page page) { testing::show_page(s, page); };
  if (scene.rfind("home", 0) == 0) {
    go(Page::Home);
    // Samples go in oldest first, so the dashboard ends on sample 29.
    for (int i = 0; i < 30; ++i)
      push_dashboard_sample(s.home_page.dashboard, sample_at(i));
    s.home_page.by_time_text = "Next By Time rule 'Night' at 22:00.";
    // The counts belong to features that window_scene_settings turns on for home. The status is
    // filled in before it is wrapped, since the snapshot holds it as const.
    RuntimeStatus status;
    status.cpu_limiter.limited_processes = 2;
    status.background_efficiency.throttled_processes = 14;
    status.process_priority.adjusted_processes = 37;
    status.memory_trim.trimmed_processes = 5;
    s.snapshot.status = std::make_shared<const RuntimeStatus>(std::move(status));
  } else if (scene == "action-log") {
    go(Page::ActionLog);
    s.snapshot.action_log_entries = std::make_shared<const std::vector<ActionLogEntry>>(sample_log());
    s.snapshot.action_summaries = std::make_shared<const ActionSummaries>(
        ActionSummaries{{ActionLogFeature::process_priority, FeatureActionSummary{}}});
    // 512 * 36 / 2 = 9216. This only records the offset in the page's state; window_scene_view
    // passes the same value to ScrolledOnce, which moves the scrollable itself.
    s.action_log_page.scroll_offset.set(kLogEntries * 36 / 2.0f);
  } else if (scene.starts_with("settings-behaviour")) {
    go(Page::QuellmarkBehaviour);
    if (scene == "settings-behaviour-invalid") {
      // Goes through the settings update as typed text, so the page reacts to 101 as it would to a
      // user's entry.
      update_settings(s.settings_ui, s.settings,
                      {SettingsMessage::SuppressionThresholdChanged{"101"}});
    }
  } else if (scene == "settings-appearance") {
    go(Page::LanguageAndAppearance);
    s.settings_ui.accent_details_expanded = true;
  } else if (scene == "settings-experimental") {
    go(Page::ExperimentalFeatures);
  } else if (scene == "about-update") {
    go(Page::About);
    s.settings_ui.latest_version = "1.0.0";
    s.settings_ui.release_url = "https://github.com/Harnwicke/Quellmark/releases/tag/v1.0.0";
  }
}

std::optional<toolkit::Point> window_scene_pointer(const std::string& scene) {
  // Over the CPU card's plot, a few slots from its right end.
  if (scene == "home-wide") return toolkit::Point{520, 230};
  return std::nullopt;
}

}  // namespace

// Scenes of one set share a size and a pointer function, null for no pointer. time_home_frames
// looks only at the first name of a set, so a home scene has to stay first in its set to be timed.
std::vector<WindowSceneSet> window_scene_sets() {
  return {
      {{"home-wide"}, {1280, 860}, window_scene_pointer},
      {{"home-narrow"}, {980, 1120}, nullptr},
      {{"action-log"}, {1280, 800}, nullptr},
      {{"settings-behaviour", "settings-behaviour-invalid", "settings-experimental", "about-update"},
       {1280, 800},
       nullptr},
      {{"settings-appearance"}, {1280, 1100}, nullptr},
  };
}

toolkit::Element window_scene_view(const std::string& scene, bool chinese) {
  set_current_locale(chinese ? "zh-TW" : "en");
  // Shared with the Responsive function below, which calls app_view with the offered width at
  // layout time and needs the state and its services until then.
  auto held = std::make_shared<WindowScene>();
  held->state.emplace(held->real.services,
                      SettingsStore(window_scene_settings(scene, chinese), std::nullopt, nullptr,
                                    nullptr, {}));
  prepare(*held->state, scene);
  toolkit::Element view = toolkit::Responsive(
      [held](toolkit::Size offered) { return app_view(*held->state, offered.width); });
  if (scene == "action-log") {
    // Where the page's offset says, as the user left it.
    return ScrolledOnce(std::move(view), toolkit::WidgetId{kActionLogScrollId},
                        held->state->action_log_page.scroll_offset.get());
  }
  return view;
}

// Names not matched above get the ids of the About page.
std::vector<std::string> window_scene_regions(const std::string& scene) {
  if (scene.rfind("home", 0) == 0)
    return {"home.card.0", "home.card.1", "home.card.2", "home.card.3", "home.enabled_features",
            "home.tile.15", "home.tile.33"};
  if (scene == "action-log")
    return {"action_log.mode", "action_log.results.all", "action_log.feature.0", "action_log.export"};
  if (scene.starts_with("settings-behaviour"))
    return {"settings.flag.0", "settings.threshold", "settings.export"};
  if (scene == "settings-appearance")
    return {"settings.language", "settings.accent_source", "settings.palette.0",
            "settings.saved.8", "settings.theme", "settings.animation"};
  if (scene == "settings-experimental") return {"settings.flag.7", "settings.flag.8"};
  return {"about.channel", "about.check", "about.download"};
}

// Times each home scene by drawing it frames + 1 times into one offscreen picture. The first frame
// is reported alone, as it starts from an empty tree and text cache; the others give the medians.
// An error in any scene ends the run without results.
Result<std::vector<HomeFrameTimes>> time_home_frames(int frames) {
  namespace pw = platform::windows;
  using clock = std::chrono::steady_clock;
  auto text = pw::DWriteText::create("en-us");
  if (!text) return err(text.error());
  const auto theme = root_theme(false);
  pw::OffscreenOptions options;
  options.background = theme->palette.background;
  options.text = text->get();
  const auto file = std::filesystem::temp_directory_path() / "quellmark-gallery-home.png";
  const auto ms_since = [](clock::time_point start, clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
  };
  std::vector<HomeFrameTimes> times;
  for (const WindowSceneSet& set : window_scene_sets()) {
    const std::string& scene = set.names.front();
    if (scene.rfind("home", 0) != 0) continue;
    set_current_locale("en");
    WindowScene held;
    held.state.emplace(held.real.services,
                       SettingsStore(window_scene_settings(scene, false), std::nullopt, nullptr,
                                     nullptr, {}));
    prepare(*held.state, scene);
    const std::optional<toolkit::Point> pointer = set.pointer ? set.pointer(scene) : std::nullopt;
    const toolkit::Cursor cursor =
        pointer ? toolkit::Cursor::available(*pointer) : toolkit::Cursor::unavailable();
    HomeFrameTimes t{scene, set.size, 0, 0, 0, frames};
    std::vector<double> totals, layouts;
    auto drawn = pw::render_to_png(
        file, set.size, 1,
        [&](toolkit::Renderer& renderer) {
          toolkit::ThemeScope scope(theme);
          toolkit::CachedTextMeasurer measurer(**text);
          toolkit::Tree cache;
          for (int i = 0; i <= frames; ++i) {
            const auto start = clock::now();
            // Building the view is part of the measured time, so the layout figure covers view and
            // layout together. The tree from the frame before is moved in here and taken back
            // after the draw, as the window would carry it from frame to frame.
            toolkit::UserInterface ui(app_view(*held.state, set.size.width), set.size,
                                      std::move(cache), measurer);
            const auto laid_out = clock::now();
            ui.draw(renderer, cursor);
            cache = std::move(ui).into_cache();
            const auto end = clock::now();
            if (i == 0) {
              t.first_ms = ms_since(start, end);
            } else {
              totals.push_back(ms_since(start, end));
              layouts.push_back(ms_since(start, laid_out));
            }
          }
        },
        options);
    if (!drawn) return err(drawn.error());
    // The two lists are sorted apart, so the medians may come from different frames. With 10
    // frames the median is element 5, the upper of the two middle ones; with none, both stay 0.
    std::sort(totals.begin(), totals.end());
    std::sort(layouts.begin(), layouts.end());
    if (!totals.empty()) {
      t.median_ms = totals[totals.size() / 2];
      t.median_layout_ms = layouts[layouts.size() / 2];
    }
    times.push_back(std::move(t));
  }
  std::error_code ignored;
  // The picture is only a by-product, so a failed delete does not spoil the timings.
  std::filesystem::remove(file, ignored);
  return times;
}

}  // namespace quellmark::gallery
