#pragma once

// Questions over the CPU allocation claim maps and applied records. Each answer is a list of
// copied keys in key order, so the caller can change the maps while it works through it.

#include <map>
#include <set>
#include <vector>

#include "control/cpu_allocation_control.h"

namespace quellmark {

// The claim that governs a process: the first owner of the precedence whose map holds one.
const CpuAllocationClaim* governing_cpu_allocation_claim(const CpuAllocationClaims& claims,
                                                         const ProcessClaimKey& key);

// The owner's claimed processes that its new wanted set no longer lists (none without a map).
std::vector<ProcessClaimKey> next_allocation_claim_clone(
    const std::map<ProcessClaimKey, CpuAllocationClaim>* owner_claims,
    const std::set<ProcessClaimKey>& wanted);
// The same against keys a pass gathered (or a set).
std::vector<ProcessClaimKey> given_up_allocation_claims(
    const std::map<ProcessClaimKey, CpuAllocationClaim>* owner_claims, const ClaimKeySet& wanted);

// The keys of the set whose governing claim is the owner's; keys nobody claims are passed over.
std::vector<ProcessClaimKey> next_stale_allocation_target(const std::set<ProcessClaimKey>& keys,
                                                          const CpuAllocationClaims& claims,
                                                          ControlOwner owner);

// Records left by earlier instances that used the applied instance's process id.
std::vector<OpenedProcessKey> next_other_cpu_set_target(
    const std::map<OpenedProcessKey, CpuSetsRecord>& records, const OpenedProcessKey& applied);
std::vector<OpenedProcessKey> next_other_affinity_target(
    const std::map<OpenedProcessKey, AffinityRecord>& records, const OpenedProcessKey& applied);

}  // namespace quellmark
