// The content of the current page. Pages not built yet show an empty column, so the frame
// around them (header, introduction, side panel) is already the real one.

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
      return Column(elements(std::move(row), page_stub(page))).spacing(8).width(Length::fill());
    }
    case Page::ByActivity:
      return by_activity_page_view(shown_settings(state), state.by_activity_drafts,
                                   state.power_plans)
          .map<ByActivityMessage>(
              [](ByActivityMessage m) { return AppMessage(msg::ByActivity{std::move(m)}); });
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
  return page_stub(page);
}

}  // namespace quellmark
