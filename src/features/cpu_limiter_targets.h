#pragma once

// What the CPU Limiter pass keeps around its targets: the action text of an applied limit, the
// release lines of processes that are no longer limited, and the ancestor chain it hands to the
// control with each candidate (a limited process and what it starts form one group).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "control/process_target.h"
#include "features/action_log.h"
#include "observation/process_snapshot.h"

namespace quellmark {

// A target whose Apply entry was written and whose Restore entry is still to come.
struct CpuLimiterLoggedTarget {
  std::string name;
  std::string executable_path;
  std::uint32_t pid = 0;

  friend bool operator==(const CpuLimiterLoggedTarget&, const CpuLimiterLoggedTarget&) = default;
};

using CpuLimiterLoggedTargets = std::map<ProcessClaimKey, CpuLimiterLoggedTarget>;
using ProcessClaimKeySet = std::set<ProcessClaimKey>;

inline const ProcessClaimKey& claim_key_of_entry(const ProcessClaimKey& key) { return key; }
template <class Value>
const ProcessClaimKey& claim_key_of_entry(const std::pair<const ProcessClaimKey, Value>& entry) {
  return entry.first;
}

// "Set the managed app group's Allowed CPU Time target to {}%.", and when the group is frozen
// thread by thread, why.
std::string cpu_limiter_apply_text(std::uint8_t percent, bool thread_fallback);

// Walks the previous records in key order: a still-limited key is dropped silently (this
// cycle's record replaces it), a key the control still holds is kept (its release is pending),
// and every other record is dropped with one "Released the CPU Limiter duty cycle." entry.
CpuLimiterLoggedTargets release_dropped_limiter_records(CpuLimiterLoggedTargets previous,
                                                        const ProcessClaimKeySet& still_limited,
                                                        const ProcessClaimKeySet& control_held,
                                                        ActionLog& log);

// A cursor over the pass's candidates of this cycle: the first key after `after` (from the
// start when null) whose limit did not fail this cycle, copied; none past the last. Either side
// may be a map keyed by ProcessClaimKey or a set of them.
template <class Candidates, class Failed>
std::optional<ProcessClaimKey> next_limited_candidate_key(const Candidates& candidates,
                                                          const Failed& failed,
                                                          const ProcessClaimKey* after) {
  auto at = after ? candidates.upper_bound(*after) : candidates.begin();
  for (; at != candidates.end(); ++at) {
    const ProcessClaimKey& key = claim_key_of_entry(*at);
    if (failed.count(key) == 0) return key;
  }
  return std::nullopt;
}

// Every key the cursor yields: the keys the pass still limits, in key order.
template <class Candidates, class Failed>
std::vector<ProcessClaimKey> still_limited_keys(const Candidates& candidates,
                                                const Failed& failed) {
  std::vector<ProcessClaimKey> limited;
  for (auto key = next_limited_candidate_key(candidates, failed, nullptr); key;
       key = next_limited_candidate_key(candidates, failed, &*key))
    limited.push_back(*key);
  return limited;
}

// Snapshot rows by pid; where a pid repeats, the last row counts.
using ProcessRowIndex = std::unordered_map<std::uint32_t, const ProcessSnapshotEntry*>;
ProcessRowIndex index_process_rows(std::span<const ProcessSnapshotEntry> rows);

// Parent, grandparent and so on, while each parent is still the process that started the child:
// in the snapshot, both creation times known, not younger than the child. Stops before a pid
// that repeats.
std::vector<std::uint32_t> ancestor_process_ids(const ProcessSnapshotEntry& row,
                                                const ProcessRowIndex& rows);

}  // namespace quellmark
