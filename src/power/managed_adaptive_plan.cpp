/*
 * Prepares a copied power plan through PowerApi: one step duplicates a scheme, one labels the copy
 * and turns idle states on, one writes the processor values. The steps share no state; the GUID
 * text that duplication returns is what the later steps take as their plan. GUID text that does
 * not parse is refused before the duplicating and labelling calls. Failures are turned into
 * message text, and writes already made are not rolled back.
 */
#include "power/managed_adaptive_plan.h"

namespace quellmark {

namespace {

using Read = Result<std::uint32_t> (*)(PowerApi&, std::string_view, ProcessorPowerSetting);
using Write = Result<void> (*)(PowerApi&, std::string_view, ProcessorPowerSetting, std::uint32_t);

// The caller passes a write and a read for the same power source, so one body serves both A/C and
// battery. The setting is a disable flag, which is why enabling idle states means writing 0.
Result<void> enable_idle_states(PowerApi& api, std::string_view plan, std::string_view label,
                                Write write, Read read) {
  const std::string source(label);
  auto written = write(api, plan, ProcessorPowerSetting::ProcessorIdleDisable, 0);
  if (!written)
    return fail("Failed to enable " + source + " CPU idle states: " + failure_text(written));
  auto value = read(api, plan, ProcessorPowerSetting::ProcessorIdleDisable);
  if (!value) return fail("Failed to verify " + source + " CPU idle states: " + failure_text(value));
  // A write that reports success is not taken as proof: reading back 1 for A/C fails with "A/C CPU
  // idle states remain disabled (IdleDisable=1)."
  if (*value != 0)
    return fail(source + " CPU idle states remain disabled (IdleDisable=" + std::to_string(*value) +
                ").");
  return {};
}

}  // namespace

Result<std::string> duplicate_power_plan(PowerApi& api, std::string_view source) {
  const auto guid = parse_power_plan_guid(source);
  if (!guid) return fail("Invalid power plan GUID.");
  const auto copy = api.duplicate_scheme(*guid);
  if (!copy)
    return fail("PowerDuplicateScheme failed with error code " + std::to_string(copy.error().code) +
                ".");
  // The call can succeed and still carry no GUID, so this check must come before the double
  // dereference below.
  if (!*copy) return fail("PowerDuplicateScheme returned no power plan.");
  return format_power_plan_guid(**copy);
}

Result<void> configure_managed_adaptive_plan(PowerApi& api, std::string_view plan,
                                             std::string_view restore) {
  const std::string description = std::string(kManagedPlanDescriptionPrefix) + std::string(restore);
  const auto guid = parse_power_plan_guid(plan);
  if (!guid) return fail("Invalid power plan GUID.");

  // Kept in a local so that the pointer handed to the API stays valid for the whole call.
  const auto name = text_to_utf16_buffer(kManagedPlanName);
  if (auto written =
          api.write_friendly_name(*guid, name.data(), static_cast<std::uint32_t>(name.size()));
      !written)
    return fail("PowerWriteFriendlyName failed with error code " +
                std::to_string(written.error().code) + ".");
  const auto text = text_to_utf16_buffer(description);
  if (auto written =
          api.write_description(*guid, text.data(), static_cast<std::uint32_t>(text.size()));
      !written)
    return fail("PowerWriteDescription failed with error code " +
                std::to_string(written.error().code) + ".");

  // A/C comes first; if it fails, battery is not touched, while the name and description stay
  // written.
  if (auto ac = enable_idle_states(api, plan, "A/C", write_ac_power_value, read_ac_power_value);
      !ac)
    return ac;
  return enable_idle_states(api, plan, "battery", write_dc_power_value, read_dc_power_value);
}

// Flattens the structured error into its display text, so callers handle one kind of failure.
Result<void> write_processor_power_values_text(PowerApi& api, std::string_view plan,
                                               const ProcessorPowerPair& values) {
  auto written = write_processor_power_values(api, plan, values);
  if (!written) return fail(written.error().display());
  return {};
}

}  // namespace quellmark
