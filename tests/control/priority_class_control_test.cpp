/*
 * Follows a priority class change from a submitted claim through arbitration, write and journal to
 * release, retry and full restore, using faked processes and control calls. Claims are kept per
 * owner, the winning one sets the process's class, and a record remembers the class from before
 * the first change so that it can be put back. The tests compare the live class, the claims, the
 * records and the journal, because a change or a failure has to leave all four in agreement.
 * Failures come from queued error codes or a hook on the stored value, and time is passed in, so
 * retry deadlines can be checked exactly.
 */
#include "control/priority_class_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "control/control_fixture.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using O = ControlOwner;
using I = PriorityClassIndex;

// These raw values do not sort by priority: kBelow is 0x4000 and kIdle 0x40, yet both rank under
// kNormal at 0x20. Error texts print them in decimal, so 0x20 shows as 32.
constexpr std::uint32_t kNormal = 0x20, kBelow = 0x4000, kIdle = 0x40, kAbove = 0x8000;
// A fixed moment instead of the real clock, so that deadlines can be compared for equality.
const auto kStart = ControlClock::time_point{} + std::chrono::hours(1);

class PriorityClassControl : public ::testing::Test, public ControlFixture {
 protected:
  // The answer to each recovery command is a parameter so that a derived fixture can refuse some
  // of them; by default all are accepted.
  explicit PriorityClassControl(testing::LoopbackWatchdog::Answer answer =
                                    [](const RecoveryCommand&) { return std::string("ok"); })
      : ControlFixture(std::move(answer)) {
    add_game();
  }

  // The target is looked up when the request is built, so after an id is reused it names the new
  // instance.
  PriorityClassRequest request(I index, O owner = O::ProcessPriority,
                               BoundMode mode = BoundMode::Exact, std::uint32_t pid = 4312) {
    return {target_of(pid), index, mode, owner};
  }
  ControlResult<ApplyOutcome> submit(I index, O owner = O::ProcessPriority,
                                     std::uint32_t pid = 4312) {
    return submit_automatic_priority_claim(context, state,
                                           request(index, owner, BoundMode::Exact, pid), true);
  }
  std::uint32_t priority(std::uint32_t pid = 4312) {
    return control.attributes(pid).priority_class;
  }
  // Matches on the process id alone and returns null when there is no record. The pointer leads
  // into the record container, so look it up again after anything that files or drops records.
  const AppliedValueRecord* record(std::uint32_t pid = 4312) {
    for (const auto& [key, value] : state.priority_class.records) {
      if (key.process_id == pid) return &value;
    }
    return nullptr;
  }

  PriorityEfficiencyState state;
};

TEST_F(PriorityClassControl, AppliesOnceAndIsSilentWhileTheValueHolds) {
  ASSERT_EQ(*submit(I::BelowNormal), ApplyOutcome::Applied);
  EXPECT_EQ(priority(), kBelow);
  ASSERT_TRUE(record());
  // Sequence 1, original 0x20, written 0x4000. A restore needs both classes: the original to write
  // back, and the written one to tell whether the process still has our value.
  EXPECT_EQ(*record(), (AppliedValueRecord{1, kNormal, kBelow, O::ProcessPriority}));
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));

  // The write count is compared as well as the outcome, since a repeated write of the same class
  // would leave the priority looking just as it should.
  const int writes = control.writes;
  EXPECT_EQ(*submit(I::BelowNormal), ApplyOutcome::AlreadySet);
  EXPECT_EQ(control.writes, writes);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));

  // An empty keep set gives up every claim of this owner.
  ClaimReleaseReport report =
      release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(priority(), kNormal);
  EXPECT_FALSE(record());
  EXPECT_TRUE(state.priority_claims.empty());
}

TEST_F(PriorityClassControl, AlreadySetWithoutRecordKeepsNothing) {
  // The process already runs at normal, so there is no change to undo later, and neither a record
  // nor a journal entry is made.
  EXPECT_EQ(*submit(I::Normal), ApplyOutcome::AlreadySet);
  EXPECT_FALSE(record());
  EXPECT_TRUE(journal().empty());
  EXPECT_EQ(control.writes, 0);
}

TEST_F(PriorityClassControl, PrecedenceDecidesWhoseClaimIsInForce) {
  EXPECT_EQ(*submit(I::Idle, O::BackgroundEfficiency), ApplyOutcome::Applied);
  // Superseded does not mean discarded. The claim stays on file and comes into force below, once
  // BackgroundEfficiency lets go.
  EXPECT_EQ(*submit(I::AboveNormal, O::ProcessPriority), ApplyOutcome::Superseded);
  EXPECT_EQ(priority(), kIdle);

  ClaimReleaseReport report =
      release_priority_claims_of_owner(context, state, O::BackgroundEfficiency, {}, kStart);
  EXPECT_TRUE(report.failures.empty());
  // The release counts although the class moves on to the next claim and not back to the original:
  // the value in force was the releasing owner's.
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(priority(), kAbove);
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->original, kNormal);
  EXPECT_EQ(record()->owner, O::ProcessPriority);
  EXPECT_EQ(owner_held_process_list(state, O::ProcessPriority),
            std::vector<std::string>{"game.exe"});

  // The focus owner beats the engine, which beats the pass, whatever they ask for.
  EXPECT_EQ(*submit(I::BelowNormal, O::AdaptiveEngine), ApplyOutcome::Applied);
  EXPECT_EQ(*submit(I::High, O::AdaptiveEngineProcessFocusPriority), ApplyOutcome::Applied);
  EXPECT_EQ(*submit(I::Idle, O::AdaptiveEngine), ApplyOutcome::Superseded);
  EXPECT_EQ(priority(), 0x80u);
  // The class has gone 0x20, 0x40, 0x8000, 0x4000, 0x80 by now. Were the original refreshed at
  // each takeover, the restore below would stop at some other owner's class and not reach normal.
  EXPECT_EQ(record()->original, kNormal);

  EXPECT_FALSE(restore_all_priority_efficiency(context, state));
  EXPECT_EQ(priority(), kNormal);
  EXPECT_TRUE(state.priority_claims.empty());
}

TEST_F(PriorityClassControl, ReleaseKeepsTheClaimsOfKeptProcesses) {
  processes.add(5000, "tool.exe", "C:\\Tools\\tool.exe");
  processes.add(5001, "other.exe", "C:\\Tools\\other.exe");
  ASSERT_EQ(*submit(I::Idle, O::ProcessPriority, 4312), ApplyOutcome::Applied);
  ASSERT_EQ(*submit(I::Idle, O::ProcessPriority, 5000), ApplyOutcome::Applied);
  ASSERT_EQ(*submit(I::Idle, O::ProcessPriority, 5001), ApplyOutcome::Applied);
  // Another owner's claim on a released process takes over instead of the original.
  ASSERT_EQ(*submit(I::BelowNormal, O::AdaptiveEngine, 5001), ApplyOutcome::Applied);

  const std::set<ProcessClaimKey> keep = {process_claim_key(target_of(5000))};
  ClaimReleaseReport report =
      release_priority_claims_of_owner(context, state, O::ProcessPriority, keep, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.released, 1u);  // only 4312 was still the pass's own change
  EXPECT_EQ(priority(4312), kNormal);
  EXPECT_EQ(priority(5000), kIdle);
  EXPECT_EQ(priority(5001), kBelow);
  // The claim on 5001 is gone too, although its release was not counted, because the engine's
  // class was already in force there.
  EXPECT_EQ(owner_claim_keys(state.priority_claims, O::ProcessPriority), keep);
  EXPECT_EQ(owner_held_process_list(state, O::ProcessPriority),
            std::vector<std::string>{"tool.exe"});

  // Keeping a key the owner no longer claims does not keep the others.
  const std::set<ProcessClaimKey> unrelated = {process_claim_key(target_of(4312))};
  report = release_priority_claims_of_owner(context, state, O::ProcessPriority, unrelated, kStart);
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(priority(5000), kNormal);
  EXPECT_TRUE(owner_claim_keys(state.priority_claims, O::ProcessPriority).empty());
}

// The pass reuses what an owner holds while the holding revision stands still, so every step
// that changes a holding must move the revision, and a steady reassertion must not.
TEST_F(PriorityClassControl, TheHoldingRevisionMovesWheneverAHoldingChanges) {
  constexpr std::uint32_t kToolPid = 5000;
  add_game(kToolPid);
  // One action and whether it has to move the revision. The steps share one state, so each relies
  // on what the earlier ones left and their order matters.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool moves;
  };
  const std::vector<Step> steps = {
      {"first claim", [&] { (void)submit(I::BelowNormal); }, true},
      {"same claim again", [&] { (void)submit(I::BelowNormal); }, false},
      {"second process", [&] { (void)submit(I::BelowNormal, O::ProcessPriority, kToolPid); },
       true},
      {"engine takes over", [&] { (void)submit(I::Idle, O::AdaptiveEngine); }, true},
      {"engine again", [&] { (void)submit(I::Idle, O::AdaptiveEngine); }, false},
      {"engine lets go",
       [&] {
         (void)release_priority_claims_of_owner(context, state, O::AdaptiveEngine, {}, kStart);
       },
       true},
      {"pass lets go",
       [&] {
         (void)release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, kStart);
       },
       true},
  };
  // Takes the names and process count of both owners used in the steps, since a takeover changes
  // two holdings at once: the engine gains 4312 and ProcessPriority loses it.
  auto holdings = [&] {
    std::vector<std::pair<std::vector<std::string_view>, std::size_t>> all;
    for (O owner : {O::ProcessPriority, O::AdaptiveEngine}) {
      OwnerHolding holding = owner_holding(state, owner);
      all.emplace_back(std::move(holding.names), holding.processes);
    }
    return all;
  };
  auto revision = holding_revision(state);
  auto held = holdings();
  for (const Step& step : steps) {
    step.act();
    const auto now_revision = holding_revision(state);
    const auto now_held = holdings();
    EXPECT_EQ(now_revision != revision, step.moves) << step.what;
    // The contents are compared only when the revision stood still. That is the case in which a
    // caller would reuse what it has, so names and counts must then be the same.
    if (now_revision == revision) {
      EXPECT_EQ(now_held, held) << step.what;
    }
    revision = now_revision;
    held = now_held;
  }
}

TEST_F(PriorityClassControl, OnlyClaimingOwnersMaySubmit) {
  // The refusal comes before anything is filed, so the claims stay empty, and a release for an
  // owner without claims simply counts 0.
  auto refused = submit(I::Idle, O::IoPriority);
  EXPECT_EQ(refused.error(),
            ControlError::failed("This owner cannot submit automatic Process Priority claims."));
  EXPECT_TRUE(state.priority_claims.empty());
  EXPECT_EQ(
      release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, kStart).released,
      0u);
}

TEST_F(PriorityClassControl, FailedApplyPutsThePreviousClaimBack) {
  ASSERT_TRUE(submit(I::BelowNormal));
  // Each queued code is used up by one call, so just the next SetPriorityClass fails, here with 5,
  // the Windows code for access denied. Later calls succeed again.
  control.failures["SetPriorityClass"] = {5};
  EXPECT_EQ(submit(I::Idle).error(), ControlError::access_denied());
  // The claim has to go back to BelowNormal along with the failure. If Idle stayed on file, the
  // claims would name a class the process never got, while the live value and the record still say
  // 0x4000.
  EXPECT_EQ(state.priority_claims[O::ProcessPriority].begin()->second.priority_class,
            I::BelowNormal);
  EXPECT_EQ(priority(), kBelow);
  EXPECT_EQ(record()->written, kBelow);
}

TEST_F(PriorityClassControl, AFirstClaimWhoseApplyFailsIsNotKept) {
  control.failures["SetPriorityClass"] = {5};
  EXPECT_EQ(submit(I::Idle).error(), ControlError::access_denied());
  // There is no earlier claim to go back to here, so the new one is removed altogether.
  EXPECT_TRUE(state.priority_claims.empty());
  EXPECT_FALSE(record());
}

// The steady state of a pass: the same claim again, with the pass's key and what its cycle saw.
// The claim and the record stay the very entries they were, and the open asks nothing the
// cycle knew.
TEST_F(PriorityClassControl, AHeldClaimIsReassertedInPlace) {
  ASSERT_EQ(*submit(I::BelowNormal), ApplyOutcome::Applied);
  const PriorityClassRequest again = request(I::BelowNormal);
  const ProcessClaimKey key = process_claim_key(again.target);
  // What the pass's cycle has already learned about the process. Handing it over is what spares
  // the five queries checked below.
  ObservedInstance observed;
  observed.session_id = 1;
  observed.marks = {true, true};
  // Addresses are kept, not copies: erasing and filing an equal entry again would satisfy a
  // comparison by value, but it is not a reassertion in place.
  const auto* claim_before = &state.priority_claims.at(O::ProcessPriority).at(key);
  const AppliedValueRecord* record_before = record();
  // Drops the counts of the first submission and its setup, so that the checks below see the
  // reassertion alone.
  processes.calls.clear();
  EXPECT_EQ(*submit_automatic_priority_claim(context, state, again, true, {&key, &observed}),
            ApplyOutcome::AlreadySet);
  EXPECT_EQ(&state.priority_claims.at(O::ProcessPriority).at(key), claim_before);
  EXPECT_EQ(record(), record_before);
  EXPECT_EQ(*record(), (AppliedValueRecord{1, kNormal, kBelow, O::ProcessPriority}));
  for (const char* call :
       {"image_path", "session_id", "is_critical", "protection_level", "granted_access"}) {
    EXPECT_EQ(processes.calls.count(call), 0u) << call;
  }
  // The process itself is still opened, exactly once; only the questions about it are saved.
  EXPECT_EQ(processes.calls["open_process"], 1);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));
}

// A pass finds its candidates' claims in one walk; whether the owner holds anything else decides
// whether its release has work. Candidates that share a key share the claim.
TEST_F(PriorityClassControl, OwnerClaimsAreFoundForTheCandidatesInOneWalk) {
  add_game(4400);
  ASSERT_TRUE(submit(I::BelowNormal, O::ProcessPriority, 4312));
  ASSERT_TRUE(submit(I::BelowNormal, O::ProcessPriority, 4400));
  const ProcessClaimKey game = process_claim_key(target_of(4312));
  const ProcessClaimKey other = process_claim_key(target_of(4400));
  const ProcessClaimKey absent{"c:\\games\\game.exe", 1, 4500};
  // Pairs each key with its place in the caller's list and then sorts by key, which the single
  // walk relies on. The results come back by the paired index, so positions[i] belongs to keys[i]
  // whatever the sorting did.
  auto find = [&](std::vector<const ProcessClaimKey*> keys) {
    std::vector<std::pair<ClaimKeyView, std::size_t>> keyed;
    for (std::size_t i = 0; i < keys.size(); ++i)
      keyed.emplace_back(claim_key_view(*keys[i]), i);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return ProcessKeyLess{}(a.first, b.first); });
    return find_owner_claims(state, O::ProcessPriority, keyed, keys.size());
  };

  OwnerClaimsFound found = find({&other, &game, &game, &absent});
  // The owner's two claims, on 4312 and 4400, are both among the candidates, so a release would
  // have nothing to do.
  EXPECT_FALSE(found.others);
  ASSERT_EQ(found.positions.size(), 4u);
  ASSERT_TRUE(found.positions[0] && found.positions[1] && found.positions[2]);
  EXPECT_EQ((*found.positions[0])->first, other);
  EXPECT_EQ((*found.positions[1])->first, game);
  // The two entries for 4312 must yield one and the same claim position, not just equal keys.
  EXPECT_EQ(*found.positions[1], *found.positions[2]);
  // An empty position means that the owner holds no claim under this key.
  EXPECT_FALSE(found.positions[3]);

  found = find({&game, &absent});
  EXPECT_TRUE(found.others) << "the claim on 4400 is not among them";
  EXPECT_FALSE(find({}).positions.size());
  // With no candidates, both claims count as others, so the pass still has to release them. An
  // owner without claims, as on the next line, has none.
  EXPECT_TRUE(find({}).others);
  EXPECT_FALSE(find_owner_claims(state, O::BackgroundEfficiency, {}, 0).others);

  // Submitting through a found position is the same as submitting without it.
  found = find({&game});
  EXPECT_EQ(*submit_automatic_priority_claim(context, state, request(I::Idle), true, {},
                                             found.positions[0]),
            ApplyOutcome::Applied);
  EXPECT_EQ(priority(4312), kIdle);
  EXPECT_EQ(state.priority_claims.at(O::ProcessPriority).at(game).priority_class, I::Idle);
}

// A pass finds its candidates' claims, releases the claims it no longer wants and then submits
// in its own order, inserting the claims it did not hold: every submission given a position
// found before those changes still reaches its own process's claim.
TEST_F(PriorityClassControl, PositionsFoundBeforeReleasesAndInsertsReachTheirOwnClaims) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> held;        // claimed before the pass
    std::vector<std::uint32_t> candidates;  // in the pass's order
  };
  std::vector<std::uint32_t> many_released;
  for (std::uint32_t pid = 2000; pid < 2020; ++pid)
    many_released.push_back(pid);
  // Ids 2000 to 2019 are candidates in no case, so 20 of these 22 claims are released, and all 20
  // sort ahead of 3000 and 4000, whose positions were found before.
  many_released.insert(many_released.end(), {3000, 4000});
  const std::vector<Case> cases = {
      {"a new claim goes in before the found ones", {3000, 4000}, {1500, 3000, 4000}},
      {"new claims between and after", {3000, 4000}, {4000, 3500, 1500, 4500, 3000}},
      {"released claims packed away before the found ones", many_released, {4000, 3000}},
      {"released, then new ones in front", many_released, {1500, 4000, 1600, 3000}},
  };
  for (const Case& c : cases) {
    // Claims and records start afresh in each case, but the processes are shared. That is why a
    // process is added only if it is not there yet, and why each case ends with a full restore.
    PriorityEfficiencyState pass;
    for (std::uint32_t pid : c.held) {
      if (!processes.find(pid)) add_game(pid);
      ASSERT_TRUE(submit_automatic_priority_claim(
          context, pass, request(I::BelowNormal, O::ProcessPriority, BoundMode::Exact, pid), true))
          << c.name;
    }
    std::vector<ProcessClaimKey> keys;
    for (std::uint32_t pid : c.candidates) {
      if (!processes.find(pid)) add_game(pid);
      keys.push_back(process_claim_key(target_of(pid)));
    }
    std::vector<std::pair<ClaimKeyView, std::size_t>> keyed;
    for (std::size_t i = 0; i < keys.size(); ++i)
      keyed.emplace_back(claim_key_view(keys[i]), i);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return ProcessKeyLess{}(a.first, b.first); });
    // Positions are taken here, ahead of the release and the insertions, and are deliberately not
    // looked up again.
    const OwnerClaimsFound found = find_owner_claims(pass, O::ProcessPriority, keyed, keys.size());
    // The first two cases hold only claims that are also candidates and skip the release; the last
    // two hold ids 2000 to 2019 as well and go through it.
    if (found.others) {
      std::vector<ClaimKeyView> wanted;
      for (const auto& [key, index] : keyed)
        wanted.push_back(key);
      // The keep set is built from keys put in order first.
      sort_claim_keys(wanted);
      (void)release_priority_claims_of_owner(context, pass, O::ProcessPriority,
                                             ClaimKeySet(wanted), kStart);
    }
    // Submissions follow the pass's order, not key order. In the second case 3000 was the first of
    // two claims when found, but by its turn 1500 has been inserted ahead of it, so its old
    // position no longer fits.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::uint32_t pid = c.candidates[i];
      EXPECT_TRUE(submit_automatic_priority_claim(
          context, pass, request(I::Idle, O::ProcessPriority, BoundMode::Exact, pid), true,
          {&keys[i], nullptr}, found.positions[i]))
          << c.name << " " << pid;
    }
    const OwnerPriorityClaims& claims = pass.priority_claims.at(O::ProcessPriority);
    EXPECT_EQ(claims.size(), c.candidates.size()) << c.name;
    for (const auto& [key, claim] : claims) {
      // A position that led to a neighbour would leave a claim whose target differs from the key
      // it is filed under. The size check above catches lost and doubled claims.
      EXPECT_EQ(claim.target.process_id, key.process_id) << c.name;
      EXPECT_EQ(claim.priority_class, I::Idle) << c.name << " " << key.process_id;
    }
    for (std::uint32_t pid : c.candidates)
      EXPECT_EQ(priority(pid), kIdle) << c.name << " " << pid;
    for (std::uint32_t pid : c.held) {
      if (std::find(c.candidates.begin(), c.candidates.end(), pid) == c.candidates.end()) {
        // Claims that were held but are not wanted must have had their original class written
        // back, not merely been dropped.
        EXPECT_EQ(priority(pid), kNormal) << c.name << " " << pid << " was released";
      }
    }
    ASSERT_FALSE(restore_all_priority_efficiency(context, pass)) << c.name;
  }
}

// A pass finds its candidates' records in one walk before the applies; an apply takes the
// hint only while the records stand as they were, so a record filed in between (which moves
// the others in their array) never makes an apply read or change another process's record.
TEST_F(PriorityClassControl, RecordHintsHoldOnlyWhileTheRecordsStand) {
  // 7000 gets no record before the hints are taken, and 1000 is there to be filed ahead of the
  // others later.
  for (std::uint32_t pid : {5000u, 6000u, 7000u, 1000u})
    add_game(pid);
  for (std::uint32_t pid : {4312u, 5000u, 6000u})
    ASSERT_TRUE(submit(I::BelowNormal, O::ProcessPriority, pid));
  // 6000 exits and its id comes back: the earlier instance's record is left to purge.
  processes.exit(6000);
  processes.add(6000, "game.exe", "C:\\Games\\game.exe").creation_time += 77;

  const std::vector<std::uint32_t> candidates = {4312, 5000, 6000, 7000};
  std::vector<ProcessClaimKey> keys;
  std::vector<std::pair<ClaimKeyView, std::size_t>> keyed;
  for (std::uint32_t pid : candidates)
    keys.push_back(process_claim_key(target_of(pid)));
  for (std::size_t i = 0; i < keys.size(); ++i)
    keyed.emplace_back(claim_key_view(keys[i]), i);
  AppliedRecords& records = state.priority_class.records;
  const std::vector<RecordHint> hints = find_records_of(records, keyed, keys.size());
  ASSERT_EQ(hints.size(), 4u);
  // A hint has three forms: a position is the process's own record, the end position says that the
  // id has none, and an empty one says that an earlier instance's record is in the way and the
  // hint cannot stand in for a lookup.
  ASSERT_TRUE(hints[0].own && *hints[0].own != records.end());
  EXPECT_EQ((*hints[0].own)->first.process_id, 4312u);
  ASSERT_TRUE(hints[1].own && *hints[1].own != records.end());
  EXPECT_EQ((*hints[1].own)->first.process_id, 5000u);
  EXPECT_FALSE(hints[2].own) << "an earlier instance's record is there to purge";
  ASSERT_TRUE(hints[3].own);
  EXPECT_EQ(*hints[3].own, records.end()) << "no record for the id";

  // While nothing changed, a hinted apply does what an unhinted one does.
  auto hinted = [&](std::size_t i, I index) {
    return submit_automatic_priority_claim(
        context, state, request(index, O::ProcessPriority, BoundMode::Exact, candidates[i]), true,
        {&keys[i], nullptr, &hints[i]});
  };
  // Nothing has been filed or dropped since the hints were taken, and this submission changes no
  // record, so the hint still holds.
  ASSERT_EQ(*hinted(1, I::BelowNormal), ApplyOutcome::AlreadySet);
  // The new 6000 starts at normal, so this is a real write. The old instance's record goes and a
  // new one is filed, which leaves the count at 3 but makes the remaining hints out of date.
  ASSERT_EQ(*hinted(2, I::BelowNormal), ApplyOutcome::Applied);
  EXPECT_EQ(records.size(), 3u) << "the earlier 6000 gave its record up";
  ASSERT_EQ(*hinted(3, I::BelowNormal), ApplyOutcome::Applied);
  // A record filed at the front moves every other one; 4312's hint is from before it.
  ASSERT_TRUE(submit(I::Idle, O::ProcessPriority, 1000));
  // 4312's record stood first when its hint was taken, the place 1000's record has now. Following
  // the hint would change the record of 1000, so the apply has to notice that the records moved.
  ASSERT_EQ(*hinted(0, I::Idle), ApplyOutcome::Applied);
  EXPECT_EQ(priority(4312), kIdle);
  // The sequence is taken from the record itself because it is not under test; original, written
  // and owner are.
  EXPECT_EQ(*record(4312), (AppliedValueRecord{record(4312)->sequence, kNormal, kIdle,
                                               O::ProcessPriority}));
  EXPECT_EQ(record(1000)->written, kIdle);
  EXPECT_EQ(record(1000)->original, kNormal);
  EXPECT_EQ(record(5000)->written, kBelow);
  EXPECT_EQ(records.size(), 5u);
  ASSERT_FALSE(restore_all_priority_efficiency(context, state));
  for (std::uint32_t pid : {4312u, 5000u, 6000u, 7000u, 1000u})
    EXPECT_EQ(priority(pid), kNormal) << pid;
}

TEST_F(PriorityClassControl, ExternalChangeBecomesTheNewOriginal) {
  ASSERT_TRUE(submit(I::BelowNormal));
  control.attributes(4312).priority_class = kAbove;  // another program
  // The record says 0x4000 was written, but 0x8000 is found. The old original no longer applies,
  // so that entry is forgotten and a new one begins with 0x8000 as its original.
  ASSERT_EQ(*submit(I::Idle), ApplyOutcome::Applied);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "forget", "begin", "commit"));
  EXPECT_EQ(record()->original, kAbove);
  control.attributes(4312).priority_class = kNormal;
  // A restore finds someone else's value and leaves it.
  ClaimReleaseReport report =
      release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, kStart);
  // The record expects 0x40 and the process has 0x20, so nothing is written and nothing counted,
  // yet the record is dropped all the same.
  EXPECT_EQ(report.released, 0u);
  EXPECT_EQ(priority(), kNormal);
  EXPECT_FALSE(record());
}

TEST_F(PriorityClassControl, ReusedProcessIdForgetsTheEarlierInstance) {
  ASSERT_TRUE(submit(I::BelowNormal));
  processes.exit(4312);
  testing::FakeProcess& next = processes.add(4312, "game.exe", "C:\\Games\\game.exe");
  next.creation_time += 77;
  // The creation time is part of the record's key, so the same id does not match the old record.
  // That record is forgotten without writing its original to the newcomer.
  ASSERT_EQ(*submit(I::Idle), ApplyOutcome::Applied);
  ASSERT_EQ(state.priority_class.records.size(), 1u);
  EXPECT_EQ(state.priority_class.records.begin()->first.creation_time, next.creation_time);
  EXPECT_EQ(record()->original, kNormal);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "forget", "begin", "commit"));
}

TEST_F(PriorityClassControl, IdReusedBetweenOpenAndWriteIsNeverTouched) {
  ProcessTarget stale = target_of(4312);
  // The target now names an instance created earlier than the one running under this id, as if
  // 4312 had been reused since the target was taken.
  stale.creation_time -= 5;
  auto result = apply_priority_class(context, state,
                                     {stale, I::Idle, BoundMode::Exact, O::ProcessList}, true);
  EXPECT_EQ(result.error(), ControlError::process_exited());
  EXPECT_EQ(priority(), kNormal);
  // The mismatch is found before the journal is told anything, so there is no entry to withdraw.
  EXPECT_TRUE(journal().empty());
}

TEST_F(PriorityClassControl, ReadBackThatDiffersIsCompensated) {
  // Realtime without the privilege becomes high.
  control.stored = [](const std::string&, std::uint32_t, std::uint32_t wanted) {
    return wanted == 0x100 ? 0x80u : wanted;
  };
  auto result = submit(I::Realtime);
  EXPECT_EQ(result.error(),
            ControlError::failed("Process Priority verification returned 128, expected 256."));
  EXPECT_EQ(priority(), kNormal);
  EXPECT_FALSE(record());
  // Compensation succeeded, so the entry is cancelled before it was ever committed.
  EXPECT_THAT(journal(), ElementsAre("begin", "cancel"));
}

TEST_F(PriorityClassControl, FailedCompensationKeepsARecordAndTheJournalEntry) {
  control.stored = [](const std::string&, std::uint32_t old, std::uint32_t) { return old; };
  // One code per call: 0 lets the first write through, which the hook then leaves without effect,
  // and 31 fails the compensating write that follows the read-back.
  control.failures["SetPriorityClass"] = {0, 31};
  auto result = submit(I::Idle);
  EXPECT_EQ(result.error().text(),
            "Process Priority verification returned 32, expected 64. Compensation failed: "
            "SetPriorityClass failed with error 31..");
  // With compensation failed, the change cannot be taken as undone. The record and the committed
  // entry stay, so the original class is still known for a later restore.
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->written, kIdle);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));
}

TEST_F(PriorityClassControl, ProcessListRecordOutlivesTheLastClaim) {
  ASSERT_EQ(*apply_priority_class(context, state, request(I::Idle, O::ProcessList), true),
            ApplyOutcome::Applied);
  // The pass confirms the value; the manual owner stays.
  EXPECT_EQ(*apply_priority_class(context, state, request(I::Idle, O::ProcessList), true),
            ApplyOutcome::AlreadySet);
  ClaimReleaseReport report;
  // No claim exists for this process. For an automatic owner's record that would mean going back
  // to the original, but a ProcessList record is left alone.
  rearbitrate_process_priority(context, state, O::ProcessPriority,
                               claim_key_of(state.priority_class.records.begin()->first), report,
                               kStart);
  EXPECT_EQ(priority(), kIdle);
  EXPECT_EQ(record()->owner, O::ProcessList);
}

TEST_F(PriorityClassControl, BoundModesWriteBackAnEarlierChange) {
  ASSERT_TRUE(apply_priority_class(context, state, request(I::Idle, O::ProcessPriority), true));
  // The process's own class (normal) already satisfies "at least below normal".
  auto result = apply_priority_class(
      context, state, request(I::BelowNormal, O::ProcessPriority, BoundMode::RaiseOnly), true);
  EXPECT_EQ(*result, ApplyOutcome::NotNeeded);
  EXPECT_EQ(priority(), kNormal);
  EXPECT_FALSE(record());
  // No record exists at this point, so high counts as the process's own class, and ExactUnlessHigh
  // leaves it.
  control.attributes(4312).priority_class = 0x80;
  EXPECT_EQ(
      *apply_priority_class(context, state,
                            request(I::Idle, O::ProcessPriority, BoundMode::ExactUnlessHigh), true),
      ApplyOutcome::NotNeeded);
  EXPECT_EQ(priority(), 0x80u);
}

// "Lower only" is met by an own class at the wanted one: the process keeps it, and an earlier
// change is given back rather than overwritten with the same class.
TEST_F(PriorityClassControl, AnOwnClassEqualToTheWantedOneIsKept) {
  for (const bool earlier_change : {false, true}) {
    SCOPED_TRACE(earlier_change);
    // Set directly on the fake, so idle is the process's own class and not a change of ours.
    control.attributes(4312).priority_class = kIdle;
    if (earlier_change) {
      // Moves 0x40 to 0x4000 and records 0x40 as the original, so the next request asks for
      // exactly the class that is to be given back.
      ASSERT_EQ(*apply_priority_class(context, state, request(I::BelowNormal), true),
                ApplyOutcome::Applied);
      ASSERT_EQ(record()->original, kIdle);
    }
    const int writes = control.writes;
    auto result = apply_priority_class(
        context, state, request(I::Idle, O::ProcessPriority, BoundMode::LowerOnlyUnlessHigh),
        true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ApplyOutcome::NotNeeded);
    EXPECT_EQ(priority(), kIdle);
    EXPECT_FALSE(record());
    // Without an earlier change the count stays put; with one it rises by 1, for writing 0x40
    // back. A second write would mean that idle was also applied as a change of its own.
    EXPECT_EQ(control.writes, writes + (earlier_change ? 1 : 0));  // only the give-back
  }
}

TEST_F(PriorityClassControl, FailedRearbitrationIsRetriedAfterASecond) {
  ASSERT_TRUE(submit(I::Idle));
  control.failures["SetPriorityClass"] = {5};
  ClaimReleaseReport report =
      release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, kStart);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].label, "Process Priority");
  EXPECT_EQ(report.failures[0].error, ControlError::access_denied());
  // The process is queued for another try, and until then it keeps the idle class although the
  // claim was given up.
  EXPECT_EQ(state.priority_retry.size(), 1u);
  EXPECT_EQ(state.retry_deadline, kStart + std::chrono::seconds(1));
  EXPECT_EQ(priority(), kIdle);

  // 900 ms is before the deadline, so the call attempts nothing. The queued error is already used
  // up, so an attempt would have succeeded and shown as released.
  auto early =
      retry_priority_rearbitrations(context, state, kStart + std::chrono::milliseconds(900));
  EXPECT_EQ(early.released, 0u);
  EXPECT_EQ(priority(), kIdle);
  // The deadline itself counts as due: exactly one second is enough.
  auto due = retry_priority_rearbitrations(context, state, kStart + std::chrono::seconds(1));
  EXPECT_TRUE(due.failures.empty());
  EXPECT_EQ(due.released, 1u);
  EXPECT_EQ(priority(), kNormal);
  EXPECT_TRUE(state.priority_retry.empty());
}

TEST_F(PriorityClassControl, ALaterFailureWaitsForTheFirstFailuresRetry) {
  processes.add(5000, "tool.exe", "C:\\Tools\\tool.exe");
  ASSERT_TRUE(submit(I::Idle, O::ProcessPriority, 4312));
  ASSERT_TRUE(submit(I::Idle, O::ProcessPriority, 5000));
  control.failures["SetPriorityClass"] = {5};
  // Keeping 5000 limits the first release to 4312, so each release has exactly one process that
  // can fail.
  const std::set<ProcessClaimKey> keep = {process_claim_key(target_of(5000))};
  ASSERT_EQ(release_priority_claims_of_owner(context, state, O::ProcessPriority, keep, kStart)
                .failures.size(),
            1u);
  control.failures["SetPriorityClass"] = {5};
  const auto later = kStart + std::chrono::milliseconds(500);
  ASSERT_EQ(release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, later)
                .failures.size(),
            1u);
  EXPECT_EQ(state.priority_retry.size(), 2u);
  // All waiting processes share one deadline, and a later failure does not push it back: it stays
  // at 1 s, not 1.5 s. So 5000 is retried after half a second, and repeated failures cannot delay
  // 4312 again and again.
  EXPECT_EQ(state.retry_deadline, kStart + std::chrono::seconds(1));

  const ClaimReleaseReport due =
      retry_priority_rearbitrations(context, state, kStart + std::chrono::seconds(1));
  EXPECT_TRUE(due.failures.empty());
  EXPECT_EQ(due.released, 2u);
  EXPECT_EQ(priority(4312), kNormal);
  EXPECT_EQ(priority(5000), kNormal);
  EXPECT_TRUE(state.priority_retry.empty());
}

TEST_F(PriorityClassControl, RestoreAllUndoesTheLatestChangeFirst) {
  processes.add(5000, "tool.exe", "C:\\Tools\\tool.exe");
  ASSERT_TRUE(submit(I::Idle, O::ProcessPriority, 4312));
  ASSERT_TRUE(submit(I::BelowNormal, O::ProcessPriority, 5000));
  std::vector<std::uint32_t> order;
  // Installed after both submissions, so the list holds the restore's writes alone.
  control.before_call = [&](const std::string& call, std::uint32_t pid) {
    if (call == "SetPriorityClass") order.push_back(pid);
  };
  EXPECT_FALSE(restore_all_priority_efficiency(context, state));
  // 5000 was changed second and so is restored first.
  EXPECT_THAT(order, ElementsAre(5000u, 4312u));
  EXPECT_EQ(priority(4312), kNormal);
  EXPECT_EQ(priority(5000), kNormal);
  EXPECT_TRUE(state.priority_class.records.empty());
}

TEST_F(PriorityClassControl, RestoreAllReportsFailuresAndKeepsThoseRecords) {
  ASSERT_TRUE(submit(I::Idle));
  control.failures["SetPriorityClass"] = {31};
  auto text = restore_all_priority_efficiency(context, state);
  ASSERT_TRUE(text);
  // Each failure is named by process and id. A restore without failures returns nothing, as other
  // tests check.
  EXPECT_EQ(*text, "game.exe (4312): SetPriorityClass failed with error 31.");
  EXPECT_TRUE(record());
}

TEST_F(PriorityClassControl, ExitedProcessIsForgottenNotCounted) {
  ASSERT_TRUE(submit(I::Idle));
  processes.exit(4312);
  ClaimReleaseReport report =
      release_priority_claims_of_owner(context, state, O::ProcessPriority, {}, kStart);
  EXPECT_TRUE(report.failures.empty());
  // There is no process left to write to, which is neither a failure nor a restore, but the record
  // and its journal entry still have to go.
  EXPECT_EQ(report.released, 0u);
  EXPECT_FALSE(record());
  EXPECT_EQ(journal().back(), "forget");
}

// Refuses the commit command and accepts all others, so a change gets as far as its write before
// the journal fails it.
class PriorityClassCommitFailure : public PriorityClassControl {
 protected:
  PriorityClassCommitFailure()
      : PriorityClassControl([](const RecoveryCommand& command) {
          return std::holds_alternative<RecoveryCommand::Commit>(command.value)
                     ? std::string("error:disk full")
                     : std::string("ok");
        }) {}
};

TEST_F(PriorityClassCommitFailure, ChangeIsUndoneAndTheEntryWithdrawn) {
  auto result = submit(I::Idle);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().text(), HasSubstr("Crash recovery commit failed: "));
  EXPECT_EQ(priority(), kNormal);
  EXPECT_FALSE(record());
  // The commit is sent after the class was written, so undoing takes a write of the original and
  // then the entry's removal. That is a forget, where an entry that never got to its commit is
  // cancelled.
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "forget"));
  EXPECT_TRUE(state.priority_claims.empty());
}

}  // namespace
}  // namespace quellmark
