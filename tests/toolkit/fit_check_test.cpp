// The layout check the gallery scenes go through: it notes a text cut by its box, even one that
// ends in an ellipsis, and what is laid out past the window's edge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/toolkit/fit_check.h"
#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;

// A control that takes its own width whatever its parent offers, as a row squeezed past its
// room would place it.
class Overhang final : public Widget {
 public:
  explicit Overhang(Size size) : size_(size) {}
  LengthSize size() const override { return {Length::fixed(size_.width), Length::fixed(size_.height)}; }
  Node layout(Tree&, TextMeasurer&, const Limits&) override { return Node(size_); }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor, const Rectangle&) const override {
    renderer.fill_quad(Quad{layout.bounds(), Color{0.5f, 0.5f, 0.5f, 1}, {}});
  }

 private:
  Size size_;
};

// A wide content that clips itself to its own bounds, as a drawing layer does.
class SelfClipped final : public Widget {
 public:
  LengthSize size() const override { return {Length::fixed(300), Length::fixed(20)}; }
  Node layout(Tree&, TextMeasurer&, const Limits&) override { return Node({300, 20}); }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor, const Rectangle&) const override {
    renderer.push_clip(layout.bounds());
    renderer.fill_quad(Quad{layout.bounds(), Color{0.5f, 0.5f, 0.5f, 1}, {}});
    renderer.pop_clip();
  }
};

// A label a widget shortened to `shown` from `whole`, drawn in a box `width` wide.
class Shortened final : public Widget {
 public:
  Shortened(std::string shown, std::string whole, float width)
      : shown_(std::move(shown)), whole_(std::move(whole)), width_(width) {}
  LengthSize size() const override { return {Length::fixed(width_), Length::fixed(20)}; }
  Node layout(Tree&, TextMeasurer&, const Limits&) override { return Node({width_, 20}); }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor, const Rectangle&) const override {
    renderer.draw_text(TextRun{shown_, TextStyle{}, Color{0, 0, 0, 1}, layout.bounds(),
                               TextAlign::Start, TextAlign::Start, TextWrap::None, whole_});
  }

 private:
  std::string shown_, whole_;
  float width_;
};

TEST(FitCheck, NotesCutTextsAndWhatLiesPastTheWindow) {
  struct Case {
    const char* name;
    std::function<Element()> view;
    std::vector<std::string> starts;  // how each problem line begins
  };
  // "Background" is 10 bytes, 70 px at 14 px.
  const Case cases[] = {
      {"fits", [] { return Element(Container(Text("Background").wrap(TextWrap::None)).width(Length::fixed(80))); }, {}},
      {"cut on one line",
       [] { return Element(Container(Text("Background").wrap(TextWrap::None)).width(Length::fixed(40))); },
       {"cut text: 'Background' needs 70 px"}},
      // "…" is 3 bytes, 21 px: a shortened text is checked as any other.
      {"shortened to fit", [] { return Element(Container(Text("Ba\u2026").wrap(TextWrap::None)).width(Length::fixed(40))); }, {}},
      {"shortened but still too wide",
       [] { return Element(Container(Text("Backg\u2026").wrap(TextWrap::None)).width(Length::fixed(40))); },
       {"cut text: 'Backg\u2026' needs 56 px"}},
      {"a word wider than its wrapped box",
       [] { return Element(Container(Text("Background")).width(Length::fixed(40))); },
       {"cut text: 'Background' needs"}},
      {"lines below a fixed height",
       [] {
         return Element(Container(Text("Back ground")).width(Length::fixed(40)).height(Length::fixed(18)));
       },
       {"cut text: 'Back ground' needs"}},
      {"shortened, with what it was", [] { return Element(Shortened("Ba\u2026", "Background", 40)); }, {}},
      {"shortened to its ellipsis alone",
       [] { return Element(Shortened("\u2026", "Background", 30)); },
       {"text shortened to nothing: 'Background' shows '\u2026'"}},
      {"shortened to no letter at all",
       [] { return Element(Shortened("", "Background", 0)); },
       {"text shortened to nothing: 'Background' shows ''"}},
      {"an ellipsis alone, however it came",
       [] { return Element(Container(Text("\u2026").wrap(TextWrap::None)).width(Length::fixed(40))); },
       {"text shortened to nothing: '\u2026'"}},
      {"an empty text that was never more", [] { return Element(Shortened("", "", 0)); }, {}},
      {"shortened to nothing outside the window",
       [] { return Element(Container(Shortened("", "Background", 0)).padding(Padding{0, 0, 0, 250})); },
       {}},
      {"a control inside the window", [] { return Element(Overhang({200, 20})); }, {}},
      {"clipped to itself inside a sideways scroller",
       [] { return Element(Scrollable(Element(SelfClipped())).direction(ScrollDirection::Horizontal)); },
       {}},
      {"clipped to itself alone", [] { return Element(SelfClipped()); },
       {"control past the window's edge"}},
      {"a control past the right edge",
       [] { return Element(Container(Overhang({150, 20})).padding(Padding{0, 0, 0, 100})); },
       {"control past the window's edge"}},
  };
  for (const Case& c : cases) {
    FixedTextMeasurer text;
    const auto problems = quellmark::testing::check_fit(c.view(), {200, 100}, text).problems;
    ASSERT_EQ(problems.size(), c.starts.size()) << c.name << ": " << (problems.empty() ? "" : problems[0]);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_EQ(problems[i].rfind(c.starts[i], 0), 0u) << c.name << ": " << problems[i];
  }
}

}  // namespace
}  // namespace quellmark::toolkit
