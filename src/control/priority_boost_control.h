#pragma once

// Windows's dynamic priority boosting of other processes, switched off or on, on the shared
// property pattern. The flag has no bound mode and the module keeps no pending releases.

#include <optional>
#include <set>
#include <string>

#include "control/property_control.h"

namespace quellmark {

extern const PropertyKind kPriorityBoostKind;

struct PriorityBoostRequest {
  ProcessTarget target;
  bool disable = true;
  ControlOwner owner = ControlOwner::DynamicPriorityBoost;
};

// Records hold 1 for "boost disabled", 0 for "enabled".
using PriorityBoostState = PropertyControlState;

// `hints` are a pass's for this cycle (ApplyHints).
ControlResult<ApplyOutcome> apply_priority_boost_policy(ControlContext& context,
                                                        PriorityBoostState& state,
                                                        const PriorityBoostRequest& request,
                                                        bool allow_other_session,
                                                        ApplyHints hints = {});
ControlResult<ApplyOutcome> apply_priority_boost(ControlContext& context, PriorityBoostState& state,
                                                 const PriorityBoostRequest& request,
                                                 bool allow_other_session, ApplyHints hints = {});
RestoreReport release_unwanted_priority_boost_targets(ControlContext& context,
                                                      PriorityBoostState& state,
                                                      ClaimKeySet wanted);
std::optional<std::string> restore_all_priority_boosts(ControlContext& context,
                                                       PriorityBoostState& state);

}  // namespace quellmark
