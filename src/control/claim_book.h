#pragma once

// Claims by owner, each owner's by process: the book every property that owners rank shares
// (process priority, power throttling). `Claims` maps a ControlOwner to a map from
// ProcessClaimKey to the owner's request for that process.

#include <optional>
#include <set>
#include <span>
#include <utility>

#include "control/control_error.h"
#include "control/process_target.h"
#include "control/property_control.h"

namespace quellmark {

// Records order by id, creation time and path key alone, so a claim key finds its record.
inline const OpenedProcessKey* record_key_of(const AppliedRecords& records,
                                             const ProcessClaimKey& key) {
  auto found = records.find(key);
  return found == records.end() ? nullptr : &found->first;
}

// The first owner in `precedence` with a claim on `key`. `holder`, when given, is known to hold
// one: owners after it need no look.
template <class Claims>
std::optional<ControlOwner> claim_winner(const Claims& claims,
                                         std::span<const ControlOwner> precedence,
                                         const ProcessClaimKey& key,
                                         std::optional<ControlOwner> holder = std::nullopt) {
  for (ControlOwner owner : precedence) {
    if (holder == owner) return owner;
    auto found = claims.find(owner);
    if (found != claims.end() && found->second.count(key)) return owner;
  }
  return std::nullopt;
}

// One owner's request for one process.
template <class Claims>
using ClaimOf = typename Claims::mapped_type::mapped_type;

// Files `claim` for `owner` on `key`, or takes the owner's claim away when there is none.
template <class Claims>
void set_owner_claim(Claims& claims, ControlOwner owner, const ProcessClaimKey& key,
                     std::optional<ClaimOf<Claims>> claim) {
  if (claim) {
    claims[owner][key] = std::move(*claim);
    return;
  }
  auto found = claims.find(owner);
  if (found == claims.end()) return;
  found->second.erase(key);
  if (found->second.empty()) claims.erase(found);
}

template <class Claims>
std::set<ProcessClaimKey> owner_claim_keys(const Claims& claims, ControlOwner owner) {
  std::set<ProcessClaimKey> keys;
  auto found = claims.find(owner);
  if (found == claims.end()) return keys;
  for (const auto& [key, claim] : found->second) keys.insert(key);
  return keys;
}

template <class Claims>
void remove_owner_claims(Claims& claims, ControlOwner owner,
                         const std::set<ProcessClaimKey>& keys) {
  auto found = claims.find(owner);
  if (found == claims.end()) return;
  for (const ProcessClaimKey& key : keys) found->second.erase(key);
  if (found->second.empty()) claims.erase(found);
}

}  // namespace quellmark
