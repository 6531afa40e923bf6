// The priority section's tier selects, opened as a user opens them: the options of each feature
// under both settings of the full lists, and the colour of the aggressive levels in the field and
// in the menu.

#include <gtest/gtest.h>

#include "support/fake_system.h"
#include "support/toolkit/fit_check.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/pages/priority/state.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;
using Feature = PriorityFeature;

using Texts = toolkit::testing::CapturingRenderer;

class PrioritySelects : public testing::WidgetTest {
 protected:
  struct Opened {
    TextRun field;
    std::vector<TextRun> rows;
  };
  // Draws the section with the background block open, presses its select, draws again.
  Opened open_background_select(Feature feature, const Settings& settings) {
    PriorityPageState state;
    state.expanded[static_cast<std::size_t>(feature)][2] = true;
    UserInterface ui(priority_exclusions_section_view(state, settings, feature, {}, paths),
                     {1120, 900}, Tree(), text);
    const PriorityChoice stored{static_cast<std::uint8_t>(feature),
                                scope_default_level(settings, feature, WindowScope::Background)};
    Texts before;
    ui.draw(before, Cursor::unavailable());
    Opened out;
    for (const TextRun& t : before.texts)
      if (t.text == fmt_priority_choice(stored)) out.field = t;
    EXPECT_FALSE(out.field.text.empty()) << fmt_priority_choice(stored);
    const Point at{out.field.bounds.x + 4, out.field.bounds.y + out.field.bounds.height / 2};
    std::vector<AnyMessage> messages;
    const Event events[] = {CursorMoved{at}, ButtonPressed{MouseButton::Left},
                            ButtonReleased{MouseButton::Left}, CursorMoved{{1100, 890}}};
    ui.update(std::span<const Event>(events, 3), Cursor::available(at), clock.now(), messages);
    ui.update(std::span<const Event>(events + 3, 1), Cursor::available({1100, 890}), clock.now(),
              messages);
    EXPECT_TRUE(messages.empty());
    Texts after;
    ui.draw(after, Cursor::available({1100, 890}));
    EXPECT_GE(after.texts.size(), before.texts.size());
    // The menu draws after the page.
    out.rows.assign(after.texts.begin() + static_cast<std::ptrdiff_t>(before.texts.size()),
                    after.texts.end());
    return out;
  }

  quellmark::testing::FakePathResolver paths;
};

TEST_F(PrioritySelects, EachFeatureOffersItsLevelsAndColoursTheAggressiveOnes) {
  const Feature features[] = {Feature::process_priority, Feature::thread_priority,
                              Feature::io_priority,      Feature::gpu_priority,
                              Feature::memory_priority,  Feature::dynamic_priority_boost};
  const Theme& theme = *Theme::light();
  for (Feature feature : features) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(priority_key_prefix(feature)) + (full ? " full" : " basic"));
      Settings settings;
      settings.advanced.expose_all_priority_values = full;
      const auto options = priority_choice_options(feature, full);
      // The most aggressive level offered is the stored one.
      Settings stored = settings;
      PriorityPageState page;
      update_priority_exclusions_section(
          page, stored, feature,
          PriorityPageMessage{PriorityPageMessage::SetScopePriority{WindowScope::Background,
                                                                    options.back()}},
          paths);
      const Opened opened = open_background_select(feature, stored);
      // One row a level, in the order the feature offers them (their counts are pinned with
      // the options themselves).
      ASSERT_EQ(opened.rows.size(), options.size());
      for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(opened.rows[i].text, fmt_priority_choice(options[i])) << i;
        EXPECT_EQ(opened.rows[i].color,
                  priority_choice_color(options[i], theme).value_or(theme.palette.text))
            << i;
      }
      EXPECT_EQ(opened.field.color,
                priority_choice_color(options.back(), theme).value_or(theme.palette.text));
    }
  }
}

TEST_F(PrioritySelects, AStoredLevelNoLongerOfferedIsShownPlain) {
  Settings settings;
  settings.process_priority.background_priority = PriorityClass::High;  // offered only in full
  const Opened opened = open_background_select(Feature::process_priority, settings);
  EXPECT_EQ(opened.field.text, "13 (High)");
  EXPECT_EQ(opened.field.color, Theme::light()->palette.text);
  EXPECT_EQ(opened.rows.size(), 5u);
}

// An exclusion row's three selects, and the open menu of its background select, read whole on a
// wide page and on the narrowest one, where the table scrolls sideways instead.
TEST_F(PrioritySelects, AnExclusionRowShowsEveryLevelWholeClosedAndOpen) {
  for (Feature feature : {Feature::process_priority, Feature::io_priority}) {
    Settings settings;
    PriorityPageState state;
    using M = PriorityPageMessage;
    auto apply = [&](decltype(M::value) m) {
      update_priority_exclusions_section(state, settings, feature, M{std::move(m)}, paths);
    };
    const std::string path = "C:\\Program Files\\Editor\\Code.exe";
    paths.kinds[path] = platform::PathKind::File;
    paths.existing[path] = path;
    apply(M::SetEnabled{true});
    apply(M::SearchChanged{path});
    apply(M::AddExclusion{});
    const auto options = priority_choice_options(feature, false);
    apply(M::SetExclusionPriority{0, WindowScope::Background, options.back()});
    ASSERT_EQ(priority_exclusions(settings, feature).size(), 1u);
    for (const Size window : {Size{1120, 900}, Size{614, 900}, Size{600, 900}}) {
      SCOPED_TRACE(std::string(priority_key_prefix(feature)) + " " +
                   std::to_string(static_cast<int>(window.width)));
      auto view = [&] { return priority_exclusions_section_view(state, settings, feature, {}, paths); };
      const auto closed = quellmark::testing::check_fit(view(), window, text);
      for (const std::string& problem : closed.problems) ADD_FAILURE() << problem;
      UserInterface ui(view(), window, Tree(), text);
      // The rows are built as they are drawn.
      Texts drawn;
      ui.draw(drawn, Cursor::unavailable());
      // Where the table fits and where it scrolls sideways, no tier field is shortened.
      int tier_fields = 0;
      for (const TextRun& run : drawn.texts) {
        for (const PriorityChoice& option : options) {
          if (run.whole == fmt_priority_choice(option)) ADD_FAILURE() << "shortened " << run.whole;
          if (run.text == fmt_priority_choice(option)) ++tier_fields;
        }
      }
      // The three of the row, less those past the edge of a table scrolled sideways.
      EXPECT_GE(tier_fields, window.width > 1000 ? 3 : 2);
      quellmark::testing::Regions regions;
      ui.operate(regions);
      // The background select, or on a page too narrow to show it before scrolling, the
      // foreground one.
      std::optional<Point> press;
      for (WindowScope scope : {WindowScope::Background, WindowScope::Foreground}) {
        const auto field = regions.found.find(priority_rule_select_id(0, scope));
        ASSERT_NE(field, regions.found.end());
        if (!press && field->second.right() <= window.width) press = field->second.center();
      }
      ASSERT_TRUE(press);
      const auto open = quellmark::testing::check_fit(view(), window, text, press);
      // The menu drew a row for every level.
      EXPECT_GE(open.texts, closed.texts + static_cast<int>(options.size()));
      for (const std::string& problem : open.problems) ADD_FAILURE() << "open: " << problem;
    }
  }
}

}  // namespace
}  // namespace quellmark::ui
