// The priority section's tier selects, opened as a user opens them: the options of each feature
// under both settings of the full lists, and the colour of the aggressive levels in the field and
// in the menu.

#include <gtest/gtest.h>

#include "support/fake_system.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/priority_section.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;
using Feature = PriorityFeature;

class Texts final : public Renderer {
 public:
  void fill_quad(const Quad&) override {}
  void draw_text(const TextRun& r) override {
    TextRun t = r;
    t.bounds = r.bounds.translated(offset_);
    texts.push_back(t);
  }
  void draw_image(const Image&, const Rectangle&) override {}
  void draw_line(Point, Point, Color, float) override {}
  void draw_polyline(std::span<const Point>, Color, float) override {}
  void push_clip(const Rectangle&) override {}
  void pop_clip() override {}
  void push_translation(Vector v) override {
    stack_.push_back(offset_);
    offset_ = offset_ + v;
  }
  void pop_translation() override {
    offset_ = stack_.back();
    stack_.pop_back();
  }
  void push_opacity(float) override {}
  void pop_opacity() override {}
  std::vector<TextRun> texts;

 private:
  Vector offset_;
  std::vector<Vector> stack_;
};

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
  struct Case {
    Feature feature;
    std::size_t basic, full;
  };
  const Case cases[] = {{Feature::process_priority, 5, 7}, {Feature::thread_priority, 7, 8},
                        {Feature::io_priority, 4, 6},      {Feature::gpu_priority, 5, 7},
                        {Feature::memory_priority, 6, 6},  {Feature::dynamic_priority_boost, 3, 3}};
  const Theme& theme = *Theme::light();
  for (const Case& c : cases) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(priority_key_prefix(c.feature)) + (full ? " full" : " basic"));
      Settings settings;
      settings.advanced.expose_all_priority_values = full;
      const auto options = priority_choice_options(c.feature, full);
      // The most aggressive level offered is the stored one.
      Settings stored = settings;
      PriorityPageState page;
      update_priority_exclusions_section(
          page, stored, c.feature,
          PriorityPageMessage{PriorityPageMessage::SetScopePriority{WindowScope::Background,
                                                                    options.back()}},
          paths);
      const Opened opened = open_background_select(c.feature, stored);
      ASSERT_EQ(opened.rows.size(), full ? c.full : c.basic);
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

}  // namespace
}  // namespace quellmark::ui
