/*
 * Runs process snapshot rows through the candidate filters of the priority, memory and efficiency
 * features and checks which processes come out, in which tier and with which level. Tests start
 * from rows that pass the gates, spoil one property or set foreground, window and rule state on
 * the fixture, then draw from a filter until next() gives nothing. The fixture's scope() hands
 * that state to a new filter together with a fake process system and path resolver, so state is
 * set before the filter is built. The fake records its opens, which shows what was taken from the
 * row and what had to be read from the process. Later tests call the rule lookups, name sets,
 * window targets and claim scans directly.
 */
#include "features/candidate_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::native_path;

// The other rows use pids from 10 up, so the own-process gate is met only by a row that is given
// this pid on purpose.
constexpr std::uint32_t kOwnPid = 1;
// eligible() puts rows in this session, so a test about sessions has to change or reset session_id
// itself.
constexpr std::uint32_t kOwnSession = 1;

// A row that passes every gate of the filters.
ProcessSnapshotEntry eligible(std::uint32_t pid, std::string name, std::string path) {
  ProcessSnapshotEntry row;
  row.pid = pid;
  row.name = std::move(name);
  // An empty path leaves image_path unset rather than set to an empty string. That is how a test
  // gets a row whose path has to be read from the process.
  if (!path.empty()) row.image_path = native_path(std::move(path));
  // The creation time follows from the pid, so rows with different pids also differ in time. Pid
  // 40 gets 1040, the number the claim key test expects.
  row.creation_time = 1000 + pid;
  row.session_id = kOwnSession;
  row.can_set_information = true;
  // The mark must be an explicit no: the gate tests expect an unknown mark to drop the row just as
  // a yes does.
  row.critical = kMarkNo;
  row.service_account = kMarkNo;
  return row;
}

// Collects what a filter yields, in the order it yields it. It suits filters whose next() returns
// an optional; RunningAppCandidates returns a row pointer, which has no value_type, and its test
// loops by hand.
template <class Filter>
auto drain(Filter& filter) {
  // The element type is taken from the optional that next() returns. decltype does not evaluate
  // its operand, so this line draws nothing from the filter.
  std::vector<typename decltype(filter.next())::value_type> out;
  while (auto candidate = filter.next())
    out.push_back(std::move(*candidate));
  return out;
}

// Holds the system state that a filter sees. GoogleTest builds a new fixture for each test, so
// changes do not leak between tests, but they do last from one case to the next inside a loop.
class CandidateFilters : public ::testing::Test {
 protected:
  // Built anew for each filter, so it reflects what the test has assigned to the members up to
  // that point. The initialisers are positional and have to follow the member order of
  // CandidateScope.
  CandidateScope scope() {
    return CandidateScope{processes,     paths,          kOwnPid,         kOwnSession,
                          cross_session, foreground_pid, foreground_path, target};
  }

  // Builds a new filter and drains it before returning, so a test can change the settings and call
  // this again with the same rows.
  std::vector<ProcessPriorityCandidate> process_candidates(
      const std::vector<ProcessSnapshotEntry>& rows) {
    ProcessPriorityCandidates filter(scope(), rows, other_owner_pids, process_priority);
    return drain(filter);
  }

  // Keeps the order of the candidates, so comparing the result with a vector checks the order of
  // the rows as well as which ones passed.
  std::vector<std::uint32_t> process_candidate_pids(const std::vector<ProcessSnapshotEntry>& rows) {
    std::vector<std::uint32_t> pids;
    for (const auto& candidate : process_candidates(rows))
      pids.push_back(candidate.pid);
    return pids;
  }

  // Answers for what a row does not carry, and counts opens and live handles so tests can check
  // how much was asked of the system.
  testing::FakeProcesses processes;
  testing::FakePathResolver paths;
  bool cross_session = false;
  // Unset means that no process is in the foreground, which puts rows in the visible or background
  // tier until a test assigns a pid or a path.
  std::optional<std::uint32_t> foreground_pid;
  std::optional<std::string> foreground_path;
  VisibleWindowTarget target = empty_visible_window_target();
  std::set<std::uint32_t> other_owner_pids;
  // Each tier has a level of its own, so the class on a candidate tells which tier supplied it:
  // High for foreground, BelowNormal for visible, Idle for background.
  ProcessPrioritySettings process_priority = [] {
    ProcessPrioritySettings s;
    s.enabled = true;
    s.foreground_detection_enabled = true;
    s.visible_window_detection_enabled = true;
    s.foreground_priority = PriorityClass::High;
    s.visible_window_priority = PriorityClass::BelowNormal;
    s.background_priority = PriorityClass::Idle;
    return s;
  }();
};

// Each case spoils one property of a row that would otherwise pass. The good row behind it must
// still come out, which shows that a failed gate skips the row and does not end the walk.
TEST_F(CandidateFilters, ProcessPriorityGatesSkipUntouchableRows) {
  struct Case {
    const char* name;
    std::function<void(ProcessSnapshotEntry&)> change;
  };
  // The padded, mixed-case Explorer name checks that names are normalised before the protected
  // list is consulted. In the last case no process was added to the fake for pid 50, so the
  // missing path cannot be fetched on demand either.
  const std::vector<Case> cases = {
      {"pid 0", [](auto& r) { r.pid = 0; }},
      {"own pid", [](auto& r) { r.pid = kOwnPid; }},
      {"critical", [](auto& r) { r.critical = kMarkYes; }},
      {"critical unknown", [](auto& r) { r.critical = kMarkUnknown; }},
      {"no set-information right", [](auto& r) { r.can_set_information = false; }},
      {"held by another owner", [](auto& r) { r.pid = 77; }},
      {"other session", [](auto& r) { r.session_id = 2; }},
      {"protected name", [](auto& r) { r.name = " Explorer.EXE "; }},
      {"no creation time",
       [](auto& r) { r.creation_time = Err<TimesUnread>{TimesUnread::ReadFailed}; }},
      {"image path unreadable", [](auto& r) { r.image_path.reset(); }},
  };
  // Affects just the case that moves the row to pid 77; the others stay at pid 50 or take a pid
  // that is dropped for another reason.
  other_owner_pids = {77};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made again for each case, so one change does not carry over and hide the gate that the next
    // case is about.
    ProcessSnapshotEntry row = eligible(50, "app.exe", "C:\\app.exe");
    c.change(row);
    const std::vector<ProcessSnapshotEntry> rows = {row, eligible(60, "ok.exe", "C:\\ok.exe")};
    EXPECT_EQ(process_candidate_pids(rows), std::vector<std::uint32_t>{60});
  }
}

// A row without a session is not dropped at once: the session is asked of the system, and the row
// fails only if the answer is missing or belongs to another session.
TEST_F(CandidateFilters, SessionIsReadFromTheSystemWhenTheRowLacksIt) {
  processes.add(50, "app.exe").session = 1;
  // A process whose session cannot be read. With cross-session control off it counts as foreign,
  // so pid 51 is left out while pid 50, found in session 1, stays.
  processes.add(51, "locked.exe").session = std::nullopt;
  ProcessSnapshotEntry known = eligible(50, "app.exe", "C:\\app.exe");
  ProcessSnapshotEntry unknown = eligible(51, "locked.exe", "C:\\locked.exe");
  known.session_id.reset();
  unknown.session_id.reset();
  EXPECT_EQ(process_candidate_pids({known, unknown}), std::vector<std::uint32_t>{50});

  // Cross-session control skips the question entirely.
  cross_session = true;
  // Session 3 differs from the own session 1 and would have been dropped above. Pid 51 now passes
  // as well, although its session is still unknown.
  ProcessSnapshotEntry other = eligible(52, "other.exe", "C:\\other.exe");
  other.session_id = 3;
  EXPECT_EQ(process_candidate_pids({unknown, other}), (std::vector<std::uint32_t>{51, 52}));
}

// Pins the cost of the path lookup: opening a process is put off until the checks that need only
// the row have passed, and is then done for one candidate per draw.
TEST_F(CandidateFilters, ImagePathIsReadOnlyAfterTheCheapGatesAndOnDemand) {
  processes.add(50, "critical.exe", "C:\\critical.exe");
  processes.add(51, "explorer.exe", "C:\\Windows\\explorer.exe");
  processes.add(52, "first.exe", "C:\\first.exe");
  processes.add(53, "second.exe", "C:\\second.exe");
  processes.add(54, "untimed.exe", "C:\\untimed.exe");
  // The path is left empty in these rows although the fake could supply it, so a filter that
  // fetched paths too early would show up in the list of opens.
  ProcessSnapshotEntry critical = eligible(50, "critical.exe", "");
  critical.critical = kMarkUnknown;
  ProcessSnapshotEntry untimed = eligible(54, "untimed.exe", "");
  untimed.creation_time = Err<TimesUnread>{TimesUnread::NotOpened};
  // The three rows ahead of pid 52 fail on the critical mark, the protected name and the missing
  // creation time in turn. All three are decided from the row alone.
  const std::vector<ProcessSnapshotEntry> rows = {critical, eligible(51, "explorer.exe", ""),
                                                  untimed, eligible(52, "first.exe", ""),
                                                  eligible(53, "second.exe", "")};

  ProcessPriorityCandidates filter(scope(), rows, other_owner_pids, process_priority);
  EXPECT_TRUE(processes.opens.empty());  // nothing happens before the first draw
  auto first = filter.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pid, 52u);
  EXPECT_EQ(first->executable_path, "C:\\first.exe");
  // One open, for pid 52. The three skipped rows cost none, and pid 53 has not been touched
  // because nobody has asked for a second candidate.
  ASSERT_EQ(processes.opens.size(), 1u);
  EXPECT_EQ(processes.opens[0].pid, 52u);
  auto second = filter.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pid, 53u);
  EXPECT_EQ(processes.opens.size(), 2u);
  // Drawn twice on purpose: an exhausted filter keeps answering with nothing and does not start
  // over.
  EXPECT_FALSE(filter.next());
  EXPECT_FALSE(filter.next());
  // Handles opened to read a path are released by the time the filter is used up, while the filter
  // object itself is still alive.
  EXPECT_EQ(processes.live_handles, 0);
}

// Checks the order in which tiers are tried: foreground first, by pid or by executable, then
// visible window by pid or path, then background. Switching off a detection removes its tier and
// lets the row fall to the next that fits.
TEST_F(CandidateFilters, ProcessPriorityTiers) {
  struct Case {
    const char* name;
    bool foreground_detection;
    bool visible_detection;
    ProcessSnapshotEntry row;
    WindowScope tier;
    PriorityClassIndex priority_class;
  };
  // Pid 10 is also in the visible set below, so the first case shows that foreground wins when a
  // process qualifies for both tiers.
  foreground_pid = 10;
  foreground_path = "C:\\Games\\game.exe";
  // Pid 31 is not in this set and can be visible only through its path. With foreground detection
  // off, pid 10 becomes visible because it is listed here, whereas pid 11, the other instance of
  // the game, is not and ends up in the background.
  target.pids = std::make_shared<const ProcessIdSet>(ProcessIdSet{10, 30});
  target.paths = {native_path("C:\\Editor\\editor.exe")};
  const std::vector<Case> cases = {
      {"foreground pid", true, true, eligible(10, "game.exe", "C:\\Games\\game.exe"),
       WindowScope::Foreground, PriorityClassIndex::High},
      {"another instance of the foreground executable", true, true,
       eligible(11, "game.exe", "c:\\games\\GAME.exe"), WindowScope::Foreground,
       PriorityClassIndex::High},
      {"visible by pid", true, true, eligible(30, "chat.exe", "C:\\chat.exe"),
       WindowScope::VisibleWindow, PriorityClassIndex::BelowNormal},
      {"visible by path", true, true, eligible(31, "editor.exe", "C:\\Editor\\editor.exe"),
       WindowScope::VisibleWindow, PriorityClassIndex::BelowNormal},
      {"background", true, true, eligible(40, "sync.exe", "C:\\sync.exe"), WindowScope::Background,
       PriorityClassIndex::Idle},
      {"visible detection off", true, false, eligible(30, "chat.exe", "C:\\chat.exe"),
       WindowScope::Background, PriorityClassIndex::Idle},
      {"foreground detection off, foreground owns a visible window", false, true,
       eligible(10, "game.exe", "C:\\Games\\game.exe"), WindowScope::VisibleWindow,
       PriorityClassIndex::BelowNormal},
      {"foreground detection off, other instance", false, true,
       eligible(11, "game.exe", "C:\\Games\\game.exe"), WindowScope::Background,
       PriorityClassIndex::Idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both switches are assigned in each round because the settings live in the fixture and would
    // otherwise keep the values of the previous case.
    process_priority.foreground_detection_enabled = c.foreground_detection;
    process_priority.visible_window_detection_enabled = c.visible_detection;
    auto candidates = process_candidates({c.row});
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].tier, c.tier);
    EXPECT_EQ(candidates[0].priority_class, c.priority_class);
    EXPECT_EQ(candidates[0].name, c.row.name);
    // The path is handed on as the row spells it, so GAME.exe keeps its capitals. Case is folded
    // for comparing and for the claim key, not in this field.
    EXPECT_EQ(candidates[0].executable_path, c.row.image_path->text);
    EXPECT_EQ(candidates[0].creation_time, *c.row.creation_time);
  }
}

// What a candidate brings to its apply: the claim key computed once, and the row's marks and
// session for the open. A row that carries its path already is not opened for it.
TEST_F(CandidateFilters, CandidatesCarryTheirKeyAndWhatTheRowSaid) {
  // Mixed case and forward slashes, so that the key below differs visibly from the path it was
  // made from.
  ProcessSnapshotEntry row = eligible(40, "Sync.exe", "C:/Apps/Sync.EXE");
  row.session_id = 1;
  auto candidates = process_candidates({row});
  ASSERT_EQ(candidates.size(), 1u);
  // The path is lowercased with its slashes turned to backslashes, the creation time is 1000 + 40
  // = 1040, and the pid is 40. The time tells apart two processes that were given the same pid one
  // after the other.
  EXPECT_EQ(candidates[0].key, (ProcessClaimKey{"c:\\apps\\sync.exe", 1040, 40}));
  // The stored key must equal one computed afresh from the target. If the two ways drifted apart,
  // a claim made with one would not be found with the other.
  EXPECT_EQ(candidates[0].key, process_claim_key(process_target_of(candidates[0])));
  EXPECT_EQ(candidates[0].observed.session_id, 1u);
  EXPECT_TRUE(candidates[0].observed.marks.not_critical);
  EXPECT_TRUE(candidates[0].observed.marks.can_set_information);
  EXPECT_TRUE(processes.opens.empty());
  const ApplyHints hints = apply_hints_of(candidates[0]);
  // The hints point into the candidate and hold no copies, so the candidate has to outlive them
  // and stay where it is in memory while they are in use.
  EXPECT_EQ(hints.key, &candidates[0].key);
  EXPECT_EQ(hints.observed, &candidates[0].observed);
}

// assign_lowercase_name_set updates an existing set, build_lowercase_name_set makes a new one.
// Both must agree on trimming, case, blanks and duplicates.
TEST_F(CandidateFilters, NameSetsMadeInPlaceMatchTheBuiltOnes) {
  // The last list has names whose order changes with case: 'A' sorts before '_' but 'a' sorts
  // after it, so sorting the raw names would give a different order from sorting the lowercased
  // ones.
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"b.exe", "a.exe", "b.exe"},
      {" Game.EXE", "game.exe ", "", "   ", "Tool.exe", "\xE3\x80\x80[x].exe"},
      {"z.exe", "Z.exe", "_a.exe", "A.exe", "\xC3\x84.exe"},
  };
  // One set serves all the lists without being cleared, so each call also has to remove what the
  // previous list left behind.
  std::set<std::string> names;
  for (const auto& list : lists) {
    assign_lowercase_name_set(names, {list.begin(), list.end()});
    EXPECT_EQ(names, build_lowercase_name_set(list));
  }
  // The same names again, in another order and case: the set is left as it is.
  assign_lowercase_name_set(names, {"a.exe", "b.exe"});
  // An element of a std::set keeps its address until it is erased, so this pointer can tell an
  // untouched set from one that was emptied and filled again.
  const std::string* first = &*names.begin();
  // Trimmed and lowercased, these are b.exe, a.exe and a.exe again, which is the same two names
  // the set already holds.
  assign_lowercase_name_set(names, {"B.exe", "a.exe", " a.exe"});
  EXPECT_EQ(&*names.begin(), first);
  EXPECT_EQ(names, (std::set<std::string>{"a.exe", "b.exe"}));
}

// Default is not a class that can be applied, so it has no index and yields no candidate. The
// other levels map one to one.
TEST_F(CandidateFilters, ProcessPriorityLevelsBecomeClassIndexes) {
  const std::vector<std::pair<PriorityClass, std::optional<PriorityClassIndex>>> cases = {
      {PriorityClass::Default, std::nullopt},
      {PriorityClass::Realtime, PriorityClassIndex::Realtime},
      {PriorityClass::High, PriorityClassIndex::High},
      {PriorityClass::AboveNormal, PriorityClassIndex::AboveNormal},
      {PriorityClass::Normal, PriorityClassIndex::Normal},
      {PriorityClass::BelowNormal, PriorityClassIndex::BelowNormal},
      {PriorityClass::Idle, PriorityClassIndex::Idle},
  };
  for (const auto& [level, index] : cases) {
    SCOPED_TRACE(enum_name(level));
    // Pid 40 is neither in the foreground nor visible here, so the background level is the one
    // that decides.
    process_priority.background_priority = level;
    auto candidates = process_candidates({eligible(40, "sync.exe", "C:\\sync.exe")});
    if (!index) {
      EXPECT_TRUE(candidates.empty());
      // The Default case has no candidate to look at, and going on would read an empty vector and
      // an empty optional.
      continue;
    }
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].priority_class, *index);
  }
}

// The filters trim the rules' paths once for the cycle; a lookup over those finds what a lookup
// trimming each rule's path as it goes finds.
TEST_F(CandidateFilters, RulePathsTrimmedOnceFindTheRulesTrimmingEachFinds) {
  // Lets the table below list just a path, with the rule enabled unless stated otherwise.
  auto rule = [](std::string path, bool enabled = true) {
    ProcessExclusionRule r;
    r.enabled = enabled;
    r.executable_path = std::move(path);
    return r;
  };
  // Index 0 and index 5 name the same executable once trimmed and compared without case, so a
  // lookup for it has to return the earlier one.
  const std::vector<ProcessExclusionRule> rules = {
      rule("  C:\\Apps\\a.exe "), rule(""), rule("C:\\Apps\\off.exe", false),
      rule("\xE3\x80\x80" "C:/Apps/b.exe\t"), rule("   "), rule("C:\\Apps\\A.EXE")};
  // The result has one entry for each rule, blank and disabled ones included, so that entry i
  // belongs to rule i. The entries are views, valid only while the rules' strings exist unchanged.
  const std::vector<std::string_view> trimmed = trimmed_rule_paths(rules);
  EXPECT_EQ(trimmed, (std::vector<std::string_view>{"C:\\Apps\\a.exe", "", "C:\\Apps\\off.exe",
                                                     "C:/Apps/b.exe", "", "C:\\Apps\\A.EXE"}));
  struct Case {
    std::string_view image_path;
    int rule;  // index of the rule found, -1 for none
  };
  // Rule 3 is found although it is written with forward slashes and padded. off.exe matches a
  // disabled rule and so finds nothing, and an empty image path finds nothing although rules 1 and
  // 4 are blank after trimming.
  const std::vector<Case> cases = {{"C:\\Apps\\a.exe", 0},  {"C:\\Apps\\b.exe", 3},
                                   {"C:\\Apps\\off.exe", -1}, {"C:\\Apps\\c.exe", -1},
                                   {"", -1}};
  for (const Case& c : cases) {
    const ProcessExclusionRule* each = first_rule_for_executable(paths, rules, c.image_path);
    const ProcessExclusionRule* once =
        first_rule_for_executable(paths, ExclusionRules(rules, trimmed), c.image_path);
    // Compares pointers, so both lookups have to return the very same rule and not just one with
    // equal contents.
    EXPECT_EQ(once, each) << c.image_path;
    // The distance from the start of the vector is the rule's index. A null result is handled
    // first, since subtracting from a null pointer would be undefined.
    EXPECT_EQ(once == nullptr ? -1 : static_cast<int>(once - rules.data()), c.rule)
        << c.image_path;
  }
}

// Separates a rule level that is set to Default, which leaves the process alone, from one that is
// unset for the visible tier, which falls back to the rule's background level.
TEST_F(CandidateFilters, ProcessPriorityRulesOverrideOrSkip) {
  target.pids = std::make_shared<const ProcessIdSet>(ProcessIdSet{40});
  ProcessExclusionRule rule;
  rule.enabled = true;
  // Padded with blanks to check that the filter trims rule paths before it compares them.
  rule.executable_path = "  C:\\sync.exe ";
  rule.process_background_priority = PriorityClass::Realtime;
  rule.process_visible_window_priority = PriorityClass::Default;
  process_priority.exclusions = {rule};
  const std::vector<ProcessSnapshotEntry> rows = {eligible(40, "sync.exe", "C:\\sync.exe"),
                                                  eligible(41, "sync.exe", "C:\\sync.exe")};
  // Pid 40 is visible and the rule says "default" for that tier: it keeps its value. Pid 41 is
  // background and the rule's level replaces the section's.
  auto candidates = process_candidates(rows);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].pid, 41u);
  EXPECT_EQ(candidates[0].priority_class, PriorityClassIndex::Realtime);

  // Unset for the visible tier: the background value applies to the visible process too.
  process_priority.exclusions[0].process_visible_window_priority.reset();
  // Pid 40 comes back with Realtime, the rule's background level. Its tier is still VisibleWindow:
  // the fallback borrows the level and does not move the process to another tier.
  candidates = process_candidates(rows);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].tier, WindowScope::VisibleWindow);
  EXPECT_EQ(candidates[0].priority_class, PriorityClassIndex::Realtime);
}

// The memory filter shares the tiers and rules of the process priority filter but carries focus
// and visibility as flags, and the level as a number.
TEST_F(CandidateFilters, MemoryPriorityCandidates) {
  MemoryPrioritySettings memory;
  memory.enabled = true;
  memory.foreground_detection_enabled = true;
  memory.visible_window_detection_enabled = true;
  memory.foreground_priority = MemoryPriorityLevel::Default;
  memory.visible_window_priority = MemoryPriorityLevel::Normal;
  memory.background_priority = MemoryPriorityLevel::VeryLow;
  memory.preserve_background_priority = false;
  // Default in a rule means hands off, so this one takes pid 40 out although the section has a
  // level for background processes.
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\keep.exe";
  rule.memory_background_priority = MemoryPriorityLevel::Default;
  ProcessExclusionRule raise;
  raise.enabled = true;
  raise.executable_path = "C:\\raise.exe";
  raise.memory_background_priority = MemoryPriorityLevel::Medium;
  memory.exclusions = {rule, raise};
  foreground_pid = 10;
  target.pids = std::make_shared<const ProcessIdSet>(ProcessIdSet{20});

  // The last row is in the background and meets no rule, yet csrss.exe must not come out, because
  // it is a protected system process.
  const std::vector<ProcessSnapshotEntry> rows = {
      eligible(10, "game.exe", "C:\\game.exe"),    // focus, level default: skipped
      eligible(20, "chat.exe", "C:\\chat.exe"),    // visible: normal
      eligible(30, "sync.exe", "C:\\sync.exe"),    // background: very low
      eligible(40, "keep.exe", "C:\\keep.exe"),    // rule says default: skipped
      eligible(50, "raise.exe", "C:\\raise.exe"),  // rule replaces the level
      eligible(60, "csrss.exe", "C:\\Windows\\System32\\csrss.exe"),
  };
  MemoryPriorityCandidates filter(scope(), rows, memory);
  auto candidates = drain(filter);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].pid, 20u);
  EXPECT_TRUE(candidates[0].in_visible_window);
  EXPECT_FALSE(candidates[0].in_focus);
  // The candidate holds 4 for Normal, 2 for Medium and 0 for VeryLow. A 0 is therefore a real
  // level and must not be read as a missing one.
  EXPECT_EQ(candidates[0].memory_priority, 4);
  EXPECT_EQ(candidates[1].pid, 30u);
  EXPECT_FALSE(candidates[1].in_visible_window);
  EXPECT_EQ(candidates[1].memory_priority, 0);
  EXPECT_FALSE(candidates[1].preserve_background_priority);
  // Only the background flag is assigned in this test. The foreground flag comes out true without
  // being set, so the two are carried separately.
  EXPECT_TRUE(candidates[1].preserve_foreground_priority);
  EXPECT_EQ(candidates[2].pid, 50u);
  EXPECT_EQ(candidates[2].memory_priority, 2);
  EXPECT_EQ(candidates[2].executable_path, "C:\\raise.exe");
}

// A rule that names the executable but leaves the tier unset, and one that says `default` for
// it, both keep the process out of every priority filter, in focus and in the background; a
// rule with a level replaces the section's, and without a rule the section's level stands.
TEST_F(CandidateFilters, RulesThatLeaveTheTierUnsetOrDefaultSkipTheProcessInEveryFilter) {
  // The three things a rule can state for a tier: nothing at all, an explicit Default, or a level
  // of its own.
  enum class Says { Unset, Default, Level };
  // Wraps one feature so that the loop below can treat them alike: say writes the rule fields of
  // that feature, pids runs its filter over rows and rules.
  struct Filter {
    const char* name;
    std::function<void(ProcessExclusionRule&, Says)> say;  // focus and background alike
    std::function<std::vector<std::uint32_t>(const std::vector<ProcessSnapshotEntry>&,
                                             const std::vector<ProcessExclusionRule>&)>
        pids;
  };
  // Writes one optional level of any of the enums, each of which has a Default member. The level
  // argument counts only for Says::Level and is ignored for the other two.
  auto set = []<class Level>(std::optional<Level>& field, Says says, Level level) {
    if (says == Says::Unset) field.reset();
    if (says == Says::Default) field = Level::Default;
    if (says == Says::Level) field = level;
  };
  // The I/O, GPU and thread priorities share one filter and differ only in the selection passed to
  // it, so this helper serves all three.
  auto defaults_pids = [this](PriorityDefaultsSelection selection,
                              const std::vector<ProcessSnapshotEntry>& rows) {
    std::vector<std::uint32_t> out;
    PriorityDefaultsCandidates filter(scope(), rows, selection);
    while (auto c = filter.next()) out.push_back(c->pid);
    return out;
  };
  // The rule level differs from the section's foreground and background levels in each feature, so
  // a rule that has a level really asks for something else than its section.
  const std::vector<Filter> filters = {
      {"process priority",
       [&](ProcessExclusionRule& r, Says says) {
         set(r.process_foreground_priority, says, PriorityClass::Idle);
         set(r.process_background_priority, says, PriorityClass::Idle);
       },
       [&](const auto& rows, const auto& rules) {
         // Replaces the fixture's rules on each call; the fixture's foreground detection is on,
         // which the focus round depends on.
         process_priority.exclusions = rules;
         return process_candidate_pids(rows);
       }},
      {"memory priority",
       [&](ProcessExclusionRule& r, Says says) {
         set(r.memory_foreground_priority, says, MemoryPriorityLevel::Medium);
         set(r.memory_background_priority, says, MemoryPriorityLevel::Medium);
       },
       [&](const auto& rows, const auto& rules) {
         MemoryPrioritySettings memory;
         memory.enabled = true;
         memory.foreground_detection_enabled = true;
         memory.foreground_priority = MemoryPriorityLevel::Normal;
         memory.background_priority = MemoryPriorityLevel::VeryLow;
         memory.exclusions = rules;
         MemoryPriorityCandidates filter(scope(), rows, memory);
         std::vector<std::uint32_t> out;
         while (auto c = filter.next())
           out.push_back(c->pid);
         return out;
       }},
      {"io priority",
       [&](ProcessExclusionRule& r, Says says) {
         set(r.io_foreground_priority, says, IoPriorityLevel::High);
         set(r.io_background_priority, says, IoPriorityLevel::High);
       },
       [&](const auto& rows, const auto& rules) {
         PriorityDefaultsSelection io;
         io.owner = ControlOwner::IoPriority;
         io.foreground_detection = true;
         // Levels are passed as plain codes, which lets one selection type hold I/O, GPU and
         // thread levels alike.
         io.foreground_level = enum_code(IoPriorityLevel::Normal);
         io.background_level = enum_code(IoPriorityLevel::Low);
         io.exclusions = rules;
         // This function decides which fields of a rule the shared filter reads. It has to match
         // the feature whose codes are stored above, as codes of different enums cannot be told
         // apart.
         io.rule_value = io_priority_rule_value;
         return defaults_pids(io, rows);
       }},
      {"gpu priority",
       [&](ProcessExclusionRule& r, Says says) {
         set(r.gpu_foreground_priority, says, PriorityClass::High);
         set(r.gpu_background_priority, says, PriorityClass::High);
       },
       [&](const auto& rows, const auto& rules) {
         PriorityDefaultsSelection gpu;
         gpu.owner = ControlOwner::GpuPriority;
         gpu.foreground_detection = true;
         gpu.foreground_level = enum_code(PriorityClass::AboveNormal);
         gpu.background_level = enum_code(PriorityClass::Idle);
         gpu.exclusions = rules;
         gpu.rule_value = gpu_priority_rule_value;
         return defaults_pids(gpu, rows);
       }},
      {"thread priority",
       [&](ProcessExclusionRule& r, Says says) {
         set(r.thread_foreground_priority, says, ThreadPriorityLevel::Highest);
         set(r.thread_background_priority, says, ThreadPriorityLevel::Highest);
       },
       [&](const auto& rows, const auto& rules) {
         PriorityDefaultsSelection thread;
         thread.owner = ControlOwner::ThreadPriority;
         thread.foreground_detection = true;
         thread.foreground_level = enum_code(ThreadPriorityLevel::AboveNormal);
         thread.background_level = enum_code(ThreadPriorityLevel::Lowest);
         thread.exclusions = rules;
         thread.rule_value = thread_priority_rule_value;
         return defaults_pids(thread, rows);
       }},
  };
  // One process for each kind of rule, plus pid 43, which no rule names. Only pid 42 with its own
  // level and pid 43 with the section's level are to be kept.
  const std::vector<ProcessSnapshotEntry> rows = {
      eligible(40, "unset.exe", "C:\\unset.exe"), eligible(41, "default.exe", "C:\\default.exe"),
      eligible(42, "level.exe", "C:\\level.exe"), eligible(43, "free.exe", "C:\\free.exe")};
  for (const Filter& f : filters) {
    std::vector<ProcessExclusionRule> rules;
    for (auto [path, says] : {std::pair{"C:\\unset.exe", Says::Unset},
                              std::pair{"C:\\default.exe", Says::Default},
                              std::pair{"C:\\level.exe", Says::Level}}) {
      ProcessExclusionRule rule;
      rule.enabled = true;
      rule.executable_path = path;
      f.say(rule, says);
      rules.push_back(rule);
    }
    for (bool focus : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (focus ? " in focus" : " in the background"));
      std::vector<std::uint32_t> yielded;
      for (const ProcessSnapshotEntry& row : rows) {
        // In the focus round each row is the foreground process in turn, and foreground_path stays
        // unset, so focus is decided by pid alone.
        foreground_pid = focus ? std::optional(row.pid) : std::nullopt;
        // Rows go in one at a time because the foreground pid set above fits just this one.
        for (std::uint32_t pid : f.pids({row}, rules)) yielded.push_back(pid);
      }
      EXPECT_EQ(yielded, (std::vector<std::uint32_t>{42, 43}));
    }
  }
}

// Adds the background efficiency settings and a filter that also looks at audio sessions, on top
// of the shared system state.
class CandidateFiltersBackgroundEfficiency : public CandidateFilters {
 protected:
  // A null audio set means that it is not known who is playing sound, which differs from an empty
  // set, where nobody is.
  std::vector<BackgroundEfficiencyCandidate> candidates(
      const std::vector<ProcessSnapshotEntry>& rows, const ProcessIdSet* audio = nullptr) {
    BackgroundEfficiencyCandidates filter(scope(), rows, settings, audio);
    return drain(filter);
  }
  std::vector<std::uint32_t> pids(const std::vector<ProcessSnapshotEntry>& rows) {
    std::vector<std::uint32_t> out;
    for (const auto& c : candidates(rows))
      out.push_back(c.pid);
    return out;
  }

  // Only background processes get efficiency mode here. A foreground or visible process therefore
  // comes out only if a rule switches the mode on or if it is judged as background.
  BackgroundEfficiencySettings settings = [] {
    BackgroundEfficiencySettings s;
    s.enabled = true;
    s.foreground_detection_enabled = true;
    s.visible_window_detection_enabled = true;
    s.foreground_efficiency_mode = false;
    s.visible_window_efficiency_mode = false;
    s.background_efficiency_mode = true;
    return s;
  }();
};

TEST_F(CandidateFiltersBackgroundEfficiency, ForegroundAppWithDetectionOffIsBackground) {
  foreground_pid = 10;
  // Pid 10 is in the foreground and has a visible window as well, which is what makes the two
  // features differ once foreground detection is off.
  target.pids = std::make_shared<const ProcessIdSet>(ProcessIdSet{10, 20});
  const std::vector<ProcessSnapshotEntry> rows = {eligible(10, "game.exe", "C:\\game.exe"),
                                                  eligible(20, "chat.exe", "C:\\chat.exe"),
                                                  eligible(30, "sync.exe", "C:\\sync.exe")};
  EXPECT_EQ(pids(rows), std::vector<std::uint32_t>{30});
  settings.foreground_detection_enabled = false;
  // Never judged by its window: the foreground app is background, the other visible one is not.
  EXPECT_EQ(pids(rows), (std::vector<std::uint32_t>{10, 30}));

  // Process Priority puts the same foreground app in the visible tier.
  process_priority.foreground_detection_enabled = false;
  // The same row gets another tier from the process priority filter. The two features order their
  // tier checks differently on purpose here, so sharing one tier function between them would break
  // one of these expectations.
  auto priority = process_candidates({rows[0]});
  ASSERT_EQ(priority.size(), 1u);
  EXPECT_EQ(priority[0].tier, WindowScope::VisibleWindow);
}

// The higher the level, the shorter the list of protected names. searchhost.exe is released at
// Balanced and explorer.exe at Aggressive, while lsass.exe stays protected at all three levels.
TEST_F(CandidateFiltersBackgroundEfficiency, AggressivenessChoosesTheProtectedList) {
  struct Case {
    EfficiencyAggressiveness level;
    std::vector<std::uint32_t> expected;
  };
  // Pid 22 is written in capitals, so the protected list has to be matched without regard to case.
  const std::vector<ProcessSnapshotEntry> rows = {
      eligible(20, "explorer.exe", "C:\\Windows\\explorer.exe"),
      eligible(21, "searchhost.exe", "C:\\Windows\\searchhost.exe"),
      eligible(22, "LSASS.exe", "C:\\Windows\\System32\\lsass.exe"),
      eligible(23, "sync.exe", "C:\\sync.exe"),
  };
  const std::vector<Case> cases = {
      {EfficiencyAggressiveness::Safe, {23}},
      {EfficiencyAggressiveness::Balanced, {21, 23}},
      {EfficiencyAggressiveness::Aggressive, {20, 21, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(enum_name(c.level));
    settings.aggressiveness = c.level;
    EXPECT_EQ(pids(rows), c.expected);
  }
}

// A custom rule overrides the section for the tiers it speaks about. A candidate is silent only
// when the audio set is known and does not contain its pid.
TEST_F(CandidateFiltersBackgroundEfficiency, CustomRulesAndSilence) {
  foreground_pid = 10;
  BackgroundEfficiencyRule skipped;  // disabled rules do not count
  skipped.enabled = false;
  skipped.executable_path = "C:\\game.exe";
  skipped.focus_efficiency_mode = TriState::Disabled;
  // The section leaves the foreground app alone, so pid 10 appears only thanks to this rule. Had
  // the disabled rule for the same path counted, it would have been found first and kept the app
  // out.
  BackgroundEfficiencyRule focus_on;
  focus_on.enabled = true;
  focus_on.executable_path = "C:\\game.exe";
  focus_on.focus_efficiency_mode = TriState::Enabled;
  // Pid 20 is in the background, where the section would turn the mode on; the rule turns it off
  // and the process yields no candidate.
  BackgroundEfficiencyRule off;
  off.enabled = true;
  off.executable_path = "C:\\sync.exe";
  off.background_efficiency_mode = TriState::Disabled;
  // The exclusion rules of the priority filters skip a process when its tier is unset. Here a tier
  // the rule does not speak about keeps the section's setting, so pid 30 is still a candidate.
  BackgroundEfficiencyRule keep;
  keep.enabled = true;
  keep.executable_path = "C:\\mail.exe";
  keep.focus_efficiency_mode = TriState::Disabled;  // another tier: leaves background alone
  settings.custom_rules = {skipped, focus_on, off, keep};
  const std::vector<ProcessSnapshotEntry> rows = {eligible(10, "game.exe", "C:\\game.exe"),
                                                  eligible(20, "sync.exe", "C:\\sync.exe"),
                                                  eligible(30, "mail.exe", "C:\\mail.exe")};
  // Pid 30 has an audio session and is not silent; pid 10 is missing from the set and is.
  const ProcessIdSet audio = {30};
  auto found = candidates(rows, &audio);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].pid, 10u);
  EXPECT_TRUE(found[0].silent);
  EXPECT_EQ(found[1].pid, 30u);
  EXPECT_FALSE(found[1].silent);
  // Unknown audio sessions: nobody is taken for silent.
  for (const auto& candidate : candidates(rows))
    EXPECT_FALSE(candidate.silent);
}

// Checks the looser gates of the running app filter: the own session is required, but neither the
// right to set information nor a known image path is.
TEST_F(CandidateFilters, RunningAppCandidatesIgnoreOtherSessions) {
  processes.add(40, "remote.exe").session = std::nullopt;
  ProcessSnapshotEntry remote = eligible(40, "remote.exe", "C:\\remote.exe");
  remote.session_id.reset();
  ProcessSnapshotEntry other_session = eligible(41, "other.exe", "C:\\other.exe");
  other_session.session_id = 2;
  ProcessSnapshotEntry no_right = eligible(42, "game.exe", "C:\\game.exe");
  no_right.can_set_information = false;  // not a gate here
  ProcessSnapshotEntry critical = eligible(43, "x.exe", "C:\\x.exe");
  critical.critical = kMarkUnknown;
  // Dropped in turn are pid 0, the own process, an unknown session, session 2, an unknown critical
  // mark and the protected SearchHost.exe. Pid 42 stays without the right and pid 45 without a
  // path.
  const std::vector<ProcessSnapshotEntry> rows = {eligible(0, "idle", ""),
                                                  eligible(kOwnPid, "quellmark.exe", ""),
                                                  remote,
                                                  other_session,
                                                  no_right,
                                                  critical,
                                                  eligible(44, "SearchHost.exe", ""),
                                                  eligible(45, "tool.exe", "")};
  cross_session = true;  // does not apply to By Running App
  // Takes the process system and the own ids directly instead of a scope, so the flag set above
  // has no way to reach it.
  RunningAppCandidates filter(processes, rows, kOwnPid, kOwnSession);
  std::vector<std::uint32_t> pids;
  // Yields pointers to rows and ends with a null pointer, so the rows have to stay alive while the
  // results are used.
  while (const ProcessSnapshotEntry* row = filter.next())
    pids.push_back(row->pid);
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{42, 45}));
  EXPECT_FALSE(filter.next());
}

// One question to the rule lookup with the code it should return. The expected value is either the
// code of a level or one of the two special answers, no rule found or value left unchanged.
struct LookupCase {
  const char* name;
  std::vector<ProcessExclusionRule> rules;
  std::string image_path;
  bool focus;
  bool visible;
  std::uint8_t expected;
};

// A nullopt tier is one the rule does not mention, which the lookup answers differently from an
// explicit Default.
ProcessExclusionRule io_rule(bool enabled, std::string path, std::optional<IoPriorityLevel> fg,
                             std::optional<IoPriorityLevel> vis,
                             std::optional<IoPriorityLevel> bg) {
  ProcessExclusionRule rule;
  rule.enabled = enabled;
  rule.executable_path = std::move(path);
  rule.io_foreground_priority = fg;
  rule.io_visible_window_priority = vis;
  rule.io_background_priority = bg;
  return rule;
}

TEST_F(CandidateFilters, RuleLookupTable) {
  using L = IoPriorityLevel;
  const auto high = enum_code(L::High);
  const auto low = enum_code(L::Low);
  const auto very_low = enum_code(L::VeryLow);
  // Each tier has another level, so the returned code shows which of the three fields was read.
  const auto full = io_rule(true, "C:\\App\\app.exe", L::High, L::Low, L::VeryLow);
  // An explicit Default answers that the value is left unchanged, while an unset tier answers the
  // code of the default level. An unset visible tier first tries the background level. When focus
  // and visible are both true, focus decides. In the last case the disabled rule is passed over
  // and the padded second rule wins with Low, although the third would give High.
  const std::vector<LookupCase> cases = {
      {"no rules", {}, "C:\\App\\app.exe", false, false, kNoRuleForExecutable},
      {"other executable", {full}, "C:\\Other\\other.exe", false, false, kNoRuleForExecutable},
      {"disabled rule",
       {io_rule(false, "C:\\App\\app.exe", L::High, L::High, L::High)},
       "C:\\App\\app.exe",
       true,
       false,
       kNoRuleForExecutable},
      {"blank rule path",
       {io_rule(true, "   ", L::High, L::High, L::High)},
       "   ",
       true,
       false,
       kNoRuleForExecutable},
      {"blank image path", {full}, "", true, false, kNoRuleForExecutable},
      {"focus", {full}, "C:\\App\\app.exe", true, true, high},
      {"visible", {full}, "C:\\App\\app.exe", false, true, low},
      {"background", {full}, "C:\\App\\app.exe", false, false, very_low},
      {"visible unset falls back to background",
       {io_rule(true, "C:\\App\\app.exe", L::High, std::nullopt, L::VeryLow)},
       "C:\\App\\app.exe",
       false,
       true,
       very_low},
      {"default leaves the value",
       {io_rule(true, "C:\\App\\app.exe", L::Default, L::Low, L::Low)},
       "C:\\App\\app.exe",
       true,
       false,
       kRuleLeavesValueUnchanged},
      {"unset is the default level",
       {io_rule(true, "C:\\App\\app.exe", std::nullopt, L::Low, L::Low)},
       "C:\\App\\app.exe",
       true,
       false,
       enum_code(L::Default)},
      {"background unset is the default level",
       {io_rule(true, "C:\\App\\app.exe", L::High, std::nullopt, std::nullopt)},
       "C:\\App\\app.exe",
       false,
       true,
       enum_code(L::Default)},
      {"visible default leaves the value",
       {io_rule(true, "C:\\App\\app.exe", L::High, L::Default, L::Low)},
       "C:\\App\\app.exe",
       false,
       true,
       kRuleLeavesValueUnchanged},
      {"first enabled match wins",
       {io_rule(false, "C:\\App\\app.exe", L::Critical, L::Critical, L::Critical),
        io_rule(true, " c:\\app\\APP.EXE ", L::Low, L::Low, L::Low), full},
       "C:\\App\\app.exe",
       true,
       false,
       low},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(io_priority_rule_value(paths, c.rules, c.image_path, c.focus, c.visible), c.expected);
  }
}

// One rule carries values for several features at once, so a lookup that read the field of another
// feature would return a code that does not fit.
TEST_F(CandidateFilters, EachLookupReadsItsOwnFeaturesValues) {
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\app.exe";
  rule.dynamic_priority_boost_foreground = TriState::Enabled;
  rule.dynamic_priority_boost_background = TriState::Disabled;
  rule.gpu_foreground_priority = PriorityClass::High;
  rule.gpu_visible_window_priority = PriorityClass::Idle;
  rule.process_background_priority = PriorityClass::AboveNormal;
  rule.memory_visible_window_priority = MemoryPriorityLevel::Medium;
  rule.thread_visible_window_priority = ThreadPriorityLevel::Lowest;
  const std::vector<ProcessExclusionRule> rules = {rule};
  const std::string path = "C:\\app.exe";
  EXPECT_EQ(priority_boost_rule_value(paths, rules, path, true, false),
            enum_code(TriState::Enabled));
  // Asked for the visible tier, the lookup returns the background value, since the rule was given
  // only a foreground and a background one.
  EXPECT_EQ(priority_boost_rule_value(paths, rules, path, false, true),
            enum_code(TriState::Disabled));
  EXPECT_EQ(gpu_priority_rule_value(paths, rules, path, true, false),
            enum_code(PriorityClass::High));
  EXPECT_EQ(gpu_priority_rule_value(paths, rules, path, false, true),
            enum_code(PriorityClass::Idle));
  // The GPU background field is unset, so the answer is the default level. The AboveNormal of the
  // process priority background must not show through.
  EXPECT_EQ(gpu_priority_rule_value(paths, rules, path, false, false),
            enum_code(PriorityClass::Default));
  EXPECT_EQ(process_priority_rule_value(paths, rules, path, false, false),
            enum_code(PriorityClass::AboveNormal));
  EXPECT_EQ(memory_priority_rule_value(paths, rules, path, false, true),
            enum_code(MemoryPriorityLevel::Medium));
  // No I/O field is set, but the rule is enabled and names the executable, so the answer is the
  // default level and not the code for no rule found.
  EXPECT_EQ(io_priority_rule_value(paths, rules, path, true, false),
            enum_code(IoPriorityLevel::Default));
  EXPECT_EQ(thread_priority_rule_value(paths, rules, path, false, true),
            enum_code(ThreadPriorityLevel::Lowest));
  // An unset tier answers the default level, as every other lookup does.
  EXPECT_EQ(thread_priority_rule_value(paths, rules, path, true, false),
            enum_code(ThreadPriorityLevel::Default));
}

TEST_F(CandidateFilters, RuleListMatches) {
  ProcessExclusionRule exclusion;
  exclusion.enabled = true;
  exclusion.executable_path = " C:\\app.exe ";
  // A copy that differs only in the enabled flag, so the flag alone explains why it does not
  // match.
  ProcessExclusionRule disabled = exclusion;
  disabled.enabled = false;
  EXPECT_TRUE(exclusion_rule_matches(paths, std::vector{exclusion}, "C:\\app.exe"));
  EXPECT_FALSE(exclusion_rule_matches(paths, std::vector{disabled}, "C:\\app.exe"));
  EXPECT_FALSE(exclusion_rule_matches(paths, std::vector{exclusion}, "C:\\other.exe"));
  EXPECT_FALSE(exclusion_rule_matches(paths, std::vector{exclusion}, "  "));

  AppSuspensionRule suspend;
  suspend.enabled = true;
  suspend.executable_path = "C:\\app.exe";
  EXPECT_TRUE(app_suspension_rule_matches(paths, std::vector{suspend}, "C:\\app.exe"));
  suspend.enabled = false;
  EXPECT_FALSE(app_suspension_rule_matches(paths, std::vector{suspend}, "C:\\app.exe"));
  suspend.enabled = true;
  // The rule path and the image path are the same blank text, yet they must not match: a blank
  // path names no executable.
  suspend.executable_path = " ";
  EXPECT_FALSE(app_suspension_rule_matches(paths, std::vector{suspend}, " "));

  CpuAllocationRule allocation;
  allocation.enabled = false;  // named, even though disabled
  allocation.executable_path = "C:\\app.exe";
  // This check asks whether a rule exists for the executable, not whether it is in force, so a
  // disabled rule counts here unlike in the two lookups above.
  EXPECT_TRUE(cpu_allocation_rule_names_executable(paths, std::vector{allocation}, "C:\\app.exe"));
  EXPECT_FALSE(
      cpu_allocation_rule_names_executable(paths, std::vector{allocation}, "C:\\other.exe"));
}

// The adaptive engine decides focus by the foreground process tree, the other owner tried here by
// the foreground pid or executable path.
TEST_F(CandidateFilters, RuleTargetFocusTest) {
  ProcessSnapshotEntry child = eligible(20, "helper.exe", "C:\\helper.exe");
  child.creation_time = 500;
  // Maps a pid to the creation time of the process the tree saw under it. The child, pid 20
  // created at 500, fits this entry exactly.
  const ForegroundProcessTree tree = {{10, 400}, {20, 500}};
  // Same pid but created at 499, which stands for another process that had pid 20 earlier.
  const ForegroundProcessTree reused = {{10, 400}, {20, 499}};
  ProcessSnapshotEntry untimed = child;
  untimed.creation_time = Err<TimesUnread>{TimesUnread::NotOpened};

  const auto engine = ControlOwner::AdaptiveEngine;
  // The foreground pid is 10, not the child's. The match comes from the child's entry in the tree.
  EXPECT_TRUE(
      rule_target_matches_process(paths, engine, child, "C:\\helper.exe", 10, std::nullopt, &tree));
  // The foreground pid equals the child's, but the times 499 and 500 differ, so a matching pid is
  // not enough for the engine.
  EXPECT_FALSE(rule_target_matches_process(paths, engine, child, "C:\\helper.exe", 20, std::nullopt,
                                           &reused));
  // Without a tree the engine matches nothing, even where the pid and the path both point to the
  // child.
  EXPECT_FALSE(rule_target_matches_process(paths, engine, child, "C:\\helper.exe", 20,
                                           "C:\\helper.exe", nullptr));
  // Without a creation time the row cannot be compared with the tree entry, and the pid alone is
  // not accepted.
  EXPECT_FALSE(rule_target_matches_process(paths, engine, untimed, "C:\\helper.exe", 20,
                                           std::nullopt, &tree));

  const auto io = ControlOwner::IoPriority;
  // For I/O priority a matching foreground pid is enough. In the next check the pid differs and
  // the path decides, compared without regard to case.
  EXPECT_TRUE(
      rule_target_matches_process(paths, io, child, "C:\\helper.exe", 20, std::nullopt, nullptr));
  EXPECT_TRUE(rule_target_matches_process(paths, io, child, "C:\\helper.exe", 10, "c:\\HELPER.exe",
                                          nullptr));
  // The tree does not count for the other engines.
  EXPECT_FALSE(
      rule_target_matches_process(paths, io, child, "C:\\helper.exe", 10, "C:\\game.exe", &tree));
  // With neither a foreground pid nor a path known, no process counts as being in focus.
  EXPECT_FALSE(rule_target_matches_process(paths, io, child, "C:\\helper.exe", std::nullopt,
                                           std::nullopt, nullptr));
}

// A process belongs to the target by any of three ways: its pid is in the set, its path is listed,
// or it is the single extra pid.
TEST_F(CandidateFilters, VisibleWindowTargets) {
  const VisibleWindowTarget empty = empty_visible_window_target();
  // Even an empty target has a set to point to, so code that reads pids need not test for null.
  // The assertion stops the test before the next line would dereference a null pointer.
  ASSERT_TRUE(empty.pids);
  EXPECT_TRUE(empty.pids->empty());
  EXPECT_TRUE(empty.paths.empty());
  EXPECT_FALSE(empty.pid);
  EXPECT_FALSE(target_includes_process(paths, empty, 5, "C:\\a.exe"));

  VisibleWindowApps apps;
  apps.paths = {native_path("C:\\Editor\\editor.exe")};
  apps.process_ids = std::make_shared<const ProcessIdSet>(ProcessIdSet{7});
  VisibleWindowTarget built = visible_window_target_from_apps(apps);
  // Compares the pointers: the set is shared with the apps object and not copied.
  EXPECT_EQ(built.pids, apps.process_ids);
  EXPECT_FALSE(built.pid);
  EXPECT_TRUE(target_includes_process(paths, built, 7, "C:\\x.exe"));
  EXPECT_TRUE(target_includes_process(paths, built, 8, "C:\\Editor\\editor.exe"));
  EXPECT_FALSE(target_includes_process(paths, built, 8, "C:\\x.exe"));
  // Pid 8 was refused just above with the same path, so this field alone now makes it match.
  built.pid = 8;
  EXPECT_TRUE(target_includes_process(paths, built, 8, "C:\\x.exe"));
}

// Lists the executables that have an explicit allocation: an enabled rule with a full path and at
// least one core mask that is not zero, taken from the sections that are enabled.
TEST_F(CandidateFilters, NameSetsAndExplicitAllocationPaths) {
  const std::vector<std::string> names = {" Game.EXE", "game.exe ", "", "   ", "Tool.exe"};
  EXPECT_EQ(build_lowercase_name_set(names), (std::set<std::string>{"game.exe", "tool.exe"}));

  CpuAllocationRule soft;
  soft.enabled = true;
  soft.executable_path = "C:\\soft.exe";
  soft.background_core_mask = 0x3;
  // Copied from the good rule, as are the next ones, so each differs from it only in its own path
  // and the property under test.
  CpuAllocationRule no_mask = soft;
  no_mask.executable_path = "C:\\nomask.exe";
  no_mask.background_core_mask = 0;
  CpuAllocationRule relative = soft;
  relative.executable_path = "soft.exe";
  CpuAllocationRule disabled = soft;
  disabled.enabled = false;
  disabled.executable_path = "C:\\disabled.exe";
  // The background mask is cleared and only the focus mask is set, which shows that one mask in
  // one tier is enough.
  CpuAllocationRule hard = soft;
  // The leading blank does not stop the path from counting as a full path, and it is still there
  // in the result, so a caller gets the path as the rule spells it.
  hard.executable_path = " C:\\hard.exe";
  hard.background_core_mask = 0;
  hard.focus_core_mask = 1;
  CpuAllocationSettings soft_section{true, {soft, no_mask, relative, disabled}};
  CpuAllocationSettings hard_section{true, {hard}};
  // The soft section comes first, then the hard one. The rules without a mask, with a relative
  // path and disabled are left out.
  EXPECT_EQ(next_explicit_allocation_path(soft_section, hard_section),
            (std::vector<std::string>{"C:\\soft.exe", " C:\\hard.exe"}));
  // Switching off the section drops its rules even though they are enabled themselves.
  soft_section.enabled = false;
  EXPECT_EQ(next_explicit_allocation_path(soft_section, hard_section),
            std::vector<std::string>{" C:\\hard.exe"});
}

// The pid is the only thing that varies, and the creation time follows the same 1000 + pid scheme
// as the rows.
ProcessClaimKey key(std::uint32_t pid) { return ProcessClaimKey{"c:\\p.exe", 1000 + pid, pid}; }

// Covers three scans over the recorded state: pids claimed by given owners, records held by one
// owner, and boost records that the current pass no longer wants.
TEST_F(CandidateFilters, ClaimMapIterators) {
  PriorityEfficiencyState state;
  state.priority_claims[ControlOwner::AdaptiveEngine][key(10)] = {};
  state.priority_claims[ControlOwner::ProcessPriority][key(11)] = {};
  state.power_throttling_claims[ControlOwner::BackgroundEfficiency][key(12)] = {};
  state.power_throttling_claims[ControlOwner::AdaptiveEngine][key(13)] = {};
  // Pid 10 comes from the priority claims, 12 and 13 from the power throttling claims. Pid 11
  // belongs to an owner that is not listed, and the third owner listed has no claims, which must
  // do no harm.
  const std::vector<ControlOwner> owners = {ControlOwner::BackgroundEfficiency,
                                            ControlOwner::AdaptiveEngine,
                                            ControlOwner::AdaptiveEngineProcessFocusPriority};
  EXPECT_EQ(pids_held_by_other_priority_owners(owners, state),
            (std::set<std::uint32_t>{10, 12, 13}));
  EXPECT_TRUE(pids_held_by_other_priority_owners({}, state).empty());

  const auto opened = [](std::uint32_t pid) {
    return build_opened_process_target(pid, "p.exe", "C:\\p.exe", 1000 + pid, 1);
  };
  AppliedValueRecord engine_record;
  engine_record.owner = ControlOwner::AdaptiveEngine;
  AppliedValueRecord manual;
  manual.owner = ControlOwner::ProcessList;
  state.priority_class.records[opened(20)] = engine_record;
  state.priority_class.records[opened(21)] = manual;
  state.power_throttling_records[opened(22)] = engine_record;
  std::vector<std::uint32_t> held;
  // Walks the priority class records before the power throttling ones, which gives 20 and then 22.
  // Pid 21 is in the first group but belongs to another owner.
  for (const AppliedRecordEntry* entry :
       next_process_claimed_by_owner(state, ControlOwner::AdaptiveEngine)) {
    held.push_back(entry->first.process_id);
  }
  EXPECT_EQ(held, (std::vector<std::uint32_t>{20, 22}));

  PriorityBoostState boost;
  AppliedValueRecord pass_record;
  pass_record.owner = ControlOwner::DynamicPriorityBoost;
  boost.records[opened(30)] = pass_record;  // still wanted
  boost.records[opened(31)] = pass_record;  // stale
  boost.records[opened(32)] = manual;       // manual: never stale
  // Wanted processes are given by claim key, while the records are stored under opened targets, so
  // the scan has to derive the same key from a target to find pid 30 again.
  const std::set<ProcessClaimKey> wanted = {claim_key_of(opened(30)), claim_key_of(opened(32))};
  std::vector<std::uint32_t> stale;
  for (const AppliedRecordEntry* entry : next_stale_priority_boost_claim(boost, wanted)) {
    stale.push_back(entry->first.process_id);
  }
  EXPECT_EQ(stale, std::vector<std::uint32_t>{31});
  std::vector<std::uint32_t> all_stale;
  // With nothing wanted, both records of the pass become stale. Pid 32 is spared for its owner
  // alone this time, since it is no longer in the wanted set.
  for (const AppliedRecordEntry* entry : next_stale_priority_boost_claim(boost, {})) {
    all_stale.push_back(entry->first.process_id);
  }
  EXPECT_EQ(all_stale, (std::vector<std::uint32_t>{30, 31}));
}

TEST_F(CandidateFilters, CandidateBecomesAProcessTarget) {
  // The row has no path and a creation time of 1040. Both values are passed separately below, as a
  // filter does once it has resolved them.
  ProcessSnapshotEntry row = eligible(40, "sync.exe", "");
  const auto candidate = process_target_from_snapshot_row(
      row, native_path("C:\\sync.exe"), 77, WindowScope::VisibleWindow, PriorityClassIndex::Idle);
  EXPECT_EQ(candidate.name, "sync.exe");
  EXPECT_EQ(candidate.executable_path, "C:\\sync.exe");
  // The time passed in is used, 77, and not the 1040 that the row carries.
  EXPECT_EQ(candidate.creation_time, 77u);
  EXPECT_EQ(candidate.pid, 40u);
  EXPECT_EQ(candidate.tier, WindowScope::VisibleWindow);
  const ProcessTarget target = process_target_of(candidate);
  EXPECT_EQ(target.process_id, 40u);
  EXPECT_EQ(target.creation_time, 77u);
  EXPECT_EQ(process_claim_key(target).path_key, "c:\\sync.exe");
}

}  // namespace
}  // namespace quellmark
