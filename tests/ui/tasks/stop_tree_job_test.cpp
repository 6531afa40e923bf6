/*
 * Checks how a selection of processes is turned into the ordered list of targets for stopping
 * whole process trees. A small simulated process table is built by the fixture, a selection is
 * resolved against it, and the resulting ids or the refusal text are compared. A process is
 * recognised by its creation time as well as its id, since Windows reuses ids, and the tests vary
 * these two against each other. Children must come before their parents in the result.
 */
#include "ui/tasks/stop_tree_job.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::FakeProcesses;

ProcessActionTarget selected(std::uint32_t pid, std::string name, std::uint64_t created,
                             std::string path = {}) {
  ProcessInstanceTarget target;
  // This must come before the next line, which moves the name away.
  target.executable_path = path.empty() ? "C:\\Apps\\" + name : path;
  target.name = std::move(name);
  target.creation_time = created;
  target.pid = pid;
  return ProcessActionTarget::identified(std::move(target));
}

// The tree is 10 with children 20 and 30, and 40 below 20. Creation times rise from parent to
// child, except for 50, which was created at 50 while the present process 10 dates from 100.
struct StopTree {
  StopTree() {
    add(10, "a.exe", 100, 1);
    add(20, "b.exe", 110, 10);
    add(30, "c.exe", 120, 10);
    add(40, "d.exe", 130, 20);
    // Its recorded parent is an older process whose id 10 now names A.
    add(50, "e.exe", 50, 10);
  }

  // Returns the fake's own entry, so a caller can go on changing it.
  testing::FakeProcess& add(std::uint32_t pid, const std::string& name, std::uint64_t created,
                            std::uint32_t parent) {
    auto& process = processes_.add(pid, name, "C:\\Apps\\" + name);
    process.creation_time = created;
    process.parent_pid = parent;
    return process;
  }

  Result<std::vector<ProcessActionTarget>, std::string> resolve(StopTreeSelection selection) {
    return resolve_stop_tree_targets(processes_, paths_, std::move(selection));
  }

  static std::vector<std::uint32_t> pids(const std::vector<ProcessActionTarget>& targets) {
    std::vector<std::uint32_t> out;
    for (const auto& t : targets)
      out.push_back(t.instance()->pid);
    return out;
  }

  FakeProcesses processes_;
  testing::FakePathResolver paths_;
};

TEST(StopTreeJob, DescendantsComeBeforeTheirParentsAndAReusedIdIsLeftOut) {
  StopTree tree;
  auto targets = tree.resolve(std::vector{selected(10, "a.exe", 100)});
  ASSERT_TRUE(targets) << targets.error();
  // This is the depth-first walk 10, 20, 40, 30 read backwards. 50 is missing because a child
  // cannot be older than its parent.
  EXPECT_EQ(StopTree::pids(*targets), (std::vector<std::uint32_t>{30, 40, 20, 10}));
  EXPECT_EQ(targets->back().instance()->executable_path, "C:\\Apps\\a.exe");
}

TEST(StopTreeJob, ASelectedDescendantIsListedOnceInsideTheFirstTree) {
  StopTree tree;
  // 40 already lies in the tree of 10, so selecting it as well must neither repeat it nor move it.
  auto targets = tree.resolve(std::vector{selected(10, "a.exe", 100), selected(40, "d.exe", 130)});
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_EQ(StopTree::pids(*targets), (std::vector<std::uint32_t>{30, 40, 20, 10}));
}

TEST(StopTreeJob, AChildCreatedAtTheSameInstantAsItsParentBelongsToTheTree) {
  StopTree tree;
  // Both 60 and its parent 40 were created at 130. Only a child that is older than its parent is
  // ruled out, so equal times still count as a relationship.
  tree.add(60, "f.exe", 130, 40);
  auto targets = tree.resolve(std::vector{selected(40, "d.exe", 130)});
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_EQ(StopTree::pids(*targets), (std::vector<std::uint32_t>{60, 40}));
}

TEST(StopTreeJob, RefusalsAndTheirTexts) {
  struct Case {
    const char* name;
    // Changes the fresh tree before it is resolved; null leaves the tree as built.
    std::function<void(StopTree&)> arrange;
    // Holds either a refusal text, which comes back unchanged, or the selected targets.
    StopTreeSelection selection;
    std::string text;
  };
  // The reused id is selected with creation time 99 while process 10 has 100, so one unit of
  // difference is enough to refuse. In the last case 30 names 10 as its parent but its time cannot
  // be read, and the whole request is refused rather than 30 being left out.
  const std::vector<Case> cases = {
      {"the page's own refusal", nullptr, std::string("Nothing selected."), "Nothing selected."},
      {"a failing snapshot comes before an empty selection",
       [](StopTree& t) { t.processes_.snapshot_fails = true; },
       std::vector<ProcessActionTarget>{}, "Failed to read running process list."},
      {"empty selection", nullptr, std::vector<ProcessActionTarget>{},
       "No process targets were available."},
      {"selected process gone", nullptr, std::vector{selected(77, "g.exe", 1)},
       "A selected process exited before its tree could be stopped."},
      {"id reused by another instance", nullptr, std::vector{selected(10, "a.exe", 99)},
       "A selected process instance changed before its tree could be stopped."},
      {"a child without creation time",
       [](StopTree& t) { t.processes_.find(30)->times_error = 5; },
       std::vector{selected(10, "a.exe", 100)},
       "A process tree relationship could not be verified safely."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own tree, since arranging one changes the process table.
    StopTree fresh;
    if (c.arrange) c.arrange(fresh);
    auto result = fresh.resolve(c.selection);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
  }
}

TEST(StopTreeJob, NamesDifferingInCaseOrSurroundingSpaceCountAsEqual) {
  StopTree tree;
  // The name differs in case and has spaces around it, and the path differs in case. Id and
  // creation time still match exactly.
  auto targets = tree.resolve(std::vector{selected(40, " D.EXE ", 130, "C:\\APPS\\D.EXE")});
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_EQ(StopTree::pids(*targets), std::vector<std::uint32_t>{40});
}

}  // namespace
}  // namespace quellmark
