// Saving, discarding, switching the edited profile, and the exit: the prompt, the shutdown job
// and the end of the application.

#include "core/diagnostics_log.h"
#include "settings/settings_compare.h"
#include "ui/app/app_theme.h"
#include "ui/strings/strings.h"
#include "ui/tasks/shutdown_worker.h"
#include "ui/app/update_parts.h"

namespace quellmark {

using toolkit::Task;

namespace {

constexpr const char* kExitRequestedLine = "Exit requested; restoring managed state.";

void set_locale_from(const Settings& settings) {
  set_current_locale(locale_for(settings.general.language));
}

}  // namespace

bool editor_modal_open(const AppState& state) {
  return tuning_preset_editor_blocks(state.plan_tuning_page) ||
         state.adaptive_engine_page.editor_open() || state.cpu_sets_page.editing() ||
         state.affinity_page.editing() || state.cpu_limiter_page.editor_open() ||
         state.by_time_page.editor || state.by_cpu_load_page.editor;
}

namespace {

// The first half-typed number of the pages whose number fields keep drafts of their own.
std::optional<std::string> first_invalid_typed_number(const AppState& state) {
  for (const ui::FieldDrafts* drafts :
       {&state.memory_trim_page.drafts, &state.app_suspension_page.drafts,
        &state.plan_tuning_page.drafts}) {
    if (auto message = drafts->first_invalid_message()) return message;
  }
  return std::nullopt;
}

}  // namespace

bool has_invalid_page_draft(const AppState& state) {
  return first_invalid_typed_number(state).has_value() ||
         has_invalid_cpu_limit_draft(state.cpu_limiter_page.percent_drafts) ||
         has_invalid_timer_resolution_draft(state.timer_resolution_page) ||
         has_invalid_ui_preference_draft(state.settings_ui) ||
         state.adaptive_engine_page.number_drafts.any_invalid() ||
         !by_activity_timing_is_valid(state.by_activity_drafts) ||
         !power_rule_drafts_are_valid(state.by_time_page) ||
         !power_rule_drafts_are_valid(state.by_cpu_load_page);
}

bool has_pending_page_edits(const AppState& state) {
  return has_invalid_page_draft(state) || state.adaptive_engine_page.editor_open();
}

bool has_unsaved_changes(const AppState& state) {
  return !settings_eq(state.settings.draft(), state.settings.persisted()) ||
         state.plan_tuning_page.has_pending_edits ||
         tuning_preset_editor_blocks(state.plan_tuning_page) ||
         state.adaptive_engine_page.editor_open() || state.cpu_sets_page.editing() ||
         state.affinity_page.editing() || state.cpu_limiter_page.editor_open() ||
         state.by_time_page.editor || state.by_cpu_load_page.editor ||
         has_pending_page_edits(state);
}

namespace {

// The typed texts, the remembered choices and the preset dialog of a CPU allocation page; which
// tab its side panel shows stays.
void reset_cpu_allocation_drafts(CpuAllocationPageState& page) {
  const bool show_presets = page.show_presets;
  page = CpuAllocationPageState{};
  page.show_presets = show_presets;
}

// The Adaptive Engine page afresh but for what the page shows: its tab, its open sections, the
// side panel's view and the preset the user applied last. The editor's own view goes with it.
void rebuild_adaptive_engine_page(AdaptiveEnginePageState& page) {
  constexpr std::size_t kPage = 0;
  AdaptiveEnginePageState rebuilt;
  rebuilt.selected_preset = std::move(page.selected_preset);
  rebuilt.side_panel_mode = page.side_panel_mode;
  rebuilt.selected_tab[kPage] = page.selected_tab[kPage];
  rebuilt.cpu_sections_expanded[kPage] = page.cpu_sections_expanded[kPage];
  rebuilt.priority_sections_expanded[kPage] = page.priority_sections_expanded[kPage];
  page = std::move(rebuilt);
}

}  // namespace

// Drafts, editors and draft lists go; a page keeps its open sections, its tab and, in the widget
// tree, where it is scrolled to.
void clear_page_drafts(AppState& state) {
  SettingsPageState& ui = state.settings_ui;
  ui.drafts.clear();
  ui.latest_version.reset();
  ui.release_url.reset();
  ui.update_error.reset();
  ui.update_notice_visible = false;
  state.plan_tuning_page.preset_editor.reset();
  state.plan_tuning_page.drafts.clear();
  CpuLimiterPageState& limiter = state.cpu_limiter_page;
  limiter.editor_copy.reset();
  limiter.editing_rule = 0;
  limiter.editor_section_values = {};
  limiter.percent_drafts.clear();
  state.by_activity_drafts.clear();
  state.by_foreground_page.search.clear();
  state.by_running_app_page.search.clear();
  state.priority_pages.search.clear();
  state.background_efficiency_page.search_text.clear();
  reset_cpu_allocation_drafts(state.cpu_sets_page);
  reset_cpu_allocation_drafts(state.affinity_page);
  rebuild_adaptive_engine_page(state.adaptive_engine_page);
  // These hold nothing but their rule lists' keys, their editors and the editors' texts.
  state.by_time_page = PowerRulesPageState{};
  state.by_cpu_load_page = PowerRulesPageState{};
  state.app_suspension_page.search_text.clear();
  state.app_suspension_page.drafts.clear();
  state.memory_trim_page.search_text.clear();
  state.memory_trim_page.drafts.clear();
  state.timer_resolution_page.executable_path_input.clear();
  state.timer_resolution_page.drafts.clear();
  state.theme = build_app_theme(state.settings.draft().general, state.services->appearance);
}

void publish_runtime_config(AppState& state) {
  const PublishedSettings published = state.settings.publish_settings_snapshot();
  quellmark::publish_runtime_config(*state.runtime, published);
  setup_tray_window(state);
}

Task save(AppState& state) {
  if (editor_modal_open(state)) {
    state.status = translate_or_key("unsaved.message");
    return Task::none();
  }
  if (auto invalid = state.adaptive_engine_page.number_drafts.first_invalid_message()) {
    state.status = *invalid;
    return Task::none();
  }
  if (auto invalid = first_invalid_typed_number(state)) {
    state.status = *invalid;
    return Task::none();
  }
  if (has_invalid_cpu_limit_draft(state.cpu_limiter_page.percent_drafts)) {
    state.status = translate_or_key("cpu_limiter.invalid_limit");
    return Task::none();
  }
  if (!power_rule_drafts_are_valid(state.by_time_page) ||
      !power_rule_drafts_are_valid(state.by_cpu_load_page)) {
    state.status = translate_or_key("unsaved.message");
    return Task::none();
  }
  if (!by_activity_timing_is_valid(state.by_activity_drafts)) {
    state.status = translate_or_key("by_activity.invalid_timing");
    return Task::none();
  }
  if (has_invalid_timer_resolution_draft(state.timer_resolution_page) ||
      has_invalid_ui_preference_draft(state.settings_ui)) {
    state.status = translate_or_key("unsaved.message");
    return Task::none();
  }
  auto saved = state.settings.save_settings_draft();
  if (!saved) {
    state.status = settings_store_error_to_string(saved.error());
    return Task::none();
  }
  // The settings are saved whatever the registration said.
  if (!*saved) state.status = saved->error().message;
  publish_runtime_config(state);
  if (state.plan_tuning_page.has_pending_edits &&
      !apply_processor_tuning(state.plan_tuning_page)) {
    state.status = state.plan_tuning_page.status;
    return Task::none();
  }
  clear_page_drafts(state);
  if (state.exit_pending) return request_exit(state);
  return Task::none();
}

void discard(AppState& state) {
  state.settings.discard_settings_draft();
  if (state.plan_tuning_page.has_pending_edits)
    load_processor_tuning_values(state.plan_tuning_page);
  clear_page_drafts(state);
  set_locale_from(state.settings.draft());
  publish_runtime_config(state);
  state.exit_pending = false;
}

void select_profile(AppState& state, PowerProfile profile) {
  if (editor_modal_open(state) || has_invalid_page_draft(state)) {
    state.status = translate_or_key("unsaved.message");
    return;
  }
  state.profile = profile;
  state.settings.set_edited_profile(profile);
  clear_page_drafts(state);
}

Task exit_requested_message(AppState& state) {
  if (!state.exit_pending) state.status.clear();
  state.exit_pending = true;
  return restore_main_window(state);
}

void cancel_exit(AppState& state) {
  state.exit_pending = false;
  state.status.clear();
}

Task exit_without_saving(AppState& state) {
  state.settings.discard_settings_draft();
  if (state.plan_tuning_page.has_pending_edits)
    load_processor_tuning_values(state.plan_tuning_page);
  return request_exit(state);
}

Task request_exit(AppState& state) {
  write_diagnostics_line(log_level::info, kExitRequestedLine);
  state.exiting = true;
  state.exit_pending = true;
  state.status.clear();
  return spawn_mapped_query(
      state.services->threads,
      [runtime = state.runtime, recovery = state.recovery]() mutable {
        return shutdown_worker(std::move(runtime), std::move(recovery));
      },
      [](std::optional<std::string> failure) {
        return AppMessage(msg::ShutdownFinished{std::move(failure)});
      });
}

Task shutdown_finished(AppState& state, std::optional<std::string> failure) {
  if (failure) write_diagnostics_line(log_level::error, *failure);
  return finish_exit(state);
}

Task finish_exit(AppState& state) {
  tray_active().store(false);
  state.tray_icon.reset();
  set_tray_wake_callback(nullptr);
  return toolkit::exit_application();
}

}  // namespace quellmark
