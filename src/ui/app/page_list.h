#pragma once

// The pages the shell keeps a state for, each with the face it asks of that state: Save,
// Discard, a profile change, the exit, the unsaved-changes bar, the page's content and the
// editor modal fold over this one list. A page is added here with its state in AppState; one
// listed without a face does not compile.

#include <tuple>
#include <type_traits>

#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/page_face.h"
#include "ui/pages/action_log/face.h"
#include "ui/pages/adaptive_engine/face.h"
#include "ui/pages/advanced_power_plan_tuning/face.h"
#include "ui/pages/app_suspension/face.h"
#include "ui/pages/background_efficiency/face.h"
#include "ui/pages/by_activity/face.h"
#include "ui/pages/cpu_allocation/face.h"
#include "ui/pages/cpu_limiter/face.h"
#include "ui/pages/group_overview/face.h"
#include "ui/pages/home/face.h"
#include "ui/pages/memory_trim/face.h"
#include "ui/pages/power_rules/face.h"
#include "ui/pages/priority/face.h"
#include "ui/pages/priority_separation/face.h"
#include "ui/pages/process_list/face.h"
#include "ui/pages/process_power_plans/face.h"
#include "ui/pages/settings/face.h"
#include "ui/pages/timer_resolution/face.h"

namespace quellmark {

// One state of AppState, the face that answers for it, and the pages that show it.
template <auto Member, auto Face, Page... Shown>
struct PageSlot {
  static constexpr auto member = Member;
  static constexpr auto face = Face;
  static constexpr bool shows(Page page) { return ((page == Shown) || ...); }
};

// Where two pages hold invalid drafts at once, Save names the first one's here.
using ShellPages = std::tuple<
    PageSlot<&AppState::adaptive_engine_page, AdaptiveEngineFace{}, Page::AdaptiveEngine>,
    PageSlot<&AppState::memory_trim_page, MemoryTrimFace{}, Page::MemoryTrim>,
    PageSlot<&AppState::app_suspension_page, AppSuspensionFace{}, Page::AppSuspension>,
    PageSlot<&AppState::plan_tuning_page, PlanTuningFace{}, Page::AdvancedPowerPlanTuning>,
    PageSlot<&AppState::cpu_limiter_page, CpuLimiterFace{}, Page::CpuLimiter>,
    PageSlot<&AppState::by_time_page, PowerRulesFace{{}, false}, Page::ByTime>,
    PageSlot<&AppState::by_cpu_load_page, PowerRulesFace{{}, true}, Page::ByCpuLoad>,
    PageSlot<&AppState::by_activity_drafts, ByActivityFace{}, Page::ByActivity>,
    PageSlot<&AppState::timer_resolution_page, TimerResolutionFace{}, Page::TimerResolution>,
    PageSlot<&AppState::settings_ui, SettingsFace{}, Page::QuellmarkBehaviour,
             Page::LanguageAndAppearance, Page::ExperimentalFeatures, Page::About>,
    PageSlot<&AppState::cpu_sets_page, CpuAllocationFace{{}, false}, Page::CpuSetsSoft>,
    PageSlot<&AppState::affinity_page, CpuAllocationFace{{}, true}, Page::ProcessorAffinityHard>,
    PageSlot<&AppState::priority_pages, PriorityFace{}, Page::ProcessPriority, Page::ThreadPriority,
             Page::DynamicPriorityBoost, Page::IoPriority, Page::GpuPriority, Page::MemoryPriority>,
    PageSlot<&AppState::background_efficiency_page, BackgroundEfficiencyFace{},
             Page::BackgroundEfficiency>,
    PageSlot<&AppState::by_foreground_page, ProcessPowerPlansFace{{}, false}, Page::ByForeground>,
    PageSlot<&AppState::by_running_app_page, ProcessPowerPlansFace{{}, true}, Page::ByRunningApp>,
    PageSlot<&AppState::home_page, HomeFace{}, Page::Home>,
    PageSlot<&AppState::process_list_page, ProcessListFace{}, Page::ProcessList>,
    PageSlot<&AppState::action_log_page, ActionLogFace{}, Page::ActionLog>,
    PageSlot<&AppState::priority_separation_page, PrioritySeparationFace{},
             Page::Win32PrioritySeparation>,
    PageSlot<&AppState::group_pages, GroupOverviewFace{}, Page::PowerPlanControl,
             Page::QuellmarkFeatures, Page::CpuControl, Page::PriorityControl, Page::Settings,
             Page::Advanced>>;

template <class Member>
struct MemberOf;
template <class State>
struct MemberOf<State AppState::*> {
  using type = State;
};

// A slot whose face has the whole face and answers for the very state the slot names.
template <class Slot>
concept FacedPageSlot =
    PageFace<std::remove_const_t<decltype(Slot::face)>> &&
    std::same_as<typename std::remove_const_t<decltype(Slot::face)>::State,
                 typename MemberOf<std::remove_const_t<decltype(Slot::member)>>::type>;

// A page's messages as the application's.
inline AppMessage carried(const ActionLogFace&, ActionLogMessage m) {
  return msg::ActionLog{std::move(m)};
}
inline AppMessage carried(const AppSuspensionFace&, AppSuspensionMessage m) {
  return msg::AppSuspension{std::move(m)};
}
inline AppMessage carried(const BackgroundEfficiencyFace&, BackgroundEfficiencyMessage m) {
  return msg::BackgroundEfficiency{std::move(m)};
}
inline AppMessage carried(const ByActivityFace&, ByActivityMessage m) {
  return msg::ByActivity{std::move(m)};
}
inline AppMessage carried(const GroupOverviewFace&, GroupOverviewMessage m) {
  return msg::GroupOverview{std::move(m)};
}
inline AppMessage carried(const HomeFace&, HomeMessage m) { return msg::Home{std::move(m)}; }
inline AppMessage carried(const MemoryTrimFace&, MemoryTrimMessage m) {
  return AppMessage(std::in_place_type<msg::MemoryTrim>, std::move(m));
}
inline AppMessage carried(const PrioritySeparationFace&, Win32PrioritySeparationMessage m) {
  return msg::Win32PrioritySeparation{std::move(m)};
}
inline AppMessage carried(const ProcessListFace&, ProcessListMessage m) {
  return msg::ProcessList{std::move(m)};
}
inline AppMessage carried(const ProcessPowerPlansFace& face, ProcessPowerPlansMessage m) {
  return msg::ProcessPowerPlans{face.by_running_app, std::move(m)};
}
inline AppMessage carried(const SettingsFace&, SettingsMessage m) {
  return msg::Settings{std::move(m)};
}
inline AppMessage carried(const TimerResolutionFace&, TimerResolutionMessage m) {
  return AppMessage(std::in_place_type<msg::TimerResolution>, std::move(m));
}
inline AppMessage carried(const AdaptiveEngineFace&, AdaptiveEngineMessage m) {
  return msg::AdaptiveEngine{std::move(m)};
}
inline AppMessage carried(const CpuLimiterFace&, CpuLimiterMessage m) {
  return msg::CpuLimiter{std::move(m)};
}
inline AppMessage carried(const CpuAllocationFace& face, CpuAllocationMessage m) {
  return msg::CpuAllocation{face.hard, std::move(m)};
}
inline AppMessage carried(const PowerRulesFace& face, PowerRulesMessage m) {
  return msg::PowerRules{face.by_cpu_load, std::move(m)};
}
inline AppMessage carried(const PlanTuningFace&, AdvancedPowerPlanTuningMessage m) {
  return msg::AdvancedPowerPlanTuning{std::move(m)};
}

// The six priority pages share a face; the page shown names the feature.
inline AppMessage carried(const PriorityFace&, Page page, ui::PriorityPageMessage m) {
  return msg::PriorityPage{*page_priority_feature(page), std::move(m)};
}
template <class Face>
  requires requires(const Face face, typename Face::Message m) {
    { carried(face, std::move(m)) } -> std::same_as<AppMessage>;
  }
AppMessage carried(const Face& face, Page, typename Face::Message m) {
  return carried(face, std::move(m));
}

// A page's element, its messages as the application's.
template <class Face>
toolkit::Element carried_element(const Face& face, Page page, toolkit::Element element) {
  return std::move(element).template map<typename Face::Message>(
      [face, page](typename Face::Message m) { return carried(face, page, std::move(m)); });
}

// A face whose page has an editor: its card.
template <class Face>
concept FaceWithEditorCard = requires(const Face face, const typename Face::State& page,
                                      const PageViewInputs& inputs) {
  { face.editor_card(page, inputs) } -> std::same_as<std::optional<toolkit::Element>>;
};

// A face whose page keeps what its view reads up to date after every message while it shows.
template <class Face>
concept FaceWithCaches = requires(const Face face, typename Face::State& page,
                                  const SettingsStore& store, platform::SystemInfo* system) {
  { face.refresh_caches(page, store, system) } -> std::same_as<void>;
};

// A face whose page may lay a notice over the whole window, in place of the frame.
template <class Face>
concept FaceWithWindowNotice = requires(const Face face, const typename Face::State& page) {
  { face.window_notice(page) } -> std::same_as<std::optional<toolkit::Element>>;
};

// A face whose page lays a dialog of its own over the window: its card, and what a press on the
// backdrop beside it sends.
template <class Face>
concept FaceWithDialog = requires(const Face face, const typename Face::State& page,
                                  const PageViewInputs& inputs) {
  { face.dialog_card(page, inputs) } -> std::same_as<std::optional<toolkit::Element>>;
  { face.dialog_dismissed() } -> std::same_as<typename Face::Message>;
};

// A slot whose page's messages reach the application.
template <class Slot>
concept CarriedPageSlot = requires(std::remove_const_t<decltype(Slot::face)> face,
                                   typename decltype(face)::Message m) {
  { carried(face, Page::Home, std::move(m)) } -> std::same_as<AppMessage>;
};

template <class List>
inline constexpr bool every_page_faced = false;
template <class... Slots>
inline constexpr bool every_page_faced<std::tuple<Slots...>> =
    ((FacedPageSlot<Slots> && CarriedPageSlot<Slots>) && ...);

static_assert(every_page_faced<ShellPages>,
              "a listed page lacks part of its face, its face answers for another state, or its "
              "messages reach nothing");

// Calls `f(face, page)` for every listed page, in the list's order.
template <class State, class F>
  requires std::same_as<std::remove_const_t<State>, AppState>
void for_each_page(State& state, F&& f) {
  std::apply([&](auto... slot) { (f(decltype(slot)::face, state.*decltype(slot)::member), ...); },
             ShellPages{});
}

// True when `f(face, page)` holds for some listed page.
template <class F>
bool any_page(const AppState& state, F&& f) {
  return std::apply(
      [&](auto... slot) { return (f(decltype(slot)::face, state.*decltype(slot)::member) || ...); },
      ShellPages{});
}

// `f(face, page)` for the page shown now; false on a page that keeps no state.
template <class State, class F>
  requires std::same_as<std::remove_const_t<State>, AppState>
bool on_current_page(State& state, F&& f) {
  return std::apply(
      [&](auto... slot) {
        return ((decltype(slot)::shows(state.current_page) &&
                 f(decltype(slot)::face, state.*decltype(slot)::member)) ||
                ...);
      },
      ShellPages{});
}

}  // namespace quellmark
