// The side panel at the right of the page: the feature's status, with a button under it on a
// few pages, or the panel a page brings itself.

#include "toolkit/widgets.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/status_panel.h"

namespace quellmark {

using namespace toolkit;

// Pages that own their panel or add a button are settled here. The rest break out of the switch
// and get their kind from has_status_panel below. Each Page value is spelled out instead of using
// a default, so a compiler that warns about unhandled enumerators can point at a newly added page.
SidePanelKind side_panel_kind(Page page) {
  switch (page) {
    case Page::AdvancedPowerPlanTuning:
    case Page::CpuSetsSoft:
    case Page::ProcessorAffinityHard:
    case Page::ProcessList:
    case Page::ActionLog:
    case Page::AdaptiveEngine:
      return SidePanelKind::PageOwned;
    case Page::ByCpuLoad:
    case Page::ByTime:
      return SidePanelKind::StatusAndCreate;
    case Page::MemoryTrim:
      return SidePanelKind::StatusAndTrimNow;
    case Page::Home:
    case Page::PowerPlanControl:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::ByActivity:
    case Page::ProcessPriority:
    case Page::ThreadPriority:
    case Page::DynamicPriorityBoost:
    case Page::CpuLimiter:
    case Page::BackgroundEfficiency:
    case Page::AppSuspension:
    case Page::ByRunningApp:
    case Page::IoPriority:
    case Page::GpuPriority:
    case Page::MemoryPriority:
    case Page::ByForeground:
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::TimerResolution:
    case Page::Win32PrioritySeparation:
    case Page::About:
      break;
  }
  return ui::has_status_panel(page) ? SidePanelKind::Status : SidePanelKind::None;
}

// Empty means no button. A returned action whose message is empty means a button that is drawn but
// can't be pressed, so callers have to check both levels.
std::optional<SidePanelAction> side_panel_action(const AppState& state, Page page) {
  switch (side_panel_kind(page)) {
    case SidePanelKind::StatusAndCreate: {
      // The flag tells the two rule pages apart: true for ByCpuLoad and false for ByTime, the only
      // other page of this kind.
      return SidePanelAction{"common.create",
                             AppMessage(msg::PowerRules{page == Page::ByCpuLoad,
                                                        {PowerRulesMessage::AddRule{}}})};
    }
    case SidePanelKind::StatusAndTrimNow: {
      SidePanelAction action{"memory_trim.trim_now", std::nullopt};
      // With the trim feature off in the shown settings, the message stays empty and the button
      // remains without a press handler.
      if (shown_settings(state).memory_trim.enabled) {
        action.message =
            AppMessage(msg::MemoryTrim{MemoryTrimMessage{MemoryTrimMessage::TrimNow{}}});
      }
      return action;
    }
    case SidePanelKind::None:
    case SidePanelKind::PageOwned:
    case SidePanelKind::Status:
      break;
  }
  return std::nullopt;
}

// Branches for single pages come first, then the empty panel for page-owned kinds, then the shared
// status panel. A new page-owned panel has to be handled before the PageOwned check, or that check
// returns an empty column for it.
std::optional<Element> side_panel_view(const AppState& state, Page page,
                                       platform::PowerSource& power) {
  const SidePanelKind kind = side_panel_kind(page);
  if (kind == SidePanelKind::None) return std::nullopt;
  // Without services this branch is skipped and the page falls through to the empty column further
  // down, because its kind is PageOwned.
  if (page == Page::AdaptiveEngine && state.services != nullptr) {
    const AdaptiveEnginePageState& adaptive = state.adaptive_engine_page;
    std::optional<Element> status;
    // The status panel is built in mode 0 alone. In other modes an empty status is handed to the
    // page's view.
    if (adaptive.side_panel_mode == 0) {
      status = ui::sidebar_status_panel(
          page, state.settings.persisted(), state.snapshot, {},
          ui::StatusPanelSystem{power, state.services->self, state.services->local_time},
          ui::send(AdaptiveEngineMessage{AdaptiveEngineMessage::RelaunchAsAdministrator{}}));
    }
    return adaptive_engine_side_panel_view(adaptive, shown_settings(state), std::move(status))
        .map<AdaptiveEngineMessage>(
            [](AdaptiveEngineMessage m) { return AppMessage(msg::AdaptiveEngine{std::move(m)}); });
  }
  // Both snapshot lists are dereferenced here, so they must be set whenever this page is shown,
  // even if they have no entries.
  if (page == Page::ActionLog) {
    return action_log_toolbar_view(state.action_log_page,
                                   state.settings.draft().advanced.action_log_mode,
                                   !state.snapshot.action_log_entries->empty(),
                                   !state.snapshot.action_summaries->empty())
        .map<ActionLogMessage>([](ActionLogMessage m) { return AppMessage(msg::ActionLog{m}); });
  }
  if (page == Page::AdvancedPowerPlanTuning) {
    return processor_power_presets_view(shown_settings(state).advanced_power_plan_tuning_presets)
        .map<AdvancedPowerPlanTuningMessage>([](AdvancedPowerPlanTuningMessage m) {
          return AppMessage(msg::AdvancedPowerPlanTuning{std::move(m)});
        });
  }
  if ((page == Page::CpuSetsSoft || page == Page::ProcessorAffinityHard) &&
      state.services != nullptr) {
    // One flag picks the state to read and also travels with each message, so a press on the hard
    // affinity page reaches that page's state and not the CPU sets one.
    const bool hard = page == Page::ProcessorAffinityHard;
    const CpuAllocationPageState& allocation = hard ? state.affinity_page : state.cpu_sets_page;
    std::optional<Element> status;
    if (!allocation.show_presets) {
      status = ui::sidebar_status_panel(
          page, state.settings.persisted(), state.snapshot, state.power_plans,
          ui::StatusPanelSystem{power, state.services->self, state.services->local_time},
          ui::send(CpuAllocationMessage{CpuAllocationMessage::RelaunchAsAdmin{}}));
    }
    // The mapping lambda captures the flag by value because it runs when a message arrives, after
    // this function has returned.
    return cpu_allocation_presets_view(allocation.show_presets, shown_settings(state),
                                       std::move(status), state.cpu_processors)
        .map<CpuAllocationMessage>([hard](CpuAllocationMessage m) {
          return AppMessage(msg::CpuAllocation{hard, std::move(m)});
        });
  }
  if (page == Page::ProcessList) {
    return process_list_filters_view(state.process_list_page)
        .map<ProcessListMessage>(
            [](ProcessListMessage m) { return AppMessage(msg::ProcessList{std::move(m)}); });
  }
  // Those pages' own panels come with the pages.
  if (kind == SidePanelKind::PageOwned) return Element(Column().width(Length::fill()));
  // The status panel needs services for its system details, so without them the page gets no side
  // panel.
  if (state.services == nullptr) return std::nullopt;
  std::optional<Element> status = ui::sidebar_status_panel(
      page, state.settings.persisted(), state.snapshot, state.power_plans,
      ui::StatusPanelSystem{power, state.services->self, state.services->local_time},
      send_app(msg::RelaunchAsAdmin{}));
  // No status means no panel at all, even on pages that would have an action button.
  if (!status) return std::nullopt;
  Column shown;
  shown.add(std::move(*status));
  if (std::optional<SidePanelAction> action = side_panel_action(state, page)) {
    ui::AnimatedButton button(Container(Text(translate_or_key(action->label_key))));
    // The setters' results are dropped: they change the button in place, and it stays usable until
    // into_element takes it.
    std::move(button).padding(5, 10).height(Length::fixed(32));
    if (action->message) std::move(button).on_press(send_app(std::move(*action->message)));
    shown.add(frame_rule());
    // The id sits on the inner container, so it marks the button's own area without the 12 units
    // of padding above and below.
    shown.add(Container(Element(Container(std::move(button).into_element())
                                    .id(WidgetId{"side_panel.action"})))
                  .padding(Padding{12, 0, 12, 0}));
  }
  // Taller than its column leaves it (a short window, a long note), the panel scrolls above the
  // column's footer instead of running over it.
  return ui::scrollable_column(std::move(shown).width(Length::fill()));
}

}  // namespace quellmark
