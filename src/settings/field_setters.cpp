/*
 * Changes one field of the given Settings per call, with no saving and no adjustment of related
 * fields. Flags and numbers are stored exactly as passed. Choices arrive as a position in a list
 * of options, which set_option turns into a value through option_at, leaving the field alone when
 * the position is past the end. The lists for process, GPU, thread and I/O priorities grow or
 * shrink with expose_all_priority_values in the same Settings, so that flag has to be up to date
 * before a position is applied.
 */
#include "settings/field_setters.h"

#include <span>

#include "settings/enums.h"

namespace quellmark {

namespace {

// Offers a whole enumeration in table order, where a position equals the value's code. The span
// views a static table, so it outlives the call, and its length does not depend on the exposure
// setting.
template <class E>
std::span<const EnumVariant<E>> all_options() {
  return EnumTable<E>::variants;
}

// Looks up a plain list of values, the form the three priority pickers use. Here a position
// generally differs from the enumeration code: position 1 of the process priority list is Idle,
// whose code is 6.
template <class E>
std::optional<E> option_at(std::span<const E> options, std::uint64_t index) {
  // The full 64-bit index is compared before it is used, so a huge value is refused even where
  // size_t is narrower, instead of wrapping round to a valid position.
  if (index >= options.size()) return std::nullopt;
  return options[index];
}

// The same lookup for table rows, taking the value out of the row and leaving the name behind.
template <class E>
std::optional<E> option_at(std::span<const EnumVariant<E>> options, std::uint64_t index) {
  if (index >= options.size()) return std::nullopt;
  return options[index].value;
}

// The field's type fixes E, and passing E explicitly to option_at leaves one fitting overload for
// each kind of list. Handing over the options of a different enumeration therefore fails to
// compile.
template <class E, class Options>
void set_option(E& field, Options options, std::uint64_t index) {
  // A position past the end keeps the old value, and the caller gets no sign of it. With high-risk
  // levels hidden, the I/O list has 4 entries, so position 5 changes nothing; with them exposed it
  // stores Critical.
  if (std::optional<E> value = option_at<E>(options, index)) field = *value;
}

}  // namespace

// Only the switch itself changes; the rest of the engine's settings keep their values while it is
// off.
void set_adaptive_engine_enabled(Settings& s, bool value) { s.adaptive_engine.enabled = value; }
// This flag lives in adaptive_engine, next to the processor policies, while the flags after it
// belong to adaptive_engine_process.
void set_adaptive_processor_power_policy_enabled(Settings& s, bool value) {
  s.adaptive_engine.processor_power_policy_enabled = value;
}
void set_adaptive_process_priority_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.process_priority_enabled = value;
}
void set_adaptive_process_priority_foreground_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.process_priority_foreground_detection_enabled = value;
}
void set_adaptive_process_priority_visible_window_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.process_priority_visible_window_detection_enabled = value;
}
void set_adaptive_process_priority_preserve_foreground(Settings& s, bool value) {
  s.adaptive_engine_process.process_priority_preserve_foreground = value;
}
void set_adaptive_process_priority_preserve_visible_window(Settings& s, bool value) {
  s.adaptive_engine_process.process_priority_preserve_visible_window = value;
}
void set_adaptive_process_priority_preserve_background(Settings& s, bool value) {
  s.adaptive_engine_process.process_priority_preserve_background = value;
}
// The group switch for background efficiency. The mode and override flags below are separate
// fields and keep their values when it changes.
void set_adaptive_background_efficiency_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.background_efficiency_enabled = value;
}
void set_adaptive_focus_process_background_efficiency_mode(Settings& s, bool value) {
  s.adaptive_engine_process.focus_process_background_efficiency_mode = value;
}
void set_adaptive_visible_window_background_efficiency_mode(Settings& s, bool value) {
  s.adaptive_engine_process.visible_window_background_efficiency_mode = value;
}
void set_adaptive_background_efficiency_mode(Settings& s, bool value) {
  s.adaptive_engine_process.background_efficiency_mode = value;
}
// The override flag and the mode flag of the same name are independent: setting the mode does not
// turn its override on, so a caller that wants both makes two calls.
void set_adaptive_focus_process_background_efficiency_override_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.focus_process_background_efficiency_override_enabled = value;
}
void set_adaptive_visible_window_background_efficiency_override_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.visible_window_background_efficiency_override_enabled = value;
}
void set_adaptive_memory_priority_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.memory_priority_enabled = value;
}
void set_adaptive_memory_priority_foreground_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.memory_priority_foreground_detection_enabled = value;
}
void set_adaptive_memory_priority_visible_window_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.memory_priority_visible_window_detection_enabled = value;
}
void set_adaptive_memory_priority_preserve_foreground(Settings& s, bool value) {
  s.adaptive_engine_process.memory_priority_preserve_foreground = value;
}
void set_adaptive_memory_priority_preserve_visible_window(Settings& s, bool value) {
  s.adaptive_engine_process.memory_priority_preserve_visible_window = value;
}
void set_adaptive_memory_priority_preserve_background(Settings& s, bool value) {
  s.adaptive_engine_process.memory_priority_preserve_background = value;
}
void set_adaptive_cpu_pressure_restraint_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.cpu_pressure_restraint_enabled = value;
}
void set_adaptive_limit_background_processors_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.limit_background_processors_enabled = value;
}
// Only switches the zones; their share and processor selection sit in
// dynamic_resource_zone_settings and can be edited while the zones are off.
void set_adaptive_dynamic_resource_zones_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.dynamic_resource_zones_enabled = value;
}
// Thread, I/O and GPU priority each have their own nested section with the same field names, so a
// setter copied from one group to another must also change the section it writes to.
void set_adaptive_thread_priority_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.thread_priority.enabled = value;
}
void set_adaptive_thread_foreground_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.thread_priority.foreground_detection_enabled = value;
}
void set_adaptive_thread_visible_window_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.thread_priority.visible_window_detection_enabled = value;
}
void set_adaptive_thread_preserve_foreground_priority(Settings& s, bool value) {
  s.adaptive_engine_process.thread_priority.preserve_foreground_priority = value;
}
void set_adaptive_thread_preserve_visible_window_priority(Settings& s, bool value) {
  s.adaptive_engine_process.thread_priority.preserve_visible_window_priority = value;
}
void set_adaptive_thread_preserve_background_priority(Settings& s, bool value) {
  s.adaptive_engine_process.thread_priority.preserve_background_priority = value;
}
void set_adaptive_io_priority_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.io_priority.enabled = value;
}
void set_adaptive_io_foreground_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.io_priority.foreground_detection_enabled = value;
}
void set_adaptive_io_visible_window_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.io_priority.visible_window_detection_enabled = value;
}
void set_adaptive_io_preserve_foreground_priority(Settings& s, bool value) {
  s.adaptive_engine_process.io_priority.preserve_foreground_priority = value;
}
void set_adaptive_io_preserve_visible_window_priority(Settings& s, bool value) {
  s.adaptive_engine_process.io_priority.preserve_visible_window_priority = value;
}
void set_adaptive_io_preserve_background_priority(Settings& s, bool value) {
  s.adaptive_engine_process.io_priority.preserve_background_priority = value;
}
void set_adaptive_gpu_priority_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.gpu_priority.enabled = value;
}
void set_adaptive_gpu_foreground_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.gpu_priority.foreground_detection_enabled = value;
}
void set_adaptive_gpu_visible_window_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.gpu_priority.visible_window_detection_enabled = value;
}
void set_adaptive_gpu_preserve_foreground_priority(Settings& s, bool value) {
  s.adaptive_engine_process.gpu_priority.preserve_foreground_priority = value;
}
void set_adaptive_gpu_preserve_visible_window_priority(Settings& s, bool value) {
  s.adaptive_engine_process.gpu_priority.preserve_visible_window_priority = value;
}
void set_adaptive_gpu_preserve_background_priority(Settings& s, bool value) {
  s.adaptive_engine_process.gpu_priority.preserve_background_priority = value;
}
// The boost section follows the same pattern with enabled and detection flags, but its levels are
// TriState values rather than priorities.
void set_adaptive_dynamic_priority_boost_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.dynamic_priority_boost.enabled = value;
}
void set_adaptive_boost_foreground_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.dynamic_priority_boost.foreground_detection_enabled = value;
}
void set_adaptive_boost_visible_window_detection_enabled(Settings& s, bool value) {
  s.adaptive_engine_process.dynamic_priority_boost.visible_window_detection_enabled = value;
}

// The number is stored as given, with no range check at this point.
void set_base_core_parking_min(Settings& s, std::uint32_t value) {
  s.adaptive_engine.base_processor_policy.core_parking_min = value;
}
// The minimum and the maximum are written separately and never compared here. Changing both takes
// two calls, and between them the Settings can briefly hold a minimum above the maximum.
void set_base_performance_min(Settings& s, std::uint32_t value) {
  s.adaptive_engine.base_processor_policy.performance_min = value;
}
void set_base_performance_max(Settings& s, std::uint32_t value) {
  s.adaptive_engine.base_processor_policy.performance_max = value;
}
// The policy is a plain number, unlike boost_mode, which set_base_boost_mode picks from a list;
// neither setter touches the other's field.
void set_base_boost_policy(Settings& s, std::uint32_t value) {
  s.adaptive_engine.base_processor_policy.boost_policy = value;
}
void set_background_pressure_ac_policy(Settings& s, std::uint32_t value) {
  s.adaptive_engine.background_pressure_profile.ac_policy = value;
}
// The battery value here is a field inside the given Settings. It is distinct from on_battery,
// which holds a complete second Settings with its own AC and battery values.
void set_background_pressure_battery_policy(Settings& s, std::uint32_t value) {
  s.adaptive_engine.background_pressure_profile.battery_policy = value;
}
void set_focus_and_launch_ac_policy(Settings& s, std::uint32_t value) {
  s.adaptive_engine.focus_and_launch_profile.ac_policy = value;
}
void set_focus_and_launch_battery_policy(Settings& s, std::uint32_t value) {
  s.adaptive_engine.focus_and_launch_profile.battery_policy = value;
}
// The parameter is one byte wide, so a wider argument is reduced at the call before this code sees
// it: 300 would arrive as 44. Any range check has to happen on the wider number.
void set_adaptive_background_app_cpu_threshold_percent(Settings& s, std::uint8_t value) {
  s.adaptive_engine_process.background_app_cpu_threshold_percent = value;
}
void set_adaptive_maximum_restrained_apps(Settings& s, std::uint8_t value) {
  s.adaptive_engine_process.maximum_restrained_apps = value;
}
void set_adaptive_foreground_or_system_cpu_threshold_percent(Settings& s, std::uint8_t value) {
  s.adaptive_engine_process.foreground_or_system_cpu_threshold_percent = value;
}
void set_adaptive_cpu_recovery_threshold_percent(Settings& s, std::uint8_t value) {
  s.adaptive_engine_process.cpu_recovery_threshold_percent = value;
}
void set_adaptive_processor_limit_percent(Settings& s, std::uint8_t value) {
  s.adaptive_engine_process.processor_limit_percent = value;
}
void set_zone_foreground_share_percent(Settings& s, std::uint8_t value) {
  s.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = value;
}
// This time is in milliseconds, while the two CPU restraint times below are in seconds, and
// nothing is converted: five seconds is 5000 here and 5 there.
void set_adaptive_reaction_time_ms(Settings& s, std::uint64_t value) {
  s.adaptive_engine_process.reaction_time_ms = value;
}
void set_adaptive_cpu_restraint_time_seconds(Settings& s, std::uint64_t value) {
  s.adaptive_engine_process.cpu_restraint_time_seconds = value;
}
void set_adaptive_cpu_recovery_time_seconds(Settings& s, std::uint64_t value) {
  s.adaptive_engine_process.cpu_recovery_time_seconds = value;
}

// The exposure flag is read from the same Settings that is changed. When that is the battery
// profile, its own copy of the advanced section counts, which sync_battery_profile_shared_sections
// brings into line with the main profile. Position 5 is High with the flag on and is ignored with
// it off.
void set_adaptive_focus_process_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.focus_process_priority,
             priority_class_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_visible_window_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.visible_window_priority,
             priority_class_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_background_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.background_priority,
             priority_class_options(s.advanced.expose_all_priority_values), option_index);
}
// GPU priorities use the process priority list, so the positions mean the same in both groups, and
// High and Realtime are hidden by the same flag.
void set_adaptive_gpu_foreground_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.gpu_priority.foreground_priority,
             priority_class_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_gpu_visible_window_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.gpu_priority.visible_window_priority,
             priority_class_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_gpu_background_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.gpu_priority.background_priority,
             priority_class_options(s.advanced.expose_all_priority_values), option_index);
}
// The thread list has 7 entries, or 8 when everything is exposed, so only position 7,
// TimeCritical, depends on the flag.
void set_adaptive_thread_foreground_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.thread_priority.foreground_priority,
             thread_priority_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_thread_visible_window_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.thread_priority.visible_window_priority,
             thread_priority_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_thread_background_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.thread_priority.background_priority,
             thread_priority_options(s.advanced.expose_all_priority_values), option_index);
}
// Position 3 is Normal, the last one accepted while the high-risk levels are hidden; High at 4 and
// Critical at 5 need the flag.
void set_adaptive_io_foreground_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.io_priority.foreground_priority,
             io_priority_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_io_visible_window_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.io_priority.visible_window_priority,
             io_priority_options(s.advanced.expose_all_priority_values), option_index);
}
void set_adaptive_io_background_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.io_priority.background_priority,
             io_priority_options(s.advanced.expose_all_priority_values), option_index);
}
// Positions are the TriState codes: 0 is Default, 1 Enabled and 2 Disabled. Anything from 3 up
// leaves the field as it was.
void set_adaptive_foreground_boost(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.dynamic_priority_boost.foreground_boost,
             all_options<TriState>(), option_index);
}
void set_adaptive_visible_window_boost(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.dynamic_priority_boost.visible_window_boost,
             all_options<TriState>(), option_index);
}
void set_adaptive_background_boost(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.dynamic_priority_boost.background_boost,
             all_options<TriState>(), option_index);
}
// The whole memory list is on offer whatever the exposure flag says. It runs in table order, so 1
// is VeryLow and 5 is Normal.
void set_adaptive_focus_process_memory_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.focus_process_memory_priority,
             all_options<MemoryPriorityLevel>(), option_index);
}
void set_adaptive_visible_window_memory_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.visible_window_memory_priority,
             all_options<MemoryPriorityLevel>(), option_index);
}
void set_adaptive_background_memory_priority(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.background_memory_priority,
             all_options<MemoryPriorityLevel>(), option_index);
}
// Positions 0 to 6 are accepted, and position 0 means Disabled, not a default.
void set_base_boost_mode(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine.base_processor_policy.boost_mode, all_options<BoostMode>(),
             option_index);
}
// Sets the mode alone; the ac_policy number of the same profile stays as it was, so moving to
// another mode and policy takes two calls.
void set_background_pressure_ac_mode(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine.background_pressure_profile.ac_mode, all_options<BoostMode>(),
             option_index);
}
void set_background_pressure_battery_mode(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine.background_pressure_profile.battery_mode, all_options<BoostMode>(),
             option_index);
}
void set_focus_and_launch_ac_mode(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine.focus_and_launch_profile.ac_mode, all_options<BoostMode>(),
             option_index);
}
void set_focus_and_launch_battery_mode(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine.focus_and_launch_profile.battery_mode, all_options<BoostMode>(),
             option_index);
}
// Choosing Custom at position 7 records only the choice; this setter does not fill in or change
// which processors it covers.
void set_adaptive_background_processor_selection(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.background_processor_selection,
             all_options<ProcessorSelection>(), option_index);
}
// Takes the same positions as the setter above but writes the zones' own field, so the two
// selections can differ and neither follows the other.
void set_zone_background_processor_selection(Settings& s, std::uint64_t option_index) {
  set_option(
      s.adaptive_engine_process.dynamic_resource_zone_settings.background_processor_selection,
      all_options<ProcessorSelection>(), option_index);
}
// Position 0 picks the soft CPU Sets method and 1 the hard affinity method; the processor
// selection is kept either way.
void set_adaptive_cpu_allocation_method(Settings& s, std::uint64_t option_index) {
  set_option(s.adaptive_engine_process.cpu_allocation_method, all_options<CpuAllocationMethod>(),
             option_index);
}

}  // namespace quellmark
