// The pages' messages, routed to their updates, and what the shell does with what they hand
// back; the results of the background jobs.

#include "ui/app/routing.h"

#include <algorithm>

#include "settings/battery_profile.h"
#include "ui/app/app_theme.h"
#include "ui/app/watchdog_notice.h"
#include "ui/pages/by_activity/state.h"
#include "ui/strings/strings.h"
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

namespace {

Task await_runner(AppState& state, shell_request::RunnerJob job) {
  return std::visit(Overloaded{
                        [&](shell_request::TrimMemoryNow) {
                          return await_runtime_reply(state, state.runtime->queue_memory_trim_now(),
                                                     &await_memory_trim_reply);
                        },
                        [&](shell_request::FreezeOrThaw& freeze) {
                          return await_runtime_reply(state,
                                                     state.runtime->queue_app_suspension_request(
                                                         freeze.executable_path, freeze.freeze),
                                                     &await_app_suspension_reply);
                        },
                    },
                    job);
}

Task carry_out_request(AppState& state, ShellRequest request) {
  namespace r = shell_request;
  return std::visit(
      Overloaded{
          [&](r::PickExecutable& pick) { return pick_executable_task(state, pick.page); },
          [&](r::RelaunchAsAdministrator&) { return relaunch_as_admin(state); },
          [&](r::Navigate& navigate) { return navigate_to(state, navigate.page); },
          [&](r::AwaitRunner& await) { return await_runner(state, std::move(await.job)); },
          [&](r::LoadPowerPlans&) { return request_power_plan_list(state); },
          [&](r::ShowStatus& show) {
            state.status = std::move(show.text);
            return Task::none();
          },
          [&](r::ShowCrashProtectionNotice& notice) {
            show_crash_protection_notice(state, std::move(notice.title_key),
                                         std::move(notice.text));
            return Task::none();
          },
          [&](r::ClearActionLog&) {
            state.runtime->request_action_log_clear();
            // Shown empty at once, before the runtime has cleared its own.
            state.snapshot.action_log_entries =
                std::make_shared<const std::vector<ActionLogEntry>>();
            state.snapshot.action_summaries = std::make_shared<const ActionSummaries>();
            return Task::none();
          },
          [&](r::ChooseActionLogExportPath&) { return choose_action_log_export_path(state); },
          [&](r::ExportActionLog& chosen) {
            action_log_export_path_chosen(state, std::move(chosen.path));
            return Task::none();
          },
          [&](r::ChooseSettingsFile& choose) {
            return open_settings_file_dialog(state, choose.export_file);
          },
          [&](r::ImportOrExportSettings& chosen) {
            settings_file_chosen(state, std::move(chosen.path), chosen.export_file);
            return Task::none();
          },
          [&](r::RebuildTheme&) {
            state.theme =
                build_app_theme(state.settings.draft().general, state.services->appearance);
            return Task::none();
          },
          [&](r::RefreshTray&) {
            setup_tray_window(state);
            return Task::none();
          },
      },
      request);
}

// The page's task, its outputs carried back by `wrap`, then each request in the order asked.
template <class PageMessage, class Wrap>
Task carry_out(AppState& state, PageOutcome outcome, Wrap wrap) {
  std::vector<Task> tasks;
  if (!outcome.task.is_none()) {
    tasks.push_back(std::move(outcome.task).map<PageMessage>([wrap](PageMessage message) {
      return AppMessage(wrap(std::move(message)));
    }));
  }
  for (ShellRequest& request : outcome.requests) {
    Task task = carry_out_request(state, std::move(request));
    if (!task.is_none()) tasks.push_back(std::move(task));
  }
  if (tasks.empty()) return Task::none();
  if (tasks.size() == 1) return std::move(tasks.front());
  return Task::batch(std::move(tasks));
}

template <class Carrier>
auto carried_back() {
  return [](auto message) { return Carrier{std::move(message)}; };
}

}  // namespace

Task route_page_message(AppState& state, msg::Settings&& m) {
  const SettingsPageServices services{state.services->threads, state.services->https,
                                      state.services->shell, state.window_handle};
  return carry_out<SettingsMessage>(
      state, update_settings(state.settings_ui, state.settings, m.message, services),
      carried_back<msg::Settings>());
}

Task route_page_message(AppState& state, msg::Home&& m) {
  return carry_out<HomeMessage>(state, update_home(state.home_page, m.message),
                                carried_back<msg::Home>());
}

Task route_page_message(AppState& state, msg::ActionLog&& m) {
  return carry_out<ActionLogMessage>(
      state, update_action_log(state.action_log_page, state.settings, m.message),
      carried_back<msg::ActionLog>());
}

Task route_page_message(AppState& state, msg::AppSuspension&& m) {
  return carry_out<AppSuspensionMessage>(
      state,
      update_app_suspension(state.app_suspension_page, state.settings,
                            state.snapshot.status->app_suspension,
                            state.non_interactive_app_paths, m.message, state.paths),
      carried_back<msg::AppSuspension>());
}

Task route_page_message(AppState& state, msg::MemoryTrim&& m) {
  return carry_out<MemoryTrimMessage>(
      state,
      update_memory_trim(state.memory_trim_page, state.settings, m.message, state.paths),
      carried_back<msg::MemoryTrim>());
}

Task route_page_message(AppState& state, msg::TimerResolution&& m) {
  return carry_out<TimerResolutionMessage>(
      state,
      update_timer_resolution(state.timer_resolution_page, state.settings,
                              state.snapshot.status->timer_resolution, m.message, state.paths),
      carried_back<msg::TimerResolution>());
}

Task route_page_message(AppState& state, msg::Win32PrioritySeparation&& m) {
  return carry_out<Win32PrioritySeparationMessage>(
      state, update_win32_priority_separation(state.priority_separation_page, m.message),
      carried_back<msg::Win32PrioritySeparation>());
}

Task route_page_message(AppState& state, msg::AdvancedPowerPlanTuning&& m) {
  return carry_out<AdvancedPowerPlanTuningMessage>(
      state,
      update_advanced_power_plan_tuning(state.plan_tuning_page, state.settings, state.power_plans,
                                        m.message),
      carried_back<msg::AdvancedPowerPlanTuning>());
}

Task route_page_message(AppState& state, msg::PowerRules&& m) {
  const bool by_cpu_load = m.by_cpu_load;
  PowerRulesPageState& page = by_cpu_load ? state.by_cpu_load_page : state.by_time_page;
  return carry_out<PowerRulesMessage>(
      state,
      update_power_rules(page, by_cpu_load, state.settings, state.power_plans, m.message),
      [by_cpu_load](PowerRulesMessage message) {
        return msg::PowerRules{by_cpu_load, std::move(message)};
      });
}

Task route_page_message(AppState& state, msg::PriorityPage&& m) {
  const PriorityFeature feature = m.feature;
  return carry_out<ui::PriorityPageMessage>(
      state,
      ui::update_priority_exclusions_section(state.priority_pages, state.settings, feature,
                                             std::move(m.message), state.paths),
      [feature](ui::PriorityPageMessage message) {
        return msg::PriorityPage{feature, std::move(message)};
      });
}

Task route_page_message(AppState& state, msg::BackgroundEfficiency&& m) {
  return carry_out<BackgroundEfficiencyMessage>(
      state,
      update_background_efficiency(state.background_efficiency_page, state.settings, m.message,
                                   state.paths),
      carried_back<msg::BackgroundEfficiency>());
}

Task route_page_message(AppState& state, msg::CpuAllocation&& m) {
  const bool hard = m.hard;
  return carry_out<CpuAllocationMessage>(
      state,
      update_cpu_allocation(state.settings, m.message, hard, state.cpu_sets_page,
                            state.affinity_page, state.cpu_processors, state.paths),
      [hard](CpuAllocationMessage message) {
        return msg::CpuAllocation{hard, std::move(message)};
      });
}

Task route_page_message(AppState& state, msg::AdaptiveEngine&& m) {
  return carry_out<AdaptiveEngineMessage>(
      state,
      update_adaptive_engine(state.adaptive_engine_page, state.settings, m.message, state.paths),
      carried_back<msg::AdaptiveEngine>());
}

Task route_page_message(AppState& state, msg::GroupOverview&& m) {
  return carry_out<GroupOverviewMessage>(state, update_group_overview(state.settings, m.message),
                                         carried_back<msg::GroupOverview>());
}

Task route_page_message(AppState& state, msg::ProcessList&& m) {
  const ProcessListServices services = process_list_services(state);
  return carry_out<ProcessListMessage>(
      state,
      update_process_list(state.process_list_page, std::move(m.message), state.settings,
                          process_command_queue(state), services),
      carried_back<msg::ProcessList>());
}

Task route_page_message(AppState& state, msg::CpuLimiter&& m) {
  return carry_out<CpuLimiterMessage>(
      state,
      update_cpu_limiter(state.cpu_limiter_page, state.settings, m.message, state.paths),
      carried_back<msg::CpuLimiter>());
}

Task route_page_message(AppState& state, msg::ByActivity&& m) {
  return carry_out<ByActivityMessage>(
      state, update_by_activity(state.by_activity_drafts, state.settings, m.message),
      carried_back<msg::ByActivity>());
}

Task route_page_message(AppState& state, msg::ProcessPowerPlans&& m) {
  const bool by_running_app = m.by_running_app;
  ProcessPowerPlansPageState& page =
      by_running_app ? state.by_running_app_page : state.by_foreground_page;
  return carry_out<ProcessPowerPlansMessage>(
      state,
      update_process_power_plans(page, by_running_app, state.settings, state.power_plans,
                                 m.message, state.paths),
      [by_running_app](ProcessPowerPlansMessage message) {
        return msg::ProcessPowerPlans{by_running_app, std::move(message)};
      });
}

Task relaunch_as_admin(AppState& state) {
  // The elevated copy waits for this instance to end: an exit that could still be cancelled, or a
  // prompt about unsaved changes nobody answers, would leave it waiting.
  if (has_unsaved_changes(state)) {
    state.status = translate_or_key("unsaved.message");
    return Task::none();
  }
  if (!state.services->self.relaunch_elevated("--quellmark-elevated-relaunch")) return Task::none();
  return request_exit(state);
}

bool refresh_home_line(AppState& state) {
  if (state.current_page != Page::Home || state.hidden || state.services == nullptr) return false;
  return refresh_home_schedule(state.home_page, shown_settings(state).by_time,
                               state.services->local_time, state.services->clock.wall_now());
}

Task executable_picked(AppState& state, msg::ExecutablePicked picked) {
  // A choice made for the other profile is stale.
  if (!picked.path || picked.profile != state.profile) return Task::none();
  std::string path = std::move(*picked.path);
  // Every page is named: a page that asks for a pick has its case, or the build fails here.
  switch (picked.page) {
    case Page::ProcessPriority:
    case Page::ThreadPriority:
    case Page::DynamicPriorityBoost:
    case Page::IoPriority:
    case Page::GpuPriority:
    case Page::MemoryPriority:
      // The chosen file goes into the section's search, where Add takes it.
      return dispatch(state, msg::PriorityPage{*page_priority_feature(picked.page),
                                               ui::PriorityPageMessage{
                                                   ui::PriorityPageMessage::SearchChanged{
                                                       std::move(path)}}});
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
      return dispatch(state,
                      msg::ProcessPowerPlans{picked.page == Page::ByRunningApp,
                                             {ProcessPowerPlansMessage::SearchChanged{path}}});
    case Page::MemoryTrim:
      return dispatch(state,
                      msg::MemoryTrim{{MemoryTrimMessage::SearchChanged{std::move(path)}}});
    case Page::TimerResolution:
      return dispatch(state, msg::TimerResolution{{TimerResolutionMessage::ExecutablePathChanged{
                                 std::move(path)}}});
    // These never ask for an executable.
    case Page::Home:
    case Page::PowerPlanControl:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::ByActivity:
    case Page::ByCpuLoad:
    case Page::AdvancedPowerPlanTuning:
    case Page::ProcessList:
    case Page::ByTime:
    case Page::ActionLog:
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::Win32PrioritySeparation:
    case Page::About:
      return Task::none();
  }
  return Task::none();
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
    select_tuning_target_plan(state.plan_tuning_page, state.power_plans);
}

}  // namespace quellmark
