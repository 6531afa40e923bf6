// The layout check the gallery scenes go through: it notes a text cut by its box, even one that
// ends in an ellipsis, and what is laid out past the window's edge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/toolkit/fit_check.h"
#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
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
      {"a control inside the window", [] { return Element(Overhang({200, 20})); }, {}},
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
