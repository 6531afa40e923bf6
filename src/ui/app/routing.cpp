// The pages' messages, routed to their updates against the settings of the edited profile, and
// what the update does with what they hand back; the results of the background jobs.

#include <algorithm>

#include "settings/battery_profile.h"
#include "ui/pages/by_activity/state.h"
#include "ui/tasks/runner_jobs.h"
#include "ui/tasks/ui_query.h"
#include "ui/app/update_parts.h"

namespace quellmark {

namespace {

using toolkit::Task;

bool same_running_apps(const std::vector<RunningApp>& a, const std::vector<RunningApp>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const RunningApp& x, const RunningApp& y) {
                      return x.executable_path == y.executable_path && x.name == y.name &&
                             x.interactive == y.interactive && x.refusal == y.refusal;
                    });
}

}  // namespace

Task await_runtime_reply(AppState& state, ProcessCommandQueue::QueuedReply queued,
                         std::optional<std::string> (*await)(RuntimeReplyReceiver)) {
  if (!queued) {
    state.status = runtime_request_error_text(queued.error());
    return Task::none();
  }
  auto shared = std::make_shared<RuntimeReplyReceiver>(std::move(queued).value());
  return spawn_mapped_query(
      state.services->threads, [shared, await] { return await(std::move(*shared)); },
      [](std::optional<std::string> text) { return AppMessage(msg::ShowStatus{std::move(text)}); });
}

ProcessCommandQueue& process_command_queue(AppState& state) {
  return state.process_commands != nullptr ? *state.process_commands : *state.runtime;
}

ProcessListServices process_list_services(AppState& state) {
  UiServices& services = *state.services;
  return ProcessListServices{
      services.threads,
      ProcessSnapshotServices{services.processes, services.memory, services.clock,
                              services.extract_icon},
      services.shell,
      services.paths,
      services.system_info,
      services.process_control,
      services.thread_control,
      services.self.process_id(),
      state.text_measurer};
}

Task route_page_message(AppState& state, AppMessage message) {
  PageUpdates& pages = *state.pages;
  SettingsStore& store = state.settings;
  const RuntimeStatus& status = *state.snapshot.status;
  return std::visit(
      Overloaded{
          [&](msg::AppSuspension m) -> Task { return handle_app_suspension(state, m.message); },
          [&](msg::MemoryTrim m) -> Task { return handle_memory_trim(state, m.message); },
          [&](msg::TimerResolution m) -> Task {
            if (std::holds_alternative<TimerResolutionMessage::PickExecutable>(m.message.value))
              return pick_executable_task(state, Page::TimerResolution);
            store.edit_profile([&](Settings& edited) {
              pages.timer_resolution(state.timer_resolution_page, edited.timer_resolution,
                                     status.timer_resolution, m.message, state.paths);
            });
            return Task::none();
          },
          [&](msg::Win32PrioritySeparation m) -> Task {
            pages.win32_priority_separation(state.priority_separation_page, m.message);
            return Task::none();
          },
          [&](msg::PlanTuning m) -> Task {
            pages.plan_tuning(store, m.message, state.plan_tuning_page, state.power_plans);
            return Task::none();
          },
          [&](msg::PowerRules m) -> Task {
            PowerRulesPageState& page =
                m.by_cpu_load ? state.by_cpu_load_page : state.by_time_page;
            store.edit_profile([&](Settings& edited) {
              pages.power_rules(page, m.by_cpu_load, edited, state.power_plans, m.message);
            });
            return Task::none();
          },
          [&](msg::PriorityPage m) -> Task {
            if (std::holds_alternative<ui::PriorityPageMessage::PickExecutable>(m.message.value))
              return pick_executable_task(state, priority_feature_page(m.feature));
            store.edit_profile([&](Settings& edited) {
              pages.priority_section(state.priority_pages, edited, m.feature, std::move(m.message),
                                     state.paths);
            });
            return Task::none();
          },
          [&](msg::BackgroundEfficiency m) -> Task {
            if (std::holds_alternative<BackgroundEfficiencyMessage::PickExecutable>(
                    m.message.value))
              return pick_executable_task(state, Page::BackgroundEfficiency);
            store.edit_profile([&](Settings& edited) {
              pages.background_efficiency(state.background_efficiency_page, edited, m.message,
                                          state.paths);
            });
            return Task::none();
          },
          [&](msg::CpuAllocation m) -> Task {
            if (std::holds_alternative<CpuAllocationMessage::RelaunchAsAdmin>(m.message.value))
              return dispatch(state, msg::RelaunchAsAdmin{});
            if (std::holds_alternative<CpuAllocationMessage::PickExecutable>(m.message.value))
              return pick_executable_task(state,
                                          m.hard ? Page::ProcessorAffinityHard : Page::CpuSetsSoft);
            pages.cpu_allocation(store, m.message, m.hard, state.cpu_sets_page,
                                 state.affinity_page, state.cpu_processors, state.paths);
            return Task::none();
          },
          [&](msg::AdaptiveEngine m) -> Task {
            using Adaptive = AdaptiveEngineMessage;
            if (std::holds_alternative<Adaptive::RelaunchAsAdministrator>(m.message.value))
              return dispatch(state, msg::RelaunchAsAdmin{});
            if (std::holds_alternative<Adaptive::PickExecutable>(m.message.value))
              return pick_executable_task(state, Page::AdaptiveEngine);
            pages.adaptive_engine(store, m.message, state.adaptive_engine_page, state.paths);
            return Task::none();
          },
          [&](msg::CpuLimiter m) -> Task {
            if (std::holds_alternative<CpuLimiterMessage::PickExecutable>(m.message.value))
              return pick_executable_task(state, Page::CpuLimiter);
            store.edit_profile([&](Settings& edited) {
              pages.cpu_limiter(state.cpu_limiter_page, edited.cpu_limiter, m.message,
                                state.paths);
            });
            return Task::none();
          },
          [&](msg::AppPowerRules m) -> Task {
            if (std::holds_alternative<AppPowerRulesMessage::PickExecutable>(m.message.value))
              return pick_executable_task(state,
                                          m.by_running_app ? Page::ByRunningApp : Page::ByForeground);
            AppPowerRulesPage& page = m.by_running_app ? state.by_running_app_page
                                                       : state.by_foreground_page;
            store.edit_profile([&](Settings& edited) {
              pages.app_power_rules(page, m.by_running_app, edited, state.power_plans, m.message,
                                    state.paths);
            });
            return Task::none();
          },
          [&](msg::ProcessList m) -> Task {
            return handle_process_list(state, std::move(m.message));
          },
          [&](msg::ByActivity m) -> Task {
            update_by_activity(state.by_activity_drafts, store, m.message);
            return Task::none();
          },
          [&](msg::ActionLog m) -> Task { return update_action_log(state, m.message); },
          [&](msg::Home m) -> Task { return update_home(state, m.message); },
          [&](msg::SetPausePlanSwitchingWhilePluggedIn m) -> Task {
            store.edit_draft([&](Settings& draft) {
              draft.general.pause_power_plan_switching_while_plugged_in = m.value;
            });
            return Task::none();
          },
          [&](auto) -> Task { return Task::none(); },
      },
      std::move(message));
}

Task executable_picked(AppState& state, msg::ExecutablePicked picked) {
  // A choice made for the other profile is stale.
  if (!picked.path || picked.profile != state.profile) return Task::none();
  std::string path = std::move(*picked.path);
  if (auto feature = page_priority_feature(picked.page)) {
    // The chosen file goes into the section's search, where Add takes it.
    return dispatch(state, msg::PriorityPage{*feature, ui::PriorityPageMessage{
                                                           ui::PriorityPageMessage::SearchChanged{
                                                               std::move(path)}}});
  }
  switch (picked.page) {
    case Page::CpuLimiter:
      return dispatch(state,
                      msg::CpuLimiter{{CpuLimiterMessage::SearchChanged{std::move(path)}}});
    case Page::CpuSetsSoft:
    case Page::ProcessorAffinityHard:
      return dispatch(state,
                      msg::CpuAllocation{picked.page == Page::ProcessorAffinityHard,
                                         {CpuAllocationMessage::ExecutablePathChanged{path}}});
    case Page::AdaptiveEngine:
      return dispatch(state,
                      msg::AdaptiveEngine{{AdaptiveEngineMessage::CustomRulePathChanged{path}}});
    case Page::BackgroundEfficiency:
      return dispatch(state, msg::BackgroundEfficiency{
                                 {BackgroundEfficiencyMessage::SearchChanged{std::move(path)}}});
    case Page::AppSuspension:
      return dispatch(state,
                      msg::AppSuspension{{AppSuspensionMessage::SearchChanged{std::move(path)}}});
    case Page::ByRunningApp:
    case Page::ByForeground:
      // Into the search, where Add takes it.
      return dispatch(state, msg::AppPowerRules{picked.page == Page::ByRunningApp,
                                                {AppPowerRulesMessage::SearchChanged{path}}});
    case Page::MemoryTrim:
      return dispatch(state,
                      msg::MemoryTrim{{MemoryTrimMessage::SearchChanged{std::move(path)}}});
    case Page::TimerResolution:
      return dispatch(state, msg::TimerResolution{{TimerResolutionMessage::ExecutablePathChanged{
                                 std::move(path)}}});
    default:
      return Task::none();
  }
}

void dashboard_sampled(AppState& state, Result<SystemMetricsSample, std::string> result) {
  state.dashboard_sample_pending = false;
  if (!result) {
    report_periodic_failure(state, state.last_dashboard_failure, result.error());
    return;
  }
  state.last_dashboard_failure.reset();
  if (!state.metrics_paused) push_dashboard_sample(state.dashboard_state, *result);
}

void running_apps_loaded(AppState& state,
                         const Result<std::vector<RunningApp>, std::string>& result) {
  state.running_apps_loading = false;
  if (!result) {
    report_periodic_failure(state, state.last_running_apps_failure, result.error());
    return;
  }
  state.last_running_apps_failure.reset();
  if (state.process_list_page.population_paused) return;
  // The list arrives every few seconds; only a changed one may mean changed files behind the
  // paths, and forgetting the answers then costs the next view pass its file-system calls.
  if (!same_running_apps(state.running_apps, *result)) state.paths.clear();
  // Apps seen only in session 0 or as a service: App Suspension neither adds nor freezes them.
  state.non_interactive_app_paths.clear();
  for (const RunningApp& app : *result) {
    if (!app.interactive && !app.refused())
      state.non_interactive_app_paths.push_back(app.executable_path.text);
  }
  state.running_apps = *result;
}

void power_plans_loaded(AppState& state,
                        const Result<std::vector<PowerPlanInfo>, std::string>& result) {
  state.power_plans_loading = false;
  if (!result) {
    state.status = result.error();
    return;
  }
  state.power_plans = *result;
  state.power_plans_loaded = true;
  if (state.current_page == Page::AdvancedPowerPlanTuning)
    state.pages->select_tuning_target_plan(state.plan_tuning_page, state.power_plans);
}

}  // namespace quellmark
