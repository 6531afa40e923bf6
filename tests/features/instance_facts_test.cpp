#include "features/instance_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

ProcessSnapshotEntry row_of(std::uint32_t pid, std::optional<std::uint64_t> created,
                            std::string name = "app.exe") {
  ProcessSnapshotEntry row;
  row.pid = pid;
  row.name = std::move(name);
  if (created) row.creation_time = *created;
  return row;
}

// Learns "C:\p{pid}.exe" for every listed row that has no path yet.
void learn_all(InstanceFacts& facts, const std::vector<ProcessSnapshotEntry>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    InstanceFact* fact = facts.find(rows[i], i);
    if (fact && !fact->path_known())
      InstanceFacts::learn_path(*fact, "C:\\p" + std::to_string(rows[i].pid) + ".exe");
  }
}

std::string path_of(InstanceFacts& facts, const ProcessSnapshotEntry& row, std::size_t index) {
  InstanceFact* fact = facts.find(row, index);
  if (!fact) return "(none)";
  return fact->path_known() ? fact->image_path() : "(unknown)";
}

TEST(InstanceFacts, AnInstanceKeepsItsFactsWhileListedAndAnIdTakenOverStartsAfresh) {
  InstanceFacts facts;
  std::vector<ProcessSnapshotEntry> rows = {row_of(10, 100), row_of(20, 200),
                                            row_of(30, std::nullopt)};
  facts.refresh(rows);
  EXPECT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts.find(rows[2], 2), nullptr);  // no creation time: no instance
  learn_all(facts, rows);

  // 10 exited and its id went to a younger process; 40 is new; the order changed.
  rows = {row_of(40, 400), row_of(20, 200), row_of(10, 150)};
  facts.refresh(rows);
  EXPECT_EQ(facts.size(), 3u);
  EXPECT_EQ(path_of(facts, rows[0], 0), "(unknown)");
  EXPECT_EQ(path_of(facts, rows[1], 1), "C:\\p20.exe");
  EXPECT_EQ(path_of(facts, rows[2], 2), "(unknown)") << "the old instance's path was kept";
  // The old instance is gone for good, even for a row that still names it.
  EXPECT_EQ(facts.find(row_of(10, 100), 2), nullptr);

  // A row found at another place than its list had it, and a list that holds nothing.
  EXPECT_EQ(path_of(facts, rows[1], 0), "C:\\p20.exe");
  EXPECT_EQ(path_of(facts, rows[1], 99), "C:\\p20.exe");
  facts.refresh(std::vector<ProcessSnapshotEntry>{});
  EXPECT_EQ(facts.size(), 0u);
}

// Many new instances at once are merged into the table in one go; the old ones keep what they
// learned, and repeated rows make one instance.
TEST(InstanceFacts, ManyNewInstancesAtOnceKeepWhatTheOthersLearned) {
  InstanceFacts facts;
  std::vector<ProcessSnapshotEntry> rows = {row_of(500, 1), row_of(7, 1)};
  facts.refresh(rows);
  learn_all(facts, rows);
  for (std::uint32_t pid : {900u, 3u,   250u, 41u, 600u, 12u,  77u, 310u, 8u,  1000u,
                            55u,  420u, 99u,  2u,  700u, 130u, 64u, 801u, 33u, 250u})
    rows.push_back(row_of(pid, 1));
  facts.refresh(rows);
  EXPECT_EQ(facts.size(), rows.size() - 1);  // 250 twice
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].pid);
    ASSERT_NE(facts.find(rows[i], i), nullptr);
    const bool old = rows[i].pid == 500 || rows[i].pid == 7;
    EXPECT_EQ(facts.find(rows[i], i)->path_known(), old);
  }
  EXPECT_EQ(path_of(facts, rows[0], 0), "C:\\p500.exe");
  EXPECT_EQ(path_of(facts, rows[1], 1), "C:\\p7.exe");
}

TEST(InstanceFacts, ALearnedPathGivesTheClaimKeyAndTheTrimmedPath) {
  InstanceFacts facts;
  const std::vector<ProcessSnapshotEntry> rows = {row_of(40, 1040, "sync.exe")};
  facts.refresh(rows);
  InstanceFact& fact = *facts.find(rows[0], 0);
  InstanceFacts::learn_path(fact, " C:/Apps/Sync.EXE\t");
  EXPECT_EQ(fact.image_path(), " C:/Apps/Sync.EXE\t");
  EXPECT_EQ(fact.trimmed_image_path(), "C:/Apps/Sync.EXE");
  EXPECT_EQ(fact.claim_key(), (ProcessClaimKey{"c:\\apps\\sync.exe", 1040, 40}));
}

TEST(InstanceFacts, RuleLookupsAreRememberedForEachListUntilTheSettingsChange) {
  InstanceFacts facts;
  const std::vector<ProcessSnapshotEntry> rows = {row_of(1, 1)};
  facts.refresh(rows);
  InstanceFact& fact = *facts.find(rows[0], 0);
  int looked = 0;
  auto lookup = [&](std::optional<std::size_t> answer) {
    return [&looked, answer] {
      ++looked;
      return answer;
    };
  };
  const RuleListTag first{1, 0}, second{1, 1}, third{2, 0};
  EXPECT_EQ(facts.rule_index(fact, first, lookup(3)), 3u);
  EXPECT_EQ(facts.rule_index(fact, first, lookup(5)), 3u);
  EXPECT_EQ(facts.rule_index(fact, second, lookup(std::nullopt)), std::nullopt);
  EXPECT_EQ(facts.rule_index(fact, second, lookup(5)), std::nullopt);
  EXPECT_EQ(facts.rule_index(fact, third, lookup(0)), 0u);
  EXPECT_EQ(looked, 3);
  EXPECT_EQ(facts.rule_lookups(), 3u);

  facts.note_settings_change();
  EXPECT_EQ(facts.known_rule(fact, first), std::nullopt);
  EXPECT_EQ(facts.rule_index(fact, first, lookup(4)), 4u);
  EXPECT_EQ(facts.rule_index(fact, first, lookup(7)), 4u);
  EXPECT_EQ(looked, 4);

  // More lists than an instance remembers at once: each still gets its own answer.
  for (std::uintptr_t list = 10; list < 20; ++list) {
    const RuleListTag tag{list, 0};
    EXPECT_EQ(facts.rule_index(fact, tag, lookup(list)), list);
    EXPECT_EQ(facts.rule_index(fact, tag, lookup(0)), list);
  }
  for (std::uintptr_t list = 10; list < 20; ++list)
    EXPECT_EQ(
        facts.rule_index(fact, {list, 0}, [list] { return std::optional<std::size_t>(list); }),
        list);
}

TEST(InstanceFacts, NameAnswersAreTheListsOwn) {
  struct Case {
    std::string row_name;
    std::string image_path;
  };
  const std::vector<Case> cases = {
      {"explorer.exe", "C:\\Windows\\explorer.exe"},
      {" Explorer.EXE", "C:\\Windows\\EXPLORER.exe"},
      {"searchhost.exe", "C:\\Windows\\SearchHost.exe"},
      {"app.exe", "C:\\Windows\\explorer.exe"},
      {"explorer.exe", "C:\\Apps\\app.exe"},
      {"svchost.exe", "C:\\Windows\\svchost.exe"},
      {"app.exe", "C:\\Apps\\"},
  };
  const std::vector<std::pair<NameList, const ProcessNameSet*>> lists = {
      {NameList::BuiltInProtected, &built_in_protected_names()},
      {NameList::DefaultExcluded, &default_excluded_names()},
      {NameList::EfficiencySafe,
       &background_efficiency_protected_names(EfficiencyAggressiveness::Safe)},
      {NameList::EfficiencyBalanced,
       &background_efficiency_protected_names(EfficiencyAggressiveness::Balanced)},
      {NameList::EfficiencyAggressive,
       &background_efficiency_protected_names(EfficiencyAggressiveness::Aggressive)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_name + " " + c.image_path);
    InstanceFacts facts;
    const std::vector<ProcessSnapshotEntry> rows = {row_of(1, 1, c.row_name)};
    facts.refresh(rows);
    InstanceFact& fact = *facts.find(rows[0], 0);
    // Without a path nothing is known of the image.
    EXPECT_TRUE(fact.listed_in(NameList::ImageBuiltInProtected, c.row_name));
    EXPECT_FALSE(fact.names_image(c.row_name));
    InstanceFacts::learn_path(fact, c.image_path);
    for (int pass = 0; pass < 2; ++pass) {  // the second answers from what the first found
      for (const auto& [list, set] : lists)
        EXPECT_EQ(fact.listed_in(list, c.row_name), set->contains(c.row_name));
      const auto file_name = last_path_component(c.image_path);
      EXPECT_EQ(fact.listed_in(NameList::ImageBuiltInProtected, c.row_name),
                !file_name || built_in_protected_names().contains(*file_name));
      EXPECT_EQ(fact.names_image(c.row_name),
                file_name.has_value() && names_equal_trimmed(*file_name, c.row_name));
    }
  }
}

// The filters give the same candidates with the facts as without, and once the facts know the
// instances they neither open a process for its path nor look a rule up again.
class FiltersWithFacts : public ::testing::Test {
 protected:
  FiltersWithFacts() {
    for (std::uint32_t pid = 50; pid < 60; ++pid) {
      const std::string name = "app" + std::to_string(pid % 4) + ".exe";
      processes.add(pid, name, "C:\\Apps\\" + name).creation_time = 1000 + pid;
    }
    processes.add(60, "App1.exe", "c:/apps/APP1.exe").creation_time = 1060;
    processes.add(61, "explorer.exe", "C:\\Windows\\explorer.exe").creation_time = 1061;
    processes.add(62, "locked.exe").creation_time = 1062;  // its path cannot be read
    auto rows = snapshot_running_processes(processes);
    this->rows = std::move(*rows);
    target.pids = std::make_shared<const ProcessIdSet>(ProcessIdSet{53});
  }

  CandidateScope scope(InstanceFacts* facts) {
    return CandidateScope{processes, paths, 1, 1, false, 52, "C:\\Apps\\app0.exe", target, facts};
  }

  static ProcessExclusionRule rule(std::string path, bool enabled = true) {
    ProcessExclusionRule r;
    r.enabled = enabled;
    r.executable_path = std::move(path);
    r.process_background_priority = PriorityClass::High;
    r.process_foreground_priority = PriorityClass::Idle;
    r.memory_background_priority = MemoryPriorityLevel::Low;
    r.io_background_priority = IoPriorityLevel::VeryLow;
    return r;
  }

  testing::FakeProcesses processes;
  testing::FakePathResolver paths;
  VisibleWindowTarget target = empty_visible_window_target();
  std::vector<ProcessSnapshotEntry> rows;
};

TEST_F(FiltersWithFacts, TheyFindWhatTheFiltersFindAloneAndAskNothingTheSecondTime) {
  const std::vector<ProcessExclusionRule> rules = {rule("  C:\\Apps\\app1.exe "),
                                                   rule("C:\\Apps\\app2.exe", false),
                                                   rule("C:/apps/APP3.EXE"), rule("")};
  ProcessPrioritySettings priority;
  priority.enabled = true;
  priority.foreground_detection_enabled = true;
  priority.visible_window_detection_enabled = true;
  priority.foreground_priority = PriorityClass::AboveNormal;
  priority.visible_window_priority = PriorityClass::Normal;
  priority.background_priority = PriorityClass::BelowNormal;
  priority.exclusions = rules;
  MemoryPrioritySettings memory;
  memory.enabled = true;
  memory.background_priority = MemoryPriorityLevel::VeryLow;
  memory.exclusions = rules;
  PriorityDefaultsSelection io;
  io.owner = ControlOwner::IoPriority;
  io.foreground_detection = true;
  io.background_level = enum_code(IoPriorityLevel::Low);
  io.foreground_level = enum_code(IoPriorityLevel::Normal);
  io.exclusions = rules;
  io.rule_value = io_priority_rule_value;
  BackgroundEfficiencySettings efficiency;
  efficiency.enabled = true;
  efficiency.background_efficiency_mode = true;
  BackgroundEfficiencyRule quiet;
  quiet.enabled = true;
  quiet.executable_path = "C:\\Apps\\app2.exe";
  quiet.background_efficiency_mode = TriState::Disabled;
  efficiency.custom_rules = {quiet};
  const std::set<std::uint32_t> no_other_owners;

  // Each filter's candidates, written out with everything they carry.
  struct Filter {
    const char* name;
    std::function<std::vector<std::string>(const CandidateScope&)> draw;
  };
  auto describe = [](const auto& candidate, std::string extra) {
    return std::to_string(candidate.pid) + " " + candidate.name + " " + candidate.executable_path +
           " " + std::string(candidate.key.path_key.view()) + " " +
           std::to_string(candidate.observed.marks.not_critical) + extra;
  };
  const std::vector<Filter> filters = {
      {"process priority",
       [&](const CandidateScope& s) {
         std::vector<std::string> out;
         ProcessPriorityCandidates filter(s, rows, no_other_owners, priority);
         while (auto c = filter.next())
           out.push_back(describe(*c, " tier " + std::to_string(static_cast<int>(c->tier)) +
                                          " class " +
                                          std::to_string(static_cast<int>(c->priority_class))));
         return out;
       }},
      {"memory priority",
       [&](const CandidateScope& s) {
         std::vector<std::string> out;
         MemoryPriorityCandidates filter(s, rows, memory);
         while (auto c = filter.next())
           out.push_back(describe(*c, " level " + std::to_string(c->memory_priority)));
         return out;
       }},
      {"priority defaults",
       [&](const CandidateScope& s) {
         std::vector<std::string> out;
         PriorityDefaultsCandidates filter(s, rows, io);
         while (auto c = filter.next())
           out.push_back(describe(*c, " level " + std::to_string(c->level)));
         return out;
       }},
      {"background efficiency",
       [&](const CandidateScope& s) {
         std::vector<std::string> out;
         BackgroundEfficiencyCandidates filter(s, rows, efficiency, nullptr);
         while (auto c = filter.next())
           out.push_back(describe(*c, ""));
         return out;
       }},
  };
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.name);
    const std::vector<std::string> alone = f.draw(scope(nullptr));
    EXPECT_FALSE(alone.empty());
    InstanceFacts facts;
    facts.refresh(rows);
    EXPECT_EQ(f.draw(scope(&facts)), alone);
    const std::size_t opens = processes.opens.size();
    const std::uint64_t lookups = facts.rule_lookups();
    EXPECT_EQ(f.draw(scope(&facts)), alone);
    // Only the process whose path cannot be read is asked again.
    EXPECT_EQ(processes.opens.size() - opens, 1u);
    EXPECT_EQ(processes.opens.back().pid, 62u);
    EXPECT_EQ(facts.rule_lookups(), lookups);
  }
}

TEST_F(FiltersWithFacts, ASettingsChangeLooksTheRulesUpAgain) {
  ProcessPrioritySettings priority;
  priority.enabled = true;
  priority.background_priority = PriorityClass::BelowNormal;
  priority.exclusions = {rule("C:\\Apps\\app1.exe")};
  const std::set<std::uint32_t> no_other_owners;
  InstanceFacts facts;
  facts.refresh(rows);
  auto class_of_app1 = [&] {
    ProcessPriorityCandidates filter(scope(&facts), rows, no_other_owners, priority);
    std::optional<PriorityClassIndex> found;
    while (auto c = filter.next()) {
      if (c->pid == 57) found = c->priority_class;  // one of app1's
    }
    return found;
  };
  EXPECT_EQ(class_of_app1(), PriorityClassIndex::High);
  priority.exclusions = {rule("C:\\Apps\\app2.exe"), rule("C:\\Apps\\app1.exe")};
  priority.exclusions[1].process_background_priority = PriorityClass::Idle;
  facts.note_settings_change();
  EXPECT_EQ(class_of_app1(), PriorityClassIndex::Idle);
  priority.exclusions.clear();
  facts.note_settings_change();
  EXPECT_EQ(class_of_app1(), PriorityClassIndex::BelowNormal);
}

}  // namespace
}  // namespace quellmark
