#include "observation/process_lists.h"

#include <algorithm>

#include "core/text.h"
#include "observation/process_path.h"

namespace quellmark {

namespace access = platform::process_access;

std::uint32_t required_access_rights(RequiredProcessAccess required) {
  switch (required) {
    case RequiredProcessAccess::None:
      return 0;
    case RequiredProcessAccess::SetInformation:
      return access::kSetInformation;
    case RequiredProcessAccess::SetQuota:
      return access::kSetQuota;
    case RequiredProcessAccess::Terminate:
      return access::kTerminate;
    case RequiredProcessAccess::TerminateAndSetQuota:
      return access::kTerminate | access::kSetQuota;
  }
  return 0;
}

bool name_in_list(std::string_view candidate, std::span<const std::string_view> list) {
  for (std::string_view entry : list) {
    if (names_equal_trimmed(candidate, entry)) return true;
  }
  return false;
}

ProcessNameSet::ProcessNameSet(std::span<const std::string_view> list) {
  for (std::string_view entry : list) {
    const std::string_view trimmed = trim_unicode_white_space(entry);
    names_.push_back(ascii_lowercase(trimmed));
    longest_ = std::max(longest_, trimmed.size());
  }
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
  lookup_.insert(names_.begin(), names_.end());
}

bool ProcessNameSet::contains(std::string_view candidate) const {
  candidate = trim_unicode_white_space(candidate);
  if (candidate.size() > longest_) return false;
  // Lower-cased on the stack when it fits, as every built-in name does.
  char buffer[64];
  std::string spilled;
  std::string_view key;
  if (candidate.size() <= sizeof buffer) {
    for (std::size_t i = 0; i < candidate.size(); ++i)
      buffer[i] = ascii_lower(candidate[i]);
    key = std::string_view(buffer, candidate.size());
  } else {
    spilled = ascii_lowercase(candidate);
    key = spilled;
  }
  return lookup_.contains(key);
}

const ProcessNameSet& built_in_protected_names() {
  static const ProcessNameSet names(BUILT_IN_PROTECTED_PROCESSES);
  return names;
}

const ProcessNameSet& default_excluded_names() {
  static const ProcessNameSet names(DEFAULT_EXCLUDED_PROCESSES);
  return names;
}

const ProcessNameSet& freeze_protected_host_names() {
  static const ProcessNameSet names(FREEZE_PROTECTED_HOST_PROCESSES);
  return names;
}

const ProcessNameSet& background_efficiency_protected_names(
    EfficiencyAggressiveness aggressiveness) {
  static const ProcessNameSet safe(BACKGROUND_EFFICIENCY_SAFE_PROTECTED);
  static const ProcessNameSet balanced(BACKGROUND_EFFICIENCY_BALANCED_PROTECTED);
  static const ProcessNameSet aggressive(BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED);
  switch (aggressiveness) {
    case EfficiencyAggressiveness::Balanced:
      return balanced;
    case EfficiencyAggressiveness::Aggressive:
      return aggressive;
    case EfficiencyAggressiveness::Safe:
      break;
  }
  return safe;
}

Result<void> check_process_modifiable(platform::Processes& processes, std::string_view file_name,
                                      RequiredProcessAccess required,
                                      platform::ProcessHandle& process,
                                      const KnownProcessMarks* known) {
  if (!(known && known->not_built_in) && built_in_protected_names().contains(file_name)) {
    return fail(std::string(kBuiltInProcessRefusal));
  }
  // A state that cannot be read is a refusal: the gate never guesses.
  if (!known || !known->not_critical) {
    auto critical = processes.is_critical(process);
    if (!critical || *critical) {
      return fail(std::string(kCriticalProcessRefusal));
    }
  }
  const bool set_information_known = known && known->can_set_information;
  if (!set_information_known) {
    auto level = processes.protection_level(process);
    if (!level || *level != platform::kProtectionLevelNone) {
      return fail(std::string(kProtectedProcessRefusal));
    }
  }
  if (required == RequiredProcessAccess::None) return {};
  if (required == RequiredProcessAccess::SetInformation && set_information_known) return {};
  const std::uint32_t rights = required_access_rights(required);
  auto granted = processes.granted_access(process);
  if (!granted || (*granted & rights) != rights) {
    return fail(std::string(kDeniedProcessRefusal));
  }
  return {};
}

std::optional<std::string_view> snapshot_row_refusal(const ProcessSnapshotEntry& row,
                                                     bool set_information_needed) {
  if (row.critical != kMarkNo) return kCriticalProcessRefusal;
  if (set_information_needed && !row.can_set_information) return kDeniedProcessRefusal;
  return std::nullopt;
}

std::string_view gate_row_refusal(platform::Processes& processes, const ProcessSnapshotEntry& row,
                                  std::string_view marked) {
  if (marked != kDeniedProcessRefusal) return marked;
  namespace access = platform::process_access;
  auto opened =
      processes.open_process(row.pid, access::kQueryLimitedInformation | access::kSetInformation);
  if (!opened) return kDeniedProcessRefusal;
  const KnownProcessMarks known{true, false, true};
  auto allowed = check_process_modifiable(processes, row.name, RequiredProcessAccess::SetInformation,
                                          **opened, &known);
  if (!allowed && allowed.error().message == kProtectedProcessRefusal)
    return kProtectedProcessRefusal;
  return kDeniedProcessRefusal;
}

bool is_builtin_protected_process(const ProcessSnapshotEntry& row) {
  return row.critical == kMarkYes || built_in_protected_names().contains(row.name);
}

bool is_freeze_protected_process(std::string_view path_or_name) {
  const std::string_view name = executable_name_of(path_or_name);
  return default_excluded_names().contains(name) || freeze_protected_host_names().contains(name);
}

bool is_cpu_allocation_excluded(std::string_view path_or_name) {
  const std::string_view name = executable_name_of(path_or_name);
  return default_excluded_names().contains(name) ||
         names_equal_trimmed(name, "rtkauduservice64.exe");
}

}  // namespace quellmark
