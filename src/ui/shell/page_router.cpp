// The content of the current page. Pages not built yet show an empty column, so the frame
// around them (header, introduction, side panel) is already the real one; the group pages show
// their cards.

#include "toolkit/widgets.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/group_overview/state.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"

namespace quellmark {

using namespace toolkit;

namespace {

Element page_stub(Page page) {
  return Container(Column().width(Length::fill()))
      .id(WidgetId{"page." + std::to_string(page_id(page))})
      .width(Length::fill());
}

}  // namespace

std::uint8_t windows_power_mode_index(const AppState& state) {
  if (!state.power_mode) return 0;
  const auto mode = state.power_mode->mode();
  return mode ? static_cast<std::uint8_t>(*mode + 1) : 0;
}

namespace {

Element group_overview_content(const AppState& state) {
  return group_overview_page_view(state.current_page,
                                  state.settings.draft().general.show_feature_status_on_cards,
                                  shown_settings(state))
      .map<GroupOverviewMessage>(
          [](GroupOverviewMessage m) { return AppMessage(msg::GroupOverview{std::move(m)}); });
}

// The Power Plan Control group's page: the plugged-in pause above the group's overview.
Element power_plan_control_view(const AppState& state) {
  const bool paused = state.settings.draft().general.pause_power_plan_switching_while_plugged_in;
  Element toggle = ui::on_off_toggle(paused, [](bool value) {
    return toolkit::AnyMessage(AppMessage(
        msg::GroupOverview{{GroupOverviewMessage::SetPausePlanSwitchingWhilePluggedIn{value}}}));
  });
  Element row = Container(Row(elements(Container(ui::help_label("power_plan_control.pause_plugged"))
                                           .width(Length::fill()),
                                       std::move(toggle)))
                              .spacing(12)
                              .height(Length::fixed(34))
                              .align_items(Alignment::Center)
                              .width(Length::fill()))
                    .id(WidgetId{"power_plan_control.pause"})
                    .padding(Padding::all(12))
                    .width(Length::fill());
  return Column(elements(std::move(row), group_overview_content(state)))
      .spacing(8)
      .width(Length::fill());
}

ProcessListViewInputs process_list_inputs(const AppState& state) {
  PowerPlanListView plans;
  plans.status = state.power_plans_loading  ? PowerPlanListView::Status::Loading
                 : state.power_plans_loaded ? PowerPlanListView::Status::Loaded
                                            : PowerPlanListView::Status::NotLoaded;
  plans.plans = state.power_plans;
  return {shown_settings(state), *state.snapshot.status, plans, state.services->paths};
}

Element process_list_message_of(Element element) {
  return std::move(element).map<ProcessListMessage>(
      [](ProcessListMessage m) { return AppMessage(msg::ProcessList{std::move(m)}); });
}

Element process_list_content(const AppState& state) {
  return process_list_message_of(
      process_list_page_view(state.process_list_page, process_list_inputs(state)));
}

// The power plan pages' content; none for another page.
std::optional<Element> power_plan_page_content(const AppState& state) {
  const Page page = state.current_page;
  switch (page) {
    case Page::PowerPlanControl:
      return power_plan_control_view(state);
    case Page::ByCpuLoad:
    case Page::ByTime: {
      const bool by_cpu_load = page == Page::ByCpuLoad;
      return power_rules_page_view(by_cpu_load ? state.by_cpu_load_page : state.by_time_page,
                                   by_cpu_load, shown_settings(state),
                                   *state.snapshot.power_plan_status)
          .map<PowerRulesMessage>([by_cpu_load](PowerRulesMessage m) {
            return AppMessage(msg::PowerRules{by_cpu_load, std::move(m)});
          });
    }
    case Page::ByRunningApp:
    case Page::ByForeground: {
      const bool by_running_app = page == Page::ByRunningApp;
      return process_power_plans_page_view(
                 by_running_app ? state.by_running_app_page : state.by_foreground_page,
                 by_running_app, shown_settings(state), *state.snapshot.power_plan_status,
                 state.power_plans, state.running_apps, state.paths)
          .map<ProcessPowerPlansMessage>([by_running_app](ProcessPowerPlansMessage m) {
            return AppMessage(msg::ProcessPowerPlans{by_running_app, std::move(m)});
          });
    }
    case Page::AdvancedPowerPlanTuning:
      return advanced_power_plan_tuning_page_view(
                 state.plan_tuning_page, shown_settings(state).advanced_power_plan_tuning_presets,
                 state.power_plans, windows_power_mode_index(state))
          .map<AdvancedPowerPlanTuningMessage>([](AdvancedPowerPlanTuningMessage m) {
            return AppMessage(msg::AdvancedPowerPlanTuning{std::move(m)});
          });
    case Page::ByActivity:
      return by_activity_page_view(shown_settings(state), state.by_activity_drafts,
                                   state.power_plans)
          .map<ByActivityMessage>(
              [](ByActivityMessage m) { return AppMessage(msg::ByActivity{std::move(m)}); });
    default:
      return std::nullopt;
  }
}

// The content of the pages whose rules set something on processes; none for another page.
std::optional<Element> process_rule_page_content(const AppState& state) {
  const Page page = state.current_page;
  switch (page) {
    case Page::CpuLimiter:
      return cpu_limiter_page_view(state.cpu_limiter_page, shown_settings(state),
                                   state.running_apps, state.snapshot.status->cpu_limiter,
                                   state.paths)
          .map<CpuLimiterMessage>(
              [](CpuLimiterMessage m) { return AppMessage(msg::CpuLimiter{std::move(m)}); });
    case Page::CpuSetsSoft:
    case Page::ProcessorAffinityHard: {
      const bool hard = page == Page::ProcessorAffinityHard;
      return cpu_allocation_page_view(hard ? state.affinity_page : state.cpu_sets_page,
                                      shown_settings(state), hard, state.running_apps,
                                      state.cpu_processors, state.paths)
          .map<CpuAllocationMessage>([hard](CpuAllocationMessage m) {
            return AppMessage(msg::CpuAllocation{hard, std::move(m)});
          });
    }
    case Page::MemoryTrim:
      return memory_trim_page_view(state.memory_trim_page, shown_settings(state),
                                   state.running_apps, state.paths)
          .map<MemoryTrimMessage>(
              [](MemoryTrimMessage m) {
            return AppMessage(std::in_place_type<msg::MemoryTrim>, std::move(m));
          });
    case Page::TimerResolution:
      return timer_resolution_page_view(state.timer_resolution_page, shown_settings(state),
                                        state.snapshot.status->timer_resolution,
                                        state.running_apps, state.paths)
          .map<TimerResolutionMessage>([](TimerResolutionMessage m) {
            return AppMessage(std::in_place_type<msg::TimerResolution>, std::move(m));
          });
    case Page::AppSuspension:
      return app_suspension_page_view(state.app_suspension_page,
                                      shown_settings(state).app_suspension,
                                      state.snapshot.status->app_suspension,
                                      state.non_interactive_app_paths, state.running_apps,
                                      state.paths)
          .map<AppSuspensionMessage>(
              [](AppSuspensionMessage m) { return AppMessage(msg::AppSuspension{std::move(m)}); });
    case Page::BackgroundEfficiency:
      return background_efficiency_page_view(state.background_efficiency_page,
                                             shown_settings(state), state.running_apps,
                                             state.paths)
          .map<BackgroundEfficiencyMessage>([](BackgroundEfficiencyMessage m) {
            return AppMessage(msg::BackgroundEfficiency{std::move(m)});
          });
    case Page::Win32PrioritySeparation:
      return win32_priority_separation_view(state.priority_separation_page)
          .map<Win32PrioritySeparationMessage>([](Win32PrioritySeparationMessage m) {
            return AppMessage(msg::Win32PrioritySeparation{std::move(m)});
          });
    default:
      break;
  }
  if (auto feature = page_priority_feature(page)) {
    return ui::priority_exclusions_section_view(state.priority_pages, shown_settings(state),
                                                *feature, state.running_apps, state.paths)
        .map<ui::PriorityPageMessage>([feature = *feature](ui::PriorityPageMessage m) {
          return AppMessage(msg::PriorityPage{feature, std::move(m)});
        });
  }
  return std::nullopt;
}

}  // namespace

std::optional<PageDialog> page_dialog_view(const AppState& state) {
  if (state.current_page != Page::ProcessList) return std::nullopt;
  std::optional<Element> card =
      process_details_dialog_view(state.process_list_page, process_list_inputs(state));
  if (!card) return std::nullopt;
  return PageDialog{process_list_message_of(std::move(*card)),
                    AppMessage(msg::ProcessList{{ProcessListMessage::CloseDetails{}}})};
}

Element page_content_view(const AppState& state) {
  const Page page = state.current_page;
  switch (page) {
    case Page::Home:
      return Responsive([&state](Size offered) {
        return home_page_view(home_view_of(state.home_page), shown_settings(state),
                              *state.snapshot.status, offered.width)
            .map<HomeMessage>([](HomeMessage m) { return AppMessage(msg::Home{m}); });
      });
    case Page::ActionLog:
      return Responsive([&state](Size offered, TextMeasurer& measurer) {
               return action_log_page_view(state.action_log_page, *state.snapshot.action_log_entries,
                                           state.running_apps, state.paths,
                                           state.services->local_time, measurer, offered.width,
                                           offered.height)
                   .map<ActionLogMessage>(
                       [](ActionLogMessage m) { return AppMessage(msg::ActionLog{m}); });
             });
    case Page::AdaptiveEngine:
      return adaptive_engine_page_view(state.adaptive_engine_page, shown_settings(state), false,
                                       state.running_apps, state.paths)
          .map<AdaptiveEngineMessage>(
              [](AdaptiveEngineMessage m) { return AppMessage(msg::AdaptiveEngine{std::move(m)}); });
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
      return group_overview_content(state);
    case Page::ProcessList:
      return process_list_content(state);
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::About:
      return settings_page_view(state.settings_ui, page, state.settings.draft())
          .map<SettingsMessage>([](SettingsMessage m) { return AppMessage(msg::Settings{m}); });
    default:
      break;
  }
  if (auto content = power_plan_page_content(state)) return std::move(*content);
  if (auto content = process_rule_page_content(state)) return std::move(*content);
  return page_stub(page);
}

}  // namespace quellmark
