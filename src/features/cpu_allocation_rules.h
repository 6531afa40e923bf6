#pragma once

// What the CPU allocation passes, their planner and the settings share about the rules of
// CPU Sets (Soft) and Processor Affinity (Hard): which rules count and which one governs a
// process, the cheap name filter in front of the path comparison, the status line, the claim
// key of a target, the masks the program builds itself, and the summary lines of a restore.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/control_error.h"
#include "control/process_target.h"
#include "features/action_log.h"
#include "observation/processor_topology.h"
#include "platform/path_resolver.h"
#include "platform/system_info.h"
#include "settings/enums.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

// One process the planner is asked to place, with the mask of the tier that applies.
struct CpuAllocationTarget {
  std::string name;  // the snapshot's lower-case file name
  std::string executable_path;
  std::uint64_t mask = 0;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;
  CpuAllocationMethod method = CpuAllocationMethod::CpuSetsSoft;

  friend bool operator==(const CpuAllocationTarget&, const CpuAllocationTarget&) = default;
};

// Enabled, with a non-zero mask, and naming an absolute path (white space around it ignored).
bool is_usable_cpu_allocation_rule(const CpuAllocationRule& rule);

// The first usable rule, in list order, whose path matches the image path; null when none does.
const CpuAllocationRule* find_cpu_allocation_rule(platform::PathResolver& paths,
                                                  std::span<const CpuAllocationRule> rules,
                                                  std::string_view image_path);

// The ASCII-lower-cased file names of the usable rules: a process whose name is not here needs
// no path comparison at all.
std::set<std::string> next_cpu_allocation_rule_name(std::span<const CpuAllocationRule> rules);

// "CPU Sets (Soft) active." or "Processor Affinity (Hard) active.", the latter with a warning
// on machines with several active processor groups.
std::string cpu_allocation_active_status(CpuAllocationMethod mode, platform::SystemInfo& system);

ProcessClaimKey cpu_allocation_target_key(const CpuAllocationTarget& target);


// A disabled rule for the path that allows every logical processor in all three tiers. The mask
// never holds bit 63, which a settings file cannot store.
CpuAllocationRule new_cpu_allocation_rule(std::string_view executable_path,
                                          platform::SystemInfo& system);

// The feature a CPU allocation owner's entries are filed under; none for any other owner.
std::optional<ActionLogFeature> cpu_allocation_owner_feature(ControlOwner owner);

// "CPU Sets (Soft)", "Processor Affinity (Hard)", or "CPU allocation" for any other feature.
std::string_view cpu_allocation_label(ActionLogFeature feature);
// "process no longer matches a {label} rule": why the planner gives back a process.
std::string cpu_allocation_unmatched_reason(ActionLogFeature feature);

// One Restore line per owner in the list, in owner order: "Restored {n} CPU allocation
// property/properties: {reason}.", under the owner's feature. An empty list writes nothing.
void log_cpu_allocation_property_changes(std::vector<ControlOwner> restored_owners,
                                         std::string_view reason, ActionLog& log);

}  // namespace quellmark
