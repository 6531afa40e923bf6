// The CPU Limiter's texts, the release lines of targets it no longer limits, the ancestor chain
// of a candidate and the keys it still limits.

#include "features/cpu_limiter_targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/pass_test_support.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

ProcessClaimKey key(std::uint32_t pid, std::uint64_t creation = 100,
                    std::string path = "c:\\apps\\game.exe") {
  return {std::move(path), creation, pid};
}

TEST(CpuLimiterTargets, ApplyTextWithAndWithoutTheThreadFallback) {
  EXPECT_EQ(cpu_limiter_apply_text(50, false),
            "Set the managed app group's Allowed CPU Time target to 50%.");
  const std::string with = cpu_limiter_apply_text(7, true);
  const std::string plain = cpu_limiter_apply_text(7, false);
  ASSERT_EQ(with.substr(0, plain.size()), plain);
  EXPECT_EQ(with.substr(plain.size()),
            " Automatic thread fallback was used because Windows kept the app in another Job "
            "Object.");
  EXPECT_EQ(with.size() - plain.size(), 87u);
}

TEST(CpuLimiterTargets, ReleasedRecordsAreLoggedOnceAndPendingOnesKept) {
  testing::PassClock clock;
  ActionLog log(clock);
  CpuLimiterLoggedTargets previous{
      {key(10), {"game.exe", "C:\\Apps\\game.exe", 10}},
      {key(20), {"tool.exe", "C:\\Apps\\tool.exe", 20}},
      {key(30), {"chat.exe", "C:\\Apps\\chat.exe", 30}},
      {key(40), {"old.exe", "C:\\Apps\\old.exe", 40}},
  };
  // 10 is still limited this cycle; 30's release has not completed yet.
  const CpuLimiterLoggedTargets kept =
      release_dropped_limiter_records(previous, {key(10)}, {key(30), key(10)}, log);
  EXPECT_THAT(kept, ElementsAre(Pair(
                        key(30), CpuLimiterLoggedTarget{"chat.exe", "C:\\Apps\\chat.exe", 30})));
  std::vector<std::string> lines;
  for (const ActionLogEntry& entry : action_log_entries(log))
    lines.push_back(testing::describe_entry(entry, true));
  EXPECT_THAT(lines, ElementsAre("cpu_limiter Restore 20 tool.exe: Released the CPU Limiter duty "
                                 "cycle.",
                                 "cpu_limiter Restore 40 old.exe: Released the CPU Limiter duty "
                                 "cycle."));
}

TEST(CpuLimiterTargets, StoppingKeepsOnlyWhatTheControlStillHolds) {
  testing::PassClock clock;
  ActionLog log(clock);
  CpuLimiterLoggedTargets logged{{key(10), {"game.exe", "C:\\Apps\\game.exe", 10}},
                                 {key(20), {"tool.exe", "C:\\Apps\\tool.exe", 20}}};
  logged = release_dropped_limiter_records(std::move(logged), {}, {key(20)}, log);
  EXPECT_EQ(action_log_entries(log).size(), 1u);
  EXPECT_EQ(logged.size(), 1u);
  // The next cycle finds the release done: the line comes now, and only once.
  logged = release_dropped_limiter_records(std::move(logged), {}, {}, log);
  EXPECT_THAT(logged, IsEmpty());
  const auto entries = action_log_entries(log);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].process_id, 20u);
  logged = release_dropped_limiter_records(std::move(logged), {}, {}, log);
  EXPECT_EQ(action_log_entries(log).size(), 2u);
}

ProcessSnapshotEntry row(std::uint32_t pid, std::optional<std::uint32_t> parent,
                         std::optional<std::uint64_t> creation) {
  ProcessSnapshotEntry entry;
  entry.pid = pid;
  entry.parent_pid = parent;
  if (creation) entry.creation_time = *creation;
  return entry;
}

TEST(CpuLimiterTargets, AncestorsStopAtReusedMissingUnknownOrRepeatedParents) {
  struct Case {
    const char* name;
    std::vector<ProcessSnapshotEntry> rows;
    std::vector<std::uint32_t> ancestors;  // of the first row
  };
  const Case cases[] = {
      {"a chain to the root",
       {row(40, 30, 400), row(30, 20, 300), row(20, 10, 200), row(10, std::nullopt, 100)},
       {30, 20, 10}},
      {"no parent", {row(40, std::nullopt, 400)}, {}},
      {"parent not in the snapshot", {row(40, 30, 400), row(30, 99, 300)}, {30}},
      {"the parent's pid now names a younger process", {row(40, 30, 400), row(30, 20, 500)}, {}},
      {"a parent created at the same tick still counts", {row(40, 30, 400), row(30, 0, 400)}, {30}},
      {"unknown creation time of the child", {row(40, 30, std::nullopt), row(30, 0, 100)}, {}},
      {"unknown creation time of the parent", {row(40, 30, 400), row(30, 20, std::nullopt)}, {}},
      {"a loop back to an id already seen",
       {row(40, 30, 400), row(30, 20, 300), row(20, 30, 200)},
       {30, 20}},
      {"a process that names itself", {row(40, 40, 400)}, {}},
      // A repeated pid: the last row is the one indexed.
      {"the last of two rows of a pid", {row(40, 30, 400), row(30, 1, 900), row(30, 2, 300)}, {30}},
  };
  for (const Case& c : cases) {
    const ProcessRowIndex index = index_process_rows(c.rows);
    EXPECT_EQ(ancestor_process_ids(c.rows.front(), index), c.ancestors) << c.name;
  }
}

TEST(CpuLimiterTargets, StillLimitedAreTheCandidatesWhoseLimitDidNotFail) {
  const std::map<ProcessClaimKey, int> candidates{
      {key(1), 0}, {key(2), 0}, {key(2, 200), 0}, {key(3, 100, "c:\\apps\\other.exe"), 0}};
  // Pid 2 at another creation time and pid 3 with another path are other instances.
  const std::set<ProcessClaimKey> failed{key(2), key(3)};
  EXPECT_THAT(still_limited_keys(candidates, failed),
              ElementsAre(key(1), key(2, 200), key(3, 100, "c:\\apps\\other.exe")));
  EXPECT_EQ(still_limited_keys(candidates, ProcessClaimKeySet{}).size(), 4u);
  const std::map<ProcessClaimKey, std::string> failures{{key(1), "Access denied."}};
  EXPECT_THAT(still_limited_keys(failed, failures), ElementsAre(key(2), key(3)));
  EXPECT_THAT(still_limited_keys(ProcessClaimKeySet{}, failures), IsEmpty());
}

TEST(CpuLimiterTargets, TheCursorYieldsOneKeyAfterAnotherAndNonePastTheLast) {
  const std::map<ProcessClaimKey, int> candidates{{key(1), 0}, {key(2), 0}, {key(3), 0}};
  const std::set<ProcessClaimKey> failed{key(2)};
  EXPECT_EQ(next_limited_candidate_key(candidates, failed, nullptr), key(1));
  const ProcessClaimKey first = key(1);
  EXPECT_EQ(next_limited_candidate_key(candidates, failed, &first), key(3))
      << "a failed key is passed over";
  const ProcessClaimKey last = key(3);
  EXPECT_EQ(next_limited_candidate_key(candidates, failed, &last), std::nullopt);
  // A cursor that is not itself a candidate goes on from where it would stand.
  const ProcessClaimKey between = key(1, 200);
  EXPECT_EQ(next_limited_candidate_key(candidates, failed, &between), key(3));
}

}  // namespace
}  // namespace quellmark
