#include "windows/gallery/adaptive_scenes.h"

#include <memory>
#include <optional>

#include "adaptive/adaptive_presets.h"
#include "settings/settings_compare.h"
#include "ui/shell/frame.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/strings/strings.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::gallery {

namespace {

using M = AdaptiveEngineMessage;

// Two performance cores with two threads each and four efficiency cores: every choice of the
// processor picker has something to offer.
std::vector<LogicalProcessor> hybrid_processors() {
  std::vector<LogicalProcessor> out;
  for (std::uint64_t i = 0; i < 8; ++i) {
    LogicalProcessor p;
    p.index = i;
    p.core = i < 4 ? i / 2 : i - 2;
    p.kind = i < 4 ? CoreKind::Performance : CoreKind::Efficiency;
    p.efficiency_class = i < 4 ? 1 : 0;
    out.push_back(p);
  }
  return out;
}

ProcessExclusionRule rule(const char* path, bool enabled) {
  ProcessExclusionRule r;
  r.enabled = enabled;
  r.executable_path = path;
  return r;
}

Settings scene_settings(bool chinese) {
  Settings s = default_settings();
  s.general.language = chinese ? Language::ZhTw : Language::English;
  s.adaptive_engine.enabled = true;
  apply_builtin_adaptive_preset(s, BuiltinAdaptivePreset::Balanced);
  AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
  p.limit_background_processors_enabled = true;
  p.background_processor_selection = ProcessorSelection::Custom;
  p.specific_processors = {4, 5, 6, 7};
  p.dynamic_resource_zones_enabled = false;
  s.cpu_allocation_presets.push_back(CpuAllocationPreset{"Render", 0x0F});
  s.adaptive_engine_presets.push_back(preset_from_adaptive_settings(s, "Quiet evenings"));
  AdaptiveEnginePreset gaming = preset_from_adaptive_settings(s, "Gaming");
  gaming.adaptive_engine_process.reaction_time_ms = 500;
  s.adaptive_engine_presets.push_back(std::move(gaming));
  p.custom_rules = {rule("C:\\Program Files\\Backup\\backupd.exe", true),
                    rule("D:\\Tools\\encoder.exe", false),
                    rule("C:\\Games\\Frontier\\frontier.exe", true)};
  return s;
}

struct Scene {
  testing::RealUiServices real;
  std::optional<AppState> state;
};

void send(AppState& state, AdaptiveEngineMessage message) {
  update_adaptive_engine(state.adaptive_engine_page, state.settings, message, state.services->paths);
}

}  // namespace

std::vector<std::string> adaptive_page_scene_names() {
  return {"adaptive-cpu", "adaptive-power", "adaptive-priority", "adaptive-rules",
          "adaptive-invalid", "adaptive-presets"};
}

// Tall enough for every section of the Priority Control tab with their tier cells on lines of
// their own, as a 1280 px window lays them out.
toolkit::Size adaptive_page_scene_size() { return {1280, 2100}; }

std::vector<std::string> adaptive_editor_scene_names() {
  return {"adaptive-editor-new", "adaptive-editor-edit", "adaptive-editor-builtin"};
}

toolkit::Size adaptive_editor_scene_size() { return {1280, 860}; }

toolkit::Element adaptive_scene_view(const std::string& scene, bool chinese) {
  set_current_locale(chinese ? "zh-TW" : "en");
  auto held = std::make_shared<Scene>();
  held->state.emplace(held->real.services,
                      SettingsStore(scene_settings(chinese), std::nullopt, nullptr, nullptr, {}));
  AppState& s = *held->state;
  testing::show_page(s, Page::AdaptiveEngine);
  AdaptiveEnginePageState& page = s.adaptive_engine_page;
  page.processors = hybrid_processors();
  auto open_all = [&](std::size_t context) {
    page.cpu_sections_expanded[context].fill(true);
    page.priority_sections_expanded[context].fill(true);
  };
  open_all(kPageContext);
  if (scene == "adaptive-power") {
    page.selected_tab[kPageContext] = 1;
  } else if (scene == "adaptive-priority") {
    page.selected_tab[kPageContext] = 2;
    s.settings.edit_draft([](Settings& d) {
      d.advanced.expose_all_priority_values = true;
      d.adaptive_engine_process.focus_process_priority = PriorityClass::High;
      d.adaptive_engine_process.thread_priority.foreground_priority =
          ThreadPriorityLevel::TimeCritical;
      d.adaptive_engine_process.io_priority.enabled = true;
    });
  } else if (scene == "adaptive-rules") {
    page.selected_tab[kPageContext] = 3;
    page.custom_rule_path = "C:\\Tools\\app.exe";
  } else if (scene == "adaptive-invalid") {
    // Typed on Processor Power, the notice still shows under the short Custom Rules tab.
    send(s, M{M::NumberEdited{adaptive_page::kCoreParkingMin.field, "150"}});
    send(s, M{M::NumberEdited{adaptive_page::kBaseBoostPolicy.field, "+7"}});
    page.selected_tab[kPageContext] = 3;
  } else if (scene == "adaptive-presets") {
    page.side_panel_mode = 1;
    send(s, M{M::ApplyCustomPreset{0}});
  } else if (scene == "adaptive-editor-new") {
    send(s, M{M::AddPreset{}});
    open_all(kEditorContext);
  } else if (scene == "adaptive-editor-edit") {
    send(s, M{M::EditCustomPreset{1}});
    page.selected_tab[kEditorContext] = 1;
    send(s, M{M::PresetNameChanged{"quiet EVENINGS"}});
    send(s, M{M::SavePreset{}});
  } else if (scene == "adaptive-editor-builtin") {
    send(s, M{M::ViewBuiltinPreset{3}});
    page.selected_tab[kEditorContext] = 2;
    open_all(kEditorContext);
  }
  // What the program works out after every message.
  refresh_unsaved_flag(s);
  refresh_page_caches(s);
  return toolkit::Responsive(
      [held](toolkit::Size offered) { return app_view(*held->state, offered.width); });
}

std::vector<std::string> adaptive_scene_regions(const std::string& scene) {
  if (scene == "adaptive-cpu")
    return {"adaptive_engine.shared_detection", "adaptive_engine.limit_processors",
            "adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent"};
  if (scene == "adaptive-power")
    return {"adaptive_engine.processor_power_policy",
            "adaptive_engine.focus_and_launch_profile.battery_policy"};
  if (scene == "adaptive-priority")
    return {"adaptive_engine.priority_section.0", "adaptive_engine.priority_section.6"};
  if (scene == "adaptive-rules")
    return {"adaptive_engine.custom_rule.search", "adaptive_engine.custom_rules"};
  if (scene == "adaptive-invalid") return {"adaptive_engine.invalid_number"};
  if (scene == "adaptive-presets") return {"adaptive_engine.side.custom.1", "adaptive_engine.side.add"};
  if (scene == "adaptive-editor-builtin") return {"editor_modal", "adaptive_engine.editor.common.cancel"};
  return {"editor_modal", "adaptive_engine.editor.common.save"};
}

}  // namespace quellmark::gallery
