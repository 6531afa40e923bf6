/*
 * Checks the rules that decide which processes may be touched, from the name lists up to the gate
 * that admits or refuses a change. The first tests fix the order and nesting of the lists and how
 * a name is matched against them. The gate is then run on fake processes whose properties can be
 * set or made unreadable, and its refusal text shows which step stopped it. The last tests compare
 * the prepared name sets with the lists they stand for, and check that marks already known spare
 * the gate its queries without changing what it refuses.
 */
#include "observation/process_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/text.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::FakeProcess;
using testing::FakeProcesses;
namespace access = platform::process_access;

// Gives sorted, distinct views for the comparisons below. The views point at the text of the list
// entries and copy none of it.
template <class List>
std::set<std::string_view> as_set(const List& list) {
  return std::set<std::string_view>(list.begin(), list.end());
}

// True when outer holds all of inner, which includes an empty inner. std::includes needs both
// ranges sorted in the same order, and std::set guarantees that.
bool includes(const std::set<std::string_view>& outer, const std::set<std::string_view>& inner) {
  return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

TEST(ProcessLists, ListsAreSortedDistinctAndNested) {
  const auto check_sorted = [](auto list, const char* name) {
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << name;
    // Sorting alone lets equal neighbours pass. A repeated entry would collapse in the set and
    // make it smaller than the list.
    EXPECT_EQ(as_set(list).size(), list.size()) << name;
    for (std::string_view entry : list)
      EXPECT_EQ(entry, ascii_lowercase(entry)) << name;
  };
  check_sorted(BUILT_IN_PROTECTED_PROCESSES, "built-in");
  check_sorted(DEFAULT_EXCLUDED_PROCESSES, "default excluded");
  check_sorted(FREEZE_PROTECTED_HOST_PROCESSES, "freeze hosts");
  check_sorted(BACKGROUND_EFFICIENCY_SAFE_PROTECTED, "safe");
  check_sorted(BACKGROUND_EFFICIENCY_BALANCED_PROTECTED, "balanced");
  check_sorted(BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED, "aggressive");

  const auto built_in = as_set(BUILT_IN_PROTECTED_PROCESSES);
  const auto excluded = as_set(DEFAULT_EXCLUDED_PROCESSES);
  const auto safe = as_set(BACKGROUND_EFFICIENCY_SAFE_PROTECTED);
  const auto balanced = as_set(BACKGROUND_EFFICIENCY_BALANCED_PROTECTED);
  const auto aggressive = as_set(BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED);
  // With the three checks that follow, this establishes a chain: aggressive within balanced,
  // balanced within safe, safe within excluded. A name added to a narrower list must therefore be
  // added to the wider ones too.
  EXPECT_TRUE(includes(excluded, built_in));
  EXPECT_TRUE(includes(excluded, safe));
  EXPECT_TRUE(includes(safe, balanced));
  EXPECT_TRUE(includes(balanced, aggressive));
  // The safe list is tied exactly to the excluded list, less these two names. An entry added to
  // one and not the other fails the equality below, even though the containment checks might still
  // pass.
  auto safe_expected = excluded;
  safe_expected.erase("searchapp.exe");
  safe_expected.erase("systemsettings.exe");
  EXPECT_EQ(safe, safe_expected);
  // The freeze hosts are kept out of the excluded list, so protection from freezing does not also
  // remove them from the features that use that list.
  for (std::string_view host : FREEZE_PROTECTED_HOST_PROCESSES)
    EXPECT_EQ(excluded.count(host), 0u);
}

// The whole name must match once outer white space is trimmed and ASCII case is folded. No
// directory is removed, no extension is added and an asterisk is an ordinary character, so callers
// holding a path must reduce it to a file name first.
TEST(ProcessLists, NameMatchingTrimsAndIgnoresAsciiCase) {
  EXPECT_TRUE(name_in_list("EXPLORER.EXE", BUILT_IN_PROTECTED_PROCESSES));
  EXPECT_TRUE(name_in_list("  explorer.exe\t", BUILT_IN_PROTECTED_PROCESSES));
  EXPECT_FALSE(name_in_list("explorer", BUILT_IN_PROTECTED_PROCESSES));
  EXPECT_FALSE(name_in_list("C:\\Windows\\explorer.exe", BUILT_IN_PROTECTED_PROCESSES));
  EXPECT_FALSE(name_in_list("explorer*", BUILT_IN_PROTECTED_PROCESSES));
}

// A row is protected by its name or by a critical mark of yes; either is enough. An unknown mark
// does not protect here, unlike in the gate, which refuses a process whose critical state cannot
// be read.
TEST(ProcessLists, BuiltInProtectedRows) {
  struct Case {
    const char* name;
    std::uint8_t critical;
    bool expected;
  };
  const Case cases[] = {
      {"system", kMarkNo, true},    {"explorer.exe", kMarkUnknown, true},
      {"game.exe", kMarkYes, true}, {"game.exe", kMarkUnknown, false},
      {"game.exe", kMarkNo, false}, {"svchost.exe", kMarkNo, false},
  };
  for (const Case& c : cases) {
    ProcessSnapshotEntry row;
    row.name = c.name;
    row.critical = c.critical;
    // The mark is an 8-bit integer that a stream would print as a character, so it is widened to
    // int to appear as a number.
    EXPECT_EQ(is_builtin_protected_process(row), c.expected) << c.name << int{c.critical};
  }
}

// Unlike name_in_list, this accepts a full path and judges its last part, with either kind of
// slash as separator: "C:/Windows/explorer.exe" is treated as "explorer.exe".
TEST(ProcessLists, FreezeProtection) {
  EXPECT_TRUE(is_freeze_protected_process("C:\\Windows\\System32\\svchost.exe"));
  EXPECT_TRUE(is_freeze_protected_process("SearchApp.exe"));
  EXPECT_TRUE(is_freeze_protected_process("C:/Windows/explorer.exe"));
  EXPECT_FALSE(is_freeze_protected_process("C:\\Games\\game.exe"));
  // svchost is only kept from freezing: not built-in and not excluded from the priority features.
  EXPECT_FALSE(name_in_list("svchost.exe", BUILT_IN_PROTECTED_PROCESSES));
  EXPECT_FALSE(name_in_list("svchost.exe", DEFAULT_EXCLUDED_PROCESSES));
}

// These are the Windows process access bits that the handle must hold. The combined value is the
// union of its parts, 0x1 | 0x100 = 0x101, and None yields 0, so there is nothing to check.
TEST(ProcessLists, RequiredAccessRights) {
  EXPECT_EQ(required_access_rights(RequiredProcessAccess::None), 0u);
  EXPECT_EQ(required_access_rights(RequiredProcessAccess::SetInformation), 0x200u);
  EXPECT_EQ(required_access_rights(RequiredProcessAccess::SetQuota), 0x100u);
  EXPECT_EQ(required_access_rights(RequiredProcessAccess::Terminate), 0x1u);
  EXPECT_EQ(required_access_rights(RequiredProcessAccess::TerminateAndSetQuota), 0x101u);
}

// The gate's four refusals, in the order in which it tests for them. The tests compare the full
// text, so any change of wording must be made here as well.
constexpr const char* kBuiltIn = "Built-in Windows processes cannot be modified.";
constexpr const char* kCritical = "Critical or unverifiable processes cannot be modified.";
constexpr const char* kProtected = "Windows protected processes cannot be modified.";
constexpr const char* kDenied = "Windows denied process control access.";

// Turns one run of the gate into a string, so that a refusal is identified by its message and an
// admission by an empty one.
class ModifiabilityGate : public ::testing::Test {
 protected:
  // The machine that gate() opens processes on. Tests add to it or replace it before the call.
  FakeProcesses processes;

  // Opens the process as the control layer would and runs the gate; "" for success.
  std::string gate(std::uint32_t pid, std::string_view name, RequiredProcessAccess required,
                   std::uint32_t open_access) {
    auto handle = processes.open_process(pid, open_access);
    EXPECT_TRUE(handle);
    // EXPECT_TRUE records the failure but does not stop the function, so this return keeps the
    // failed result from being dereferenced below.
    if (!handle) return "not opened";
    // The name is passed separately from the process id, so a test can present a name other than
    // the one the process was added under.
    auto result = check_process_modifiable(processes, name, required, **handle);
    return result ? "" : result.error().message;
  }
};

// The order is name, critical state, protection level, access. The rows for built-in, critical and
// protected carry later problems as well, so a changed order would produce a different message. An
// unreadable critical state or protection level refuses just as a bad value does.
TEST_F(ModifiabilityGate, LadderRefusesInOrder) {
  struct Case {
    const char* what;
    const char* name;
    // An empty value stands for a query that fails, which must not be taken for "not critical".
    std::optional<bool> critical;
    std::optional<std::uint32_t> protection;
    // Rights taken away from the handle although the open asked for them. Success of the open is
    // therefore no proof that the right is there.
    std::uint32_t stripped;
    bool query_fails;
    std::string expected;
  };
  const std::uint32_t none = platform::kProtectionLevelNone;
  const Case cases[] = {
      // Every later problem is present too: the first step wins.
      {"built-in name", "csrss.exe", true, 0x1, access::kSetInformation, true, kBuiltIn},
      {"built-in name with spaces", " Explorer.EXE ", false, none, 0, false, kBuiltIn},
      {"critical", "game.exe", true, 0x1, access::kSetInformation, true, kCritical},
      {"critical unreadable", "game.exe", std::nullopt, none, 0, false, kCritical},
      {"protected", "game.exe", false, 0x31, access::kSetInformation, true, kProtected},
      {"protection unreadable", "game.exe", false, std::nullopt, 0, false, kProtected},
      {"access stripped", "game.exe", false, none, access::kSetInformation, false, kDenied},
      {"access query fails", "game.exe", false, none, 0, true, kDenied},
      {"admitted", "game.exe", false, none, 0, false, ""},
  };
  for (const Case& c : cases) {
    FakeProcesses machine;
    // A reference into machine, so the settings below are made before machine is moved into the
    // fixture.
    FakeProcess& process = machine.add(10, "game.exe");
    process.critical = c.critical;
    process.protection_level = c.protection;
    process.granted_stripped = c.stripped;
    process.granted_query_fails = c.query_fails;
    processes = std::move(machine);
    EXPECT_EQ(gate(10, c.name, RequiredProcessAccess::SetInformation,
                   access::kSetInformation | access::kQueryLimitedInformation),
              c.expected)
        << c.what;
  }
}

// Problems are added from the last step to the first: stripped access is ignored, then the
// protection level refuses, then the critical state takes over while the protection level is still
// set.
TEST_F(ModifiabilityGate, NoneSkipsOnlyTheAccessCheck) {
  FakeProcess& process = processes.add(10, "game.exe");
  process.granted_stripped = 0xFFFFFFFF;
  EXPECT_EQ(gate(10, "game.exe", RequiredProcessAccess::None, access::kQueryLimitedInformation),
            "");
  // The access was not merely ignored, it was never asked for.
  EXPECT_EQ(processes.calls["granted_access"], 0);
  process.protection_level = 0x1;
  EXPECT_EQ(gate(10, "game.exe", RequiredProcessAccess::None, access::kQueryLimitedInformation),
            kProtected);
  process.critical = true;
  EXPECT_EQ(gate(10, "game.exe", RequiredProcessAccess::None, access::kQueryLimitedInformation),
            kCritical);
}

// Having some of the required bits is not enough. TerminateAndSetQuota needs 0x101, so a handle
// with only the terminate bit 0x1 or only the quota bit 0x100 is denied, while extra bits do no
// harm.
TEST_F(ModifiabilityGate, EachRequiredAccessNeedsAllItsRights) {
  struct Case {
    RequiredProcessAccess required;
    std::uint32_t opened;
    bool admitted;
  };
  // Added to each narrow open because the gate also has to query the process; it satisfies none of
  // the control rights, as the Terminate row with query alone shows.
  const std::uint32_t query = access::kQueryLimitedInformation;
  const Case cases[] = {
      {RequiredProcessAccess::SetInformation, query | access::kSetInformation, true},
      {RequiredProcessAccess::SetInformation, query | access::kSetQuota, false},
      {RequiredProcessAccess::SetQuota, query | access::kSetQuota, true},
      {RequiredProcessAccess::Terminate, query | access::kTerminate, true},
      {RequiredProcessAccess::Terminate, query, false},
      {RequiredProcessAccess::TerminateAndSetQuota, query | access::kTerminate | access::kSetQuota,
       true},
      {RequiredProcessAccess::TerminateAndSetQuota, query | access::kTerminate, false},
      {RequiredProcessAccess::TerminateAndSetQuota, query | access::kSetQuota, false},
      // More rights than needed pass.
      {RequiredProcessAccess::SetQuota, 0x1FFFFF, true},
  };
  processes.add(10, "game.exe");
  for (const Case& c : cases) {
    EXPECT_EQ(gate(10, "game.exe", c.required, c.opened), c.admitted ? "" : kDenied)
        << static_cast<int>(c.required) << " " << c.opened;
  }
}

TEST_F(ModifiabilityGate, ShellProcessesAreRefusedWhateverTheEfficiencyLevel) {
  // Background Efficiency's aggressive list leaves explorer.exe and dwm.exe out, but the gate
  // refuses built-in processes for every caller.
  EXPECT_FALSE(name_in_list("explorer.exe", BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED));
  EXPECT_FALSE(name_in_list("dwm.exe", BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED));
  processes.add(20, "explorer.exe");
  processes.add(21, "dwm.exe");
  // The order matters: the loop uses the index, and 2 must be the aggressive level.
  const std::span<const std::string_view> levels[] = {BACKGROUND_EFFICIENCY_SAFE_PROTECTED,
                                                      BACKGROUND_EFFICIENCY_BALANCED_PROTECTED,
                                                      BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED};
  for (std::size_t level = 0; level < 3; ++level) {
    for (auto [pid, name] : {std::pair{20u, "explorer.exe"}, std::pair{21u, "dwm.exe"}}) {
      const bool passes_level_filter = !name_in_list(name, levels[level]);
      // Both names are stopped by the level's own list at safe and balanced and pass only at
      // aggressive. At that level the gate is the sole remaining barrier, so its built-in check
      // must not depend on the level.
      EXPECT_EQ(passes_level_filter, level == 2) << name << " level " << level;
      EXPECT_EQ(gate(pid, name, RequiredProcessAccess::SetInformation,
                     access::kSetInformation | access::kQueryLimitedInformation),
                kBuiltIn)
          << name << " level " << level;
    }
  }
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// The sets made once stand for name_in_list over their lists: every name of every list, in other
// letter cases and with white space, and near misses, get the same answer.
TEST(ProcessNameSets, AnswerAsTheListsDo) {
  // Pairs a prepared set with the list that supplies the right answers for it.
  struct Named {
    const ProcessNameSet& set;
    std::span<const std::string_view> list;
  };
  const Named sets[] = {
      {built_in_protected_names(), BUILT_IN_PROTECTED_PROCESSES},
      {default_excluded_names(), DEFAULT_EXCLUDED_PROCESSES},
      {freeze_protected_host_names(), FREEZE_PROTECTED_HOST_PROCESSES},
      {background_efficiency_protected_names(EfficiencyAggressiveness::Safe),
       BACKGROUND_EFFICIENCY_SAFE_PROTECTED},
      {background_efficiency_protected_names(EfficiencyAggressiveness::Balanced),
       BACKGROUND_EFFICIENCY_BALANCED_PROTECTED},
      {background_efficiency_protected_names(EfficiencyAggressiveness::Aggressive),
       BACKGROUND_EFFICIENCY_AGGRESSIVE_PROTECTED},
  };
  // Names that belong to no particular list: empty, blank, one character short, one character too
  // many, a full path and an 80-character name.
  std::vector<std::string> candidates = {"", " ", "game.exe", "explorer", "explorer.ex",
                                         "explorer.exe2", "C:\\Windows\\explorer.exe",
                                         std::string(80, 'a')};
  // The built-in list and all three efficiency lists lie within this one, as
  // ListsAreSortedDistinctAndNested checks, so its names cover them too. The freeze hosts lie
  // outside it and are added by a loop of their own.
  for (std::string_view name : DEFAULT_EXCLUDED_PROCESSES) {
    std::string upper(name);
    // Only a to z are changed, which matches the ASCII-only folding under test: 'e' - 'a' + 'A' is
    // 'E'. The arithmetic is done in int, hence the cast.
    for (char& c : upper)
      c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    candidates.push_back(std::string(name));
    candidates.push_back(upper);
    // The three bytes at the end are U+3000, the ideographic space, in UTF-8. Whatever
    // name_in_list makes of this non-ASCII space, the set must do the same.
    candidates.push_back("\t" + std::string(name) + "\xE3\x80\x80");
    // Dropping the first letter gives a near miss such as "xplorer.exe". substr(1) throws on an
    // empty string, so the list may hold no empty entry.
    candidates.push_back(std::string(name.substr(1)));
  }
  for (std::string_view name : FREEZE_PROTECTED_HOST_PROCESSES)
    candidates.push_back(" " + std::string(name));
  // Every candidate is tried on every set, so names from one list also serve as misses for the
  // others.
  for (const Named& named : sets) {
    for (const std::string& candidate : candidates)
      EXPECT_EQ(named.set.contains(candidate), name_in_list(candidate, named.list)) << candidate;
  }
  // A list of its own, with entries that need trimming and folding themselves.
  const std::string_view odd[] = {" Tool.EXE ", "x.exe"};
  // The set normalises its own entries and not only the name looked up; otherwise " Tool.EXE "
  // could never equal the folded "tool.exe".
  const ProcessNameSet own(odd);
  EXPECT_TRUE(own.contains("tool.exe"));
  EXPECT_TRUE(own.contains("X.EXE "));
  EXPECT_FALSE(own.contains("tool"));
}

// Marks that the cycle's snapshot established stand for the gate's own questions; the name and,
// beyond set-information, the handle's access are still checked.
TEST(ModifiabilityGateMarks, KnownMarksSkipOnlyWhatTheySay) {
  struct Case {
    const char* what;
    // The first mark spares the is_critical query and the second the protection_level query. A
    // mark left false means not established, so the gate asks for itself.
    KnownProcessMarks marks;
    RequiredProcessAccess required;
    // Names of the process calls expected from the gate. With both marks set and only
    // SetInformation required, even the access query is dropped; SetQuota brings it back.
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"nothing known", {}, RequiredProcessAccess::SetInformation,
       {"is_critical", "protection_level", "granted_access"}},
      {"not critical", {true, false}, RequiredProcessAccess::SetInformation,
       {"protection_level", "granted_access"}},
      {"all known", {true, true}, RequiredProcessAccess::SetInformation, {}},
      {"all known, quota needed", {true, true}, RequiredProcessAccess::SetQuota,
       {"granted_access"}},
      {"all known, nothing needed", {true, true}, RequiredProcessAccess::None, {}},
  };
  for (const Case& c : cases) {
    FakeProcesses processes;
    processes.add(10, "game.exe");
    auto handle = processes.open_process(10, 0x1FFFFF);
    ASSERT_TRUE(handle);
    // Opening the process may itself be recorded, so the record is emptied to leave only what the
    // gate asks.
    processes.calls.clear();
    EXPECT_TRUE(check_process_modifiable(processes, "game.exe", c.required, **handle, &c.marks))
        << c.what;
    std::vector<std::string> asked;
    for (const auto& [call, count] : processes.calls)
      asked.push_back(call);
    // The recorded names are collected in the order in which calls yields its keys, so the
    // expected ones are sorted to compare: granted_access, is_critical, protection_level.
    std::vector<std::string> expected = c.asked;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected) << c.what;
  }

  FakeProcesses processes;
  // One process serves both refusals below: the first is caused by the name that is passed in, the
  // second by the quota right removed here.
  FakeProcess& process = processes.add(10, "csrss.exe");
  process.granted_stripped = access::kSetQuota;
  auto handle = processes.open_process(10, 0x1FFFFF);
  ASSERT_TRUE(handle);
  const KnownProcessMarks known{true, true};
  // No access is required and both marks are set, so the name is the only ground left for refusal.
  // It is still trimmed and folded before it is compared.
  EXPECT_EQ(check_process_modifiable(processes, " CSRSS.exe", RequiredProcessAccess::None, **handle,
                                     &known)
                .error()
                .message,
            "Built-in Windows processes cannot be modified.");
  // With a harmless name the marks cover the critical and protection steps, but the handle lacks
  // the quota right even though it was opened with 0x1FFFFF.
  EXPECT_EQ(check_process_modifiable(processes, "game.exe", RequiredProcessAccess::SetQuota,
                                     **handle, &known)
                .error()
                .message,
            "Windows denied process control access.");
}

}  // namespace
}  // namespace quellmark
