// Moving between pages: the history, the breadcrumb path, the open sidebar group and what a page
// needs loaded when it is reached.

#include "ui/tasks/process_jobs.h"
#include "ui/tasks/ui_query.h"
#include "ui/app/update_parts.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {

using toolkit::Task;

Task request_power_plan_list(AppState& state) {
  if (state.power_plans_loading) return Task::none();
  state.power_plans_loading = true;
  state.power_plans_loaded = false;
  PowerApi& power = state.services->power;
  return spawn_mapped_query(
      state.services->threads, [&power] { return load_power_plans(power); },
      [](Result<std::vector<PowerPlanInfo>, std::string> result) {
        return AppMessage(msg::PowerPlansLoaded{
            std::make_shared<const Result<std::vector<PowerPlanInfo>, std::string>>(
                std::move(result))});
      });
}

Task start_running_apps_job(AppState& state) {
  state.running_apps_loading = true;
  UiServices& services = *state.services;
  return spawn_mapped_query(
      services.threads,
      [&services, previous = state.running_apps]() mutable {
        return load_running_apps(services.processes, std::move(previous), services.extract_icon);
      },
      [](Result<std::vector<RunningApp>, std::string> result) {
        return AppMessage(msg::RunningAppsLoaded{
            std::make_shared<const Result<std::vector<RunningApp>, std::string>>(
                std::move(result))});
      });
}

Task refresh_process_list(AppState& state) {
  return route_page_message(state, msg::ProcessList{{ProcessListMessage::Refresh{}}});
}

Task navigate_to(AppState& state, Page page) {
  push_navigation_history(state.history, page);
  state.feature_info_open = false;
  state.nav_path = page_nav_path(page);
  state.current_page = page;
  state.expanded_group = page_nav_group(page);

  if (page == Page::Win32PrioritySeparation) {
    load_win32_priority_separation(state.priority_separation_page);
    return Task::none();
  }
  if (page == Page::CpuSetsSoft || page == Page::ProcessorAffinityHard) {
    // Read here, not in the view: the pages show the processors as they were when opened.
    state.cpu_processors = cpu_allocation_processors(state.services->system_info);
  }
  std::vector<Task> tasks;
  if (page == Page::AdvancedPowerPlanTuning) {
    select_tuning_target_plan(state.plan_tuning_page, state.power_plans);
    tasks.push_back(request_power_plan_list(state));
  } else if (lists_power_plans(page)) {
    tasks.push_back(request_power_plan_list(state));
  }
  if (!state.process_list_page.population_paused) {
    if (has_app_picker(page) && !state.running_apps_loading) {
      tasks.push_back(start_running_apps_job(state));
    } else if (page == Page::ProcessList) {
      tasks.push_back(refresh_process_list(state));
    }
  }
  return Task::batch(std::move(tasks));
}

Task nav_item_pressed(AppState& state, Page page) {
  if (page != state.current_page) return dispatch(state, msg::NavigateTo{page});
  state.expanded_group =
      state.expanded_group == page ? std::optional<Page>() : std::optional<Page>(page);
  return Task::none();
}

Task history_step(AppState& state, bool forward) {
  if (state.exit_pending || !state.status.empty() || editor_holds_changes(state)) return Task::none();
  const std::optional<Page> page = ui::step_navigation_history(state.history, forward);
  if (!page) return Task::none();
  return dispatch(state, msg::NavigateTo{*page});
}

void toggle_navigation_collapsed(AppState& state) {
  auto changed = state.settings.set_navigation_collapsed(
      state.settings.draft_base_revision(), !state.settings.draft().general.navigation_collapsed);
  if (!changed) {
    state.status = settings_store_error_to_string(changed.error());
    return;
  }
  publish_runtime_config(state);
}

}  // namespace quellmark
