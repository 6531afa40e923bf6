#include "runtime/runner_activity.h"

#include <array>
#include <vector>

#include "observation/input_activity.h"
#include "observation/window_observation.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

constexpr std::size_t kPlanDecision = static_cast<std::size_t>(ScheduledStep::PowerPlanDecision);
constexpr std::size_t kControllerPoll = static_cast<std::size_t>(ScheduledStep::ControllerPoll);

bool mouse_button_held(platform::KeyState& keys) {
  namespace vk = platform::virtual_key;
  for (std::uint32_t button : {vk::kLeftButton, vk::kRightButton, vk::kMiddleButton}) {
    if (keys.is_down(button)) return true;
  }
  return false;
}

// The image path only when the details describe that very process.
std::optional<std::string> path_of(const std::optional<ForegroundProcess>& details,
                                   std::uint32_t pid) {
  if (!details || details->pid != pid) return std::nullopt;
  return details->image_path.text;
}

}  // namespace

SuspensionInteraction* find_suspension_interaction(RunnerState& state) {
  for (auto& pass : state.passes) {
    if (pass->step() != ScheduledStep::AppSuspension) continue;
    if (auto* engine = dynamic_cast<SuspensionInteraction*>(pass.get())) return engine;
  }
  return nullptr;
}

bool run_controller_poll(RunnerState& state, const Settings& in_force,
                         platform::GameControllers* controllers, Instant t1) {
  if (!controllers || !controller_poll_gate(in_force)) {
    // A later start of polling counts idle time from that start.
    state.controller_activity.reset();
    state.controller_polling_since.reset();
    state.due[kControllerPoll] = t1;
    return false;
  }
  if (t1 < state.due[kControllerPoll]) return true;
  if (!state.controller_polling_since) state.controller_polling_since = t1;
  if (poll_controller_activity(*controllers, state.controller_activity, t1))
    state.due[kPlanDecision] = t1;
  state.due[kControllerPoll] = t1 + kControllerPollPeriod;
  return true;
}

void thaw_on_interaction(SuspensionInteraction* engine, const PendingFlags& flags, PassCall& call,
                         ActivityServices* activity) {
  if (!flags.suspension_shortcut_pressed && !flags.suspension_mouse_pressed) return;
  if (!engine || !engine->in_flight(call.controls)) return;
  if (flags.suspension_shortcut_pressed) {
    RuntimeObservations::SharedIds owners = call.observations.observe_top_level_windows();
    std::vector<std::uint32_t> pids;
    if (owners) pids.assign(owners->begin(), owners->end());
    engine->thaw_on_user_interaction(call, pids);
    return;
  }
  if (activity && cursor_over_shell_ui(activity->windows)) engine->thaw_all_on_user_interaction(call);
}

void run_interaction_check(RunnerState& state, SuspensionInteraction& engine, PassCall& call,
                           ActivityServices& activity, const ObservationProviders& providers,
                           const Clock& clock) {
  const Instant t = clock.now();
  if (mouse_button_held(activity.keys) && cursor_over_shell_ui(activity.windows) &&
      (!state.last_polled_thaw || t - *state.last_polled_thaw >= kPolledThawInterval)) {
    state.last_polled_thaw = t;
    if (engine.thaw_all_on_user_interaction(call)) return;
  }

  const std::optional<std::uint32_t> foreground = call.observations.observe_foreground_process_id();
  if (foreground) {
    const std::optional<ForegroundProcess> details = call.observations.observe_foreground_process();
    if (engine.release_interactive_app_suspension(call, *foreground, path_of(details, *foreground)))
      return;
  }

  const std::optional<std::uint32_t> hovered = hovered_window_process_id(activity.windows);
  if (!hovered || hovered == foreground) return;
  std::optional<ForegroundProcess> details;
  if (providers.describe_process) details = providers.describe_process(*hovered);
  engine.release_interactive_app_suspension(call, *hovered, path_of(details, *hovered));
}

}  // namespace quellmark
