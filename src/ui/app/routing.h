#pragma once

// The page router: one overload for each application message that carries a page's message,
// each running that page's update and carrying out what it hands back. None catches the rest, so
// a page message nobody routes does not compile.

#include <concepts>
#include <utility>
#include <variant>

#include "toolkit/task.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"

namespace quellmark {

toolkit::Task route_page_message(AppState& state, msg::Settings&& message);
toolkit::Task route_page_message(AppState& state, msg::Home&& message);
toolkit::Task route_page_message(AppState& state, msg::ActionLog&& message);
toolkit::Task route_page_message(AppState& state, msg::AppSuspension&& message);
toolkit::Task route_page_message(AppState& state, msg::MemoryTrim&& message);
toolkit::Task route_page_message(AppState& state, msg::TimerResolution&& message);
toolkit::Task route_page_message(AppState& state, msg::Win32PrioritySeparation&& message);
toolkit::Task route_page_message(AppState& state, msg::AdvancedPowerPlanTuning&& message);
toolkit::Task route_page_message(AppState& state, msg::PowerRules&& message);
toolkit::Task route_page_message(AppState& state, msg::PriorityPage&& message);
toolkit::Task route_page_message(AppState& state, msg::BackgroundEfficiency&& message);
toolkit::Task route_page_message(AppState& state, msg::CpuAllocation&& message);
toolkit::Task route_page_message(AppState& state, msg::AdaptiveEngine&& message);
toolkit::Task route_page_message(AppState& state, msg::GroupOverview&& message);
toolkit::Task route_page_message(AppState& state, msg::ProcessList&& message);
toolkit::Task route_page_message(AppState& state, msg::CpuLimiter&& message);
toolkit::Task route_page_message(AppState& state, msg::ByActivity&& message);
toolkit::Task route_page_message(AppState& state, msg::ProcessPowerPlans&& message);

template <class M>
concept RoutedPageMessage = requires(AppState& state, M message) {
  { route_page_message(state, std::move(message)) } -> std::same_as<toolkit::Task>;
};

// True when every alternative that carries a page's message has its overload above.
template <class Variant>
inline constexpr bool every_page_message_routed = false;
template <class... Alternatives>
inline constexpr bool every_page_message_routed<std::variant<Alternatives...>> =
    ((!PageMessageCarrier<Alternatives> || RoutedPageMessage<Alternatives>)&&...);

static_assert(every_page_message_routed<AppMessage>,
              "an application message carries a page's message that no overload routes");

}  // namespace quellmark
