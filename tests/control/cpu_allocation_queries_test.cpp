/*
 * Checks the lookups that pick allocation claims and targets out of ordered maps keyed by process
 * identity. Small helpers build the keys and claim maps, each test passes them to one lookup or a
 * related pair, and the results are compared in order. Path and creation time stay fixed unless a
 * test needs them to differ, so a mismatch points at a single field.
 */
#include "control/cpu_allocation_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using O = ControlOwner;

ProcessClaimKey claim_key(std::uint32_t pid, std::uint64_t created = 1) {
  return {"c:\\apps\\app.exe", created, pid};
}

OpenedProcessKey record_key(std::uint32_t pid, std::uint64_t created, std::string path_key) {
  OpenedProcessKey key;
  key.process_id = pid;
  key.creation_time = created;
  key.path_key = std::move(path_key);
  return key;
}

CpuAllocationClaims claims_of(std::initializer_list<std::pair<O, std::uint32_t>> claims) {
  CpuAllocationClaims map;
  // The owner goes in twice, as the outer key and inside the claim. Repeating an owner and pid
  // pair would overwrite the earlier claim, not add one.
  for (const auto& [owner, pid] : claims)
    map[owner][claim_key(pid)] = {CpuAllocationMethod::CpuSetsSoft, 0x3, {}, owner};
  return map;
}

TEST(CpuAllocationQueries, ClaimsTheOwnerGivesUp) {
  const CpuAllocationClaims claims =
      claims_of({{O::AdaptiveEngine, 3}, {O::AdaptiveEngine, 1}, {O::AdaptiveEngine, 2}});
  const auto& owned = claims.at(O::AdaptiveEngine);
  // The second argument holds the keys still wanted, so the result is the owned keys minus those:
  // {1, 2, 3} without {2} leaves 1 and 3.
  EXPECT_THAT(next_allocation_claim_clone(&owned, {claim_key(2)}),
              ElementsAre(claim_key(1), claim_key(3)));
  EXPECT_THAT(next_allocation_claim_clone(&owned, {claim_key(1), claim_key(2), claim_key(3)}),
              IsEmpty());
  // A null map stands for an owner that holds no claims.
  EXPECT_THAT(next_allocation_claim_clone(nullptr, {}), IsEmpty());
}

TEST(CpuAllocationQueries, StaleTargetsAreTheOnesTheOwnerGoverns) {
  // 1: soft over hard; 2: hard alone; 3: hard over the engine; 4: nobody.
  const CpuAllocationClaims claims = claims_of({{O::CpuSetsSoft, 1},
                                                {O::ProcessorAffinityHard, 1},
                                                {O::ProcessorAffinityHard, 2},
                                                {O::ProcessorAffinityHard, 3},
                                                {O::AdaptiveEngine, 3}});
  const std::set<ProcessClaimKey> keys = {claim_key(1), claim_key(2), claim_key(3), claim_key(4)};
  EXPECT_THAT(next_stale_allocation_target(keys, claims, O::ProcessorAffinityHard),
              ElementsAre(claim_key(2), claim_key(3)));
  // The engine does hold a claim on 3, but the hard affinity outranks it there, so the engine
  // governs nothing.
  EXPECT_THAT(next_stale_allocation_target(keys, claims, O::AdaptiveEngine), IsEmpty());
  EXPECT_THAT(next_stale_allocation_target(keys, claims, O::CpuSetsSoft),
              ElementsAre(claim_key(1)));
}

TEST(CpuAllocationQueries, OtherInstancesShareOnlyTheProcessId) {
  const OpenedProcessKey applied = record_key(7, 20, "c:\\apps\\app.exe");
  std::map<OpenedProcessKey, AffinityRecord> affinity;
  std::map<OpenedProcessKey, CpuSetsRecord> cpu_sets;
  // Pids 6 and 8 lie on either side of 7, so a lookup that ran past either end of the pid's
  // records would return one of them. The applied key is in the maps too and must be left out.
  for (const OpenedProcessKey& key :
       {applied, record_key(7, 10, "c:\\apps\\app.exe"), record_key(7, 20, "c:\\apps\\old.exe"),
        record_key(6, 10, "c:\\apps\\app.exe"), record_key(8, 20, "c:\\apps\\app.exe")}) {
    affinity[key] = {};
    cpu_sets[key] = {};
  }
  const auto expected =
      ElementsAre(record_key(7, 10, "c:\\apps\\app.exe"), record_key(7, 20, "c:\\apps\\old.exe"));
  EXPECT_THAT(next_other_affinity_target(affinity, applied), expected);
  EXPECT_THAT(next_other_cpu_set_target(cpu_sets, applied), expected);
  EXPECT_THAT(next_other_affinity_target({}, applied), IsEmpty());
}

}  // namespace
}  // namespace quellmark
