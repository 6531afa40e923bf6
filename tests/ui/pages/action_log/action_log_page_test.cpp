// The action log's table and side panel, laid out alone and through the shell.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/toolkit/regions.h"
#include "toolkit/layout.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/pages/action_log/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/widget_fixture.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {


// Feature, result and timestamp are the same for all, so entries with one batch and one reason
// differ only in their process and can merge into one row. A test that wants a row for each entry
// gives each its own batch.
ActionLogEntry entry(std::uint64_t sequence, std::uint64_t batch, std::optional<std::uint32_t> pid,
                     std::string name = "", std::string reason = "why") {
  ActionLogEntry e;
  e.sequence = sequence;
  e.batch = batch;
  e.process_id = pid;
  e.process_name = std::move(name);
  e.feature = ActionLogFeature::process_priority;
  e.result = ActionResult::Apply;
  e.reason = std::move(reason);
  e.timestamp_ms = 1'741'327'509'026;
  return e;
}

class ActionLogPage : public ui::testing::WidgetTest {
 protected:
  // The size goes in twice: the view needs it to choose the rows and column widths, the mount to
  // lay the element out. Some tests pass a temporary log, so the element must not refer to it
  // after this returns. Scrolling the mounted list changes the offset of `page` itself, although
  // it is const here.
  ui::testing::Mounted mount(const ActionLogPageState& page, const std::vector<ActionLogEntry>& log,
                             float width = 1000, float height = 753) {
    return ui::testing::Mounted(action_log_page_view(page, log, {}, paths, zone, text,
                                                     width, height),
                                toolkit::Size{width, height}, text);
  }
  std::map<std::string, toolkit::Rectangle> regions(ui::testing::Mounted& m) {
    testing::Regions r;
    m.element().widget().operate(m.tree(), toolkit::Layout(m.node()), r);
    return r.found;
  }
  std::vector<std::string> texts(ui::testing::Mounted& m) {
    m.draw(renderer);
    return testing::drawn_texts(renderer.calls);
  }
  // Compares whole text runs, so a label that is only part of a longer run is not found.
  bool shows(ui::testing::Mounted& m, const std::string& s) {
    const auto all = texts(m);
    return std::find(all.begin(), all.end(), s) != all.end();
  }

  testing::FakePathResolver paths;
  platform::RuleBasedTimeZone zone{std::chrono::hours(8)};
};

TEST_F(ActionLogPage, OnlyTheRowsNearTheOffsetAreBuilt) {
  std::vector<ActionLogEntry> log;
  for (std::uint64_t i = 1; i <= 500; ++i) log.push_back(entry(i, i, 1000 + i));
  ActionLogPageState page;
  // At 36 px a row, 3600 puts row 100 at the top and 720 px hold 20 rows, 100 to 119. Eight more
  // on either side give 92 to 127, the 36 rows expected below.
  page.scroll_offset.set(3600);
  // 753 high: the header and its rule take 33, the list is offered 720.
  ui::testing::Mounted m = mount(page, log);
  std::vector<std::size_t> built;
  // The 15 characters of the prefix are cut off to leave the entry's number. The map sorts its ids
  // as text, so the numbers are sorted again before the ends are read.
  for (const auto& [id, r] : regions(m))
    if (id.rfind("action_log.row.", 0) == 0) built.push_back(std::stoul(id.substr(15)));
  std::sort(built.begin(), built.end());
  ASSERT_EQ(built.size(), 36u);
  // Rows 92 to 127 from the top: the newest row is number 500.
  EXPECT_EQ(built.front(), 500u - 127);
  EXPECT_EQ(built.back(), 500u - 92);
  // The spaces above and below keep the rows where the whole list would put them.
  const auto found = regions(m);
  // The newest row is on top, so 408 lies above 373 by 35 rows, 1260 px.
  EXPECT_EQ(found.at("action_log.row.408").y - found.at("action_log.row.373").y, -35 * 36);
}

TEST_F(ActionLogPage, AScrollInsideTheBuiltRowsPublishesNothingButIsKept) {
  std::vector<ActionLogEntry> log;
  for (std::uint64_t i = 1; i <= 500; ++i) log.push_back(entry(i, i, 1000 + i));
  ActionLogPageState page;
  ui::testing::Mounted m = mount(page, log);
  const toolkit::Cursor over = toolkit::Cursor::available({500, 400});
  m.send(toolkit::WheelScrolled{toolkit::WheelScrolled::Unit::Pixels, 0, -100}, over, at(0));
  EXPECT_TRUE(m.messages.empty());
  // A new window is asked for once the offset passes 1008 - 36 - 720 = 252, the end of the built
  // rows less one row and the view height. 100 stays below it, the 300 reached next does not.
  EXPECT_EQ(page.scroll_offset.get(), 100);
  // Rows 0 to 27 are built (1008 px): nearing their end asks for a new window.
  m.send(toolkit::WheelScrolled{toolkit::WheelScrolled::Unit::Pixels, 0, -200}, over, at(10));
  ASSERT_EQ(m.messages.size(), 1u);
  const ActionLogMessage* scrolled = m.messages[0].get<ActionLogMessage>();
  ASSERT_NE(scrolled, nullptr);
  const auto* offset = std::get_if<ActionLogMessage::Scrolled>(&scrolled->value);
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->offset, 300);
  EXPECT_EQ(page.scroll_offset.get(), 300);
}

TEST_F(ActionLogPage, TheProcessCell) {
  std::vector<ActionLogEntry> seven;
  // One batch for all seven makes a single row: five icons are drawn and the other two entries
  // become "+2".
  for (std::uint32_t pid = 1; pid <= 7; ++pid) seven.push_back(entry(pid, 1, pid, "p.exe"));
  ActionLogPageState page;
  ui::testing::Mounted m = mount(page, seven);
  m.draw(renderer);
  const auto icons = std::count_if(renderer.calls.begin(), renderer.calls.end(),
                                   [](const std::string& c) { return c.rfind("image ", 0) == 0; });
  EXPECT_EQ(icons, 5);
  EXPECT_TRUE(shows(m, "+2"));
  EXPECT_TRUE(shows(m, "#1"));  // seven entries, one row

  // One entry: its label, or a dash when there is neither id nor name.
  ui::testing::Mounted one = mount(page, {entry(1, 1, 42, "   ")});
  // A name of blanks counts as no name, but the id is still shown.
  EXPECT_TRUE(shows(one, "None (42)"));
  ui::testing::Mounted none = mount(page, {entry(1, 1, std::nullopt, "")});
  EXPECT_TRUE(shows(none, "\u2014"));
}

TEST_F(ActionLogPage, EmptyTextsAndLongReasons) {
  ActionLogPageState page;
  ui::testing::Mounted empty = mount(page, {});
  EXPECT_TRUE(shows(empty, translate_or_key("action_log.empty")));
  page.result_filter.clear();
  // The log has an entry but the cleared filter lets none through, which has its own text. With an
  // empty log the other text wins, even with the filter still cleared.
  ui::testing::Mounted filtered = mount(page, {entry(1, 1, 5)});
  EXPECT_TRUE(shows(filtered, translate_or_key("action_log.no_filter_matches")));
  ui::testing::Mounted cleared = mount(page, {});
  EXPECT_TRUE(shows(cleared, translate_or_key("action_log.empty")));

  // The reason column gets what the table leaves: 360 px below 960, 600 at 1200.
  const std::string reason(200, 'r');
  struct Case {
    float width;
    float room;
  };
  for (const Case c : {Case{700, 360}, Case{1200, 600}}) {
    ActionLogPageState all;
    ui::testing::Mounted m = mount(all, {entry(1, 1, 5, "a.exe", reason)}, c.width);
    std::string shown;
    for (const std::string& t : texts(m))
      if (t.find("rrr") != std::string::npos) shown = t;
    ASSERT_FALSE(shown.empty());
    // The same function and measurer make the expected text, so this pins the width given to the
    // column, not the way a text is cut.
    EXPECT_EQ(shown, ui::ellipsize_text(text, reason, c.room, 12)) << c.width;
  }
}

class ActionLogShell : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    ui.start(testing::quiet_ui_options());
  }
  testing::UiFixture ui;
};

TEST_F(ActionLogShell, FilterMessagesResetTheOffsetAndClearAndExportFollowTheLog) {
  AppState& state = ui.state();
  state.snapshot.action_log_entries = std::make_shared<const std::vector<ActionLogEntry>>(
      std::vector<ActionLogEntry>{entry(1, 1, 5, "a.exe")});
  ui.send(msg::NavigateTo{Page::ActionLog});
  ui.draw();
  // Unchecking "Applied" in the side panel.
  const auto applied = testing::region_of(ui, "action_log.result.0");
  ASSERT_TRUE(applied);
  // Set away from 0 so that the reset by the click can be seen.
  state.action_log_page.scroll_offset.set(720);
  testing::click(ui, *applied);
  EXPECT_EQ(state.action_log_page.result_filter.size(), 3u);
  EXPECT_EQ(state.action_log_page.scroll_offset.get(), 0);
  ui.draw();
  // Also shown when the filter hides the only entry.
  EXPECT_TRUE(testing::region_of(ui, "action_log.empty"));
  const auto all = testing::region_of(ui, "action_log.results.all");
  ASSERT_TRUE(all);
  testing::click(ui, *all);
  EXPECT_EQ(state.action_log_page.result_filter.size(), 4u);

  // Clear empties the page at once; with neither entries nor summary both buttons rest.
  ui.draw();
  const auto clear = testing::region_of(ui, "action_log.clear");
  ASSERT_TRUE(clear);
  testing::click(ui, *clear);
  EXPECT_TRUE(state.snapshot.action_log_entries->empty());
  ui.draw();
  // Counted after the press on Clear, so a thread which that press started is not put down to the
  // idle buttons.
  const std::size_t threads = ui.threads.starts().size();
  for (const char* id : {"action_log.clear", "action_log.export"}) {
    const auto button = testing::region_of(ui, id);
    ASSERT_TRUE(button) << id;
    testing::click(ui, *button);
  }
  EXPECT_EQ(ui.threads.starts().size(), threads);  // no dialog, no request
}

}  // namespace
}  // namespace quellmark
