#pragma once

// Differences of key sets over process instances: which targets the CPU Limiter's worker must let
// go, and which of the pass's candidates stay limited. Each walks the first collection in key
// order and copies out the keys the second lacks, so the caller may change both afterwards.
// Either collection may be an ordered map keyed by ProcessClaimKey or an ordered set of them.

#include <set>
#include <utility>
#include <vector>

#include "control/process_target.h"

namespace quellmark {

namespace claim_key_sets_detail {

inline const ProcessClaimKey& key_of(const ProcessClaimKey& key) { return key; }

template <class Value>
const ProcessClaimKey& key_of(const std::pair<const ProcessClaimKey, Value>& entry) {
  return entry.first;
}

template <class First, class Second>
std::vector<ProcessClaimKey> keys_missing_from(const First& first, const Second& second) {
  std::vector<ProcessClaimKey> missing;
  for (const auto& entry : first) {
    const ProcessClaimKey& key = key_of(entry);
    if (second.count(key) == 0) missing.push_back(key);
  }
  return missing;
}

}  // namespace claim_key_sets_detail

// The worker's current targets that the new target list no longer holds.
template <class Current, class Wanted>
std::vector<ProcessClaimKey> next_untracked_limiter_target(const Current& current,
                                                           const Wanted& wanted) {
  return claim_key_sets_detail::keys_missing_from(current, wanted);
}

// The pass's candidates of this cycle whose limit did not fail: the keys it still limits.
template <class Candidates, class Failed>
std::vector<ProcessClaimKey> next_limited_candidate_key(const Candidates& candidates,
                                                        const Failed& failed) {
  return claim_key_sets_detail::keys_missing_from(candidates, failed);
}

}  // namespace quellmark
