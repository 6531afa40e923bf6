#include "features/priority_pass_steps.h"

#include <utility>

namespace quellmark {

std::optional<PriorityGateClosed> priority_switch_gates(const GeneralSettings& general,
                                                        bool section_enabled,
                                                        PassSwitchOff switch_off) {
  if (!general.enabled)
    return PriorityGateClosed{"automation disabled", "Automation disabled.", false, {}};
  if (section_enabled) return std::nullopt;
  std::string reason(switch_off.reason);
  std::string text =
      switch_off.status_text.empty() ? reason + "." : std::string(switch_off.status_text);
  return PriorityGateClosed{std::move(reason), std::move(text), false, {}};
}

Result<PriorityPassView, PriorityGateClosed> priority_view_gates(
    ControlContext& context, RuntimeObservations& observations, const GeneralSettings& general,
    bool section_enabled, PassSwitchOff switch_off, bool foreground_matters,
    const PriorityPassViewRequest& request) {
  using Closed = Err<PriorityGateClosed>;
  if (auto closed = priority_switch_gates(general, section_enabled, switch_off))
    return Closed{std::move(*closed)};
  if (foreground_matters && !request.foreground_pid) {
    return Closed{{"foreground app is unknown", "Paused: foreground app is unknown.", true, {}}};
  }
  auto view = observe_priority_pass_view(context, observations, request);
  if (!view) return Closed{{view.error().reason, view.error().status_text, true, {}}};
  return std::move(*view);
}

void skip_refused_process(FailureCountMap& failures, ActionLog& log, ActionLogFeature feature,
                          std::uint32_t pid, std::string_view name,
                          std::string_view executable_path, std::string_view text,
                          std::uint64_t& skipped) {
  mark_process_suppressed(failures, executable_path);
  record_action_for_pid(log, feature, pid, std::string(name), ActionResult::Skip, text);
  ++skipped;
}

}  // namespace quellmark
