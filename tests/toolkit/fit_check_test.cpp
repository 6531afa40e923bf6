// The layout check the gallery scenes go through: it notes a text cut by its box, even one that
// ends in an ellipsis, and what is laid out past the window's edge or beyond a scroller's content,
// wherever in that content it lies.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/toolkit/fit_check.h"
#include "support/toolkit/harness.h"
#include "support/toolkit/regions.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/tooltip.h"
#include "toolkit/user_interface.h"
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
  void operate(Tree&, Layout layout, Operation& operation) override {
    operation.control(ControlKind::Button, layout.bounds());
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

// "Back up it" wrapped in a box 40 wide and 40 tall (two lines fit), drawn inside a clip of its
// own `clip_height` from the box's top, as a row clipping its cells does.
class ClippedLines final : public Widget {
 public:
  explicit ClippedLines(float clip_height) : clip_height_(clip_height) {}
  LengthSize size() const override { return {Length::fixed(40), Length::fixed(40)}; }
  Node layout(Tree&, TextMeasurer&, const Limits&) override { return Node({40, 40}); }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor, const Rectangle& viewport) const override {
    const Rectangle b = layout.bounds();
    renderer.push_clip(Rectangle{b.x, b.y, b.width, clip_height_}.intersection(viewport));
    renderer.draw_text(TextRun{"Back up it", TextStyle{}, Color{0, 0, 0, 1}, b, TextAlign::Start,
                               TextAlign::Start, TextWrap::Word, {}});
    renderer.pop_clip();
  }

 private:
  float clip_height_;
};

// `content` under 300 px of nothing in a scroller filling the 100 px tall window: below its fold.
Element below_the_fold(Element content) {
  return Element(
      Scrollable(Element(Column(elements(Space::with_height(Length::fixed(300)), std::move(content)))))
          .height(Length::fill()));
}

Element cut_label() {
  return Element(Container(Text("Background").wrap(TextWrap::None)).width(Length::fixed(40)));
}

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
      {"cut below a scroller's fold", [] { return below_the_fold(cut_label()); },
       {"cut text: 'Background' needs 70 px"}},
      {"fits below a scroller's fold",
       [] {
         return below_the_fold(
             Element(Container(Text("Background").wrap(TextWrap::None)).width(Length::fixed(80))));
       },
       {}},
      {"wrapped lines clipped by their box below the fold",
       [] {
         return below_the_fold(Element(
             Container(Text("Back ground")).width(Length::fixed(40)).height(Length::fixed(18))));
       },
       {"cut text: 'Back ground' needs"}},
      {"shortened to nothing below the fold",
       [] { return below_the_fold(Element(Shortened("\u2026", "Background", 30))); },
       {"text shortened to nothing: 'Background' shows '\u2026'"}},
      // Seen as the view opens and again each time the scroller moves: one line.
      {"cut at the top of a tall scroller",
       [] {
         return Element(Scrollable(Element(Column(
                                       elements(cut_label(), Space::with_height(Length::fixed(300))))))
                            .height(Length::fill()));
       },
       {"cut text: 'Background' needs 70 px"}},
      {"cut beside a sideways scroller's edge, below the fold",
       [] {
         return below_the_fold(Element(
             Scrollable(Element(Row(elements(Space::with_width(Length::fixed(400)), cut_label()))))
                 .direction(ScrollDirection::Horizontal)));
       },
       // The sideways scroller is as tall as the label: its bar lies over it.
       {"cut text: 'Background' needs 70 px", "text under a scrollbar: 'Background'"}},
      {"wrapped lines cut by a row's clip below the fold",
       [] { return below_the_fold(Element(ClippedLines(20))); },
       {"text clipped by its box: 'Back up it'"}},
      {"wrapped lines inside a row's clip", [] { return below_the_fold(Element(ClippedLines(40))); }, {}},
      // The clip stops at the window's foot, as a widget clipping to what shows does.
      {"wrapped lines clipped where the window ends",
       [] { return Element(Container(Element(ClippedLines(40))).padding(Padding{70, 0, 0, 0})); },
       {}},
      // Wider than the column a downward scroller gives it: its right part never shows.
      {"a control beyond its scroller's content", [] { return below_the_fold(Element(Overhang({300, 20}))); },
       {"control outside its scroller's content"}},
      {"a control as wide as its scroller", [] { return below_the_fold(Element(Overhang({200, 20}))); },
       {}},
      {"a control past the right edge",
       [] { return Element(Container(Overhang({150, 20})).padding(Padding{0, 0, 0, 100})); },
       {"control past the window's edge"}},
  };
  for (const Case& c : cases) {
    FixedTextMeasurer text;
    const auto problems = quellmark::testing::check_fit(c.view(), {200, 100}, text).problems;
    ASSERT_EQ(problems.size(), c.starts.size()) << c.name << ": " << ::testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_EQ(problems[i].rfind(c.starts[i], 0), 0u) << c.name << ": " << problems[i];
  }
}

// A text a scroller's bar is drawn over is noted; a scroller's own content, laid out beside its
// bar, never is.
TEST(FitCheck, NotesATextUnderAScrollbar) {
  struct Case {
    const char* name;
    std::function<Element()> label;
    bool noted;
  };
  const Case cases[] = {
      // As wide as the window whatever the scroller offers: its end lies under the bar.
      {"as wide as the scroller", [] { return Element(Shortened("Pause metrics", "", 200)); }, true},
      {"in the width left beside the bar",
       [] { return Element(Text("Pause metrics").wrap(TextWrap::None).width(Length::fill())); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedTextMeasurer text;
    Element view = Scrollable(Element(Column(elements(c.label(), Space::with_height(Length::fixed(300))))
                                          .width(Length::fill())))
                       .width(Length::fill())
                       .height(Length::fill());
    const auto problems = quellmark::testing::check_fit(std::move(view), {200, 100}, text).problems;
    bool noted = false;
    for (const std::string& problem : problems)
      noted = noted || problem.starts_with("text under a scrollbar: 'Pause metrics'");
    EXPECT_EQ(noted, c.noted) << ::testing::PrintToString(problems);
  }
}

// Over a modal's backdrop only its card is drawn: a page's tip left above it is noted, the card's
// own texts are not.
TEST(FitCheck, NotesWhatIsDrawnOverAModalsBackdropOutsideItsCard) {
  auto modal = [](bool tip_above) {
    std::vector<Element> layers;
    layers.push_back(Element(Text("Page").wrap(TextWrap::None)));
    layers.push_back(Element(Container(Space(Length::fill(), Length::fill()))
                                 .width(Length::fill())
                                 .height(Length::fill())
                                 .style(ContainerStyle{Color{0, 0, 0, 0.45f}, {}, std::nullopt})));
    layers.push_back(Element(
        Container(Element(Container(Text("Error").wrap(TextWrap::None))
                              .padding(Padding::all(10))
                              .style(ContainerStyle{Color{1, 1, 1, 1}, {}, std::nullopt})))
            .width(Length::fill())
            .height(Length::fill())
            .center()));
    if (tip_above) layers.push_back(Element(Text("Tip").wrap(TextWrap::None)));
    return Element(Stack(std::move(layers)).width(Length::fill()).height(Length::fill()));
  };
  for (const bool tip_above : {false, true}) {
    SCOPED_TRACE(tip_above);
    FixedTextMeasurer text;
    const auto problems = quellmark::testing::check_fit(modal(tip_above), {200, 100}, text).problems;
    ASSERT_EQ(problems.size(), tip_above ? 1u : 0u) << ::testing::PrintToString(problems);
    if (tip_above) {
      EXPECT_EQ(problems[0].rfind("text 'Tip' drawn over a modal's backdrop", 0), 0u) << problems[0];
    }
  }
}

// A tip the resting pointer opened before a dialog came is still open after, and is noted when
// its layer lets it be drawn over the dialog's backdrop.
TEST(FitCheck, AfterADialogOpensWhatThePointerOpenedIsStillChecked) {
  auto window = [](bool dialog, bool top_only) {
    std::vector<Element> layers;
    layers.push_back(Element(Container(Element(Tooltip(Text("Field").wrap(TextWrap::None),
                                                       Text("Tip").wrap(TextWrap::None),
                                                       TooltipPosition::Bottom)))
                                 .padding(Padding::all(10))));
    if (dialog) {
      layers.push_back(Element(Container(Space(Length::fill(), Length::fill()))
                                   .width(Length::fill())
                                   .height(Length::fill())
                                   .style(ContainerStyle{Color{0, 0, 0, 0.45f}, {}, std::nullopt})));
      layers.push_back(Element(Container(Element(Container(Text("Error").wrap(TextWrap::None))
                                                     .padding(Padding::all(10))
                                                     .style(ContainerStyle{Color{1, 1, 1, 1}, {},
                                                                           std::nullopt})))
                                   .width(Length::fill())
                                   .height(Length::fill())
                                   .align_x(Alignment::End)
                                   .align_y(Alignment::End)));
    }
    return Element(Stack(std::move(layers))
                       .width(Length::fill())
                       .height(Length::fill())
                       .top_overlays_only(top_only));
  };
  for (const bool top_only : {false, true}) {
    SCOPED_TRACE(top_only);
    FixedTextMeasurer text;
    const auto problems = quellmark::testing::check_fit_after(
                              window(false, top_only), window(true, top_only), {300, 120}, text,
                              {14, 14})
                              .problems;
    // The tip's panel and its text.
    ASSERT_EQ(problems.size(), top_only ? 0u : 2u) << ::testing::PrintToString(problems);
    if (!top_only) {
      EXPECT_EQ(problems[0].rfind("control drawn over a modal's backdrop", 0), 0u) << problems[0];
      EXPECT_EQ(problems[1].rfind("text 'Tip' drawn over a modal's backdrop", 0), 0u) << problems[1];
    }
  }
}

// The walk moves each scroller a viewport at a time, its outer scroller first bringing it into
// view; a view with nothing to scroll is drawn once.
TEST(FitCheck, DrawsEachScrollerAViewportAtATime) {
  struct Case {
    const char* name;
    std::function<Element()> view;
    int scrolled_draws;
  };
  const Case cases[] = {
      {"nothing to scroll", [] { return cut_label(); }, 0},
      // 318 px of content in 100: offsets 99, 198 and the end, 218.
      {"a tall column", [] { return below_the_fold(cut_label()); }, 3},
      // The outer walk's three, then the sideways scroller at 0, 199 and its end, each with the
      // outer one moved to show it.
      {"sideways inside the tall column",
       [] {
         return below_the_fold(Element(
             Scrollable(Element(Row(elements(Space::with_width(Length::fixed(400)), cut_label()))))
                 .direction(ScrollDirection::Horizontal)));
       },
       6},
  };
  for (const Case& c : cases) {
    FixedTextMeasurer text;
    EXPECT_EQ(quellmark::testing::check_fit(c.view(), {200, 100}, text).scrolled_draws,
              c.scrolled_draws)
        << c.name;
  }
}

Element target(float width, float height) { return Element(Overhang({width, height})); }

// The view in two columns side by side, "a" 200 px wide with `a` in it and "b" after it, in a
// window 400 by 300; "a" keeps its last 40 px for a footer when `footer` is set.
std::vector<std::string> outside_columns(Element a, bool footer) {
  Element view =
      Row(elements(Container(Column(elements(Container(std::move(a))
                                                 .id(WidgetId{"a"})
                                                 .width(Length::fill())
                                                 .height(Length::fill()),
                                             Container(target(180, 36)).id(WidgetId{"a.footer"}))))
                       .width(Length::fixed(200))
                       .height(Length::fill()),
                   Container(target(60, 30)).id(WidgetId{"b"}).width(Length::fill())))
          .width(Length::fill())
          .height(Length::fill());
  FixedTextMeasurer text;
  UserInterface ui(std::move(view), {400, 300}, Tree(), text);
  quellmark::testing::Regions regions;
  ui.operate(regions);
  const Rectangle a_box = regions.found.at("a");
  std::vector<quellmark::testing::LayoutColumn> columns;
  if (footer) {
    const Rectangle foot = regions.found.at("a.footer");
    columns.push_back({"a", "a", a_box, foot});
    columns.push_back({"a footer", "a.footer", foot, {}});
  } else {
    columns.push_back({"a", "a", {a_box.x, a_box.y, a_box.width, 300}, {}});
  }
  columns.push_back({"b", "b", regions.found.at("b"), {}});
  return quellmark::testing::controls_outside_columns(ui, columns);
}

// Each control lies inside its column, but for what a scroller of the column brings into view;
// nothing of a column's content shows over its footer.
TEST(FitCheck, NotesControlsOutsideTheirColumnsAndContentOverAFooter) {
  struct Case {
    const char* name;
    std::function<Element()> a;
    bool footer;
    std::vector<std::string> starts;  // how each noted line starts
  };
  const Case cases[] = {
      {"a row that fits", [] { return Row(elements(target(120, 30), target(60, 30))); },
       false, {}},
      // The row is squeezed: its second button lies past the column's edge, in column b's room.
      {"a row squeezed past its column",
       [] { return Row(elements(target(170, 30), target(60, 30))).spacing(8); },
       false, {"button laid out outside its column (a "}},
      {"a button further down a scroller",
       [] {
         return Scrollable(Column(elements(Space(Length::fill(), Length::fixed(400)),
                                           target(80, 30)))
                               .width(Length::fill()))
             .width(Length::fill())
             .height(Length::fill());
       },
       false, {}},
      // The page scrolls to the list, and the list to its last button.
      {"a button down a list further down a scroller",
       [] {
         return Scrollable(
                    Column(elements(Space(Length::fill(), Length::fixed(400)),
                                    Scrollable(Column(elements(Space(Length::fill(),
                                                                     Length::fixed(200)),
                                                               target(80, 30)))
                                                   .width(Length::fill()))
                                        .width(Length::fill())
                                        .height(Length::fixed(100))))
                        .width(Length::fill()))
             .width(Length::fill())
             .height(Length::fill());
       },
       false, {}},
      {"a wide row in a scroller sideways",
       [] {
         return Scrollable(Row(elements(target(170, 30), target(120, 30))).spacing(8))
             .direction(ScrollDirection::Horizontal)
             .width(Length::fill());
       },
       false, {}},
      // Taller than the room above the footer, and not scrolled: the last button runs over it.
      {"a plain column over the footer",
       [] {
         return Column(elements(Space(Length::fixed(40), Length::fixed(250)), target(80, 30)));
       },
       true,
       {"button laid out outside its column (a ", "a content shows over its footer "}},
      {"the same column scrolled above the footer",
       [] {
         return Scrollable(Column(elements(Space(Length::fill(), Length::fixed(250)),
                                           target(80, 30)))
                               .width(Length::fill()))
             .width(Length::fill());
       },
       true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> problems = outside_columns(c.a(), c.footer);
    ASSERT_EQ(problems.size(), c.starts.size()) << (problems.empty() ? "" : problems[0]);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_EQ(problems[i].rfind(c.starts[i], 0), 0u) << problems[i];
  }
}

// A text drawn as `shown`, shortened from `whole` when that is given.
class ShownAs final : public Widget {
 public:
  ShownAs(std::string shown, std::string whole) : shown_(std::move(shown)), whole_(std::move(whole)) {}
  LengthSize size() const override { return {Length::fixed(200), Length::fixed(20)}; }
  Node layout(Tree&, TextMeasurer&, const Limits&) override { return Node(Size{200, 20}); }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor, const Rectangle&) const override {
    renderer.draw_text(TextRun{shown_, default_text_style(), Color{}, layout.bounds(),
                               TextAlign::Start, TextAlign::Start, TextWrap::None, whole_});
  }

 private:
  std::string shown_;
  std::string whole_;
};

TEST(FitCheck, NotesANameShownShorterThanItsLeastLetters) {
  FixedTextMeasurer text;
  const std::vector<std::string> names = {"High CPU Active", "Idle", "\u591c\u9593\u9592\u7f6e\u7701\u96fb\u8a08\u756b\u898f\u5247\u540d\u7a31\u4e00"};
  const struct {
    const char* shown;
    const char* whole;  // empty: drawn whole
    bool noted;
  } cases[] = {
      {"High\u2026", "High CPU Active", true},
      {"High CPU Act\u2026", "High CPU Active", false},
      {"High CPU Active", "", false},
      {"Id\u2026", "Idle", true},
      {"Idle", "", false},
      {"\u591c\u9593\u9592\u7f6e\u7701\u2026", "\u591c\u9593\u9592\u7f6e\u7701\u96fb\u8a08\u756b\u898f\u5247\u540d\u7a31\u4e00", true},
      {"Some\u2026", "Some other text", false},  // not a name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    UserInterface ui(ShownAs(c.shown, c.whole), {400, 100}, Tree(), text);
    const std::vector<std::string> noted = quellmark::testing::names_shown_short(ui, names, 12);
    EXPECT_EQ(noted.size(), c.noted ? 1u : 0u);
    if (c.noted && !noted.empty()) {
      EXPECT_NE(noted[0].find(c.whole), std::string::npos) << noted[0];
    }
  }
}

}  // namespace
}  // namespace quellmark::toolkit
