#pragma once

// What follows when an owner lets go of one process's claim on a ranked property (process
// priority, power throttling): the claim that now wins is applied, or, with none left, the
// process gets its own value back; a failure is retried a second later.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control/claim_book.h"
#include "control/priority_class_control.h"

namespace quellmark {

// The property's book, its records and its retry list, and the label its failures carry.
template <class Claims>
struct RankedProperty {
  Claims& claims;
  std::span<const ControlOwner> precedence;
  AppliedRecords& records;
  std::map<ProcessClaimKey, ControlOwner>& retry;
  std::string_view label;
};

// `apply(claim)` applies the winning claim; `restore(record_key)` puts the process's own value
// back and says how many values it restored; `drop_exited(record_key)` forgets the record of a
// process that has ended.
template <class Claims, class Apply, class Restore, class DropExited>
void rearbitrate_claim(PriorityEfficiencyState& state, RankedProperty<Claims> property,
                       ControlOwner owner, const ProcessClaimKey& key, ClaimReleaseReport& report,
                       ControlClock::time_point now, Apply apply, Restore restore,
                       DropExited drop_exited) {
  const std::size_t failures_before = report.failures.size();
  AppliedRecords& records = property.records;
  auto fail = [&](ControlError error, const std::string& name, const std::string& path,
                  std::uint32_t process_id) {
    report.failures.push_back(
        {std::move(error), name, path, std::string(property.label), process_id});
  };
  std::optional<OpenedProcessKey> record_key;
  if (const OpenedProcessKey* found = record_key_of(records, key)) record_key = *found;
  const bool held = record_key && records.at(*record_key).owner == owner;

  if (const auto winner = claim_winner(property.claims, property.precedence, key)) {
    const ClaimOf<Claims> claim = property.claims[*winner][key];
    auto applied = apply(claim);
    if (applied) {
      if (held) ++report.released;
    } else if (applied.error().exited()) {
      if (record_key && records.count(*record_key)) drop_exited(*record_key);
    } else {
      fail(applied.error(), claim.target.name, claim.target.executable_path,
           claim.target.process_id);
    }
  } else if (record_key && records.at(*record_key).owner != ControlOwner::ProcessList) {
    auto restored = restore(*record_key);
    if (restored) {
      report.released += static_cast<std::uint64_t>(*restored);
      records.erase(*record_key);
    } else if (restored.error().exited()) {
      drop_exited(*record_key);
    } else {
      fail(restored.error(), record_key->name, record_key->executable_path,
           record_key->process_id);
    }
  }

  if (report.failures.size() > failures_before) {
    // The first failure starts the clock; later ones wait for the same retry.
    if (!rearbitration_pending(state)) schedule_rearbitration_retry(state, now);
    property.retry[key] = owner;
  } else {
    property.retry.erase(key);
  }
}

}  // namespace quellmark
