#include "control/priority_class_control.h"

#include <algorithm>
#include <tuple>

#include "control/claim_rearbitration.h"
#include "control/efficiency_mode.h"
#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

constexpr std::string_view kLabel = "Process Priority";

ProcessValue class_value(std::uint32_t value) { return {ProcessValue::PriorityClass{value}}; }

ControlResult<void> write_class(platform::ProcessControl& control, platform::ProcessHandle& process,
                                std::uint32_t value) {
  return set_priority_class(control, process, value);
}

bool is_high(std::optional<PriorityClassIndex> rank) {
  return rank && (*rank == PriorityClassIndex::High || *rank == PriorityClassIndex::Realtime);
}

std::optional<ControlOwner> winner_of(const PriorityClaims& claims, const ProcessClaimKey& key,
                                      std::optional<ControlOwner> holder = std::nullopt) {
  return claim_winner(claims, PRIORITY_CLAIM_PRECEDENCE, key, holder);
}

ClaimFailure claim_failure_from_opened(const OpenedProcessKey& key, ControlError error) {
  return {std::move(error), key.name, key.executable_path, std::string(kLabel), key.process_id};
}

void drop_exited_record(ControlContext& context, PriorityEfficiencyState& state,
                        const OpenedProcessKey& key, ClaimReleaseReport& report) {
  auto forgotten =
      forget_process_recovery(context.recovery, key.process_id, key.creation_time, class_value(0));
  if (forgotten) {
    state.priority_class.records.erase(key);
  } else {
    report.failures.push_back(
        claim_failure_from_opened(key, journal_error(forgotten.error())));
  }
}

}  // namespace

std::uint32_t priority_class_value(PriorityClassIndex index) {
  return PRIORITY_CLASS_VALUES[static_cast<std::size_t>(index)];
}

std::optional<PriorityClassIndex> priority_class_rank(std::uint32_t value) {
  for (std::size_t i = 0; i < PRIORITY_CLASS_VALUES.size(); ++i) {
    if (PRIORITY_CLASS_VALUES[i] == value) return static_cast<PriorityClassIndex>(i);
  }
  return std::nullopt;
}

std::optional<PriorityClassIndex> priority_class_index_from_setting(PriorityClass setting) {
  if (setting == PriorityClass::Default) return std::nullopt;
  const auto number = static_cast<std::uint8_t>(setting);
  if (number > 6) return std::nullopt;
  return static_cast<PriorityClassIndex>(6 - number);
}

PriorityClass priority_class_setting_from_index(PriorityClassIndex index) {
  return static_cast<PriorityClass>(6 - static_cast<std::uint8_t>(index));
}

bool priority_class_bound_satisfied(BoundMode mode, std::uint32_t original, std::uint32_t wanted) {
  const auto own = priority_class_rank(original);
  const auto want = priority_class_rank(wanted);
  const bool known = own && want;
  switch (mode) {
    case BoundMode::Exact:
      return false;
    case BoundMode::RaiseOnly:
      return known && *own >= *want;
    case BoundMode::LowerOnly:
      return known && *own <= *want;
    case BoundMode::ExactUnlessHigh:
      return is_high(own);
    case BoundMode::LowerOnlyUnlessHigh:
      return (known && *own <= *want) || is_high(own);
    case BoundMode::RaiseOnlyUnlessHigh:
      return (known && *own >= *want) || is_high(own);
  }
  return false;
}

const PropertyKind kPriorityClassKind{class_value, get_priority_class,
                                      write_class, priority_class_bound_satisfied,
                                      kLabel,      "Process Priority compensation"};

ControlResult<ApplyOutcome> apply_priority_class(ControlContext& context,
                                                 PriorityEfficiencyState& state,
                                                 const PriorityClassRequest& request,
                                                 bool allow_other_session, ApplyHints hints) {
  const ValueRequest value{request.target, request.mode,
                           priority_class_value(request.priority_class), request.owner, hints};
  return apply_value(context, kPriorityClassKind, state.priority_class, value, allow_other_session);
}

ControlResult<int> restore_priority_class(ControlContext& context, AppliedRecords& records,
                                          const OpenedProcessKey& key) {
  auto restored = restore_value(context, kPriorityClassKind, records, key);
  if (!restored) return err(restored.error());
  return *restored ? 1 : 0;
}

OwnerClaimsFound find_owner_claims(PriorityEfficiencyState& state, ControlOwner owner,
                                   std::span<const std::pair<ClaimKeyView, std::size_t>> keys,
                                   std::size_t candidates) {
  OwnerClaimsFound found;
  found.positions.resize(candidates);
  auto held = state.priority_claims.find(owner);
  if (held == state.priority_claims.end()) return found;
  const OwnerPriorityClaims& claims = held->second;
  auto claim = claims.begin();
  std::size_t matched = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const ClaimKeyView& key = keys[i].first;
    while (claim != claims.end() && ProcessKeyLess{}(claim->first, key))
      ++claim;
    if (claim == claims.end()) break;
    if (!same_process_key(claim->first, key)) continue;
    found.positions[keys[i].second] =
        ClaimSlot{&claims, claims.slot_of(claim), claims.layout()};
    // Candidates sharing a key share a claim: it counts once.
    if (i == 0 || !same_process_key(keys[i - 1].first, key)) ++matched;
  }
  found.others = matched != claims.size();
  return found;
}

ControlResult<ApplyOutcome> submit_automatic_priority_claim(ControlContext& context,
                                                            PriorityEfficiencyState& state,
                                                            const PriorityClassRequest& request,
                                                            bool allow_other_session,
                                                            ApplyHints hints,
                                                            ClaimPosition position) {
  const auto id = static_cast<std::uint32_t>(request.owner);
  if (id > 10 || ((0x641u >> id) & 1u) == 0) {
    return err(ControlError::failed("This owner cannot submit automatic Process Priority claims."));
  }
  std::optional<ProcessClaimKey> computed;
  const ProcessClaimKey& key =
      hints.key ? *hints.key : computed.emplace(process_claim_key(request.target));
  // The claim is filed (or kept, when the owner holds this very claim already) before the
  // arbitration; a failed apply puts back what was there.
  OwnerPriorityClaims& owned = state.priority_claims[request.owner];
  auto claim = position && position->claims == &owned
                   ? owned.find_from_slot(position->slot, key, position->layout)
                   : owned.end();
  bool inserted = false;
  if (claim == owned.end()) std::tie(claim, inserted) = owned.try_emplace(key, request);
  std::optional<PriorityClassRequest> replaced;
  if (!inserted && !(claim->second == request)) {
    replaced = std::move(claim->second);
    claim->second = request;
  }
  // Nothing below inserts or erases a claim before the apply is done, so `claim` holds.
  const auto winner = winner_of(state.priority_claims, key, request.owner);
  if (!winner) return err(ControlError::failed("Process Priority claim arbitration failed."));
  if (*winner != request.owner) return ApplyOutcome::Superseded;
  auto applied = apply_priority_class(context, state, claim->second, allow_other_session,
                                      {&claim->first, hints.observed, hints.record});
  if (!applied) {
    if (inserted) {
      set_owner_claim(state.priority_claims, request.owner, key, std::nullopt);
    } else if (replaced) {
      claim->second = std::move(*replaced);
    }
  }
  return applied;
}

void rearbitrate_process_priority(ControlContext& context, PriorityEfficiencyState& state,
                                  ControlOwner owner, const ProcessClaimKey& key,
                                  ClaimReleaseReport& report, ControlClock::time_point now) {
  rearbitrate_claim(
      state,
      RankedProperty<PriorityClaims>{state.priority_claims, PRIORITY_CLAIM_PRECEDENCE,
                                     state.priority_class.records, state.priority_retry, kLabel},
      owner, key, report, now,
      [&](const PriorityClassRequest& claim) {
        return apply_priority_class(context, state, claim, true);
      },
      [&](const OpenedProcessKey& record) {
        return restore_priority_class(context, state.priority_class.records, record);
      },
      [&](const OpenedProcessKey& record) { drop_exited_record(context, state, record, report); });
}

ClaimReleaseReport release_priority_claims_of_owner(ControlContext& context,
                                                    PriorityEfficiencyState& state,
                                                    ControlOwner owner, ClaimKeySet keep,
                                                    ControlClock::time_point now) {
  // Only the claims that go are copied: a steady pass keeps them all.
  std::set<ProcessClaimKey> keys;
  if (auto found = state.priority_claims.find(owner); found != state.priority_claims.end()) {
    ClaimKeySet::OrderedProbe kept(keep);
    for (const auto& [key, claim] : found->second) {
      if (!kept.contains(key)) keys.insert(key);
    }
  }
  remove_owner_claims(state.priority_claims, owner, keys);
  ClaimReleaseReport report;
  for (const ProcessClaimKey& key : keys) {
    rearbitrate_process_priority(context, state, owner, key, report, now);
  }
  return report;
}

std::set<ProcessClaimKey> owner_held_process_keys(const PriorityEfficiencyState& state,
                                                  ControlOwner owner) {
  std::set<ProcessClaimKey> keys;
  for (const auto& [key, record] : state.priority_class.records) {
    if (record.owner == owner) keys.insert(claim_key_of(key));
  }
  for (const auto& [key, record] : state.power_throttling_records) {
    if (record.owner == owner) keys.insert(claim_key_of(key));
  }
  return keys;
}

OwnerHolding owner_holding(const PriorityEfficiencyState& state, ControlOwner owner) {
  OwnerHolding holding;
  const AppliedRecords& classes = state.priority_class.records;
  holding.names.reserve(classes.size() + state.power_throttling_records.size());
  for (const auto& [key, record] : classes) {
    if (record.owner != owner) continue;
    holding.names.push_back(key.name);
    ++holding.processes;
  }
  for (const auto& [key, record] : state.power_throttling_records) {
    if (record.owner != owner) continue;
    holding.names.push_back(key.name);
    // A process the owner holds both ways counts once.
    auto both = classes.find(key);
    if (both == classes.end() || both->second.owner != owner) ++holding.processes;
  }
  return holding;
}

std::pair<std::uint64_t, std::uint64_t> holding_revision(const PriorityEfficiencyState& state) {
  return {state.priority_class.records.revision(), state.power_throttling_records.revision()};
}

std::vector<std::string> owner_held_process_list(const PriorityEfficiencyState& state,
                                                 ControlOwner owner) {
  const std::vector<std::string_view> names = owner_holding(state, owner).names;
  return {names.begin(), names.end()};
}

ClaimReleaseReport retry_priority_rearbitrations(ControlContext& context,
                                                 PriorityEfficiencyState& state,
                                                 ControlClock::time_point now) {
  ClaimReleaseReport report;
  if ((state.priority_retry.empty() && state.power_throttling_retry.empty()) ||
      !state.retry_deadline || *state.retry_deadline > now) {
    return report;
  }
  const auto retry = state.priority_retry;
  for (const auto& [key, owner] : retry) {
    rearbitrate_process_priority(context, state, owner, key, report, now);
  }
  const auto throttling_retry = state.power_throttling_retry;
  for (const auto& [key, owner] : throttling_retry) {
    rearbitrate_power_throttling(context, state, owner, key, report, now);
  }
  state.retry_deadline = now + std::chrono::seconds(1);
  return report;
}

std::optional<std::string> restore_all_priority_efficiency(ControlContext& context,
                                                           PriorityEfficiencyState& state) {
  state.priority_retry.clear();
  state.power_throttling_retry.clear();
  state.retry_deadline.reset();
  state.priority_claims.clear();
  state.power_throttling_claims.clear();
  AppliedRecords& records = state.priority_class.records;
  AppliedRecords& throttling = state.power_throttling_records;
  struct Item {
    std::uint64_t sequence;
    bool throttling;
    OpenedProcessKey key;
  };
  std::vector<Item> items;
  for (const auto& [key, record] : records)
    items.push_back({record.sequence, false, key});
  for (const auto& [key, record] : throttling)
    items.push_back({record.sequence, true, key});
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.sequence > b.sequence; });
  std::string text;
  auto add = [&](const OpenedProcessKey& key, const std::string& error) {
    if (!text.empty()) text += "; ";
    text += key.name + " (" + std::to_string(key.process_id) + "): " + error;
  };
  for (const auto& [sequence, is_throttling, key] : items) {
    AppliedRecords& own = is_throttling ? throttling : records;
    auto restored = is_throttling ? restore_power_throttling(context, own, key)
                                  : restore_priority_class(context, own, key);
    if (restored) {
      own.erase(key);
    } else if (restored.error().exited()) {
      const ProcessValue property =
          is_throttling ? kPowerThrottlingKind.journal_value(0) : class_value(0);
      auto forgotten =
          forget_process_recovery(context.recovery, key.process_id, key.creation_time, property);
      if (!forgotten) add(key, forgotten.error().message);
      records.erase(key);
      throttling.erase(key);
    } else {
      add(key, restored.error().text());
    }
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace quellmark
