#pragma once

// The managed adaptive plan: a copy of the user's active plan that the adaptive engine tunes, so
// the user's own plans are never edited. The copy is named and described so that a later start
// or the watchdog can find it and the plan it replaced.

#include <string>
#include <string_view>

#include "core/result.h"
#include "recovery/power_plans.h"

namespace quellmark {

// PowerDuplicateScheme of `source`; the copy's GUID text.
Result<std::string> duplicate_power_plan(PowerApi& api, std::string_view source);

// Names the copy, records `restore` in its description and enables the processor idle states of
// both sources (verified by reading them back). Stops at the first failure.
Result<void> configure_managed_adaptive_plan(PowerApi& api, std::string_view plan,
                                             std::string_view restore);

// The ten processor values, then a refresh when the plan is active; a failure as
// "Failed to {step}: {error}".
Result<void> write_processor_power_values_text(PowerApi& api, std::string_view plan,
                                               const ProcessorPowerPair& values);

}  // namespace quellmark
