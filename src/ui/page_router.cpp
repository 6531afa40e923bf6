// The content of the current page. Pages not built yet show an empty column, so the frame
// around them (header, introduction, side panel) is already the real one; the group pages show
// their cards.

#include "toolkit/widgets.h"
#include "ui/by_activity_page.h"
#include "ui/frame.h"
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

Element page_content_view(const AppState& state) {
  const Page page = state.current_page;
  switch (page) {
    case Page::Home:
    case Page::ActionLog:
      // These two size themselves from what they are offered.
      return Responsive([page](Size) { return page_stub(page); });
    case Page::PowerPlanControl: {
      const bool paused =
          state.settings.draft().general.pause_power_plan_switching_while_plugged_in;
      Element toggle = ui::on_off_toggle(paused, [](bool value) {
        return toolkit::AnyMessage(AppMessage(msg::SetPausePlanSwitchingWhilePluggedIn{value}));
      });
      Element row =
          Container(Row(elements(Container(ui::help_label("power_plan_control.pause_plugged"))
                                     .width(Length::fill()),
                                 std::move(toggle)))
                        .spacing(12)
                        .height(Length::fixed(34))
                        .align_items(Alignment::Center)
                        .width(Length::fill()))
              .id(WidgetId{"power_plan_control.pause"})
              .padding(Padding::all(12))
              .width(Length::fill());
      return Column(elements(std::move(row), group_overview_page_view(state)))
          .spacing(8)
          .width(Length::fill());
    }
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
      return group_overview_page_view(state);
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
          .map<AppPowerRulesMessage>([by_running_app](AppPowerRulesMessage m) {
            return AppMessage(msg::AppPowerRules{by_running_app, std::move(m)});
          });
    }
    case Page::AdvancedPowerPlanTuning:
      return advanced_power_plan_tuning_page_view(
                 state.plan_tuning_page, shown_settings(state).advanced_power_plan_tuning_presets,
                 state.power_plans, windows_power_mode_index(state))
          .map<PlanTuningMessage>(
              [](PlanTuningMessage m) { return AppMessage(msg::PlanTuning{std::move(m)}); });
    case Page::ByActivity:
      return by_activity_page_view(shown_settings(state), state.by_activity_drafts,
                                   state.power_plans)
          .map<ByActivityMessage>(
              [](ByActivityMessage m) { return AppMessage(msg::ByActivity{std::move(m)}); });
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
  return page_stub(page);
}

}  // namespace quellmark
