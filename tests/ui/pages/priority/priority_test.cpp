/*
 * Checks the rules behind the priority pages without pressing anything on screen: which levels a
 * feature offers, how a level is labelled and coloured, and how page messages change the settings.
 * The choice tests call pure functions on pairs of a feature number and a level number. The
 * section tests feed messages through one update function into a page state and a settings object
 * that live for one test, then read both back. Messages build on each other within a test, so
 * their order matters. The last test draws the whole section twice through a caching resolver and
 * counts how often the underlying one is asked.
 */
#include <gtest/gtest.h>

#include "support/fake_system.h"
#include "toolkit/user_interface.h"
#include "ui/pages/priority/state.h"
#include "ui/widgets/path_cache.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using Feature = PriorityFeature;
using M = PriorityPageMessage;

// Pins how many levels each select lists with the full lists off and on. Memory priority and the
// boost have the same count both ways, so the setting hides nothing there, while process priority
// grows from 5 to 7.
TEST(PriorityChoices, OptionCountsFollowTheExposeAllSetting) {
  struct Case {
    Feature feature;
    std::size_t basic, full;
  };
  const Case cases[] = {{Feature::process_priority, 5, 7}, {Feature::thread_priority, 7, 8},
                        {Feature::io_priority, 4, 6},      {Feature::gpu_priority, 5, 7},
                        {Feature::memory_priority, 6, 6},  {Feature::dynamic_priority_boost, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(priority_choice_options(c.feature, false).size(), c.basic);
    EXPECT_EQ(priority_choice_options(c.feature, true).size(), c.full);
    // The kind stored in a choice must equal the feature's enum number, because other tests and
    // the update code tell the features apart by it.
    for (const PriorityChoice& choice : priority_choice_options(c.feature, true))
      EXPECT_EQ(choice.kind, static_cast<std::uint8_t>(c.feature));
  }
}

// The order here is the order of the menu: the default first, then rising Windows values. The
// numbers are part of the label, so a changed value mapping shows up here as well as a changed
// order.
TEST(PriorityChoices, ThreadListRunsFromIdleToHighestThenTimeCritical) {
  std::vector<std::string> labels;
  for (const PriorityChoice& c : priority_choice_options(Feature::thread_priority, true))
    labels.push_back(fmt_priority_choice(c));
  const std::vector<std::string> want = {
      "Default",        "-15 (Idle)",   "-2 (Lowest)", "-1 (Below Normal)", "0 (Normal)",
      "1 (Above Normal)", "2 (Highest)", "15 (Time Critical)"};
  EXPECT_EQ(labels, want);
}

// The first number of a choice is the feature, the second the level, and the same level number
// reads differently per feature: 1 is "24 (Realtime)" for process priority but "Very Low" for
// memory. The boost pair {5, 7} names no listed level and still gets the label "Disabled".
TEST(PriorityChoices, LabelsGoByValueNumberAndCarryTheWindowsPriority) {
  struct Case {
    PriorityChoice choice;
    const char* label;
  };
  const Case cases[] = {
      {{0, 2}, "13 (High)"},        {{0, 1}, "24 (Realtime)"}, {{0, 0}, "Default"},
      {{3, 2}, "High"},             {{2, 1}, "Critical"},      {{4, 1}, "Very Low"},
      {{5, 1}, "Enabled"},          {{5, 2}, "Disabled"},      {{5, 7}, "Disabled"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt_priority_choice(c.choice), c.label)
        << int(c.choice.kind) << "/" << int(c.choice.value);
  }
}

// Two colours are in use: danger for the likes of realtime {0, 1} and time critical {1, 1},
// warning one step below for {0, 2}, {2, 2} and {3, 2}. No value means the caller picks its
// ordinary text colour. Thread level {1, 2}, "2 (Highest)", is deliberately expected to stay
// uncoloured.
TEST(PriorityChoices, OnlyTheAggressiveLevelsAreColoured) {
  const auto& t = *toolkit::Theme::light();
  struct Case {
    PriorityChoice choice;
    std::optional<toolkit::Color> want;
  };
  const Case cases[] = {
      {{0, 1}, t.palette.danger},  {{0, 2}, t.palette.warning}, {{2, 2}, t.palette.warning},
      {{3, 2}, t.palette.warning}, {{1, 1}, t.palette.danger},  {{1, 2}, std::nullopt},
      {{4, 1}, std::nullopt},      {{5, 1}, std::nullopt},      {{0, 4}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(priority_choice_color(c.choice, t), c.want)
        << int(c.choice.kind) << "/" << int(c.choice.value);
  }
}

TEST(PriorityChoices, ScopeLabelsAndMissingKeysShowTheKey) {
  EXPECT_EQ(window_scope_label(WindowScope::Foreground), "Focus");
  EXPECT_EQ(window_scope_label(WindowScope::Background), "background");
  set_current_locale("xx");
  // Falls back to English; a key in no table shows itself.
  EXPECT_EQ(window_scope_label(WindowScope::VisibleWindow), "Visible Window");
  // The locale outlives the test, so it is put back for the tests that run after this one and
  // compare English labels.
  set_current_locale("en");
}

// Holds the state that the messages of one test share. The settings start at their defaults, with
// the full lists off.
class PrioritySection : public testing::WidgetTest {
 protected:
  // Wraps one message and applies it at once, so a test can check the state and settings right
  // after each call.
  void update(Feature f, decltype(M::value) m) {
    update_priority_exclusions_section(state, settings, f, M{std::move(m)}, paths);
  }
  // Builds an enabled rule with no tier level set, which is also what adding an exclusion is
  // expected to produce.
  ProcessExclusionRule rule(std::string path) {
    ProcessExclusionRule r;
    r.enabled = true;
    r.executable_path = std::move(path);
    return r;
  }

  PriorityPageState state;
  Settings settings;
  quellmark::testing::FakePathResolver paths;
};

// Walks through the section's switches in one go. Messages that do not apply to a feature or name
// a level not on offer must leave the settings as they were.
TEST_F(PrioritySection, SwitchesPreservationAndDefaults) {
  update(Feature::io_priority, M::SetEnabled{true});
  update(Feature::io_priority, M::SetDetection{WindowScope::VisibleWindow, true});
  update(Feature::io_priority, M::SetDetection{WindowScope::Background, false});  // nothing
  update(Feature::io_priority, M::SetPreserve{WindowScope::Foreground, false});
  // The pair {2, 4} is I/O priority, level 4, which must arrive as Low.
  update(Feature::io_priority, M::SetScopePriority{WindowScope::Background, {2, 4}});
  EXPECT_TRUE(settings.io_priority.enabled);
  EXPECT_TRUE(settings.io_priority.visible_window_detection_enabled);
  EXPECT_TRUE(settings.io_priority.foreground_detection_enabled);
  EXPECT_FALSE(settings.io_priority.preserve_foreground_priority);
  EXPECT_EQ(settings.io_priority.background_priority, IoPriorityLevel::Low);

  // High is hidden while the full lists are off: ignored; once on, taken.
  update(Feature::process_priority, M::SetScopePriority{WindowScope::Foreground, {0, 2}});
  EXPECT_EQ(settings.process_priority.foreground_priority, PriorityClass::Default);
  settings.advanced.expose_all_priority_values = true;
  update(Feature::process_priority, M::SetScopePriority{WindowScope::Foreground, {0, 2}});
  EXPECT_EQ(settings.process_priority.foreground_priority, PriorityClass::High);
  // A choice of another feature is not among the options.
  update(Feature::process_priority, M::SetScopePriority{WindowScope::Foreground, {1, 4}});
  EXPECT_EQ(settings.process_priority.foreground_priority, PriorityClass::High);

  // The boost has no preserve switch, so the whole settings block is compared with a copy to show
  // that the message touched no field.
  const auto before = settings.dynamic_priority_boost;
  update(Feature::dynamic_priority_boost, M::SetPreserve{WindowScope::Background, false});
  EXPECT_EQ(settings.dynamic_priority_boost, before);
  update(Feature::dynamic_priority_boost, M::SetScopePriority{WindowScope::Foreground, {5, 1}});
  EXPECT_EQ(settings.dynamic_priority_boost.foreground_boost, TriState::Enabled);
}

// "  C:/Tools/App.exe  " must be stored as "C:\Tools\App.exe": spaces cut, slashes turned,
// capitals left. A successful add clears the search text, and a refused one keeps it so that the
// user can correct it.
TEST_F(PrioritySection, AddingTrimsAndTurnsSlashesKeepingLetterCase) {
  update(Feature::thread_priority, M::SearchChanged{"  C:/Tools/App.exe  "});
  update(Feature::thread_priority, M::AddExclusion{});
  ASSERT_EQ(settings.thread_priority.exclusions.size(), 1u);
  EXPECT_EQ(settings.thread_priority.exclusions[0], rule("C:\\Tools\\App.exe"));
  EXPECT_TRUE(state.search.empty());
  // The same executable again, a relative path, a protected name: refused, search kept.
  for (const char* text : {"C:\\Tools\\App.exe", "App.exe", "C:\\Windows\\System32\\csrss.exe", ""}) {
    update(Feature::thread_priority, M::SearchChanged{text});
    update(Feature::thread_priority, M::AddExclusion{});
    EXPECT_EQ(settings.thread_priority.exclusions.size(), 1u) << text;
    EXPECT_EQ(state.search, text);
  }
  update(Feature::thread_priority, M::PickExecutable{});
  EXPECT_EQ(settings.thread_priority.exclusions.size(), 1u);
}

// Edits address a rule by its index, whereas removal goes by the path text and takes out every
// rule with exactly that text.
TEST_F(PrioritySection, RuleEditsByIndexAndRemovalByExactBytes) {
  // A reference to the list itself, not to an element, so it stays good while rules are removed
  // below.
  auto& rules = settings.gpu_priority.exclusions;
  rules = {rule("C:\\A.exe"), rule("C:\\a.exe"), rule("C:\\A.exe"), rule("C:\\B.exe")};
  update(Feature::gpu_priority, M::SetExclusionEnabled{3, false});
  update(Feature::gpu_priority, M::SetExclusionEnabled{9, false});  // past the end
  EXPECT_FALSE(rules[3].enabled);
  // Level 5 gives BelowNormal for the background. For the foreground a level is set and then
  // replaced by 0, which clears the field, while the same 0 for visible windows is kept as an
  // explicit Default. That tier needs the difference, since unset means that it follows the
  // background.
  update(Feature::gpu_priority, M::SetExclusionPriority{3, WindowScope::Background, {3, 5}});
  update(Feature::gpu_priority, M::SetExclusionPriority{3, WindowScope::Foreground, {3, 4}});
  update(Feature::gpu_priority, M::SetExclusionPriority{3, WindowScope::Foreground, {3, 0}});
  update(Feature::gpu_priority, M::SetExclusionPriority{3, WindowScope::VisibleWindow, {3, 0}});
  update(Feature::gpu_priority, M::SetExclusionPriority{7, WindowScope::Background, {3, 4}});
  EXPECT_EQ(rules[3].gpu_background_priority, PriorityClass::BelowNormal);
  EXPECT_EQ(rules[3].gpu_foreground_priority, std::nullopt);  // default means unset
  EXPECT_EQ(rules[3].gpu_visible_window_priority, PriorityClass::Default);  // stored
  // Indexes 0 and 2 match and go together. "C:\a.exe" differs in letter case only and stays, which
  // leaves two of the four rules.
  update(Feature::gpu_priority, M::RemoveExclusion{"C:\\A.exe"});
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].executable_path, "C:\\a.exe");
  EXPECT_EQ(rules[1].executable_path, "C:\\B.exe");
}

// An unset visible-window level is reported as no value and is not replaced by the background's
// Low, whose level number is 2.
TEST_F(PrioritySection, TheVisibleWindowColumnFollowsTheBackgroundUntilSet) {
  ProcessExclusionRule r = rule("C:\\A.exe");
  r.memory_background_priority = MemoryPriorityLevel::Low;
  EXPECT_EQ(rule_level(r, Feature::memory_priority, WindowScope::VisibleWindow), std::nullopt);
  EXPECT_EQ(rule_level(r, Feature::memory_priority, WindowScope::Background), 2);
  EXPECT_EQ(scope_default_level(settings, Feature::memory_priority, WindowScope::Background),
            enum_code(settings.memory_priority.background_priority));
}

// The flags are indexed by feature and then by scope: thread priority is 1 and the visible window
// is 1. A second toggle closes the section again.
TEST_F(PrioritySection, SectionsToggleOnePageAndScopeAtATime) {
  update(Feature::thread_priority, M::ToggleScopeSection{WindowScope::VisibleWindow});
  EXPECT_TRUE(state.expanded[1][1]);
  EXPECT_FALSE(state.expanded[0][1]);
  update(Feature::thread_priority, M::ToggleScopeSection{WindowScope::VisibleWindow});
  EXPECT_FALSE(state.expanded[1][1]);
}

// Apps that already have a rule and protected ones such as csrss.exe are left out. Both alpha
// entries sort before zeta, and between them the path decides, not the capital letter in the name
// or the order of the input.
TEST_F(PrioritySection, CandidatesSkipRuledAndProtectedAppsAndSortByName) {
  settings.process_priority.exclusions = {rule("C:\\Ruled\\ruled.exe")};
  std::vector<RunningApp> apps = {
      {"zeta.exe", {"C:\\Z\\zeta.exe", true, {}}, true, nullptr},
      {"Alpha.exe", {"D:\\B\\alpha.exe", true, {}}, false, nullptr},
      {"alpha.exe", {"D:\\A\\alpha.exe", true, {}}, false, nullptr},
      {"ruled.exe", {"C:\\Ruled\\ruled.exe", true, {}}, true, nullptr},
      {"csrss.exe", {"C:\\Windows\\System32\\csrss.exe", true, {}}, true, nullptr},
  };
  auto names = [&](std::string_view query) {
    std::vector<std::string> out;
    for (const auto& c :
         priority_candidates(paths, apps, query, Feature::process_priority, settings).rows)
      out.push_back(c.executable_path);
    return out;
  };
  EXPECT_EQ(names(""), (std::vector<std::string>{"D:\\A\\alpha.exe", "D:\\B\\alpha.exe",
                                                 "C:\\Z\\zeta.exe"}));
  // The query is trimmed, including the ideographic space U+3000, and matched without regard to
  // letter case. The next query shows that it is also looked for in the path.
  EXPECT_EQ(names("  ZETA\u3000"), (std::vector<std::string>{"C:\\Z\\zeta.exe"}));
  EXPECT_EQ(names("d:\\b"), (std::vector<std::string>{"D:\\B\\alpha.exe"}));
}

// Views compare every rule with every running app on every pass; through the application's
// caching resolver only the first pass may reach the file system.
TEST_F(PrioritySection, ASecondViewPassAsksTheFileSystemNothing) {
  std::vector<RunningApp> apps;
  // The running apps have lower-case paths that resolve to capitalised ones. The first hundred of
  // the 300 therefore match the rules below only after being resolved, which gives the views real
  // work for the resolver.
  for (int i = 0; i < 300; ++i) {
    const std::string path = "c:\\apps\\app" + std::to_string(i) + ".exe";
    apps.push_back({"app" + std::to_string(i) + ".exe", {path, true, {}}, true, nullptr});
    paths.existing[path] = "C:\\Apps\\App" + std::to_string(i) + ".exe";
  }
  for (int i = 0; i < 100; ++i) {
    const std::string path = "C:\\Apps\\App" + std::to_string(i) + ".exe";
    settings.process_priority.exclusions.push_back(rule(path));
    paths.existing[path] = path;
  }
  state.search = "C:\\Apps\\App7.exe";
  CachedPathResolver cached(paths);
  toolkit::Tree cache;
  // Each pass builds a new view and interface but hands the widget tree on to the next, as
  // successive frames would.
  auto pass = [&] {
    toolkit::UserInterface ui(priority_exclusions_section_view(state, settings,
                                                               Feature::process_priority, apps,
                                                               cached),
                              {1120, 4000}, std::move(cache), text);
    ui.draw(renderer, toolkit::Cursor::unavailable());
    cache = std::move(ui).into_cache();
  };
  pass();
  // The count from the first pass is the baseline. It must be above zero, or the equality after
  // the second pass would prove nothing.
  const std::size_t first = paths.resolved.size();
  EXPECT_GT(first, 0u);
  pass();
  EXPECT_EQ(paths.resolved.size(), first);
  // A new running-app list drops what was learnt.
  cached.clear();
  pass();
  EXPECT_GT(paths.resolved.size(), first);
}

}  // namespace
}  // namespace quellmark::ui
