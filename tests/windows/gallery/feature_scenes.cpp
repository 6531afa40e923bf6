#include "windows/gallery/feature_scenes.h"

#include <optional>
#include <string>

#include "observation/process_lists.h"
#include "settings/settings.h"
#include "toolkit/widgets.h"
#include "ui/shell/frame.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/strings/strings.h"
#include "windows/gallery/widgets_scene.h"

namespace quellmark::gallery {

namespace {

using toolkit::Element;

const std::vector<RunningApp>& running_apps() {
  static const std::vector<RunningApp> apps = {
      {"Code.exe", {"C:\\Program Files\\Editor\\Code.exe", true, {}}, true, nullptr},
      {"steam.exe", {"C:\\Program Files (x86)\\Steam\\steam.exe", true, {}}, true, nullptr}};
  return apps;
}

constexpr const char* kPaths[] = {"C:\\Program Files\\Editor\\Code.exe",
                                  "C:\\Program Files (x86)\\Steam\\steam.exe",
                                  "D:\\Games\\Game.exe"};

// Four performance cores of two threads, then four efficiency cores.
const std::vector<LogicalProcessor>& hybrid_processors() {
  static const std::vector<LogicalProcessor> processors = [] {
    std::vector<LogicalProcessor> out;
    for (std::uint64_t i = 0; i < 8; ++i) out.push_back({i, i / 2, 1, CoreKind::Performance});
    for (std::uint64_t i = 8; i < 12; ++i) out.push_back({i, i - 4, 0, CoreKind::Efficiency});
    return out;
  }();
  return processors;
}

struct LimiterScene {
  CpuLimiterPageState page;
  Settings settings = default_settings();
  CpuLimiterStatus status;
};

// With `invalid` a default's share is half-typed past its range.
LimiterScene limiter_scene(bool editor, bool invalid = false) {
  LimiterScene s;
  using M = CpuLimiterMessage;
  auto apply = [&](decltype(M::value) m) {
    update_cpu_limiter(s.page, s.settings.cpu_limiter, M{std::move(m)}, text_paths());
  };
  apply(M::SetEnabled{true});
  apply(M::ToggleDefaultsExpanded{});
  for (const char* path : kPaths) {
    apply(M::SearchChanged{path});
    apply(M::AddRule{});
  }
  apply(M::SetRuleTierMode{1, 2, TriState::Enabled});
  apply(M::SetRuleTierPercent{1, 20, 2});
  apply(M::SetRuleTierMode{2, 0, TriState::Disabled});
  s.status.enabled = true;
  s.status.limited_paths = {kPaths[1]};
  s.status.failed_paths = {kPaths[2]};
  if (editor) {
    apply(M::OpenRuleEditor{1});
    apply(M::PercentDraftChanged{1, "150", 2});
  }
  if (invalid) apply(M::PercentDraftChanged{std::nullopt, "101", 0});
  return s;
}

struct AllocationScene {
  CpuAllocationPageState page;
  Settings settings = default_settings();
};

AllocationScene allocation_scene(bool hard) {
  AllocationScene s;
  CpuAllocationSettings& section =
      hard ? s.settings.processor_affinity_hard : s.settings.cpu_sets_soft;
  section.enabled = true;
  section.rules = {{true, kPaths[0], 0xFFF, 0x0FF, 0xF00},
                   {true, kPaths[1], 0x0FF, 0x055, 0xF00},
                   {false, kPaths[2], 0x00F, 0x00F, 0x00F}};
  s.settings.cpu_allocation_presets = {{"Streaming", 0xF0F}, {"Quiet", 0xC00}};
  s.page.show_presets = true;
  return s;
}

struct SuspensionScene {
  AppSuspensionPageState page;
  Settings settings = default_settings();
  AppSuspensionStatus status;
};

// With `open` the page's sections are open and the table lies below them; without, the table
// with its protected, suspended and absent apps is in view. With `invalid` the delay is typed
// past its range.
SuspensionScene suspension_scene(bool open, bool invalid = false) {
  SuspensionScene s;
  using M = AppSuspensionMessage;
  auto apply = [&](decltype(M::value) m) {
    update_app_suspension(s.page, s.settings.app_suspension, s.status, {}, M{std::move(m)},
                          text_paths());
  };
  apply(M::SetEnabled{true});
  if (open)
    for (std::uint8_t group = 0; group < 3; ++group) apply(M::ToggleSection{group});
  for (const char* path : kPaths) {
    apply(M::SearchChanged{path});
    apply(M::AddApp{});
  }
  apply(M::SetThresholdUnit{0, NetworkThresholdUnit::Kilobytes, false});
  apply(M::ThresholdChanged{"1.5", 0, false});
  if (invalid) apply(M::TimingChanged{0, "99999"});
  // A Windows host process can only come from a file written by hand.
  AppSuspensionRule shell = s.settings.app_suspension.suspendable_apps.front();
  shell.executable_path = "C:\\Windows\\explorer.exe";
  s.settings.app_suspension.suspendable_apps.insert(
      s.settings.app_suspension.suspendable_apps.begin(), shell);
  s.status.kind = AppSuspensionStatusKind::Active;
  s.status.enabled = true;
  s.status.suspended_paths = {kPaths[1]};
  s.status.matched_paths = {kPaths[0], kPaths[1]};
  return s;
}

// The apps table where the gate refused two running apps: their rows read its reason, longer
// than the status column, where they would read Running.
SuspensionScene refused_suspension_scene() {
  SuspensionScene s = suspension_scene(false);
  s.status.matched_paths = {kPaths[0], kPaths[1], kPaths[2]};
  s.status.refused_paths = {{kPaths[0], std::string(kCriticalProcessRefusal)},
                            {kPaths[2], std::string(kDeniedProcessRefusal)}};
  return s;
}

// The page column of the window at its first size, 1120 wide, between the sidebar and the
// status panel.
constexpr float kNarrowPageWidth = 614;

Element padded(Element content) {
  return toolkit::Container(std::move(content))
      .padding(toolkit::Padding::all(20))
      .width(toolkit::Length::fill())
      .height(toolkit::Length::fill());
}

// A dialog card over the page, as the window shows its editors.
Element with_card(Element page, std::optional<Element> card) {
  if (!card) return page;
  Element centred = toolkit::Container(std::move(*card))
                        .width(toolkit::Length::fill())
                        .height(toolkit::Length::fill())
                        .center();
  return toolkit::Stack(toolkit::elements(std::move(page), std::move(centred)))
      .width(toolkit::Length::fill())
      .height(toolkit::Length::fill());
}

}  // namespace

std::vector<std::string> feature_scene_names() {
  return {"cpu-limiter",          "cpu-limiter-narrow",   "cpu-limiter-editor",   "cpu-sets",
          "processor-affinity",   "cpu-presets",          "cpu-tile-editor",
          "memory-trim",          "timer-resolution",     "app-suspension",
          "app-suspension-rules", "app-suspension-refused", "background-efficiency",
          "priority-separation",  "cpu-limiter-invalid",  "memory-trim-invalid",
          "app-suspension-invalid", "timer-resolution-invalid"};
}

toolkit::Size feature_scene_size() { return {kPageMaxWidth + 40, 760}; }

Page feature_scene_page(const std::string& scene) {
  if (scene.starts_with("cpu-limiter")) return Page::CpuLimiter;
  if (scene == "processor-affinity") return Page::ProcessorAffinityHard;
  if (scene.starts_with("cpu-")) return Page::CpuSetsSoft;
  if (scene.starts_with("memory-trim")) return Page::MemoryTrim;
  if (scene.starts_with("timer-resolution")) return Page::TimerResolution;
  if (scene.starts_with("app-suspension")) return Page::AppSuspension;
  if (scene == "background-efficiency") return Page::BackgroundEfficiency;
  return Page::Win32PrioritySeparation;
}

Element feature_scene_view(const std::string& scene, bool chinese) {
  set_current_locale(chinese ? "zh-TW" : "en");
  if (scene == "cpu-limiter" || scene == "cpu-limiter-editor") {
    static const LimiterScene page = limiter_scene(false);
    static const LimiterScene editor = limiter_scene(true);
    const LimiterScene& s = scene == "cpu-limiter" ? page : editor;
    return padded(with_card(
        cpu_limiter_page_view(s.page, s.settings, running_apps(), s.status, text_paths()),
        cpu_limiter_rule_editor_view(s.page, running_apps(), s.status, text_paths())));
  }
  if (scene == "cpu-limiter-invalid") {
    static const LimiterScene s = limiter_scene(false, true);
    return padded(
        cpu_limiter_page_view(s.page, s.settings, running_apps(), s.status, text_paths()));
  }
  if (scene == "cpu-limiter-narrow") {
    static const LimiterScene s = limiter_scene(false);
    return padded(
        toolkit::Container(
            cpu_limiter_page_view(s.page, s.settings, running_apps(), s.status, text_paths()))
            .width(toolkit::Length::fixed(kNarrowPageWidth))
            .height(toolkit::Length::fill()));
  }
  if (scene == "cpu-sets" || scene == "processor-affinity") {
    const bool hard = scene == "processor-affinity";
    static const AllocationScene soft_scene = allocation_scene(false);
    static const AllocationScene hard_scene = allocation_scene(true);
    const AllocationScene& s = hard ? hard_scene : soft_scene;
    return padded(cpu_allocation_page_view(s.page, s.settings, hard, running_apps(),
                                           hybrid_processors(), text_paths()));
  }
  if (scene == "cpu-presets") {
    static const AllocationScene s = allocation_scene(false);
    // As wide as the side panel's content gets, or the narrower one the scene is laid out at.
    return padded(toolkit::Container(cpu_allocation_presets_view(true, s.settings, std::nullopt,
                                                                 hybrid_processors()))
                      .width(toolkit::Length::fill())
                      .max_width(frame_sizes(2 * kPageMaxWidth).side_panel - 2 * kSidePanelInset));
  }
  if (scene == "cpu-tile-editor") {
    static const AllocationScene s = [] {
      AllocationScene out = allocation_scene(false);
      out.page.preset_dialog_open = true;
      out.page.editing_preset = 0;
      out.page.preset_name_input = "Streaming";
      out.page.preset_core_mask = 0xF0F;
      return out;
    }();
    return padded(with_card(toolkit::Space(toolkit::Length::fill(), toolkit::Length::fill()), cpu_allocation_preset_editor_view(
                                                  s.page, s.settings.cpu_allocation_presets,
                                                  hybrid_processors())));
  }
  if (scene.starts_with("memory-trim")) {
    static const std::pair<MemoryTrimPageState, Settings> valid = [] {
      std::pair<MemoryTrimPageState, Settings> out{{}, default_settings()};
      using M = MemoryTrimMessage;
      auto apply = [&](decltype(M::value) m) {
        update_memory_trim(out.first, out.second.memory_trim, M{std::move(m)}, text_paths());
      };
      apply(M::SetEnabled{true});
      for (std::uint8_t i = 0; i < 3; ++i) apply(M::ToggleSection{i});
      apply(M::MemoryLoadThreshold{"85"});
      for (const char* path : kPaths) {
        apply(M::SearchChanged{path});
        apply(M::AddExclusion{});
      }
      apply(M::ToggleExclusion{2, false});
      return out;
    }();
    static const std::pair<MemoryTrimPageState, Settings> invalid = [] {
      std::pair<MemoryTrimPageState, Settings> out = valid;
      update_memory_trim(out.first, out.second.memory_trim,
                         MemoryTrimMessage{MemoryTrimMessage::MemoryLoadThreshold{"101"}},
                         text_paths());
      return out;
    }();
    const auto& s = scene == "memory-trim" ? valid : invalid;
    return padded(memory_trim_page_view(s.first, s.second, running_apps(), text_paths()));
  }
  if (scene.starts_with("timer-resolution")) {
    struct Scene {
      TimerResolutionPageState page;
      Settings settings = default_settings();
      TimerResolutionStatus status;
    };
    static const Scene s = [] {
      Scene out;
      out.status.minimum_supported = 156250;
      out.status.maximum_supported = 5000;
      out.status.current_request = 10000;
      out.status.request_owner = kPaths[0];
      using M = TimerResolutionMessage;
      auto apply = [&](decltype(M::value) m) {
        update_timer_resolution(out.page, out.settings.timer_resolution, out.status,
                                M{std::move(m)}, text_paths());
      };
      apply(M::SetEnabled{true});
      for (const char* path : kPaths) {
        apply(M::ExecutablePathChanged{path});
        apply(M::AddRule{});
      }
      apply(M::RuleValueChanged{"0.5", 1});
      apply(M::CommitRuleValue{1});
      apply(M::RuleValueChanged{"2ms", 2});
      return out;
    }();
    // The last rule's request typed as no number, its range shown under the field.
    static const Scene invalid = [] {
      Scene out = s;
      update_timer_resolution(out.page, out.settings.timer_resolution, out.status,
                              TimerResolutionMessage{TimerResolutionMessage::RuleValueChanged{"abc", 2}},
                              text_paths());
      return out;
    }();
    const Scene& shown = scene == "timer-resolution" ? s : invalid;
    return padded(timer_resolution_page_view(shown.page, shown.settings, shown.status,
                                             running_apps(), text_paths()));
  }
  if (scene.starts_with("app-suspension")) {
    static const SuspensionScene open = suspension_scene(true);
    static const SuspensionScene closed = suspension_scene(false);
    static const SuspensionScene refused = refused_suspension_scene();
    static const SuspensionScene invalid = suspension_scene(true, true);
    const SuspensionScene& s = scene == "app-suspension"         ? open
                               : scene == "app-suspension-rules" ? closed
                               : scene == "app-suspension-invalid" ? invalid
                                                                   : refused;
    return padded(app_suspension_page_view(s.page, s.settings.app_suspension, s.status, {},
                                           running_apps(), text_paths()));
  }
  if (scene == "background-efficiency") {
    static const std::pair<BackgroundEfficiencyPageState, Settings> s = [] {
      std::pair<BackgroundEfficiencyPageState, Settings> out{{}, default_settings()};
      using M = BackgroundEfficiencyMessage;
      auto apply = [&](decltype(M::value) m) {
        update_background_efficiency(out.first, out.second, M{std::move(m)}, text_paths());
      };
      apply(M::SetEnabled{true});
      for (std::uint8_t scope = 0; scope < 3; ++scope) apply(M::ToggleSection{scope});
      apply(M::SetDetection{1, true});
      for (const char* path : kPaths) {
        apply(M::SearchChanged{path});
        apply(M::AddRule{});
      }
      apply(M::SetRuleMode{1, 0, TriState::Enabled});
      apply(M::SetRuleMode{2, 1, TriState::Disabled});
      return out;
    }();
    return padded(
        background_efficiency_page_view(s.first, s.second, running_apps(), text_paths()));
  }
  // The scheduler value: a custom pattern with its backup, a Long quantum picked.
  static const Win32PrioritySeparationPageState separation = [] {
    Win32PrioritySeparationPageState page;
    page.current_value = 2;
    page.backup_value = 0x26;
    page.draft_value = 0x16;
    return page;
  }();
  return padded(win32_priority_separation_view(separation));
}

}  // namespace quellmark::gallery
