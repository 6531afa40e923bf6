/*
 * Checks that an option setter turns a list index into the right value in the right field. A table
 * pairs each setter with accessors for its field and with the list it should follow. The accessors
 * go by value name, so the expected result does not come from the setter under test. The test
 * walks the table, prepares one Settings for the setter and a clone that holds the expected
 * outcome, then compares the two. The exposure flag has to be set in the settings before the call,
 * because a setter receives nothing but the settings and an index.
 */
#include "settings/field_setters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "settings/enums.h"
#include "settings/settings.h"
#include "settings/settings_compare.h"

namespace quellmark {
namespace {

using Names = std::vector<std::string_view>;

// What an option list offers, by the names the settings file carries, in the order offered:
// the basic list while the high-risk priority levels are hidden, the full list (the basic one,
// then those levels) while every priority value is exposed. Lists without high-risk levels are
// the same either way.
struct Offered {
  // The names are views of string literals, which live as long as the program, so the lists can be
  // copied freely.
  Names basic;
  Names full;
};

// The basic list is a prefix of the full one, so an index keeps its meaning when the flag changes:
// 4 is above_normal in both, while 5 is high when exposed and outside the list when hidden.
const Offered kProcessPriorities{
    {"default", "idle", "below_normal", "normal", "above_normal"},
    {"default", "idle", "below_normal", "normal", "above_normal", "high", "realtime"}};
// Four entries when hidden and six when exposed, so indexes 4 and 5 are the ones whose outcome
// depends on the flag.
const Offered kIoPriorities{{"default", "very_low", "low", "normal"},
                            {"default", "very_low", "low", "normal", "high", "critical"}};
// Here highest belongs to the basic list; the flag decides about time_critical alone, at index 7.
const Offered kThreadPriorities{
    {"default", "idle", "lowest", "below_normal", "normal", "above_normal", "highest"},
    {"default", "idle", "lowest", "below_normal", "normal", "above_normal", "highest",
     "time_critical"}};

// Fills both lists with the same names, so the flag must make no difference to a setter that uses
// the result.
Offered every(Names names) { return {names, names}; }
const Offered kTriStates = every({"default", "enabled", "disabled"});
const Offered kMemoryPriorities =
    every({"default", "very_low", "low", "medium", "below_normal", "normal"});
// There is no default entry in this list, so index 0 already stands for a real mode, disabled.
const Offered kBoostModes =
    every({"disabled", "enabled", "aggressive", "efficient_enabled", "efficient_aggressive",
           "aggressive_at_guaranteed", "efficient_aggressive_at_guaranteed"});
const Offered kProcessorSelections =
    every({"least_used", "least_used_performance_cores", "least_used_efficiency_cores",
           "performance_cores", "efficiency_cores", "all_cores_no_smt",
           "performance_cores_no_smt", "custom"});
// The shortest list. With two entries the test can still start from a different one: for index 1
// it starts at (1 + 1) % 2 = 0.
const Offered kAllocationMethods = every({"cpu_sets_soft", "processor_affinity_hard"});

// One option setter and the field it must write, read and written by value name.
struct OptionSetter {
  const char* name;
  // The index is 64 bits wide, which lets the test pass values that a narrower type inside a
  // setter would fold back into the list.
  void (*set)(Settings&, std::uint64_t);
  // Takes a non-const reference although it only reads, because the field accessor it wraps hands
  // out a mutable reference.
  std::function<std::string_view(Settings&)> stored;
  std::function<void(Settings&, std::string_view)> store;
  // Borrowed, not owned: it points at one of the namespace constants above, which outlive the
  // table.
  const Offered* offered;
};

// Builds a table row from one accessor, from which both the reading and the writing function are
// made, so the two cannot refer to different fields. Callers must name E explicitly: a lambda
// converts to the function pointer parameter only when E does not have to be deduced from it. The
// offered list must be a long-lived object, since its address is kept.
template <class E>
OptionSetter option_setter(const char* name, void (*set)(Settings&, std::uint64_t),
                           E& (*field)(Settings&), const Offered& offered) {
  return {name, set, [field](Settings& s) { return enum_name(field(s)); },
          [field](Settings& s, std::string_view value) {
            // A misspelt name in an offered list ends here. The assertion returns from this lambda
            // alone, so the test records the failure and carries on with the field unchanged.
            const std::optional<E> parsed = enum_from_name<E>(value);
            ASSERT_TRUE(parsed.has_value()) << value;
            field(s) = *parsed;
          },
          &offered};
}

using AEP = AdaptiveEngineProcessSettings;
AEP& process(Settings& s) { return s.adaptive_engine_process; }

// The rows are built on the first call, which comes from the test body, when the constants they
// point to have long been initialised.
const std::vector<OptionSetter>& option_setters() {
  static const std::vector<OptionSetter> setters = {
      option_setter<PriorityClass>(
          "focus process priority", set_adaptive_focus_process_priority,
          [](Settings& s) -> PriorityClass& { return process(s).focus_process_priority; },
          kProcessPriorities),
      option_setter<PriorityClass>(
          "visible window priority", set_adaptive_visible_window_priority,
          [](Settings& s) -> PriorityClass& { return process(s).visible_window_priority; },
          kProcessPriorities),
      option_setter<PriorityClass>(
          "background priority", set_adaptive_background_priority,
          [](Settings& s) -> PriorityClass& { return process(s).background_priority; },
          kProcessPriorities),
      option_setter<PriorityClass>(
          "gpu foreground", set_adaptive_gpu_foreground_priority,
          [](Settings& s) -> PriorityClass& { return process(s).gpu_priority.foreground_priority; },
          kProcessPriorities),
      option_setter<PriorityClass>("gpu visible window", set_adaptive_gpu_visible_window_priority,
                                   [](Settings& s) -> PriorityClass& {
                                     // Many rows share one enum type, so the compiler accepts a
                                     // row whose setter and accessor belong to different fields.
                                     // The test shows such a mix-up, because the field read back
                                     // then lacks the expected value.
                                     return process(s).gpu_priority.visible_window_priority;
                                   },
                                   kProcessPriorities),
      option_setter<PriorityClass>(
          "gpu background", set_adaptive_gpu_background_priority,
          [](Settings& s) -> PriorityClass& { return process(s).gpu_priority.background_priority; },
          kProcessPriorities),
      option_setter<ThreadPriorityLevel>("thread foreground",
                                         set_adaptive_thread_foreground_priority,
                                         [](Settings& s) -> ThreadPriorityLevel& {
                                           return process(s).thread_priority.foreground_priority;
                                         },
                                         kThreadPriorities),
      option_setter<ThreadPriorityLevel>(
          "thread visible window", set_adaptive_thread_visible_window_priority,
          [](Settings& s) -> ThreadPriorityLevel& {
            return process(s).thread_priority.visible_window_priority;
          },
          kThreadPriorities),
      option_setter<ThreadPriorityLevel>("thread background",
                                         set_adaptive_thread_background_priority,
                                         [](Settings& s) -> ThreadPriorityLevel& {
                                           return process(s).thread_priority.background_priority;
                                         },
                                         kThreadPriorities),
      option_setter<IoPriorityLevel>(
          "io foreground", set_adaptive_io_foreground_priority,
          [](Settings& s) -> IoPriorityLevel& { return process(s).io_priority.foreground_priority; },
          kIoPriorities),
      option_setter<IoPriorityLevel>("io visible window", set_adaptive_io_visible_window_priority,
                                     [](Settings& s) -> IoPriorityLevel& {
                                       return process(s).io_priority.visible_window_priority;
                                     },
                                     kIoPriorities),
      option_setter<IoPriorityLevel>(
          "io background", set_adaptive_io_background_priority,
          [](Settings& s) -> IoPriorityLevel& { return process(s).io_priority.background_priority; },
          kIoPriorities),
      option_setter<TriState>("foreground boost", set_adaptive_foreground_boost,
                              [](Settings& s) -> TriState& {
                                return process(s).dynamic_priority_boost.foreground_boost;
                              },
                              kTriStates),
      option_setter<TriState>("visible window boost", set_adaptive_visible_window_boost,
                              [](Settings& s) -> TriState& {
                                return process(s).dynamic_priority_boost.visible_window_boost;
                              },
                              kTriStates),
      option_setter<TriState>("background boost", set_adaptive_background_boost,
                              [](Settings& s) -> TriState& {
                                return process(s).dynamic_priority_boost.background_boost;
                              },
                              kTriStates),
      option_setter<MemoryPriorityLevel>(
          "focus process memory", set_adaptive_focus_process_memory_priority,
          [](Settings& s) -> MemoryPriorityLevel& {
            return process(s).focus_process_memory_priority;
          },
          kMemoryPriorities),
      option_setter<MemoryPriorityLevel>(
          "visible window memory", set_adaptive_visible_window_memory_priority,
          [](Settings& s) -> MemoryPriorityLevel& {
            return process(s).visible_window_memory_priority;
          },
          kMemoryPriorities),
      option_setter<MemoryPriorityLevel>(
          "background memory", set_adaptive_background_memory_priority,
          [](Settings& s) -> MemoryPriorityLevel& { return process(s).background_memory_priority; },
          kMemoryPriorities),
      option_setter<BoostMode>("base boost mode", set_base_boost_mode,
                               [](Settings& s) -> BoostMode& {
                                 // The boost modes live under adaptive_engine, not in the process
                                 // section that most other rows reach through process().
                                 return s.adaptive_engine.base_processor_policy.boost_mode;
                               },
                               kBoostModes),
      option_setter<BoostMode>("background pressure ac", set_background_pressure_ac_mode,
                               [](Settings& s) -> BoostMode& {
                                 return s.adaptive_engine.background_pressure_profile.ac_mode;
                               },
                               kBoostModes),
      option_setter<BoostMode>("background pressure battery",
                               set_background_pressure_battery_mode,
                               [](Settings& s) -> BoostMode& {
                                 return s.adaptive_engine.background_pressure_profile.battery_mode;
                               },
                               kBoostModes),
      option_setter<BoostMode>("focus and launch ac", set_focus_and_launch_ac_mode,
                               [](Settings& s) -> BoostMode& {
                                 return s.adaptive_engine.focus_and_launch_profile.ac_mode;
                               },
                               kBoostModes),
      option_setter<BoostMode>("focus and launch battery", set_focus_and_launch_battery_mode,
                               [](Settings& s) -> BoostMode& {
                                 return s.adaptive_engine.focus_and_launch_profile.battery_mode;
                               },
                               kBoostModes),
      option_setter<ProcessorSelection>(
          "background processors", set_adaptive_background_processor_selection,
          [](Settings& s) -> ProcessorSelection& {
            return process(s).background_processor_selection;
          },
          kProcessorSelections),
      option_setter<ProcessorSelection>(
          "zone background processors", set_zone_background_processor_selection,
          [](Settings& s) -> ProcessorSelection& {
            // The process settings hold two fields named background_processor_selection. This row
            // means the one inside the zone block, the row before it the one directly in the
            // section.
            return process(s).dynamic_resource_zone_settings.background_processor_selection;
          },
          kProcessorSelections),
      option_setter<CpuAllocationMethod>(
          "allocation method", set_adaptive_cpu_allocation_method,
          [](Settings& s) -> CpuAllocationMethod& { return process(s).cpu_allocation_method; },
          kAllocationMethods),
  };
  return setters;
}

// Every option setter at every index of its list, just past it and far past it, with the
// high-risk priority levels hidden and exposed: an index inside the offered list stores that
// entry and nothing else; any other index changes nothing.
TEST(SettingsFieldSetters, EveryOptionSetterStoresTheOfferedEntryAtItsIndex) {
  // Guards against a row lost by accident; adding or removing a setter means changing this number
  // too.
  ASSERT_EQ(option_setters().size(), 26u);
  for (const OptionSetter& setter : option_setters()) {
    for (bool expose : {false, true}) {
      const Names& list = expose ? setter.offered->full : setter.offered->basic;
      std::vector<std::uint64_t> indexes;
      // The range runs over the full list even while the basic one is in force. For process
      // priorities that gives 0 to 7: with the flag off, 5 and 6 name hidden levels and must be
      // ignored, and 7 is past both lists.
      for (std::uint64_t i = 0; i <= setter.offered->full.size(); ++i) indexes.push_back(i);
      indexes.push_back(std::uint64_t{1} << 32);  // not an index that wraps to 0
      indexes.push_back(std::numeric_limits<std::uint64_t>::max());
      for (std::uint64_t index : indexes) {
        // All setters share one test, so a failure needs the setter, the list and the index to be
        // traceable.
        SCOPED_TRACE(std::string(setter.name) + (expose ? " (all exposed)" : " (basic)") +
                     " at " + std::to_string(index));
        // Fresh settings for every index keep the result of one call from hiding a fault in the
        // next.
        Settings settings = default_settings();
        settings.advanced.expose_all_priority_values = expose;
        // Decides which outcome is expected. For a tri-state and index 2 the field starts at entry
        // (2 + 1) % 3 = 0, default, and must end as disabled; for index 3 it starts at entry 0 and
        // must stay there.
        const bool offered = index < list.size();
        // Start from another entry of the list, so that storing the wanted one shows.
        setter.store(settings, list[offered ? (index + 1) % list.size() : 0]);
        // Cloned after the starting value is stored and before the setter runs, so for an index
        // outside the list the clone already is the expected result.
        Settings expected = clone_settings(settings);
        if (offered) setter.store(expected, list[index]);

        setter.set(settings, index);
        // Compared by name first, so a wrong value is reported readably before the comparison of
        // the whole settings.
        EXPECT_EQ(setter.stored(settings), setter.stored(expected));
        EXPECT_TRUE(settings_eq(settings, expected)) << "another field changed";
      }
    }
  }
}

}  // namespace
}  // namespace quellmark
