// The App Suspension page through the shell: timings and thresholds as typed, the indicators and
// the Freeze or Thaw requests from what the runtime published, and the apps that run only in
// session 0 or as a service, which the page neither adds nor freezes.

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "observation/process_lists.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/rule_table.h"
#include "ui/pages/shared/feature_page_fixture.h"

namespace quellmark::testing {
namespace {

using Message = AppSuspensionMessage;
using Unit = NetworkThresholdUnit;

class SuspensionPage : public FeaturePage {
 protected:
  void SetUp() override { start(Page::AppSuspension); }
  template <class M>
  void send(M m) {
    ui.send(msg::AppSuspension{{std::move(m)}});
  }
  const AppSuspensionSettings& section() { return edited().app_suspension; }
  void add(const std::string& path) {
    send(Message::SearchChanged{path});
    send(Message::AddApp{});
  }
  // What the runtime published last, changed by `edit`.
  void publish(const std::function<void(AppSuspensionStatus&)>& edit) {
    publish_status([&](RuntimeStatus& status) { edit(status.app_suspension); });
  }
  // The manual requests the shell queued for the runner, as (path, freeze). A Trim now queued
  // after them reaches the runner last, so once it is seen every request before it has been.
  std::vector<std::pair<std::string, bool>> queued() {
    auto trims = [&] {
      const auto seen = ui.seen_commands();
      return std::count_if(seen.begin(), seen.end(), [](const UiFixture::SeenCommand& c) {
        return c.kind == RuntimeCommandKind::TrimMemoryNow;
      });
    };
    const auto before = trims();
    ui.send(msg::MemoryTrim{{MemoryTrimMessage::TrimNow{}}});
    EXPECT_TRUE(ui.wait_until([&] { return trims() > before; }));
    std::vector<std::pair<std::string, bool>> out;
    for (const UiFixture::SeenCommand& command : ui.seen_commands()) {
      if (command.kind != RuntimeCommandKind::AppSuspensionRequest) continue;
      out.emplace_back(command.executable_path, command.level != 0);
    }
    return out;
  }
  // The text runs of the page laid out on its own, as wide as the window, with the pointer
  // resting at `pointer` when given.
  std::vector<toolkit::TextRun> page_runs(std::optional<toolkit::Point> pointer = std::nullopt) {
    toolkit::UserInterface view(
        app_suspension_page_view(state().app_suspension_page, section(),
                                 state().snapshot.status->app_suspension,
                                 state().non_interactive_app_paths, state().running_apps,
                                 state().paths),
        {1800, 2400}, toolkit::Tree(), measurer);
    const toolkit::Cursor cursor =
        pointer ? toolkit::Cursor::available(*pointer) : toolkit::Cursor::unavailable();
    if (pointer) {
      std::vector<toolkit::AnyMessage> ignored;
      const toolkit::Event moved[] = {toolkit::CursorMoved{*pointer}};
      view.update(moved, cursor, ui.clock.now(), ignored);
    }
    toolkit::testing::CapturingRenderer drawn;
    view.draw(drawn, cursor);
    return drawn.texts;
  }
  // What a run reads whole: its text, or what a widget shortened to it.
  static const std::string& whole_of(const toolkit::TextRun& run) {
    return run.whole.empty() ? run.text : run.whole;
  }

  toolkit::testing::FixedTextMeasurer measurer;
};

TEST_F(SuspensionPage, TimingsTakeWholeSecondsWithinTheirRanges) {
  struct Case {
    std::uint8_t field;
    const char* text;
    std::uint64_t stored;
  };
  const std::vector<Case> cases = {
      {0, "0", 300},      {0, "86401", 300}, {0, "+45", 45},    {0, " 45", 300},
      {0, "0060", 60},    {0, "-5", 300},    {0, "4.5", 300},   {0, "", 300},
      {1, "86400", 86400}, {2, "3600", 3600}, {2, "3601", 20},   {3, "3601", 10},
      {4, "1", 1},        {5, "7", 1},
  };
  // The cases follow each other in one field without a save: a text that is not a whole number
  // in range (a blank counts) gives the setting back the value it had before the typing began.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
    send(Message::TimingChanged{c.field, c.text});
    const std::uint64_t fields[] = {section().background_delay_seconds,
                                    section().temporary_thaw_interval_seconds,
                                    section().temporary_thaw_duration_seconds,
                                    section().audio_wake_duration_seconds,
                                    section().network_wake_duration_seconds};
    EXPECT_EQ(fields[c.field < 5 ? c.field : 4], c.stored);
  }
}

TEST_F(SuspensionPage, ThresholdsAreWholeBytesInTheUnitChosenForThem) {
  add("C:\\Apps\\Tool.exe");
  ASSERT_EQ(section().suspendable_apps.size(), 1u);
  const AppSuspensionRule& rule = section().suspendable_apps[0];
  EXPECT_TRUE(rule.enabled && rule.audio_wake_enabled && rule.network_wake_enabled);
  EXPECT_EQ(rule.network_download_threshold_bytes, 1u);
  EXPECT_EQ(rule.network_upload_threshold_bytes, 0u);

  struct Case {
    Unit unit;
    const char* text;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {Unit::Kilobytes, "1.5", 1500},   {Unit::Bytes, "1.5", 2},  {Unit::Bits, "0.1", 1},
      {Unit::Bits, "0", 0},             {Unit::Bytes, "-1", 0},   {Unit::Bytes, "inf", 0},
      {Unit::Bytes, "abc", 0},          {Unit::Bytes, "-0", 0},   {Unit::Megabytes, "7", 7000000},
      {Unit::Gigabytes, "1e300", std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    send(Message::SetThresholdUnit{0, c.unit, false});
    send(Message::ThresholdChanged{c.text, 0, false});
    EXPECT_EQ(section().suspendable_apps[0].network_download_threshold_bytes, c.bytes);
  }
  // A unit change keeps the bytes, and the field shows them in the new unit.
  send(Message::SetThresholdUnit{0, Unit::Bytes, true});
  send(Message::ThresholdChanged{"1500", 0, true});
  send(Message::SetThresholdUnit{0, Unit::Kilobytes, true});
  EXPECT_EQ(section().suspendable_apps[0].network_upload_threshold_bytes, 1500u);
  EXPECT_EQ(section().suspendable_apps[0].network_upload_threshold_unit, Unit::Kilobytes);
  EXPECT_TRUE(shows("1.5"));
}

TEST_F(SuspensionPage, IndicatorsAndTheFreezeButtonFollowWhatTheRuntimePublished) {
  for (const char* path : {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\c.exe"}) add(path);
  send(Message::SetRuleEnabled{2, false});
  // Off: every rule reads Off and only a frozen app can be asked for.
  publish([](AppSuspensionStatus& s) { s.kind = AppSuspensionStatusKind::Disabled; });
  send(Message::FreezeOrThaw{0});
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(shows("Off"));

  publish([](AppSuspensionStatus& s) {
    s.kind = AppSuspensionStatusKind::Disabled;
    s.suspended_paths = {"C:\\Apps\\a.exe", "C:\\Apps\\c.exe"};
    s.network_thawed_paths = {"C:\\Apps\\a.exe"};
  });
  const std::vector<std::string> drawn = texts();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Network"), drawn.end()) << "frozen and woken";
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Suspended"), drawn.end());
  // Thaw whenever frozen, even off and with the rule disabled.
  send(Message::FreezeOrThaw{2});
  send(Message::FreezeOrThaw{1});
  EXPECT_EQ(queued(), (std::vector<std::pair<std::string, bool>>{{"C:\\Apps\\c.exe", false}}));

  publish([](AppSuspensionStatus& s) {
    s = AppSuspensionStatus{};
    s.kind = AppSuspensionStatusKind::Active;
    s.enabled = true;
  });
  EXPECT_TRUE(shows("Not running"));
  send(Message::FreezeOrThaw{1});
  send(Message::FreezeOrThaw{2});  // disabled, not frozen
  send(Message::FreezeOrThaw{9});
  EXPECT_EQ(queued().back(), (std::pair<std::string, bool>{"C:\\Apps\\b.exe", true}));
  EXPECT_EQ(queued().size(), 2u);

  publish([](AppSuspensionStatus& s) {
    s = AppSuspensionStatus{};
    s.kind = AppSuspensionStatusKind::Message;
    s.message = "Shared suspension state is unavailable.";
  });
  const std::vector<std::string> unknown = texts();
  EXPECT_EQ(std::count(unknown.begin(), unknown.end(), "Unknown"), 3);
  EXPECT_NE(std::find(unknown.begin(), unknown.end(), "Shared suspension state is unavailable."),
            unknown.end());
}

// A rule whose running process the gate refused shows the gate's reason where it would read
// Running, however the refused path is spelled; a suspension state or a pause the page knows of
// still comes first, and a rule with no refused process keeps its own word.
TEST_F(SuspensionPage, ARefusedRunningAppShowsTheGatesReasonAfterTheKeptStates) {
  const std::vector<std::string> apps = {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\c.exe",
                                         "C:\\Apps\\d.exe"};
  for (const std::string& path : apps) add(path);
  ASSERT_EQ(section().suspendable_apps.size(), apps.size());
  const std::string critical(kCriticalProcessRefusal);
  const std::string denied(kDeniedProcessRefusal);
  struct Case {
    const char* name;
    std::function<void(AppSuspensionStatus&)> status;
    std::vector<std::string> keys;  // one per rule
  };
  const auto active = [](AppSuspensionStatus& s) {
    s = AppSuspensionStatus{};
    s.kind = AppSuspensionStatusKind::Active;
    s.enabled = true;
  };
  const std::vector<Case> cases = {
      {"refused, running and not running",
       [&](AppSuspensionStatus& s) {
         active(s);
         s.matched_paths = {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\c.exe"};
         s.refused_paths = {{"c:/apps/A.EXE", critical}, {"C:\\Apps\\b.exe", denied}};
       },
       {"common.refusal_critical", "common.refusal_denied", "app_suspension.indicator.running",
        "app_suspension.indicator.not_running"}},
      {"suspension states before the refusal",
       [&](AppSuspensionStatus& s) {
         active(s);
         s.matched_paths = {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\c.exe",
                            "C:\\Apps\\d.exe"};
         s.suspended_paths = {"C:\\Apps\\a.exe"};
         s.thawed_paths = {"C:\\Apps\\b.exe"};
         s.waiting_paths = {"C:\\Apps\\c.exe"};
         s.refused_paths = {{"C:\\Apps\\a.exe", critical},
                            {"C:\\Apps\\b.exe", critical},
                            {"C:\\Apps\\c.exe", critical},
                            {"C:\\Apps\\d.exe", critical}};
       },
       {"app_suspension.indicator.frozen", "app_suspension.indicator.thawed",
        "app_suspension.indicator.waiting", "common.refusal_critical"}},
      {"the state cannot be read",
       [&](AppSuspensionStatus& s) {
         s = AppSuspensionStatus{};
         s.kind = AppSuspensionStatusKind::Message;
         s.message = "Shared suspension state is unavailable.";
         s.refused_paths = {{"C:\\Apps\\a.exe", critical}};
       },
       {"app_suspension.indicator.unknown", "app_suspension.indicator.unknown",
        "app_suspension.indicator.unknown", "app_suspension.indicator.unknown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.status);
    const AppSuspensionIndicators shown =
        app_suspension_indicators(state().snapshot.status->app_suspension);
    std::vector<std::string> keys;
    for (const AppSuspensionRule& rule : section().suspendable_apps)
      keys.push_back(app_suspension_indicator_key(state().paths, rule, shown,
                                                  state().non_interactive_app_paths));
    EXPECT_EQ(keys, c.keys);
    const std::vector<toolkit::TextRun> drawn = page_runs();
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                            [&](const toolkit::TextRun& run) { return whole_of(run) == critical; }),
              std::count(c.keys.begin(), c.keys.end(), "common.refusal_critical"));
  }
}

// The gate's refusal is longer than the status column holds: in both languages it ends in "…"
// inside the column and shows whole in a tip while the pointer rests on it; a state's word
// beside it keeps its whole text.
TEST_F(SuspensionPage, ARefusalInTheStatusColumnEndsInAnEllipsisAndShowsWholeInATip) {
  add("C:\\Apps\\a.exe");
  add("C:\\Apps\\b.exe");
  ASSERT_EQ(section().suspendable_apps.size(), 2u);
  publish([](AppSuspensionStatus& s) {
    s = AppSuspensionStatus{};
    s.kind = AppSuspensionStatusKind::Active;
    s.enabled = true;
    s.matched_paths = {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe"};
    s.refused_paths = {{"C:\\Apps\\a.exe", std::string(kCriticalProcessRefusal)}};
  });
  const float unbounded = std::numeric_limits<float>::infinity();
  for (const char* locale : {"en", "zh-TW"}) {
    SCOPED_TRACE(locale);
    set_current_locale(locale);
    const std::string refusal = translate_or_key("common.refusal_critical");
    const std::string running = translate_or_key("app_suspension.indicator.running");
    const std::vector<toolkit::TextRun> drawn = page_runs();
    const auto reads = [&](const std::string& text) {
      return std::find_if(drawn.begin(), drawn.end(),
                          [&](const toolkit::TextRun& run) { return whole_of(run) == text; });
    };
    const auto shown = reads(refusal);
    ASSERT_NE(shown, drawn.end());
    EXPECT_EQ(shown->whole, refusal);
    EXPECT_TRUE(shown->text.ends_with("\u2026")) << shown->text;
    EXPECT_GT(shown->text.size(), std::string_view("\u2026").size()) << shown->text;
    EXPECT_LE(measurer.measure(shown->text, shown->style, unbounded, toolkit::TextWrap::None).width,
              shown->bounds.width + 0.5f);
    EXPECT_LE(shown->bounds.width, ui::kStatusColumn + 0.5f);
    const auto word = reads(running);
    ASSERT_NE(word, drawn.end());
    EXPECT_EQ(word->text, running);
    EXPECT_TRUE(word->whole.empty());
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                            [&](const toolkit::TextRun& run) { return run.text == refusal; }),
              0);
    // Resting on it brings the whole text; on the word beside it, no tip.
    const std::vector<toolkit::TextRun> tipped = page_runs(shown->bounds.center());
    EXPECT_EQ(std::count_if(tipped.begin(), tipped.end(),
                            [&](const toolkit::TextRun& run) { return run.text == refusal; }),
              1);
    const std::vector<toolkit::TextRun> beside = page_runs(word->bounds.center());
    EXPECT_EQ(beside.size(), drawn.size());
  }
}

TEST_F(SuspensionPage, AnAppOnlyInSessionZeroIsNeitherAddedNorFrozen) {
  run_app(4100, "C:\\Apps\\Player.exe");
  run_app(4200, "C:\\Services\\Agent.exe", 0);
  load_running_apps();
  EXPECT_EQ(state().non_interactive_app_paths,
            std::vector<std::string>{"C:\\Services\\Agent.exe"});
  add("C:\\Apps\\Player.exe");
  add("C:\\Services\\Agent.exe");
  ASSERT_EQ(section().suspendable_apps.size(), 1u);
  EXPECT_EQ(state().app_suspension_page.search_text, "C:\\Services\\Agent.exe");
  // A rule for it from a file written by hand: shown Unavailable, never frozen.
  edit_profile([](Settings& s) {
    AppSuspensionRule rule;
    rule.enabled = true;
    rule.executable_path = "C:\\Services\\Agent.exe";
    s.app_suspension.suspendable_apps.push_back(rule);
  });
  publish([](AppSuspensionStatus& s) {
    s.kind = AppSuspensionStatusKind::Active;
    s.enabled = true;
    s.matched_paths = {"C:\\Apps\\Player.exe"};
  });
  send(Message::FreezeOrThaw{1});
  send(Message::FreezeOrThaw{0});
  EXPECT_EQ(queued(), (std::vector<std::pair<std::string, bool>>{{"C:\\Apps\\Player.exe", true}}));
  const std::vector<std::string> drawn = texts();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Unavailable"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Running"), drawn.end());
}

TEST_F(SuspensionPage, AnAppAlreadyListedIsStillOfferedAndCanBeChosen) {
  run_app(4100, "C:\\Apps\\Player.exe");
  load_running_apps();
  add("C:\\Apps\\Player.exe");
  ASSERT_EQ(section().suspendable_apps.size(), 1u);
  send(Message::SearchChanged{"player"});
  ASSERT_TRUE(region_of(ui, kAppSuspensionSearchId));
  click(ui, *region_of(ui, kAppSuspensionSearchId));
  const std::vector<std::string> drawn = texts();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "C:\\Apps\\Player.exe"), drawn.end())
      << "its path, not the unavailable mark";
  // The first row the arrows reach is the listed app, and Enter chooses it.
  ui.harness().send({toolkit::KeyPressed{toolkit::Key::named(toolkit::NamedKey::ArrowDown), {}, {}},
                     toolkit::KeyPressed{toolkit::Key::named(toolkit::NamedKey::Enter), {}, {}}});
  EXPECT_EQ(state().app_suspension_page.search_text, "C:\\Apps\\Player.exe");
}

TEST_F(SuspensionPage, AddRefusesRelativeListedAndFreezeProtectedPaths) {
  add("C:/Apps/Tool.exe ");
  ASSERT_EQ(section().suspendable_apps.size(), 1u);
  EXPECT_EQ(section().suspendable_apps[0].executable_path, "C:\\Apps\\Tool.exe");
  EXPECT_EQ(state().app_suspension_page.search_text, "");
  for (const char* text : {"tool.exe", "C:\\APPS\\TOOL.EXE", "C:\\Windows\\explorer.exe",
                           "C:\\Windows\\System32\\DllHost.exe"}) {
    add(text);
    EXPECT_EQ(section().suspendable_apps.size(), 1u) << text;
  }
  for (const char* path : {"C:\\B.exe", "C:\\C.exe"}) add(path);
  send(Message::RemoveRule{3});
  send(Message::RemoveRule{0});
  ASSERT_EQ(section().suspendable_apps.size(), 2u);
  EXPECT_EQ(section().suspendable_apps[0].executable_path, "C:\\B.exe");
  send(Message::ToggleSection{3});
  EXPECT_EQ(state().app_suspension_page.expanded_groups, (std::array<bool, 3>{}));
}

}  // namespace
}  // namespace quellmark::testing
