/*
 * Checks how competing CPU allocation claims on a process are settled, written, journaled and
 * undone, for hard affinity masks and soft CPU Sets. A test stores claims or applies requests,
 * then compares three things that must agree: the fake process's values, the records in
 * CpuAllocationState, and the commands the watchdog received. Claims decide who should win,
 * records hold the original and written values, and pending entries hold work for a later pass.
 * The closing matrix drives the journaled write itself through its failure combinations.
 */
#include "control/cpu_allocation_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"
#include "control/scripted_journal.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using O = ControlOwner;
using Method = CpuAllocationMethod;
using Kind = PendingCpuAllocationKind;

constexpr std::uint32_t kGame = 4312;

// Eight processors of group 0 with CPU Set ids 256 to 263.
std::vector<std::uint8_t> eight_cpu_sets() {
  // The id is 256 plus the processor index, so mask bit n stands for id 256 + n: mask 0x05 gives
  // ids 256 and 258.
  testing::CpuSetRecordsBuilder builder;
  for (std::uint8_t i = 0; i < 8; ++i)
    builder.cpu_set(256 + i, 0, i);
  return builder.bytes;
}

// JournalScript comes before ControlFixture in the base list because bases are built in that
// order, and script.answerer() is passed to the ControlFixture constructor. In the same way,
// system is declared ahead of the inventory that is built from it.
class CpuAllocation : public ::testing::Test, public testing::JournalScript, public ControlFixture {
 protected:
  CpuAllocation() : ControlFixture(script.answerer()) {
    add_game();
    system.cpu_set_records = eight_cpu_sets();
  }

  CpuAllocationRequest request(Method method, std::uint64_t mask, O owner,
                               std::uint32_t pid = kGame) {
    return {method, mask, target_of(pid), owner};
  }
  CpuAllocationRequest hard(std::uint64_t mask, O owner = O::ProcessorAffinityHard,
                            std::uint32_t pid = kGame) {
    return request(Method::ProcessorAffinityHard, mask, owner, pid);
  }
  CpuAllocationRequest soft(std::uint64_t mask, O owner = O::CpuSetsSoft,
                            std::uint32_t pid = kGame) {
    return request(Method::CpuSetsSoft, mask, owner, pid);
  }

  // Passes the request straight on without storing a claim first, so a test can write a value that
  // no stored claim stands behind.
  Result<CpuAllocationOutcome, CpuAllocationError> apply(const CpuAllocationRequest& r) {
    return apply_cpu_allocation(context, state, inventory, r, true);
  }
  // The claim is stored, then applied when it is the one in force.
  void claim_and_apply(const CpuAllocationRequest& r) {
    // The claim is stored before the winner is looked up, so the lookup finds at least this one.
    // If AdaptiveEngine claims while CpuSetsSoft holds a claim on the same process, its claim is
    // kept but nothing is written.
    const ProcessClaimKey k = key(r.target.process_id);
    state.claims[r.owner][k] = r;
    if (winning_cpu_allocation_claim(state, k)->owner == r.owner) {
      ASSERT_TRUE(apply(r));
    }
  }
  // keep names the processes whose claims stay. With the empty default the owner gives up all of
  // its claims.
  CpuAllocationBatch withdraw(O owner, std::set<ProcessClaimKey> keep = {}) {
    return submit_cpu_allocation_claims(context, state, owner, keep);
  }

  std::uint64_t affinity(std::uint32_t pid = kGame) {
    // A process without a mask of its own reads as the system mask, which is how an untouched
    // process shows 0xFF in these tests.
    return control.attributes(pid).affinity.value_or(control.system_affinity_mask);
  }
  // Returned by reference, so a test can also plant a list as if another program had set it,
  // without a counted write.
  CpuSetIds& cpu_sets(std::uint32_t pid = kGame) {
    return control.attributes(pid).default_cpu_sets;
  }
  ProcessClaimKey key(std::uint32_t pid = kGame) { return process_claim_key(target_of(pid)); }

  testing::FakeSystemInfo system;
  CpuSetInventory inventory{system};
  CpuAllocationState state;
};

// The order is CpuSetsSoft, then ProcessorAffinityHard, then AdaptiveEngine. The rows cross owners
// with the other form's method on purpose: in the first, the CpuSetsSoft owner wins with a hard
// request, so a choice made by method would pick someone else.
TEST_F(CpuAllocation, PrecedenceIsByOwnerWhateverTheMethod) {
  struct Row {
    std::vector<std::pair<O, Method>> claims;
    O winner;
  };
  const Row rows[] = {
      {{{O::AdaptiveEngine, Method::CpuSetsSoft},
        {O::ProcessorAffinityHard, Method::CpuSetsSoft},
        {O::CpuSetsSoft, Method::ProcessorAffinityHard}},
       O::CpuSetsSoft},
      {{{O::AdaptiveEngine, Method::CpuSetsSoft}, {O::ProcessorAffinityHard, Method::CpuSetsSoft}},
       O::ProcessorAffinityHard},
      {{{O::AdaptiveEngine, Method::ProcessorAffinityHard}}, O::AdaptiveEngine},
  };
  for (const Row& row : rows) {
    CpuAllocationState claims;
    for (const auto& [owner, method] : row.claims)
      claims.claims[owner][key()] = request(method, 0x3, owner);
    const CpuAllocationClaim* winner = winning_cpu_allocation_claim(claims, key());
    ASSERT_NE(winner, nullptr);
    EXPECT_EQ(winner->owner, row.winner);
  }
  // The rows used a local state. The fixture's own state has no claims, and a process nobody
  // claims has no winner.
  EXPECT_EQ(winning_cpu_allocation_claim(state, key()), nullptr);
}

TEST_F(CpuAllocation, WithdrawnWinnerQueuesTheNextOwnerInsteadOfARestore) {
  claim_and_apply(hard(0x0F, O::AdaptiveEngine));
  claim_and_apply(soft(0x03));
  ASSERT_EQ(cpu_sets(), (CpuSetIds{256, 257}));
  ASSERT_EQ(affinity(), 0xFFu);  // the engine's mask was written back before the switch
  // Counted after the setup, so the last check shows that the withdrawal itself sent nothing to
  // the watchdog.
  const std::size_t commands = this->commands().size();

  CpuAllocationBatch batch = withdraw(O::CpuSetsSoft);
  EXPECT_THAT(batch.changed_owners, IsEmpty());
  EXPECT_THAT(batch.failures, IsEmpty());
  // A default PendingCpuAllocation is the ReapplyWinner entry, so this also pins its unused
  // fields.
  EXPECT_EQ(state.pending.at(key()), PendingCpuAllocation{});
  EXPECT_EQ(state.pending.at(key()).kind, Kind::ReapplyWinner);
  // The process keeps its value until the runner applies the new winner.
  EXPECT_EQ(cpu_sets(), (CpuSetIds{256, 257}));
  EXPECT_EQ(this->commands().size(), commands);
}

// After CpuSetsSoft withdraws, the winner is the engine's hard 0x0F. A failed apply of exactly
// that method and mask stays queued, while one with mask 0x07 or with the soft method is out of
// date and becomes a plain reapply. An entry waiting for the inventory stays even though it names
// the withdrawn owner.
TEST_F(CpuAllocation, QueuedEntriesThatAlreadyCoverTheWinnerStay) {
  const CpuAllocationRequest engine = hard(0x0F, O::AdaptiveEngine);
  struct Row {
    PendingCpuAllocation before;
    PendingCpuAllocation after;
  };
  const PendingCpuAllocation reapply{};
  const Row rows[] = {
      {{Kind::RetryAfterInventory, std::nullopt, 0, O::CpuSetsSoft},
       {Kind::RetryAfterInventory, std::nullopt, 0, O::CpuSetsSoft}},
      {{Kind::ApplyFailed, Method::ProcessorAffinityHard, 0x0F, O::AdaptiveEngine},
       {Kind::ApplyFailed, Method::ProcessorAffinityHard, 0x0F, O::AdaptiveEngine}},
      {{Kind::ApplyFailed, Method::ProcessorAffinityHard, 0x07, O::AdaptiveEngine}, reapply},
      {{Kind::ApplyFailed, Method::CpuSetsSoft, 0x0F, O::AdaptiveEngine}, reapply},
      {{Kind::RestoreAgain, std::nullopt, 0, O::AdaptiveEngine}, reapply},
  };
  for (const Row& row : rows) {
    // Only claims and the pending entry are planted. Nothing is applied, so there is no record
    // that could influence the outcome.
    state = {};
    state.claims[O::AdaptiveEngine][key()] = engine;
    state.claims[O::CpuSetsSoft][key()] = soft(0x03);
    state.pending[key()] = row.before;
    (void)withdraw(O::CpuSetsSoft);
    EXPECT_EQ(state.pending.at(key()), row.after) << static_cast<int>(row.before.kind);
  }
}

TEST_F(CpuAllocation, LastClaimWithdrawnRestoresInTheSameCall) {
  claim_and_apply(hard(0x0F));
  ASSERT_EQ(affinity(), 0x0Fu);
  CpuAllocationBatch batch = withdraw(O::ProcessorAffinityHard);
  EXPECT_THAT(batch.changed_owners, ElementsAre(O::ProcessorAffinityHard));
  EXPECT_EQ(affinity(), 0xFFu);
  EXPECT_TRUE(state.affinity_records.empty());
  EXPECT_TRUE(state.pending.empty());
  EXPECT_FALSE(cpu_allocation_holds_work(state));

  // A failure left records of both forms: each written back counts once.
  claim_and_apply(soft(0x0C));
  // Builds the leftover by hand: mask 0x30 is written through the journaled leaf write and a
  // record with original 0xFF is added beside the CPU Sets record. One process now has a record of
  // each form.
  auto opened =
      open_process_for_control(context, target_of(kGame), true, AccessProfile::PropertyWrite);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(apply_affinity_mask_verified(context, *opened->handle, 0xFF, 0x30, LeafWrite::Apply));
  state.affinity_records[opened->key] = {0xFF, 0x30, 99, O::AdaptiveEngine};
  batch = withdraw(O::CpuSetsSoft);
  // Owners come from the records written back, not from the claim withdrawn. AdaptiveEngine is
  // listed although only CpuSetsSoft withdrew.
  EXPECT_THAT(batch.changed_owners, ElementsAre(O::AdaptiveEngine, O::CpuSetsSoft));
  EXPECT_EQ(affinity(), 0xFFu);
  EXPECT_THAT(cpu_sets(), IsEmpty());
  EXPECT_FALSE(cpu_allocation_holds_work(state));
}

// The watchdog ended and none took its place. Putting the originals back needs no journal, so
// the withdrawal still writes them; a new change stays refused.
TEST_F(CpuAllocation, WithNoWatchdogAnsweringTheOriginalsAreStillWrittenBack) {
  struct Row {
    CpuAllocationRequest claim;
    CpuAllocationRequest refused;
  };
  // The first request of each row is written while the watchdog still answers. The second would
  // change the same form further, and has to be refused once the watchdog is lost.
  const Row rows[] = {{hard(0x01), hard(0x03)}, {soft(0x03), soft(0x0F)}};
  for (const Row& row : rows) {
    claim_and_apply(row.claim);
    ASSERT_FALSE(affinity() == 0xFFu && cpu_sets().empty());
    {
      // The lock lives in its own block so that it is released before the calls below;
      // mirror_keys, for one, takes the same mutex.
      std::lock_guard lock(client.mutex);
      client.state->transport.sticky_failure =
          "Failed to update the recovery watchdog: Pipe closed." +
          std::string(kOutcomeUnknownSuffix);
      client.state->watchdog_lost = true;
    }
    const std::size_t sent = commands().size();
    CpuAllocationBatch batch = withdraw(row.claim.owner);
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_THAT(batch.failures, IsEmpty()) << batch.failures.front().error.text();
    EXPECT_EQ(affinity(), 0xFFu);
    EXPECT_THAT(cpu_sets(), IsEmpty());
    EXPECT_TRUE(state.affinity_records.empty());
    EXPECT_TRUE(state.cpu_set_records.empty());
    // The client's own copy of the entry is dropped too, although no command could tell the
    // watchdog about it.
    EXPECT_THAT(mirror_keys(), IsEmpty());
    EXPECT_EQ(commands().size(), sent);  // nothing was sent into the closed pipe

    auto again = apply(row.refused);
    EXPECT_FALSE(again);
    EXPECT_EQ(affinity(), 0xFFu);
    EXPECT_THAT(cpu_sets(), IsEmpty());
    // The client is put back in working order, because the next row needs a watchdog that accepts
    // its first write.
    std::lock_guard lock(client.mutex);
    client.state->transport.sticky_failure.reset();
    client.state->watchdog_lost = false;
  }
}

TEST_F(CpuAllocation, OnlyTheThreeOwnersMaySubmit) {
  for (const O owner : {O::BackgroundEfficiency, O::ProcessPriority, O::MemoryPriority,
                        O::ProcessList, O::AdaptiveEngineProcessFocusPriority}) {
    // The claim is planted directly under an owner that may not submit. It must still be there
    // afterwards, although the withdrawal asked to keep nothing.
    state.claims[owner][key()] = hard(0x1, owner);
    CpuAllocationBatch batch = withdraw(owner);
    ASSERT_EQ(batch.failures.size(), 1u);
    const CpuAllocationFailure& failure = batch.failures[0];
    EXPECT_EQ(failure.error,
              ControlError::failed("This owner cannot control CPU allocation policy."));
    EXPECT_EQ(failure.name, "CPU allocation");
    EXPECT_EQ(failure.label, "CPU allocation");
    // The refusal concerns the submission as a whole, so it carries process id 0 and a general
    // name instead of those of the claimed process.
    EXPECT_EQ(failure.process_id, 0u);
    EXPECT_EQ(failure.owner, owner);
    EXPECT_THAT(batch.changed_owners, IsEmpty());
    EXPECT_EQ(state.claims[owner].size(), 1u);  // nothing else happened
  }
  EXPECT_THAT(journal(), IsEmpty());
}

// The wanted mask is cut down to the system mask before it is compared or written: 0x1F0 within
// 0xFF leaves 0xF0. 0xF00 leaves nothing, which counts as cleared, and with no record to undo that
// takes no write. With a system mask of 0 there is no limit and 0x1F0 is written as it stands.
TEST_F(CpuAllocation, HardMasksAgainstTheSystemMask) {
  struct Row {
    std::uint64_t system_mask;
    std::uint64_t core_mask;
    CpuAllocationOutcome outcome;
    std::uint64_t after;
    int writes;
  };
  const Row rows[] = {
      {0xFF, 0x0F, CpuAllocationOutcome::Applied, 0x0F, 1},
      {0xFF, 0x1F0, CpuAllocationOutcome::Applied, 0xF0, 1},  // limited to the system mask
      {0xFF, 0xF00, CpuAllocationOutcome::Cleared, 0xFF, 0},  // no usable processor
      {0xFF, 0xFF, CpuAllocationOutcome::AlreadySet, 0xFF, 0},
      {0, 0x1F0, CpuAllocationOutcome::Applied, 0x1F0, 1},  // a system mask of 0 says nothing
  };
  for (const Row& row : rows) {
    state = {};
    control.system_affinity_mask = row.system_mask;
    // Set explicitly, because a process without a mask reads as the system mask, which would be 0
    // in the last row.
    control.attributes(kGame).affinity = 0xFF;
    // control.writes runs on across rows, so each row counts from here.
    const int writes = control.writes;
    auto outcome = apply(hard(row.core_mask));
    ASSERT_TRUE(outcome) << outcome.error().error.text();
    EXPECT_EQ(*outcome, row.outcome) << std::hex << row.core_mask;
    EXPECT_EQ(affinity(), row.after) << std::hex << row.core_mask;
    EXPECT_EQ(control.writes - writes, row.writes) << std::hex << row.core_mask;
    // Steady state records nothing it did not write.
    EXPECT_EQ(state.affinity_records.size(),
              row.outcome == CpuAllocationOutcome::Applied ? 1u : 0u);
    // Puts 0xFF back through the normal path, so that the applied row's journal entry is closed
    // before the next row clears the state.
    if (row.outcome == CpuAllocationOutcome::Applied)
      (void)restore_all_cpu_allocations(context, state);
  }
}

TEST_F(CpuAllocation, HardApplyRecordsThenHoldsThenClears) {
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  // The record holds the original mask, the written mask, the sequence number and the owner. The
  // sequence moves only with a write: the confirming apply below leaves it at 1, and the second
  // mask takes it to 2.
  EXPECT_EQ(state.affinity_records.begin()->second,
            (AffinityRecord{0xFF, 0x0F, 1, O::ProcessorAffinityHard}));
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));
  // commands() returns a copy. It is kept in a local because begin and entry refer into it.
  const auto sent = commands();
  const auto& begin = std::get<RecoveryCommand::Begin>(sent[0].value);
  const auto& entry = std::get<RecoveryEntry::Process>(begin.entry.value);
  EXPECT_EQ(entry.original, (ProcessValue{ProcessValue::Affinity{0xFF}}));
  EXPECT_EQ(entry.expected, (ProcessValue{ProcessValue::Affinity{0x0F}}));

  // Re-asserting what holds writes and journals nothing; the confirming owner takes the record.
  ASSERT_EQ(*apply(hard(0x0F, O::AdaptiveEngine)), CpuAllocationOutcome::AlreadySet);
  EXPECT_EQ(state.affinity_records.begin()->second,
            (AffinityRecord{0xFF, 0x0F, 1, O::AdaptiveEngine}));
  EXPECT_EQ(journal().size(), 2u);

  // A second mask extends the same record; the original stays.
  ASSERT_EQ(*apply(hard(0x03)), CpuAllocationOutcome::Applied);
  EXPECT_EQ(state.affinity_records.begin()->second,
            (AffinityRecord{0xFF, 0x03, 2, O::ProcessorAffinityHard}));

  // None of the bits in 0xF00 exist here, so the request ends the allocation: the original 0xFF is
  // written back, which is journaled with a begin and commit of its own.
  ASSERT_EQ(*apply(hard(0xF00)), CpuAllocationOutcome::Cleared);
  EXPECT_EQ(affinity(), 0xFFu);
  EXPECT_TRUE(state.affinity_records.empty());
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "begin", "commit", "begin", "commit"));
}

// The two forms do not stay on a process together. Switching undoes the earlier one first, so that
// its original is back before the other form records what it found.
TEST_F(CpuAllocation, SoftOverAnAffinityRecordWritesTheAffinityBackFirst) {
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  std::vector<std::string> order;
  control.before_call = [&](const std::string& call, std::uint32_t) {
    // Only the writing calls are noted; reads made for checks do not disturb the order.
    if (call.starts_with("Set")) order.push_back(call);
  };
  ASSERT_EQ(*apply(soft(0x05)), CpuAllocationOutcome::Applied);
  EXPECT_THAT(order, ElementsAre("SetProcessAffinityMask", "SetProcessDefaultCpuSets"));
  EXPECT_EQ(affinity(), 0xFFu);
  EXPECT_EQ(cpu_sets(), (CpuSetIds{256, 258}));
  EXPECT_TRUE(state.affinity_records.empty());
  // The sequence is 2, right after the affinity write's 1. Writing the mask back took no number.
  EXPECT_EQ(state.cpu_set_records.begin()->second,
            (CpuSetsRecord{{}, {256, 258}, 2, O::CpuSetsSoft}));

  // And back: the CPU Sets are cleared before the mask is written.
  order.clear();
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  EXPECT_THAT(order, ElementsAre("SetProcessDefaultCpuSets", "SetProcessAffinityMask"));
  EXPECT_THAT(cpu_sets(), IsEmpty());
  EXPECT_TRUE(state.cpu_set_records.empty());
}

TEST_F(CpuAllocation, FailedSwitchPutsTheEarlierFormBack) {
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  // One failure is queued, so the CPU Sets write fails while both affinity calls around it
  // succeed: 0xFF is written back first, then 0x0F is put in place again.
  control.failures["SetProcessDefaultCpuSets"] = {31};
  auto failed = apply(soft(0x05));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().error.text(), "SetProcessDefaultCpuSets failed with Windows error 31.");
  EXPECT_EQ(affinity(), 0x0Fu);
  ASSERT_EQ(state.affinity_records.size(), 1u);
  EXPECT_EQ(state.affinity_records.begin()->second.written_mask, 0x0Fu);
  EXPECT_EQ(state.affinity_records.begin()->second.original_mask, 0xFFu);
  EXPECT_TRUE(state.cpu_set_records.empty());
  EXPECT_THAT(cpu_sets(), IsEmpty());

  // When the earlier mask cannot be written again either, both failures are told.
  control.failures["SetProcessDefaultCpuSets"] = {31};
  // The 0 lets the write-back to 0xFF through, and the 5 denies the attempt to return to 0x0F. The
  // process is therefore left at its original mask, as checked below.
  control.failures["SetProcessAffinityMask"] = {0, 5};
  failed = apply(soft(0x05));
  ASSERT_FALSE(failed);
  // The inner text ends with its own full stop and the sentence around it adds another.
  EXPECT_EQ(failed.error().error.text(),
            "SetProcessDefaultCpuSets failed with Windows error 31. Previous CPU allocation state "
            "could not be restored: Windows denied CPU allocation access during "
            "SetProcessAffinityMask..");
  EXPECT_EQ(affinity(), 0xFFu);
  // The record is back, so a later pass decides again; the restore closed its journal entry.
  EXPECT_EQ(state.affinity_records.size(), 1u);
}

// A change over a record whose write and undo both fail, with the re-read failing as well: the
// calls said nothing was written, so the record and its journal entry stand as they were, a
// release writes the process's own value back, and the watchdog's walk still leads there.
TEST_F(CpuAllocation, FailedChangeOverARecordKeepsTheRecordAndItsEntry) {
  struct Row {
    const char* form;
    CpuAllocationRequest first;
    CpuAllocationRequest second;
    const char* set_call;
    const char* get_call;
    std::vector<std::uint32_t> get_codes;  // the reads before the write go through
    std::string error;
  };
  const std::string set_hard = "SetProcessAffinityMask failed with Windows error 31.";
  const std::string set_soft = "SetProcessDefaultCpuSets failed with Windows error 31.";
  const Row rows[] = {
      {"hard",
       hard(0x0F),
       hard(0x03),
       "SetProcessAffinityMask",
       "GetProcessAffinityMask",
       {0, 31},
       set_hard + " Compensation failed: " + set_hard + "."},
      {"soft",
       soft(0x0F),
       soft(0x03),
       "SetProcessDefaultCpuSets",
       "GetProcessDefaultCpuSets",
       {0, 31},
       set_soft + " Compensation failed: " + set_soft + "."},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(*apply(row.first), CpuAllocationOutcome::Applied) << row.form;
    // Copies of the records and the model's journal, to compare against after the failed change.
    const CpuAllocationState before = state;
    const std::vector<RecoveryEntry> journaled = model.journal();
    ASSERT_EQ(journaled.size(), 1u) << row.form;
    const std::uint64_t mask = affinity();
    const CpuSetIds ids = cpu_sets();
    const std::size_t seen = journal().size();

    // The two codes fail the write and then the undo. On the read side, the leading 0 lets the
    // read before the write succeed and the 31 fails the one after.
    control.failures[row.set_call] = {31, 31};
    control.failures[row.get_call] = row.get_codes;
    auto failed = apply(row.second);
    ASSERT_FALSE(failed) << row.form;
    EXPECT_EQ(failed.error().error.text(), row.error) << row.form;
    EXPECT_EQ(affinity(), mask) << row.form;
    EXPECT_EQ(cpu_sets(), ids) << row.form;
    EXPECT_EQ(state.affinity_records, before.affinity_records) << row.form;
    EXPECT_EQ(state.cpu_set_records, before.cpu_set_records) << row.form;
    // Held in a local because journal() returns a new vector on each call, and both iterators must
    // come from the same one.
    const auto words = journal();
    EXPECT_THAT(std::vector<std::string>(words.begin() + static_cast<long>(seen), words.end()),
                ElementsAre("begin", "cancel"))
        << row.form;
    // The cancel withdraws only the new intent. The entry from the first apply, which leads back
    // to the process's own value, has to survive it.
    EXPECT_EQ(model.journal(), journaled) << row.form;
    EXPECT_EQ(model.pending_count(), 0u) << row.form;

    // No claim was stored in this test. The record alone is enough for the release to write the
    // original back, which also leaves the process untouched for the next row.
    const CpuAllocationBatch released = withdraw(row.first.owner);
    EXPECT_THAT(released.changed_owners, ElementsAre(row.first.owner)) << row.form;
    EXPECT_THAT(released.failures, IsEmpty()) << row.form;
    EXPECT_EQ(affinity(), 0xFFu) << row.form;
    EXPECT_THAT(cpu_sets(), IsEmpty()) << row.form;
    EXPECT_TRUE(model.journal().empty()) << row.form;
  }
}

TEST_F(CpuAllocation, CpuSetListsCompareAsSets) {
  // Mask 0x05 asks for ids 256 and 258. The planted list has them in another order with one
  // repeated, which counts as the same set, so nothing is written.
  cpu_sets() = {258, 256, 256};
  ASSERT_EQ(*apply(soft(0x05)), CpuAllocationOutcome::AlreadySet);
  EXPECT_EQ(control.writes, 0);
  EXPECT_THAT(journal(), IsEmpty());

  // A read-back in another order with a duplicate verifies the written list.
  cpu_sets() = {};
  control.reported_cpu_sets = [](const CpuSetIds& held) {
    // held.back() below needs a non-empty list. Otherwise {257, 259} is reported as {259, 257,
    // 259}.
    if (held.empty()) return held;
    CpuSetIds reported(held.rbegin(), held.rend());
    reported.push_back(held.back());
    return reported;
  };
  ASSERT_EQ(*apply(soft(0x0A)), CpuAllocationOutcome::Applied);
  EXPECT_EQ(cpu_sets(), (CpuSetIds{257, 259}));
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));

  auto opened =
      open_process_for_control(context, target_of(kGame), true, AccessProfile::PropertyWrite);
  ASSERT_TRUE(opened);
  cpu_sets() = {3, 1, 3};
  control.reported_cpu_sets = nullptr;
  // The getter returns the list sorted and without duplicates, whatever Windows reports.
  EXPECT_EQ(*get_process_default_cpu_sets(control, *opened->handle), (CpuSetIds{1, 3}));
  // Now the list is stored as {3, 1, 3} whatever was asked for. The verified write must still
  // accept it as the wanted {1, 3}.
  control.stored_cpu_sets = [](const CpuSetIds&, const CpuSetIds&) { return CpuSetIds{3, 1, 3}; };
  EXPECT_TRUE(apply_default_cpu_sets_verified(context, *opened->handle, {1, 3, 5}, {1, 3},
                                              LeafWrite::Apply));
}

TEST_F(CpuAllocation, SoftMaskOfAbsentProcessorsClears) {
  ASSERT_EQ(*apply(soft(0x03)), CpuAllocationOutcome::Applied);
  // 0xF00 asks for processors 8 to 11, but the inventory ends at 7. No id is left, so the earlier
  // list is undone instead of a new one being written.
  ASSERT_EQ(*apply(soft(0xF00)), CpuAllocationOutcome::Cleared);
  EXPECT_THAT(cpu_sets(), IsEmpty());
  EXPECT_TRUE(state.cpu_set_records.empty());
}

TEST_F(CpuAllocation, InventoryFailureIsKeptForThePass) {
  // Four bytes after the last record are too few for another, which makes the whole inventory
  // malformed.
  system.cpu_set_records = testing::CpuSetRecordsBuilder().cpu_set(256, 0, 0).trailing(4).bytes;
  auto first = apply(soft(0x01));
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().inventory);
  EXPECT_EQ(first.error().error,
            ControlError::failed("CPU Set inventory record failed with Windows error 13."));
  const int calls = system.cpu_set_calls;
  EXPECT_EQ(calls, 1);
  auto second = apply(soft(0x01));
  // The stored failure is returned without asking Windows again, so several soft requests in one
  // pass see the same answer at the cost of one query.
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(system.cpu_set_calls, calls);
  // A Hard request never needs it.
  EXPECT_TRUE(apply(hard(0x01)));
  // The one write is the hard request's. The failed soft requests touched nothing.
  EXPECT_EQ(control.writes, 1);
}

TEST_F(CpuAllocation, InventoryRecordsParsedFromTheirBytes) {
  using B = testing::CpuSetRecordsBuilder;
  const auto bad = ControlError::failed("CPU Set inventory record failed with Windows error 13.");
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // An entry is a processor index followed by its CPU Set id. The index has to fit a 64-bit
    // mask, so 63 is kept and 64 is left out without making the inventory malformed.
    std::optional<std::vector<CpuSetEntry>> entries;  // none: malformed
  };
  const Row rows[] = {
      {"empty", {}, std::vector<CpuSetEntry>{}},
      {"group 0", B().cpu_set(256, 0, 0).cpu_set(257, 0, 63).bytes,
       std::vector<CpuSetEntry>{{0, 256}, {63, 257}}},
      {"group 1 and index 64 get no CPU Set",
       B().cpu_set(256, 1, 0).cpu_set(257, 0, 64).cpu_set(258, 0, 2).bytes,
       std::vector<CpuSetEntry>{{2, 258}}},
      {"another record type is skipped", B().record(1, 24).cpu_set(300, 0, 5).bytes,
       std::vector<CpuSetEntry>{{5, 300}}},
      {"four trailing bytes", B().cpu_set(256, 0, 0).trailing(4).bytes, std::nullopt},
      {"size below 8", B().record(0, 4).bytes, std::nullopt},
      {"a CPU Set record shorter than 32 bytes", B().record(0, 24).bytes, std::nullopt},
      {"a record past the end",
       [] {
         // A CPU Set record takes 32 bytes. Cutting the buffer to 20 leaves a record whose stated
         // size runs past the end.
         auto bytes = B().cpu_set(256, 0, 0).bytes;
         bytes.resize(20);
         return bytes;
       }(),
       std::nullopt},
  };
  for (const Row& row : rows) {
    auto parsed = parse_cpu_set_information(row.bytes);
    if (row.entries) {
      ASSERT_TRUE(parsed) << row.name;
      EXPECT_EQ(*parsed, *row.entries) << row.name;
    } else {
      ASSERT_FALSE(parsed) << row.name;
      EXPECT_EQ(parsed.error(), bad) << row.name;
    }
  }
}

TEST_F(CpuAllocation, InventoryCallsAndTheirCodes) {
  struct Row {
    std::optional<std::uint32_t> error;
    std::optional<std::uint32_t> returned;
    std::string expected;  // empty: success
  };
  const Row rows[] = {
      {std::nullopt, std::nullopt, ""},
      {5, std::nullopt, "GetSystemCpuSetInformation failed with Windows error 5."},
      {31, std::nullopt, "GetSystemCpuSetInformation failed with Windows error 31."},
      // Only what Windows says it returned is walked.
      {std::nullopt, 32, ""},
  };
  for (const Row& row : rows) {
    system.cpu_set_error = row.error;
    system.cpu_set_returned_length = row.returned;
    auto read = read_cpu_set_inventory(system);
    if (row.expected.empty()) {
      ASSERT_TRUE(read) << read.error().text();
      // The buffer holds eight records of 32 bytes. When Windows reports 32 bytes returned, only
      // the first is read, even though the rest of the buffer is filled.
      EXPECT_EQ(read->size(), row.returned ? 1u : 8u);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), ControlError::failed(row.expected));
    }
  }
  // With the error and the returned length cleared too, this is a successful query of an empty
  // inventory.
  system.cpu_set_records.clear();
  system.cpu_set_error.reset();
  system.cpu_set_returned_length.reset();
  const int calls = system.cpu_set_calls;
  EXPECT_THAT(*read_cpu_set_inventory(system), IsEmpty());
  EXPECT_EQ(system.cpu_set_calls, calls + 1);  // nothing to fill
}

TEST_F(CpuAllocation, WindowsCallsAndTheirTexts) {
  auto opened =
      open_process_for_control(context, target_of(kGame), true, AccessProfile::PropertyWrite);
  ASSERT_TRUE(opened);
  platform::ProcessHandle& handle = *opened->handle;
  struct Row {
    const char* call;
    std::vector<std::uint32_t> codes;
    ControlError expected;
  };
  const Row rows[] = {
      {"GetProcessAffinityMask",
       {5},
       ControlError::access_denied(
           "Windows denied CPU allocation access during GetProcessAffinityMask.")},
      {"SetProcessAffinityMask", {87}, ControlError::process_exited()},
      {"SetProcessDefaultCpuSets",
       {31},
       ControlError::failed("SetProcessDefaultCpuSets failed with Windows error 31.")},
      {"GetProcessDefaultCpuSets",
       {5},
       ControlError::access_denied(
           "Windows denied CPU allocation access during GetProcessDefaultCpuSets.")},
      {"GetProcessDefaultCpuSets",
       {31},
       ControlError::failed("GetProcessDefaultCpuSets failed with Windows error 31.")},
  };
  // The list is non-empty so that the rows do not depend on the shorter path for an empty list,
  // which is checked separately after the loop.
  cpu_sets() = {256};
  for (const Row& row : rows) {
    control.failures[row.call] = row.codes;
    ControlError error;
    const std::string call = row.call;
    if (call == "GetProcessAffinityMask") {
      error = get_process_affinity_mask(control, handle).error();
    } else if (call == "SetProcessAffinityMask") {
      error = set_process_affinity_mask(control, handle, 0x1).error();
    } else if (call == "SetProcessDefaultCpuSets") {
      error = set_process_default_cpu_sets(control, handle, {256}).error();
    } else {
      error = get_process_default_cpu_sets(control, handle).error();
    }
    EXPECT_EQ(error, row.expected) << row.call;
    // Drops codes that were not used up, so that none carries over into the next row or the checks
    // after the loop.
    control.failures.clear();
  }
  // No default CPU Sets: one read and nothing more.
  cpu_sets() = {};
  const int calls = control.calls["GetProcessDefaultCpuSets"];
  EXPECT_THAT(*get_process_default_cpu_sets(control, handle), IsEmpty());
  EXPECT_EQ(control.calls["GetProcessDefaultCpuSets"], calls + 1);
  EXPECT_EQ(format_affinity_mask(0xF0), "0xf0");
  EXPECT_EQ(format_cpu_set_ids({256, 257}), "[256, 257]");
  EXPECT_EQ(format_cpu_set_ids({}), "[]");
}

TEST_F(CpuAllocation, SomeoneElsesMaskIsNeverFought) {
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  // 0x3C is neither the written 0x0F nor the original 0xFF, so someone else has taken over. The
  // withdrawal then drops the record and tells the watchdog to forget the entry, but leaves the
  // mask alone.
  control.attributes(kGame).affinity = 0x3C;  // another tool
  const int writes = control.writes;
  state.claims.clear();
  CpuAllocationBatch batch = withdraw(O::ProcessorAffinityHard);  // nobody claims it any more
  EXPECT_TRUE(state.affinity_records.empty());
  EXPECT_THAT(batch.changed_owners, IsEmpty());
  EXPECT_THAT(batch.failures, IsEmpty());
  EXPECT_EQ(affinity(), 0x3Cu);
  EXPECT_EQ(control.writes, writes);
  EXPECT_EQ(journal().back(), "forget");

  // An apply over it takes that mask as the process's own.
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::AlreadySet);
  // Changed from outside once more while the record still says 0x0F was written. The next apply
  // sees the difference and starts over with 0x30 as the original, instead of keeping the one it
  // had.
  control.attributes(kGame).affinity = 0x30;
  ASSERT_EQ(*apply(hard(0x03)), CpuAllocationOutcome::Applied);
  EXPECT_EQ(state.affinity_records.begin()->second.original_mask, 0x30u);
  const auto sent = commands();
  // The last apply sent a begin and a commit, so its begin is the second command from the end.
  const auto& begin = std::get<RecoveryCommand::Begin>(sent[sent.size() - 2].value);
  EXPECT_EQ(std::get<RecoveryEntry::Process>(begin.entry.value).original,
            (ProcessValue{ProcessValue::Affinity{0x30}}));
}

TEST_F(CpuAllocation, ProcessThatAlreadyHasItsOriginalWritesNothing) {
  ASSERT_EQ(*apply(soft(0x03)), CpuAllocationOutcome::Applied);
  // The original was an empty list, so the process is already back where a restore would bring it.
  // The record can be settled without a write, and no owner is reported as changed.
  cpu_sets() = {};
  const int writes = control.writes;
  CpuAllocationBatch batch;
  // Called directly, with no claim stored, so the only thing left to decide is the restore.
  EXPECT_TRUE(rearbitrate_cpu_allocation(context, state, key(), batch));
  EXPECT_THAT(batch.changed_owners, IsEmpty());
  EXPECT_EQ(control.writes, writes);
}

TEST_F(CpuAllocation, ExitedProcessIsForgottenWithoutAFailure) {
  claim_and_apply(hard(0x0F));
  // The claim and the record are still there when the process goes. The withdrawal finds nothing
  // to write to and treats that as settled: no failure, no changed owner and no retry.
  processes.exit(kGame);
  CpuAllocationBatch batch = withdraw(O::ProcessorAffinityHard);
  EXPECT_THAT(batch.failures, IsEmpty());
  EXPECT_THAT(batch.changed_owners, IsEmpty());
  EXPECT_TRUE(state.affinity_records.empty());
  EXPECT_TRUE(state.pending.empty());
  const auto sent = commands();
  // The exited process's journal entry is closed by a forget command that names both the process
  // and the property, here affinity.
  const auto& forget = std::get<RecoveryCommand::ForgetProcess>(sent.back().value);
  EXPECT_EQ(forget.process_id, kGame);
  EXPECT_EQ(forget.value.property(), ProcessProperty::affinity);
}

TEST_F(CpuAllocation, DeniedRestoreStaysAndIsQueuedAgain) {
  claim_and_apply(soft(0x03, O::AdaptiveEngine));
  // The restore reads the current list before it writes, so denying the read is enough to stop it.
  // The record has to stay, as it is what still knows the original.
  control.failures["GetProcessDefaultCpuSets"] = {5};
  CpuAllocationBatch batch = withdraw(O::AdaptiveEngine);
  ASSERT_EQ(batch.failures.size(), 1u);
  EXPECT_EQ(batch.failures[0].label, "CPU Sets (Soft)");
  EXPECT_EQ(batch.failures[0].owner, O::AdaptiveEngine);
  EXPECT_EQ(batch.failures[0].name, "game.exe");
  EXPECT_EQ(state.cpu_set_records.size(), 1u);
  EXPECT_EQ(state.pending.at(key()),
            (PendingCpuAllocation{Kind::RestoreAgain, std::nullopt, 0, O::AdaptiveEngine}));
  EXPECT_TRUE(cpu_allocation_holds_work(state));
}

TEST_F(CpuAllocation, EarlierInstanceOfTheProcessIdIsPurged) {
  ASSERT_EQ(*apply(hard(0x0F)), CpuAllocationOutcome::Applied);
  const std::uint64_t old_creation = processes.find(kGame)->creation_time;
  processes.exit(kGame);
  // The same process id with another creation time is another process. Its predecessor's record
  // must not be used to restore it, and the mask recorded there says nothing about it.
  processes.add(kGame, "game.exe", "C:\\Games\\game.exe").creation_time = old_creation + 50;
  ASSERT_EQ(*apply(soft(0x01)), CpuAllocationOutcome::Applied);
  EXPECT_TRUE(state.affinity_records.empty());
  EXPECT_EQ(state.cpu_set_records.size(), 1u);
  const auto sent = commands();
  // Commands 0 and 1 are the first apply's begin and commit. The forget for the old instance comes
  // next, ahead of the new one's begin.
  const auto& forget = std::get<RecoveryCommand::ForgetProcess>(sent[2].value);
  EXPECT_EQ(forget.creation_time, old_creation);
}

TEST_F(CpuAllocation, RestoreAllUndoesTheLatestWriteFirst) {
  processes.add(5000, "tool.exe", "C:\\Tools\\tool.exe");
  processes.add(6000, "denied.exe", "C:\\Tools\\denied.exe");
  // Setting the numbers by hand makes the restore order differ from the order of the calls:
  // process 5000 gets 5, the game 9 and process 6000 gets 7. Undoing the latest first means the
  // game, then 6000, then 5000.
  state.next_sequence = 5;
  ASSERT_EQ(*apply(hard(0x0F, O::ProcessorAffinityHard, 5000)), CpuAllocationOutcome::Applied);
  state.next_sequence = 9;
  ASSERT_EQ(*apply(soft(0x03, O::CpuSetsSoft, kGame)), CpuAllocationOutcome::Applied);
  state.next_sequence = 7;
  ASSERT_EQ(*apply(hard(0x01, O::AdaptiveEngine, 6000)), CpuAllocationOutcome::Applied);
  state.claims[O::CpuSetsSoft][key()] = soft(0x03);
  state.pending[key()] = {};

  std::vector<std::uint32_t> order;
  control.before_call = [&](const std::string& call, std::uint32_t pid) {
    if (call.starts_with("Set")) order.push_back(pid);
    // Queued just as the read for 6000 starts, so the denial hits that process and no other. Its
    // restore stops before any write, which is why 6000 is missing from the order below.
    if (pid == 6000 && call == "GetProcessAffinityMask") control.failures[call] = {5};
  };
  auto restored = restore_all_cpu_allocations(context, state);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message,
            "Processor Affinity (Hard) denied.exe (6000): Windows denied CPU allocation access "
            "during GetProcessAffinityMask.");
  EXPECT_THAT(order, ElementsAre(kGame, 5000u));
  EXPECT_TRUE(state.claims.empty());
  EXPECT_TRUE(state.pending.empty());
  // The denied process keeps its record, while claims and pending entries are gone for all of
  // them.
  EXPECT_EQ(state.affinity_records.size(), 1u);  // the failed one stays
  EXPECT_EQ(affinity(5000), 0xFFu);
  EXPECT_THAT(cpu_sets(), IsEmpty());
}

// Every outcome of the journaled leaf write, on one process whose mask starts at `prior`.
TEST_F(CpuAllocation, VerifiedWriteFlagMatrix) {
  struct Row {
    const char* name;
    std::uint64_t prior;
    std::uint64_t next;
    // Apply writes over the process's own value, ApplyOverRecord over a value an earlier entry
    // already covers, and Restore puts an original back. This decides how the journal ends when
    // the undo fails too: with codes 31, 31 Apply commits its entry, while the other two cancel
    // theirs.
    LeafWrite mode;
    // Codes are used one per call, the write first and the undo second. An empty list succeeds
    // throughout, and {0, 31} lets the write through and fails the undo.
    std::vector<std::uint32_t> set_codes;
    std::vector<std::uint32_t> get_codes;
    const char* refuse;  // a journal command the watchdog refuses once
    bool misread;        // the first write stores something else
    std::string error;   // empty: success
    // The flags describe what is left after a failure. The first says the new value may still be
    // on the process, the second that the intent was withdrawn after a failed commit, and the
    // third, seen only for a restore, that the value was written and stays without a commit.
    bool may_remain, withdraw, uncommitted;
    std::vector<std::string> words;
    // The real mask at the end. It can still be the prior one while may_remain is true, because
    // that flag goes by what the calls reported.
    std::uint64_t after;
  };
  const std::string commit_failure = "Crash recovery commit failed: refused by the test";
  const std::string set31 = "SetProcessAffinityMask failed with Windows error 31.";
  const Row rows[] = {
      {"success",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {},
       {},
       nullptr,
       false,
       "",
       false,
       false,
       false,
       {"begin", "commit"},
       0x0F},
      {"begin refused",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {},
       {},
       "begin",
       false,
       "refused by the test",
       false,
       false,
       false,
       {"begin"},
       0xFF},
      {"write fails",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {31},
       {},
       nullptr,
       false,
       set31,
       false,
       false,
       false,
       {"begin", "cancel"},
       0xFF},
      {"verification mismatch",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {},
       {},
       nullptr,
       true,
       "Processor Affinity (Hard) verification returned 0xe, expected 0xf.",
       false,
       false,
       false,
       {"begin", "cancel"},
       0xFF},
      {"write and compensation fail",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {31, 31},
       {},
       nullptr,
       false,
       set31 + " Compensation failed: " + set31 + ".",
       true,
       false,
       false,
       {"begin", "commit"},
       0xFF},
      {"restore: write and compensation fail",
       0x0F,
       0xFF,
       LeafWrite::Restore,
       {31, 31},
       {},
       nullptr,
       false,
       set31 + " Compensation failed: " + set31 + ".",
       true,
       false,
       false,
       {"begin", "cancel"},
       0x0F},
      {"over a record: nothing changed",
       0x0F,
       0x03,
       LeafWrite::ApplyOverRecord,
       {31, 31},
       {},
       nullptr,
       false,
       set31 + " Compensation failed: " + set31 + ".",
       false,
       false,
       false,
       {"begin", "cancel"},
       0x0F},
      {"over a record: the new mask may stay",
       0x0F,
       0x03,
       LeafWrite::ApplyOverRecord,
       {0, 31},
       {31},
       nullptr,
       false,
       "GetProcessAffinityMask failed with Windows error 31. Compensation failed: " + set31 + ".",
       true,
       false,
       false,
       {"begin", "commit"},
       0x03},
      {"over a record: nothing changed as far as the calls tell",
       0x0F,
       0x03,
       LeafWrite::ApplyOverRecord,
       {31, 31},
       {31},
       nullptr,
       false,
       set31 + " Compensation failed: " + set31 + ".",
       false,
       false,
       false,
       {"begin", "cancel"},
       0x0F},
      // A process that is gone took the change with it: nothing stays journaled for it.
      {"both gone",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {87, 87},
       {},
       nullptr,
       false,
       "Process exited.",
       false,
       false,
       false,
       {"begin", "cancel"},
       0xFF},
      // The undone intent is withdrawn by its id, so earlier entries of the key stay.
      {"commit fails",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {},
       {},
       "commit",
       false,
       commit_failure,
       false,
       true,
       false,
       {"begin", "commit", "cancel"},
       0xFF},
      {"restore: commit fails",
       0x0F,
       0xFF,
       LeafWrite::Restore,
       {},
       {},
       "commit",
       false,
       commit_failure,
       false,
       true,
       true,
       {"begin", "commit", "cancel"},
       0xFF},
      {"commit and compensation fail",
       0xFF,
       0x0F,
       LeafWrite::Apply,
       {0, 31},
       {},
       "commit",
       false,
       commit_failure + " Compensation failed: " + set31 + ".",
       true,
       false,
       false,
       {"begin", "commit"},
       0x0F},
      // The undo was written but not read back: the calls put the earlier mask in place.
      {"over a record: commit fails, the undo is not read back",
       0x0F,
       0x03,
       LeafWrite::ApplyOverRecord,
       {},
       {0, 31, 31},
       "commit",
       false,
       commit_failure + " Compensation failed: GetProcessAffinityMask failed with Windows error "
                        "31..",
       false,
       true,
       false,
       {"begin", "commit", "cancel"},
       0x0F},
  };
  for (const Row& row : rows) {
    const std::size_t seen = journal().size();
    // Planted directly, so each row starts from its own mask whatever the row before left behind.
    control.attributes(kGame).affinity = row.prior;
    control.failures["SetProcessAffinityMask"] = row.set_codes;
    control.failures["GetProcessAffinityMask"] = row.get_codes;
    bool misread = row.misread;
    control.stored_affinity = [&misread](std::uint64_t, std::uint64_t wanted) {
      // Only the first write is stored wrongly: 0x0F becomes 0x0E, which the read-back reports as
      // 0xe. The exchange turns the fault off, so the undo is stored as asked and can bring back
      // 0xFF.
      return std::exchange(misread, false) ? wanted - 1 : wanted;
    };
    if (row.refuse) script.refuse(row.refuse);
    auto opened =
        open_process_for_control(context, target_of(kGame), true, AccessProfile::PropertyWrite);
    ASSERT_TRUE(opened);
    auto written =
        apply_affinity_mask_verified(context, *opened->handle, row.prior, row.next, row.mode);
    if (row.error.empty()) {
      EXPECT_TRUE(written) << row.name;
    } else {
      ASSERT_FALSE(written) << row.name;
      const LeafWriteFailure& f = written.error();
      EXPECT_EQ(f.error.text(), row.error) << row.name;
      EXPECT_EQ(f.change_may_remain, row.may_remain) << row.name;
      EXPECT_EQ(f.withdraw_journal_entry, row.withdraw) << row.name;
      EXPECT_EQ(f.written_but_uncommitted, row.uncommitted) << row.name;
    }
    const auto words = journal();
    // The journal runs on across rows, so only the words added since this row began are compared.
    EXPECT_EQ(std::vector<std::string>(words.begin() + static_cast<long>(seen), words.end()),
              row.words)
        << row.name;
    EXPECT_EQ(affinity(), row.after) << row.name;
    control.failures.clear();
    // The hook refers to misread, which ends with this pass of the loop, so it must not stay
    // installed.
    control.stored_affinity = nullptr;
  }
}

}  // namespace
}  // namespace quellmark
