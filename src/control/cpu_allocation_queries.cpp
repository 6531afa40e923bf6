#include "control/cpu_allocation_queries.h"

namespace quellmark {

namespace {

template <class Record>
std::vector<OpenedProcessKey> other_instances(const std::map<OpenedProcessKey, Record>& records,
                                              const OpenedProcessKey& applied) {
  std::vector<OpenedProcessKey> others;
  // Keys order by process id first, so the instances of one id sit together.
  OpenedProcessKey first;
  first.process_id = applied.process_id;
  for (auto it = records.lower_bound(first);
       it != records.end() && it->first.process_id == applied.process_id; ++it) {
    if (!(it->first == applied)) others.push_back(it->first);
  }
  return others;
}

}  // namespace

const CpuAllocationClaim* governing_cpu_allocation_claim(const CpuAllocationClaims& claims,
                                                         const ProcessClaimKey& key) {
  for (const ControlOwner owner : CPU_ALLOCATION_PRECEDENCE) {
    auto owned = claims.find(owner);
    if (owned == claims.end()) continue;
    auto found = owned->second.find(key);
    if (found != owned->second.end()) return &found->second;
  }
  return nullptr;
}

std::vector<ProcessClaimKey> next_allocation_claim_clone(
    const std::map<ProcessClaimKey, CpuAllocationClaim>* owner_claims,
    const std::set<ProcessClaimKey>& wanted) {
  return given_up_allocation_claims(owner_claims, ClaimKeySet(wanted));
}

std::vector<ProcessClaimKey> given_up_allocation_claims(
    const std::map<ProcessClaimKey, CpuAllocationClaim>* owner_claims, const ClaimKeySet& wanted) {
  std::vector<ProcessClaimKey> given_up;
  if (!owner_claims) return given_up;
  ClaimKeySet::OrderedProbe probe(wanted);
  for (const auto& [key, claim] : *owner_claims)
    if (!probe.contains(key)) given_up.push_back(key);
  return given_up;
}

std::vector<ProcessClaimKey> next_stale_allocation_target(const std::set<ProcessClaimKey>& keys,
                                                          const CpuAllocationClaims& claims,
                                                          ControlOwner owner) {
  std::vector<ProcessClaimKey> governed;
  for (const ProcessClaimKey& key : keys) {
    const CpuAllocationClaim* claim = governing_cpu_allocation_claim(claims, key);
    if (claim && claim->owner == owner) governed.push_back(key);
  }
  return governed;
}

std::vector<OpenedProcessKey> next_other_cpu_set_target(
    const std::map<OpenedProcessKey, CpuSetsRecord>& records, const OpenedProcessKey& applied) {
  return other_instances(records, applied);
}

std::vector<OpenedProcessKey> next_other_affinity_target(
    const std::map<OpenedProcessKey, AffinityRecord>& records, const OpenedProcessKey& applied) {
  return other_instances(records, applied);
}

}  // namespace quellmark
