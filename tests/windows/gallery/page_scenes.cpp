#include "windows/gallery/page_scenes.h"

#include <array>

#include "windows/gallery/process_scenes.h"

#include "settings/settings.h"
#include "toolkit/widgets.h"
#include "ui/by_activity_page.h"
#include "ui/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/priority_section.h"
#include "windows/gallery/widgets_scene.h"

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

std::vector<std::string> page_scene_names() {
  std::vector<std::string> names = {"by-activity", "by-activity-typed"};
  // The process list's scenes live in their own file.
  for (std::string& name : process_scene_names()) names.push_back(std::move(name));
  return names;
}

toolkit::Size page_scene_size(const std::string& scene) {
  if (is_process_scene(scene)) return process_scene_size(scene);
  return {760, 560};
}

std::vector<std::string> priority_page_scene_names() {
  std::vector<std::string> names;
  for (PriorityFeature feature : kPriorityFeatures) names.push_back(priority_scene_name(feature));
  return names;
}

toolkit::Size priority_page_scene_size() { return {kPageMaxWidth + 40, 660}; }

toolkit::Element page_scene_view(const std::string& scene, bool chinese) {
  if (is_process_scene(scene)) return process_scene_view(scene, chinese);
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

std::vector<std::string> page_scene_regions(const std::string& scene) {
  std::vector<std::string> ids;
  if (is_process_scene(scene)) return ids;
  for (const char* key : kRowKeys) ids.push_back(by_activity_row_id(key));
  return ids;
}

}  // namespace quellmark::gallery
