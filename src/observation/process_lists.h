#pragma once

// The fixed lists of processes that features leave alone, and the gate every process change
// passes before it touches a handle.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "observation/process_snapshot.h"
#include "platform/processes.h"
#include "settings/enums.h"

namespace quellmark {

// Processes that keep Windows running: no feature and no process-list action modifies them.
inline constexpr std::array<std::string_view, 17> BUILT_IN_PROTECTED_PROCESSES = {
    "audiodg.exe",     "conhost.exe", "csrss.exe",   "ctfmon.exe",  "dwm.exe",      "explorer.exe",
    "fontdrvhost.exe", "lsaiso.exe",  "lsass.exe",   "registry",    "services.exe", "sihost.exe",
    "smss.exe",        "system",      "taskmgr.exe", "wininit.exe", "winlogon.exe",
};

// The built-in ones plus shell, search, security and driver-host processes.
inline constexpr std::array<std::string_view, 26> DEFAULT_EXCLUDED_PROCESSES = {
    "audiodg.exe",
    "conhost.exe",
    "csrss.exe",
    "ctfmon.exe",
    "dwm.exe",
    "explorer.exe",
    "fontdrvhost.exe",
    "lsaiso.exe",
    "lsass.exe",
    "registry",
    "searchapp.exe",
    "searchhost.exe",
    "securityhealthservice.exe",
    "securityhealthsystray.exe",
    "services.exe",
    "shellexperiencehost.exe",
    "sihost.exe",
    "smss.exe",
    "startmenuexperiencehost.exe",
    "system",
    "systemsettings.exe",
    "taskmgr.exe",
    "textinputhost.exe",
    "wininit.exe",
    "winlogon.exe",
    "wudfhost.exe",
};

// Host and broker processes that are never frozen, in addition to the default exclusions.
inline constexpr std::array<std::string_view, 14> FREEZE_PROTECTED_HOST_PROCESSES = {
    "appactions.exe",
    "applicationframehost.exe",
    "backgroundtaskhost.exe",
    "crossdeviceresume.exe",
    "dllhost.exe",
    "lockapp.exe",
    "runtimebroker.exe",
    "shellhost.exe",
    "svchost.exe",
    "systemsettingsbroker.exe",
    "taskhostw.exe",
    "unsecapp.exe",
    "useroobebroker.exe",
    "wmiprvse.exe",
};

// What Background Efficiency leaves alone at its safe, balanced and aggressive levels.
inline constexpr std::array<std::string_view, 24> BACKGROUND_EFFICIENCY_SAFE_PROTECTED = {
    "audiodg.exe",
    "conhost.exe",
    "csrss.exe",
    "ctfmon.exe",
    "dwm.exe",
    "explorer.exe",
    "fontdrvhost.exe",
    "lsaiso.exe",
    "lsass.exe",
    "registry",
    "searchhost.exe",
    "securityhealthservice.exe",
    "securityhealthsystray.exe",
    "services.exe",
    "shellexperiencehost.exe",
    "sihost.exe",
    "smss.exe",
    "startmenuexperiencehost.exe",
    "system",
    "taskmgr.exe",
    "textinputhost.exe",
    "wininit.exe",
    "winlogon.exe",
    "wudfhost.exe",
};

inline constexpr std::array<std::string_view, 21> BACKGROUND_EFFICIENCY_BALANCED_PROTECTED = {
    "audiodg.exe",
    "conhost.exe",
    "csrss.exe",
    "ctfmon.exe",
    "dwm.exe",
    "explorer.exe",
    "fontdrvhost.exe",
    "lsaiso.exe",
    "lsass.exe",
    "registry",
    "securityhealthservice.exe",
    "securityhealthsystray.exe",
    "services.exe",
    "sihost.exe",
    "smss.exe",
    "startmenuexperiencehost.exe",
    "system",
    "taskmgr.exe",
    "textinputhost.exe",
    "wininit.exe",
    "winlogon.exe",
};

inline constexpr std::array<std::string_view, 9> BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED = {
    "csrss.exe", "lsaiso.exe", "lsass.exe",   "registry",     "services.exe",
    "smss.exe",  "system",     "wininit.exe", "winlogon.exe",
};

// The access a change needs the opened handle to really hold.
enum class RequiredProcessAccess : std::uint8_t {
  None,
  SetInformation,
  SetQuota,
  Terminate,
  TerminateAndSetQuota,
};

// The rights of each RequiredProcessAccess.
std::uint32_t required_access_rights(RequiredProcessAccess access);

// The candidate (trimmed) equals an entry (trimmed) ignoring ASCII letter case.
bool name_in_list(std::string_view candidate, std::span<const std::string_view> list);

// A name list made once into its trimmed, lower-case, sorted form; contains() answers as
// name_in_list does over the same list, by one binary search. Immutable, so any thread may ask.
class ProcessNameSet {
 public:
  explicit ProcessNameSet(std::span<const std::string_view> list);
  // The lookup views the names in place.
  ProcessNameSet(const ProcessNameSet&) = delete;
  ProcessNameSet& operator=(const ProcessNameSet&) = delete;
  bool contains(std::string_view candidate) const;

 private:
  std::vector<std::string> names_;
  // Views of names_, which stays as built: a lookup hashes once instead of comparing down a list.
  std::unordered_set<std::string_view> lookup_;
  std::size_t longest_ = 0;
};

// The built-in lists as sets, each made on first use.
const ProcessNameSet& built_in_protected_names();
const ProcessNameSet& default_excluded_names();
const ProcessNameSet& freeze_protected_host_names();
const ProcessNameSet& background_efficiency_protected_names(
    EfficiencyAggressiveness aggressiveness);

// What the cycle's snapshot established for the very instance (process id and creation time) a
// handle was opened for; the gate does not ask Windows again what these say.
struct KnownProcessMarks {
  bool not_critical = false;         // IsProcessCritical answered no
  bool can_set_information = false;  // not protected, and PROCESS_SET_INFORMATION really granted
  // The file name was found on no built-in list for this instance already.
  bool not_built_in = false;

  friend bool operator==(const KnownProcessMarks&, const KnownProcessMarks&) = default;
};

// The gate's refusals, in its order of checks.
inline constexpr std::string_view kBuiltInProcessRefusal =
    "Built-in Windows processes cannot be modified.";
inline constexpr std::string_view kCriticalProcessRefusal =
    "Critical or unverifiable processes cannot be modified.";
inline constexpr std::string_view kProtectedProcessRefusal =
    "Windows protected processes cannot be modified.";
inline constexpr std::string_view kDeniedProcessRefusal = "Windows denied process control access.";

// Refuses, in this order: built-in names, critical or unverifiable processes, protected processes,
// and (unless `access` is None) handles that lack a required right.
Result<void> check_process_modifiable(platform::Processes& processes, std::string_view file_name,
                                      RequiredProcessAccess access,
                                      platform::ProcessHandle& process,
                                      const KnownProcessMarks* known = nullptr);

// What the gate would refuse a snapshot row for by its marks alone: a critical mark other than
// "no", then (unless `set_information_needed` is false) a missing set-information right, which
// reads as a denial until gate_row_refusal tells protection from access.
std::optional<std::string_view> snapshot_row_refusal(const ProcessSnapshotEntry& row,
                                                     bool set_information_needed = true);
// The gate's own text for a row its marks refused with `marked`: a missing set-information right
// is asked of the gate, which tells a protected process from a denied handle.
std::string_view gate_row_refusal(platform::Processes& processes, const ProcessSnapshotEntry& row,
                                  std::string_view marked);

// Critical (exactly) or named in BUILT_IN_PROTECTED_PROCESSES.
bool is_builtin_protected_process(const ProcessSnapshotEntry& row);

// In DEFAULT_EXCLUDED_PROCESSES or FREEZE_PROTECTED_HOST_PROCESSES; takes a path or a file name.
bool is_freeze_protected_process(std::string_view path_or_name);

// CPU allocation stays away from the default exclusions and the Realtek audio service; takes a
// path or a file name.
bool is_cpu_allocation_excluded(std::string_view path_or_name);

}  // namespace quellmark
