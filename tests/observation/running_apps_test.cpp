/*
 * Runs build_running_apps against a fake process table and checks which executables it lists, in
 * what order, and with which refusal text, interactive mark and icon. The shared fixture owns the
 * fake processes and an icon extractor that logs the path of each call, so a test can tell a fresh
 * extraction from a reused icon. Tests that build twice hand the first result back as the previous
 * list, which is where reused icons come from. The tests with a case table make a new fake machine
 * for each row instead.
 */
#include "observation/running_apps.h"

#include <gtest/gtest.h>

#include "observation/process_lists.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using platform::WellKnownAccount;
using testing::FakeProcesses;

class RunningApps : public ::testing::Test {
 protected:
  FakeProcesses processes;
  std::vector<std::string> extracted;
  // The lambda captures this, so it writes to the list of its own fixture object. The path is
  // logged before the noicon check, so an extraction that yields nothing still counts as a call.
  IconExtractor extract = [this](const platform::NativePath& path) -> SharedAppIcon {
    extracted.push_back(path.text);
    if (path.text.find("noicon") != std::string::npos) return nullptr;
    auto icon = std::make_shared<AppIcon>();
    icon->width = icon->height = 64;
    // The fill value is the number of calls so far: 1 for the first icon, 2 for the second. Images
    // from two extractions in one test therefore differ in content too.
    icon->pixels.assign(64 * 64, static_cast<std::uint32_t>(extracted.size()));
    return icon;
  };

  // An error is recorded without ending the test and becomes an empty list, so the caller's own
  // size check fails next instead of an error being dereferenced. The previous list is taken by
  // value: a test that passes a named list keeps its copy, one that moves it does not.
  std::vector<RunningApp> build(std::vector<RunningApp> previous = {}) {
    auto apps = build_running_apps(processes, std::move(previous), extract);
    EXPECT_TRUE(apps) << (apps ? "" : apps.error().message);
    return apps ? std::move(*apps) : std::vector<RunningApp>{};
  }
};

// Only what the program could act on is offered; what the gate refuses follows, marked with the
// gate's text and without an icon, once per executable and only when no process of it is offered.
TEST_F(RunningApps, OnlyProcessesTheProgramCouldActOn) {
  processes.add(1, "ok.exe", "C:\\ok.exe");
  processes.add(2, "critical.exe", "C:\\critical.exe").critical = true;
  processes.add(3, "unknown.exe", "C:\\unknown.exe").critical.reset();
  processes.add(4, "protected.exe", "C:\\protected.exe").protection_level = 0x31;
  processes.add(5, "nopath.exe");
  processes.add(6, "ok.exe", "C:\\ok.exe").critical.reset();  // another process of ok.exe
  processes.add(7, "unknown.exe", "C:\\unknown.exe").critical.reset();
  const auto apps = build();
  struct Expected {
    const char* path;
    std::string_view refusal;
  };
  // Offered entries come first, then the refused ones by path, not by snapshot order: unknown.exe
  // has pid 3 but lands behind protected.exe. An unset critical flag gives the same refusal as a
  // set one. Pids 3 and 7 share one entry, and pid 5 has none because it has no path.
  const Expected expected[] = {
      {"C:\\ok.exe", ""},
      {"C:\\critical.exe", kCriticalProcessRefusal},
      {"C:\\protected.exe", kProtectedProcessRefusal},
      {"C:\\unknown.exe", kCriticalProcessRefusal},
  };
  // A wrong size has to end the test here, because the loop below indexes the expected table by
  // the position in apps.
  ASSERT_EQ(apps.size(), std::size(expected));
  for (std::size_t i = 0; i < apps.size(); ++i) {
    EXPECT_EQ(apps[i].executable_path.text, expected[i].path) << i;
    EXPECT_EQ(apps[i].refusal, expected[i].refusal) << expected[i].path;
    EXPECT_EQ(apps[i].refused(), !expected[i].refusal.empty()) << expected[i].path;
    EXPECT_EQ(apps[i].icon != nullptr, !apps[i].refused()) << expected[i].path;
  }
  EXPECT_EQ(extracted, std::vector<std::string>{"C:\\ok.exe"});
}

// An app the gate refused is given its icon once it is offered, not the none it had.
TEST_F(RunningApps, AnAppOfferedAfterARefusalGetsItsIcon) {
  auto& app = processes.add(1, "app.exe", "C:\\app.exe");
  app.critical.reset();
  const auto refused = build();
  ASSERT_EQ(refused.size(), 1u);
  ASSERT_TRUE(refused[0].refused());
  app.critical = false;
  // The previous list now holds this path with a null icon. That null came from the refusal and
  // must not be taken for an executable known to have no icon, which would suppress the
  // extraction.
  const auto offered = build(refused);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_FALSE(offered[0].refused());
  EXPECT_NE(offered[0].icon, nullptr);
  // One call over both builds: the refused build extracted nothing.
  EXPECT_EQ(extracted, std::vector<std::string>{"C:\\app.exe"});
}

TEST_F(RunningApps, GroupsByNormalizedPathInByteOrder) {
  // The session 0 process comes first, so the mark expected on the merged entry can only come from
  // pid 2.
  processes.add(1, "b.exe", "C:\\Apps\\b.exe").session = 0;
  processes.add(2, "b.exe", "C:/Apps/b.exe");  // same executable, interactive
  processes.add(3, "a.exe", "C:\\Apps\\a.exe");
  processes.add(4, "a.exe", "C:\\APPS\\a.exe");  // another letter case: its own entry
  const auto apps = build();
  ASSERT_EQ(apps.size(), 3u);
  // In byte order 'P' (0x50) comes before 'p' (0x70), so the APPS folder precedes Apps. Within
  // Apps, a.exe precedes b.exe.
  EXPECT_EQ(apps[0].executable_path.text, "C:\\APPS\\a.exe");
  EXPECT_EQ(apps[1].executable_path.text, "C:\\Apps\\a.exe");
  EXPECT_EQ(apps[2].executable_path.text, "C:\\Apps\\b.exe");  // the first row's path stays
  EXPECT_TRUE(apps[2].interactive);
}

// One interactive process makes its executable interactive, wherever it comes in the
// snapshot: a later process without the mark does not take it away.
TEST_F(RunningApps, AnAppIsInteractiveWhenAnyOfItsProcessesIs) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> sessions;  // of the executable's processes, in snapshot order
    bool interactive;
  };
  const Case cases[] = {
      {"first interactive, second in session 0", {1, 0}, true},
      {"first in session 0, second interactive", {0, 1}, true},
      {"only the middle one interactive", {0, 1, 0}, true},
      {"none interactive", {0, 0}, false},
  };
  for (const Case& c : cases) {
    // All rows use the same path, so a machine shared between them would merge one row's processes
    // into the next row's entry.
    FakeProcesses machine;
    std::uint32_t pid = 10;
    for (std::uint32_t session : c.sessions)
      machine.add(pid++, "app.exe", "C:\\Apps\\app.exe").session = session;
    auto apps = build_running_apps(machine, {}, extract);
    ASSERT_TRUE(apps) << c.what;
    ASSERT_EQ(apps->size(), 1u) << c.what;
    EXPECT_EQ((*apps)[0].interactive, c.interactive) << c.what;
  }
}

TEST_F(RunningApps, InteractiveMark) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> session;
    WellKnownAccount account;
    bool token_readable;
    bool interactive;
  };
  // The first row meets every condition and each later row breaks just one of them, so a failure
  // points at the condition that was missed.
  const Case cases[] = {
      {"user in session 1", 1, WellKnownAccount::None, true, true},
      {"LocalSystem", 1, WellKnownAccount::LocalSystem, true, false},
      {"NetworkService", 1, WellKnownAccount::NetworkService, true, false},
      {"session 0", 0, WellKnownAccount::None, true, false},
      {"unknown session", std::nullopt, WellKnownAccount::None, true, false},
      {"unreadable token", 1, WellKnownAccount::None, false, false},
  };
  for (const Case& c : cases) {
    FakeProcesses machine;
    auto& process = machine.add(9, "app.exe", "C:\\app.exe");
    process.session = c.session;
    process.account = c.account;
    // The account stays None in this row, so None alone must not be read as an ordinary user when
    // the token gave no user.
    if (!c.token_readable) process.user.reset();
    auto apps = build_running_apps(machine, {}, extract);
    ASSERT_TRUE(apps) << c.what;
    ASSERT_EQ(apps->size(), 1u) << c.what;  // present either way
    EXPECT_EQ((*apps)[0].interactive, c.interactive) << c.what;
  }
}

TEST_F(RunningApps, IconsAreReusedByExactPath) {
  processes.add(1, "a.exe", "C:\\a.exe");
  processes.add(2, "noicon.exe", "C:\\noicon.exe");
  auto first = build();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(extracted.size(), 2u);
  ASSERT_NE(first[0].icon, nullptr);
  EXPECT_EQ(first[1].icon, nullptr);
  // Taken before first is moved away. Holding a reference also keeps the image alive, so a new
  // image cannot turn up at the same address and pass the pointer comparison.
  const SharedAppIcon kept = first[0].icon;

  processes.add(3, "b.exe", "C:\\b.exe");
  auto second = build(std::move(first));
  ASSERT_EQ(second.size(), 3u);
  // Three calls over two builds: the second build extracts only b.exe. That entry sorts between
  // the others, which moves noicon.exe from index 1 to 2.
  EXPECT_EQ(extracted, (std::vector<std::string>{"C:\\a.exe", "C:\\noicon.exe", "C:\\b.exe"}));
  EXPECT_EQ(second[0].icon, kept);     // the same shared image
  EXPECT_EQ(second[2].icon, nullptr);  // an absent icon is remembered too
}

TEST_F(RunningApps, FailedSnapshotIsTheFailure) {
  processes.snapshot_fails = true;
  // Called directly, since the fixture's build would record the expected error as a test failure.
  auto apps = build_running_apps(processes, {}, extract);
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error().message, "Failed to read running process list.");
}

}  // namespace
}  // namespace quellmark
