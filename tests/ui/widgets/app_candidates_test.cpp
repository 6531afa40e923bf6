// The running-app search of every picker: the query, the order, and what each page's check lets
// through, over a resolver that counts what it is asked.

#include "ui/widgets/app_candidates.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_system.h"
#include "ui/widgets/path_cache.h"

namespace quellmark::ui {
namespace {

using quellmark::testing::FakePathResolver;

RunningApp app(std::string name, std::string path, bool interactive = true) {
  return RunningApp{std::move(name), {std::move(path), true, {}}, interactive, nullptr};
}

// An app the process gate refuses, with the gate's text.
RunningApp refused(std::string name, std::string path, std::string_view reason) {
  RunningApp out = app(std::move(name), std::move(path), false);
  out.refusal = std::string(reason);
  return out;
}

std::vector<std::string> paths_of(const AppCandidates& found) {
  std::vector<std::string> out;
  for (const AppCandidate& c : found.rows) out.push_back(c.executable_path);
  return out;
}

using Search = std::function<AppCandidates(
    platform::PathResolver&, std::span<const RunningApp>, std::string_view, const Settings&)>;

template <class Rule>
void list_path(std::vector<Rule>& rules, std::string path) {
  Rule rule;
  rule.executable_path = std::move(path);
  rules.push_back(std::move(rule));
}

Search page(CandidatePage which) {
  return [which](platform::PathResolver& paths, std::span<const RunningApp> apps,
                 std::string_view q, const Settings& s) {
    return page_candidates(which, paths, apps, q, s);
  };
}

// One page's search and the list its check reads.
struct Instance {
  const char* name;
  Search search;
  std::function<void(Settings&, std::string)> list;  // none: the page checks no list
};

// The non-interactive paths the App Suspension search is given in these tests.
std::vector<std::string>& non_interactive() {
  static std::vector<std::string> paths;
  return paths;
}

// In the order of the tables below.
const std::vector<Instance>& instances() {
  static const std::vector<Instance> all = {
      {"cpu limiter", page(CandidatePage::CpuLimiter),
       [](Settings& s, std::string p) { list_path(s.cpu_limiter.rules, std::move(p)); }},
      {"memory trim", page(CandidatePage::MemoryTrim),
       [](Settings& s, std::string p) { list_path(s.memory_trim.exclusions, std::move(p)); }},
      {"app suspension",
       [](platform::PathResolver& paths, std::span<const RunningApp> apps, std::string_view q,
          const Settings&) { return app_suspension_candidates(paths, apps, q, non_interactive()); },
       nullptr},
      {"cpu sets", page(CandidatePage::CpuAllocation),
       [](Settings& s, std::string p) { list_path(s.cpu_sets_soft.rules, std::move(p)); }},
      {"adaptive engine", page(CandidatePage::AdaptiveEngine),
       [](Settings& s, std::string p) {
         list_path(s.adaptive_engine_process.custom_rules, std::move(p));
       }},
      {"priority pages",
       [](platform::PathResolver& paths, std::span<const RunningApp> apps, std::string_view q,
          const Settings& s) {
         return priority_candidates(paths, apps, q, PriorityFeature::io_priority, s);
       },
       [](Settings& s, std::string p) { list_path(s.io_priority.exclusions, std::move(p)); }},
      {"timer resolution", page(CandidatePage::TimerResolution),
       [](Settings& s, std::string p) { list_path(s.timer_resolution.rules, std::move(p)); }},
      {"by foreground", page(CandidatePage::ByForeground),
       [](Settings& s, std::string p) { list_path(s.by_foreground.rules, std::move(p)); }},
      {"by running app", page(CandidatePage::ByRunningApp),
       [](Settings& s, std::string p) { list_path(s.by_running_app.rules, std::move(p)); }},
      {"background efficiency", page(CandidatePage::BackgroundEfficiency),
       [](Settings& s, std::string p) {
         list_path(s.background_efficiency.custom_rules, std::move(p));
       }},
  };
  return all;
}

bool offered(const Instance& instance, const std::string& path, const Settings& settings,
             FakePathResolver& files) {
  const std::vector<RunningApp> apps = {app("x", path)};
  return !instance.search(files, apps, "", settings).rows.empty();
}

// Which pages offer the system processes their features must not touch, whatever the case.
TEST(AppCandidates, NamesEachPageLeavesOut) {
  struct Case {
    std::vector<const char*> paths;
    std::vector<bool> offered;  // by instance
  };
  const Case cases[] = {
      {{"C:\\Windows\\explorer.exe", "C:\\Windows\\EXPLORER.EXE"},
       {false, false, true, false, false, false, true, true, false, false}},
      {{"C:\\Windows\\SystemApps\\searchapp.exe", "C:\\Windows\\SystemApps\\SearchApp.EXE"},
       {false, false, true, false, false, true, true, true, false, true}},
      {{"C:\\Windows\\System32\\svchost.exe", "C:\\Windows\\System32\\SvcHost.exe"},
       {false, true, true, true, true, true, true, true, true, true}},
      {{"C:\\Drivers\\rtkauduservice64.exe", "C:\\Drivers\\RtkAudUService64.exe"},
       {true, true, true, false, true, true, true, true, true, true}},
      {{"C:\\Games\\Game.exe"}, {true, true, true, true, true, true, true, true, true, true}},
  };
  const Settings settings;
  for (const Case& c : cases) {
    for (const char* path : c.paths) {
      for (std::size_t i = 0; i < instances().size(); ++i) {
        FakePathResolver files;
        EXPECT_EQ(offered(instances()[i], path, settings, files), c.offered[i])
            << path << " on " << instances()[i].name;
        EXPECT_TRUE(files.resolved.empty()) << "no list to compare with";
      }
    }
  }
}

// An app already in the page's list is not offered again, however the entry is written; entries
// with no path, and relative paths, hide nothing; only letter case asks the file system.
TEST(AppCandidates, WhatTheListAlreadyHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;
    bool offered;
    bool asks_files;
  };
  const Case cases[] = {
      {"the same text", {"C:\\Tools\\App.exe"}, false, false},
      {"with blanks around it", {"  C:\\Tools\\App.exe\t"}, false, false},
      {"with slashes", {"C:/Tools/App.exe"}, false, false},
      {"in another letter case, the same file", {"c:\\tools\\app.exe"}, false, true},
      {"in another letter case, another file", {"C:\\TOOLS\\APP.EXE"}, true, true},
      {"blank and relative entries", {"", "   ", "App.exe", "Tools\\App.exe"}, true, false},
  };
  for (const Case& c : cases) {
    for (const Instance& instance : instances()) {
      Settings settings;
      for (const std::string& p : c.listed) {
        if (instance.list) instance.list(settings, p);
      }
      FakePathResolver files;
      files.existing = {{"C:\\Tools\\App.exe", "C:\\Tools\\App.exe"},
                        {"c:\\tools\\app.exe", "C:\\Tools\\App.exe"},
                        {"C:\\TOOLS\\APP.EXE", "C:\\TOOLS\\APP.EXE"}};
      // App Suspension offers what it already holds.
      const bool want = instance.list ? c.offered : true;
      EXPECT_EQ(offered(instance, "C:\\Tools\\App.exe", settings, files), want)
          << c.what << " on " << instance.name;
      EXPECT_EQ(!files.resolved.empty(), instance.list && c.asks_files)
          << c.what << " on " << instance.name;
    }
  }
}

TEST(AppCandidates, EachPageReadsItsOwnList) {
  Settings settings;
  list_path(settings.thread_priority.exclusions, "C:\\Tools\\App.exe");
  list_path(settings.processor_affinity_hard.rules, "C:\\Tools\\Other.exe");
  FakePathResolver files;
  const std::vector<RunningApp> apps = {app("App.exe", "C:\\Tools\\App.exe"),
                                        app("Other.exe", "C:\\Tools\\Other.exe")};
  EXPECT_EQ(paths_of(priority_candidates(files, apps, "", PriorityFeature::thread_priority,
                                         settings)),
            std::vector<std::string>{"C:\\Tools\\Other.exe"});
  EXPECT_EQ(paths_of(priority_candidates(files, apps, "", PriorityFeature::gpu_priority,
                                         settings)),
            (std::vector<std::string>{"C:\\Tools\\App.exe", "C:\\Tools\\Other.exe"}));
  // An executable in either CPU allocation list is out of both pages.
  EXPECT_EQ(paths_of(page_candidates(CandidatePage::CpuAllocation, files, apps, "", settings)),
            std::vector<std::string>{"C:\\Tools\\App.exe"});
}

TEST(AppCandidates, ARelativeAppPathIsOfferedOnlyWhereNothingIsChecked) {
  for (const Instance& instance : instances()) {
    FakePathResolver files;
    EXPECT_EQ(offered(instance, "Tools\\App.exe", Settings{}, files), instance.list == nullptr)
        << instance.name;
  }
}

TEST(AppCandidates, AnAppWithoutAnInteractiveProcessIsListedButCannotBeChosen) {
  non_interactive() = {"", "  C:\\Services\\Agent.exe "};
  FakePathResolver files;
  const std::vector<RunningApp> apps = {app("Agent.exe", "C:\\Services\\Agent.exe", false),
                                        app("App.exe", "C:\\Tools\\App.exe")};
  const auto found = app_suspension_candidates(files, apps, "", non_interactive()).rows;
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].executable_path, "C:\\Services\\Agent.exe");
  EXPECT_FALSE(found[0].selectable);
  EXPECT_FALSE(found[0].interactive);
  EXPECT_TRUE(found[1].selectable);
  non_interactive().clear();
}

// The query is trimmed and lower-cased, and found in the path or else in the name; separators are
// compared as typed.
TEST(AppCandidates, TheQuery) {
  const std::vector<RunningApp> apps = {
      app("Notepad.exe", "C:\\Windows\\notepad.exe"),
      app("Visual Studio Code", "C:\\VS\\code.exe"),
      app("notes.exe", "D:\\Apps\\Notes\\notes.exe"),
      app("game.exe", "E:\\Games\\game.exe"),
  };
  struct Case {
    const char* query;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"", {"E:\\Games\\game.exe", "C:\\Windows\\notepad.exe", "D:\\Apps\\Notes\\notes.exe",
            "C:\\VS\\code.exe"}},
      {" \t\u3000", {"E:\\Games\\game.exe", "C:\\Windows\\notepad.exe",
                     "D:\\Apps\\Notes\\notes.exe", "C:\\VS\\code.exe"}},
      {"  NOTE ", {"C:\\Windows\\notepad.exe", "D:\\Apps\\Notes\\notes.exe"}},
      {"studio", {"C:\\VS\\code.exe"}},  // only in the name
      {"c:\\windows\\", {"C:\\Windows\\notepad.exe"}},
      {"c:/windows/", {}},
      {"zzz", {}},
  };
  const CandidateCheck any = [](std::string_view) { return CandidateVerdict::Selectable; };
  for (const Case& c : cases)
    EXPECT_EQ(paths_of(app_candidates(apps, c.query, any)), c.found) << c.query;
}

// By lower-cased name in code-point order, then by path a component at a time (a folder sorts
// before a longer folder name it begins), and in list order when both are equal.
TEST(AppCandidates, TheOrder) {
  std::vector<RunningApp> apps = {
      app("Zeta.exe", "C:\\Z\\Zeta.exe"),
      app("alpha.exe", "D:\\A b\\alpha.exe"),
      app("Alpha.exe", "D:\\A\\b\\alpha.exe"),
      app("\u00e9clair.exe", "C:\\E\\eclair.exe"),
      app("beta.exe", "C:\\B\\beta.exe", true),
      app("beta.exe", "C:\\B\\beta.exe", false),
  };
  const CandidateCheck any = [](std::string_view) { return CandidateVerdict::Selectable; };
  const auto found = app_candidates(apps, "", any).rows;
  EXPECT_EQ(paths_of(AppCandidates{found}),
            (std::vector<std::string>{"D:\\A\\b\\alpha.exe", "D:\\A b\\alpha.exe",
                                      "C:\\B\\beta.exe", "C:\\B\\beta.exe", "C:\\Z\\Zeta.exe",
                                      "C:\\E\\eclair.exe"}));
  EXPECT_TRUE(found[2].interactive);
  EXPECT_FALSE(found[3].interactive);
  // Every instance keeps that order.
  FakePathResolver files;
  EXPECT_EQ(paths_of(page_candidates(CandidatePage::TimerResolution, files, apps, "", Settings{})),
            paths_of(AppCandidates{found}));
}

// Views search on every pass; through the application's cache only the first pass after a new
// running-app list asks the file system.
TEST(AppCandidates, ASecondSearchAsksTheFileSystemNothing) {
  Settings settings;
  std::vector<RunningApp> apps;
  FakePathResolver files;
  for (int i = 0; i < 50; ++i) {
    const std::string path = "C:\\Apps\\App" + std::to_string(i) + ".exe";
    apps.push_back(app("App" + std::to_string(i) + ".exe", path));
    std::string lower = path;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    list_path(settings.by_running_app.rules, lower);
    files.existing[path] = path;
    files.existing[lower] = path;
  }
  CachedPathResolver cached(files);
  const auto search = [&] {
    return page_candidates(CandidatePage::ByRunningApp, cached, apps, "", settings);
  };
  EXPECT_TRUE(search().rows.empty());
  const std::size_t first = files.resolved.size();
  EXPECT_GT(first, 0u);
  EXPECT_TRUE(search().rows.empty());
  EXPECT_EQ(files.resolved.size(), first);
}


// A refused app is never a row; it is counted where the page would take it, and the reason met
// most often is kept, the gate's earlier check winning a tie.
TEST(AppCandidates, RefusedAppsAreCountedWhereThePageWouldTakeThem) {
  const std::string_view critical = "Critical or unverifiable processes cannot be modified.";
  const std::string_view denied = "Windows denied process control access.";
  const std::string_view built_in = "Built-in Windows processes cannot be modified.";
  struct Case {
    const char* what;
    std::vector<RunningApp> apps;
    const char* query;
    std::size_t rows;
    std::size_t refused;
    std::string_view refusal;
  };
  const Case cases[] = {
      {"one refused", {refused("a.exe", "C:\\Apps\\a.exe", critical)}, "", 0, 1, critical},
      {"beside an offered app",
       {app("b.exe", "C:\\Apps\\b.exe"), refused("a.exe", "C:\\Apps\\a.exe", denied)}, "", 1, 1,
       denied},
      {"not matching the query", {refused("a.exe", "C:\\Apps\\a.exe", critical)}, "zzz", 0, 0, ""},
      {"the most frequent reason",
       {refused("a.exe", "C:\\Apps\\a.exe", denied), refused("b.exe", "C:\\Apps\\b.exe", critical),
        refused("c.exe", "C:\\Apps\\c.exe", denied)},
       "", 0, 3, denied},
      {"a tie goes to the earlier check",
       {refused("a.exe", "C:\\Apps\\a.exe", denied), refused("b.exe", "C:\\Apps\\b.exe", built_in)},
       "", 0, 2, built_in},
  };
  for (const Instance& instance : instances()) {
    for (const Case& c : cases) {
      FakePathResolver files;
      const AppCandidates found = instance.search(files, c.apps, c.query, Settings{});
      EXPECT_EQ(found.rows.size(), c.rows) << c.what << " on " << instance.name;
      EXPECT_EQ(found.refused, c.refused) << c.what << " on " << instance.name;
      EXPECT_EQ(found.refusal, c.refusal) << c.what << " on " << instance.name;
    }
    // What the page would leave out anyway is not counted: an app it already lists.
    if (!instance.list) continue;
    Settings settings;
    instance.list(settings, "C:\\Apps\\a.exe");
    FakePathResolver files;
    const std::vector<RunningApp> apps = {refused("a.exe", "C:\\Apps\\a.exe", critical),
                                          refused("b.exe", "C:\\Apps\\b.exe", critical)};
    const AppCandidates found = instance.search(files, apps, "", settings);
    EXPECT_EQ(found.refused, 1u) << instance.name;
    EXPECT_EQ(found.refusal, critical) << instance.name;
  }
}

}  // namespace
}  // namespace quellmark::ui
