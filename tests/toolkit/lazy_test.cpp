#include "toolkit/lazy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;
using testing::Probe;
using testing::ProbeState;
using testing::RecordingRenderer;

struct Pressed {
  int part;
};

// Two parts and a label around them. Each part is a line of text over a probe that answers a
// press with the part's number; `lazy` keeps the parts, otherwise the view builds them every time.
struct Counts {
  int a = 0;
  int b = 0;
};

Element part(int which, int value) {
  return Column(elements(Text("part " + std::to_string(which) + " = " + std::to_string(value)),
                         // As wide as the part: its quad shows the width it was laid out in.
                         Probe({Length::fill(), Length::fixed(10)}, {40, 10})
                             .on_press(Pressed{which})))
      .width(Length::fill());
}

Element view(int a, int b, bool lazy, Counts& built) {
  const LengthSize size{Length::fill(), Length::shrink()};
  auto a_part = [&built](int v) {
    ++built.a;
    return part(1, v);
  };
  auto b_part = [&built](int v) {
    ++built.b;
    return part(2, v);
  };
  Element first = lazy ? Element(Lazy(size, a, a_part)) : a_part(a);
  Element second = lazy ? Element(Lazy(size, b, b_part)) : b_part(b);
  return Column(elements(std::move(first), std::move(second), Text("around")))
      .spacing(4)
      .width(Length::fill());
}

std::vector<std::string> drawn(UserInterface& ui) {
  RecordingRenderer r;
  ui.draw(r, Cursor::unavailable());
  return r.calls;
}

// The same view built whole, from nothing: what the kept parts must draw like.
std::vector<std::string> drawn_whole(int a, int b, Size window) {
  FixedTextMeasurer text;
  Counts ignored;
  UserInterface ui(view(a, b, false, ignored), window, Tree(), text);
  return drawn(ui);
}

TEST(ToolkitLazy, BuildsAndLaysOutOnlyThePartsWhoseInputsChanged) {
  struct Step {
    int a, b;
    int built_a, built_b;  // builds this pass
    int measured;          // texts measured this pass: the label and every part built again
  };
  const Step steps[] = {
      {1, 1, 1, 1, 3}, {1, 1, 0, 0, 1}, {1, 2, 0, 1, 2}, {3, 2, 1, 0, 2}, {3, 2, 0, 0, 1},
      {4, 5, 1, 1, 3},
  };
  FixedTextMeasurer text;
  const Size window{200, 100};
  Tree cache;
  for (const Step& step : steps) {
    SCOPED_TRACE("a=" + std::to_string(step.a) + " b=" + std::to_string(step.b));
    Counts built;
    const int before = text.calls;
    UserInterface ui(view(step.a, step.b, true, built), window, std::move(cache), text);
    EXPECT_EQ(built.a, step.built_a);
    EXPECT_EQ(built.b, step.built_b);
    EXPECT_EQ(text.calls - before, step.measured);
    EXPECT_EQ(drawn(ui), drawn_whole(step.a, step.b, window));
    cache = std::move(ui).into_cache();
  }
}

TEST(ToolkitLazy, KeptLayoutIsMadeAgainForNewLimitsAndNewMeasurements) {
  FixedTextMeasurer inner;
  CachedTextMeasurer text(inner);
  Counts built;
  Tree cache;
  {
    UserInterface ui(view(1, 1, true, built), {200, 100}, std::move(cache), text);
    cache = std::move(ui).into_cache();
  }
  ASSERT_EQ(inner.calls, 3);
  // Narrower: both parts are laid out again (from the measurer's cache) and draw as if new.
  {
    UserInterface ui(view(1, 1, true, built), {120, 100}, std::move(cache), text);
    EXPECT_EQ(drawn(ui), drawn_whole(1, 1, {120, 100}));
    ui.relayout({90, 100});
    EXPECT_EQ(drawn(ui), drawn_whole(1, 1, {90, 100}));
    cache = std::move(ui).into_cache();
  }
  EXPECT_EQ(built.a, 1);
  // Measurements dropped (another language's fonts): the kept layouts go with them.
  text.clear();
  const int before = inner.calls;
  UserInterface ui(view(1, 1, true, built), {90, 100}, std::move(cache), text);
  EXPECT_EQ(inner.calls - before, 3);
  EXPECT_EQ(built.a, 1);
  EXPECT_EQ(drawn(ui), drawn_whole(1, 1, {90, 100}));
}

TEST(ToolkitLazy, KeptPartsStillTakeEventsKeepStateAndAskForLayout) {
  FixedTextMeasurer text;
  const Size window{200, 100};
  Counts built;
  Tree cache;
  {
    UserInterface ui(view(1, 1, true, built), window, std::move(cache), text);
    cache = std::move(ui).into_cache();
  }
  UserInterface ui(view(1, 1, true, built), window, std::move(cache), text);
  ASSERT_EQ(built.b, 1);
  // The second part's probe: below the first part (a text line and a probe) and the spacing.
  const float line = TextStyle{}.line_height;
  const Point on_second{5, line + 10 + 4 + line + 5};
  std::vector<AnyMessage> messages;
  const Event events[] = {CursorMoved{on_second}, ButtonPressed{MouseButton::Left}};
  ui.update(events, Cursor::available(on_second), Instant{}, messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].take<Pressed>().part, 2);
  Tree& second_probe = ui.tree().children[1].children[0].children[1];
  EXPECT_EQ(second_probe.state.get<ProbeState>().presses, 1);

  // Its state stays with it, kept once more and then built again from new inputs.
  auto presses_of_second = [](UserInterface& u) {
    return u.tree().children[1].children[0].children[1].state.get<ProbeState>().presses;
  };
  Tree after = std::move(ui).into_cache();
  UserInterface kept(view(1, 1, true, built), window, std::move(after), text);
  EXPECT_EQ(built.b, 1);
  EXPECT_EQ(presses_of_second(kept), 1);
  Tree again = std::move(kept).into_cache();
  UserInterface rebuilt(view(1, 2, true, built), window, std::move(again), text);
  EXPECT_EQ(built.b, 2);
  EXPECT_EQ(presses_of_second(rebuilt), 1);
}

TEST(ToolkitLazy, AWidgetThatAsksForLayoutGetsItsPartLaidOutAgain) {
  FixedTextMeasurer text;
  const LengthSize size{Length::fill(), Length::shrink()};
  auto build = [](int) {
    return Column(elements(Text("kept"), Probe::fixed(10, 10).on_event([](const Event& e, Shell& s) {
                             if (std::holds_alternative<ButtonPressed>(e)) s.invalidate_layout();
                           })));
  };
  Tree cache;
  {
    UserInterface ui(Lazy(size, 0, build), {200, 100}, std::move(cache), text);
    cache = std::move(ui).into_cache();
  }
  UserInterface ui(Lazy(size, 0, build), {200, 100}, std::move(cache), text);
  const int before = text.calls;
  std::vector<AnyMessage> messages;
  const Event moved[] = {CursorMoved{{1, 1}}};
  ui.update(moved, Cursor::available({1, 1}), Instant{}, messages);
  EXPECT_EQ(text.calls, before);
  const Event pressed[] = {ButtonPressed{MouseButton::Left}};
  ui.update(pressed, Cursor::available({1, 1}), Instant{}, messages);
  EXPECT_EQ(text.calls, before + 1);
}

// A column that centres a kept part 60 wide under a probe `above` wide: the part moves with the
// probe's width while the limits it is laid out under stay the same.
Element centred_kept(float above, int input, int& builds) {
  auto build = [&builds](int v) {
    ++builds;
    return part(1, v);
  };
  return Column(elements(Probe::fixed(above, 10),
                         Lazy({Length::fixed(60), Length::shrink()}, input, build)))
      .spacing(4)
      .align_items(Alignment::Center);
}

Node lay_out(Element& root, Tree& tree, TextMeasurer& text, float width) {
  return root.widget().layout(tree, text, Limits{{0, 0}, {width, 100}});
}

// Every node's place in the window, depth first.
std::vector<std::string> placed(Layout layout) {
  std::vector<std::string> out{testing::describe(layout.bounds())};
  for (std::size_t i = 0; i < layout.child_count(); ++i) {
    std::vector<std::string> below = placed(layout.child(i));
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

std::vector<std::string> placed_from_nothing(float above, int input, float width) {
  FixedTextMeasurer text;
  int builds = 0;
  Element root = centred_kept(above, input, builds);
  Tree tree(root);
  const Node node = lay_out(root, tree, text, width);
  return placed(Layout(node));
}

TEST(ToolkitLazy, AKeptLayoutIsSharedNotCopiedAndGoesWhereItsParentPutsIt) {
  FixedTextMeasurer text;
  int builds = 0;
  Element first = centred_kept(40, 1, builds);
  Tree tree(first);
  const Node one = lay_out(first, tree, text, 200);
  const int measured = text.calls;
  // The probe above widens, so the column is laid out again and centres the part elsewhere.
  Element second = centred_kept(100, 1, builds);
  tree.diff(second);
  const Node two = lay_out(second, tree, text, 200);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(text.calls, measured);
  ASSERT_EQ(one.children.size(), 2u);
  ASSERT_EQ(two.children.size(), 2u);
  ASSERT_EQ(two.children[1].children.size(), 1u);
  // The part's nodes are the very ones of the first pass (which is still alive), not a copy.
  EXPECT_EQ(&one.children[1].children[0], &two.children[1].children[0]);
  EXPECT_NE(&one.children[0], &two.children[0]);
  EXPECT_NE(one.children[1].bounds.x, two.children[1].bounds.x);
  EXPECT_EQ(placed(Layout(two)), placed_from_nothing(100, 1, 200));
}

TEST(ToolkitLazy, AChangedInputOrLimitLaysThePartOutAnew) {
  struct Case {
    const char* what;
    int input;
    float width;
    int builds;
  };
  const Case cases[] = {
      {"new input", 2, 200, 2},
      {"narrower than the part", 1, 50, 1},
      {"new input and limit", 3, 150, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixedTextMeasurer text;
    int builds = 0;
    Element first = centred_kept(40, 1, builds);
    Tree tree(first);
    const Node one = lay_out(first, tree, text, 200);
    const int measured = text.calls;
    Element second = centred_kept(40, c.input, builds);
    tree.diff(second);
    const Node two = lay_out(second, tree, text, c.width);
    EXPECT_EQ(builds, c.builds);
    EXPECT_GT(text.calls, measured);
    ASSERT_EQ(two.children.size(), 2u);
    ASSERT_EQ(two.children[1].children.size(), 1u);
    EXPECT_NE(&one.children[1].children[0], &two.children[1].children[0]);
    EXPECT_EQ(placed(Layout(two)), placed_from_nothing(40, c.input, c.width));
  }
}

}  // namespace
}  // namespace quellmark::toolkit
