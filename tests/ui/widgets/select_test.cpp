// The drop-down field: its sizes, presses and Ctrl with the wheel, the chevron's turn, what it
// draws, its menu list, and the menu over the page with its placement and keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/select.h"
#include "ui/widgets/select_menu_overlay.h"
#include "ui/widgets/steppers.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;
using testing::Mounted;
using Choice = LabeledChoice<int>;

// The message that every `Choice` field here sends when an option is chosen. It carries the
// option's `value`, so a test can tell which option was picked without comparing labels.
struct Picked {
  int value;
};

// Gives each label its index as its value, so a published value of 2 means the third option. The
// labels are taken by value because they are moved out one by one.
std::vector<Choice> choices(std::vector<std::string> labels) {
  std::vector<Choice> out;
  for (std::size_t i = 0; i < labels.size(); ++i)
    out.push_back(Choice{std::move(labels[i]), static_cast<int>(i)});
  return out;
}

// Builds "Option 0" up to "Option n-1". Each label names its own value, which lets a test look up
// a drawn row by its text. With 0 the list is empty.
std::vector<Choice> numbered(int n) {
  std::vector<std::string> labels;
  for (int i = 0; i < n; ++i) labels.push_back("Option " + std::to_string(i));
  return choices(std::move(labels));
}

// `selected` is an index into `options`, or nullopt for a field that shows no value. The index is
// not checked, so it must be below the number of options.
Select<Choice> select_of(std::vector<Choice> options, std::optional<std::size_t> selected) {
  std::optional<Choice> value;
  // The value is copied out before `options` is moved into the field below. After that move there
  // would be nothing left to read it from.
  if (selected) value = options[*selected];
  return Select<Choice>(std::move(options), std::move(value),
                        [](Choice c) { return AnyMessage(Picked{c.value}); });
}

// Keeps the values of the `Picked` messages in the order they were sent and skips messages of
// another type. An empty result therefore means that no option was chosen.
std::vector<int> picked(const std::vector<AnyMessage>& messages) {
  std::vector<int> out;
  for (const AnyMessage& m : messages)
    if (const auto* p = m.get<Picked>()) out.push_back(p->value);
  return out;
}

using Capture = toolkit::testing::CapturingRenderer;

Event left_press() { return ButtonPressed{MouseButton::Left}; }
Event left_release() { return ButtonReleased{MouseButton::Left}; }
// A named key pressed without modifiers and without any text.
Event key(NamedKey k) { return KeyPressed{Key::named(k), {}, ""}; }
// Ctrl going down or up is an event of its own. The wheel event built below has no modifiers set,
// so a test sends this one first and the field has to remember it.
Event ctrl(bool down) {
  Modifiers m;
  m.control = down;
  return ModifiersChanged{m};
}
// A negative `y` scrolls down, towards later options, and a positive one up. Lines are the default
// unit because Ctrl with the wheel steps on lines and ignores pixels.
Event wheel(float y, WheelScrolled::Unit unit = WheelScrolled::Unit::Lines) {
  WheelScrolled w;
  w.unit = unit;
  w.y = y;
  return w;
}

// Sizes such as 32.2 and 18.2 have no exact binary form, so sums of them are compared within a
// hundredth of a pixel.
bool near(float a, float b) { return std::abs(a - b) < 0.01f; }

// Helpers for tests that mount the field as the root widget. The state they read sits at fixed
// places in the tree, so a field wrapped in a Container needs other paths, as `SelectMenu` has.
class SelectField : public testing::WidgetTest {
 protected:
  // Reads the root's state, which is a `SelectState` only while the field itself is the mounted
  // widget.
  const SelectState& state(Mounted& m) { return m.tree().state.get<SelectState>(); }
  // The open flag lives one level below the field, in the state of its first child.
  bool is_open(Mounted& m) { return m.tree().children[0].state.get<PickListState>().open; }
  // A point over any field mounted at the origin: the field is 32.2 high, and even the narrowest
  // one used with it is wider than 10.
  Cursor inside() const { return Cursor::available({10, 10}); }
};

// A shrinking field is its widest label plus 76, while a fixed or filling one needs just the label
// plus 50. With "A" at 7 px that gives 83 and 57. The limits cap both directions last, so 200
// letters, 1476 px with the padding, end at 300.
TEST_F(SelectField, SizesByWidthRuleAndLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    Length width;
    Limits limits;
    Size want;
  };
  // Room to spare, so in the cases that use it the result comes from the width rule and not from
  // the cap.
  const Limits open{{0, 0}, {800, 600}};
  Limits compressed = open;
  // Under a compressed width a filling field falls back to what its label needs: 12 * 7 + 50 = 134
  // rather than 800.
  compressed.compress_width = true;
  const Case cases[] = {
      {"no options", {}, Length::shrink(), open, {76, 32.2f}},
      {"widest label", {"Short", "A longer one"}, Length::shrink(), open, {12 * 7 + 76, 32.2f}},
      {"shrink capped", {std::string(200, 'x')}, Length::shrink(), {{0, 0}, {300, 600}}, {300, 32.2f}},
      {"fixed below the padding and its label", {"A"}, Length::fixed(30), open, {57, 32.2f}},
      // A fixed or filling width is a least width: the widest label widens the field.
      {"fixed narrower than its label", {"A longer one"}, Length::fixed(100), open,
       {12 * 7 + 50, 32.2f}},
      {"fixed widened up to the limits", {std::string(200, 'x')}, Length::fixed(100),
       {{0, 0}, {300, 600}}, {300, 32.2f}},
      {"fixed", {"A"}, Length::fixed(240), open, {240, 32.2f}},
      {"fixed past the limits", {"A"}, Length::fixed(240), {{0, 0}, {180, 600}}, {180, 32.2f}},
      {"fill", {"A"}, Length::fill(), open, {800, 32.2f}},
      {"compressed fill", {"A long label"}, Length::fill(), compressed, {12 * 7 + 50, 32.2f}},
      {"low", {"A"}, Length::fixed(100), {{0, 0}, {800, 20}}, {100, 20}},
      {"shrinking low", {"A"}, Length::shrink(), {{0, 0}, {800, 20}}, {83, 20}},
  };
  // The widget is laid out directly rather than through `Mounted`, so that each case can hand over
  // its own `Limits`, compressed ones included.
  for (const Case& c : cases) {
    auto select = select_of(choices(c.labels), std::nullopt);
    // The setter changes `select` in place, so its result can be dropped. The field is moved into
    // the element only afterwards.
    std::move(select).width(c.width);
    Element element(std::move(select));
    Tree tree(element);
    const Node node = element.widget().layout(tree, text, c.limits);
    EXPECT_TRUE(near(node.size().width, c.want.width)) << c.name << " " << node.size().width;
    EXPECT_TRUE(near(node.size().height, c.want.height)) << c.name << " " << node.size().height;
  }
}

// Label widths are kept in the tree's state between view passes and measured again only where the
// text differs. `text.calls` counts the measurements, so a lost cache shows as a count that is too
// high.
TEST_F(SelectField, AFieldOfAnyWidthMeasuresOnlyLabelsThatChanged) {
  Mounted m(select_of(choices({"Alpha", "Beta", "Gamma"}), 0).placeholder("Pick one"),
            {800, 600}, text);
  EXPECT_EQ(text.calls, 4);  // three labels and the placeholder
  // A placeholder wider than every label sets the width.
  EXPECT_TRUE(near(m.node().size().width, 8 * 7 + 76));
  // From here to the next reset the count is cumulative. The first rebuild changes the selection
  // and adds nothing, and the second adds one for "Beta, longer".
  text.calls = 0;
  m.rebuild(select_of(choices({"Alpha", "Beta", "Gamma"}), 1).placeholder("Pick one"));
  EXPECT_EQ(text.calls, 0);
  m.rebuild(select_of(choices({"Alpha", "Beta, longer"}), 1).placeholder("Pick one"));
  EXPECT_EQ(text.calls, 1);
  EXPECT_TRUE(near(m.node().size().width, 12 * 7 + 76));
  // The filling field measures its three new labels. The fixed one then finds "Labels" unchanged
  // in second place and measures only "Newer", which brings the running count from 3 to 4.
  text.calls = 0;
  m.rebuild(select_of(choices({"New", "Labels", "Each"}), 1).width(Length::fill()));
  EXPECT_EQ(text.calls, 3);
  m.rebuild(select_of(choices({"Newer", "Labels"}), 1).width(Length::fixed(200)));
  EXPECT_EQ(text.calls, 4);
}

// The label gets the field's width less 50 px. At 169 the 119 px label just fits, at 120 it has 70
// px and is cut, and at 60 the remaining 10 px hold nothing.
TEST_F(SelectField, ALabelWiderThanTheRoomEndsInAnEllipsisAndOneThatFitsIsWhole) {
  enum class Shown { Whole, Shortened, Nothing };
  struct Case {
    const char* name;
    float room;
    Shown shown;
  };
  // The measurer counts 7 px for each byte, so "…", three bytes in UTF-8, takes 21 px. That is
  // where the 50 + 21 limit below comes from.
  const std::string label = "10 (Above Normal)";  // 17 characters, 119 px
  // Below 50 + 21 px not even "…" fits beside the chevron.
  const Case cases[] = {{"room for it", 300, Shown::Whole},
                        {"exact", 119 + 50, Shown::Whole},
                        {"narrow", 120, Shown::Shortened},
                        {"room for the ellipsis alone", 50 + 21, Shown::Shortened},
                        {"under the chevron", 60, Shown::Nothing}};
  for (const Case& c : cases) {
    // The Container fixes the room and the field fills it. Giving the field itself a fixed width
    // would not shorten anything, since the widest label would widen it again.
    Mounted m(Container(select_of(choices({"4 (Idle)", label}), 1).width(Length::fill()))
                  .width(Length::fixed(c.room)),
              {800, 600}, text);
    Capture capture;
    m.element().widget().draw(m.tree(), capture, Layout(m.node()), Cursor::unavailable(),
                              {0, 0, 800, 600});
    // A shortened label is handed on with what it was, even when nothing of it is left.
    ASSERT_EQ(capture.texts.size(), 1u) << c.name;
    const std::string& shown = capture.texts[0].text;
    // `whole` is empty when the label is drawn in full, and otherwise holds the complete label
    // beside the shortened `text`.
    EXPECT_EQ(capture.texts[0].whole, c.shown == Shown::Whole ? "" : label) << c.name;
    switch (c.shown) {
      case Shown::Shortened:
        // Must stop the test here: with fewer than three bytes, `shown.size() - 3` would wrap
        // around and `substr` would throw.
        ASSERT_GE(shown.size(), 3u) << c.name;
        EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026") << c.name;
        // Measured with practically endless room and no wrapping, so this is the natural width of
        // the shortened text, which has to fit the box it was given.
        EXPECT_LE(text.measure(shown, capture.texts[0].style, 1e9f, TextWrap::None).width,
                  capture.texts[0].bounds.width)
            << c.name;
        // At 71 px the ellipsis alone fills the box, so the start of the label can be checked only
        // in the wider case.
        if (c.room > 100) {
          EXPECT_EQ(shown.substr(0, 3), "10 ") << c.name;
        }
        break;
      case Shown::Whole:
        EXPECT_EQ(shown, label) << c.name;
        break;
      case Shown::Nothing:
        EXPECT_EQ(shown, "") << c.name;
        break;
    }
  }
}

// The flag is shared with the test, which keeps its own pointer to it while the field lives in the
// element. Each reading comes after a call to `overlay()`, so keep that order when adding steps.
// The room is 120 - 50 = 70 px for a label of 119.
TEST_F(SelectField, AShortenedLabelIsToldExceptWhileTheMenuIsOpen) {
  auto shortened = std::make_shared<bool>(false);
  Mounted m(Container(select_of(choices({"4 (Idle)", "10 (Above Normal)"}), 1)
                          .width(Length::fill())
                          .shortened(shortened))
                .width(Length::fixed(120)),
            {800, 600}, text);
  (void)m.overlay();
  EXPECT_TRUE(*shortened) << "closed";
  m.send(left_press(), inside(), at(0));
  ASSERT_TRUE(m.overlay());
  EXPECT_FALSE(*shortened) << "open: the menu shows the label whole";
  m.send(left_press(), inside(), at(1));
  EXPECT_FALSE(m.overlay());
  EXPECT_TRUE(*shortened) << "closed again";
}

// A left press opens the field only from inside, but closes it from anywhere and is captured when
// it does. These presses go to the field; `SelectMenu` covers the same presses arriving at the
// overlay, which leaves one outside uncaptured.
TEST_F(SelectField, PressesOpenAndCloseWithoutPublishing) {
  struct Case {
    const char* name;
    bool open_before;
    Event event;
    bool over;
    bool open_after;
    bool captured;
  };
  const Case cases[] = {
      {"left inside, closed", false, left_press(), true, true, true},
      {"left inside, open", true, left_press(), true, false, true},
      {"left outside, open", true, left_press(), false, false, true},
      {"left outside, closed", false, left_press(), false, false, false},
      {"right inside", false, ButtonPressed{MouseButton::Right}, true, false, false},
      {"middle inside", false, ButtonPressed{MouseButton::Middle}, true, false, false},
      {"release inside", false, left_release(), true, false, false},
  };
  for (const Case& c : cases) {
    Mounted m(select_of(numbered(3), 1), {800, 600}, text);
    if (c.open_before) m.send(left_press(), inside(), at(0));
    // Stops if the opening press failed; a case that starts in the wrong state would prove nothing
    // about the event that follows.
    ASSERT_EQ(is_open(m), c.open_before) << c.name;
    // (500, 300) lies well outside the field, which is "Option 0" plus padding wide: 8 * 7 + 76 =
    // 132 px.
    m.send(c.event, c.over ? inside() : Cursor::available({500, 300}), at(10));
    EXPECT_EQ(is_open(m), c.open_after) << c.name;
    EXPECT_EQ(m.captured(), c.captured) << c.name;
    EXPECT_TRUE(m.messages.empty()) << c.name;
  }
}

// Over a closed field, Ctrl with a line scroll is captured even when there is no option to step
// to. With five options and the second selected, down publishes 2 and up publishes 0. With none
// selected, down enters at the first option and up at the last.
TEST_F(SelectField, CtrlWheelStepsToTheNeighbourAndIsCapturedEvenAtTheEnds) {
  struct Case {
    const char* name;
    int options;
    std::optional<std::size_t> selected;
    bool control;
    Event event;
    bool over;
    bool open;
    std::vector<int> published;
    bool captured;
  };
  const Case cases[] = {
      {"down from the second", 5, 1, true, wheel(-1), true, false, {2}, true},
      {"up from the second", 5, 1, true, wheel(1), true, false, {0}, true},
      {"down on the last", 5, 4, true, wheel(-1), true, false, {}, true},
      {"up on the first", 5, 0, true, wheel(1), true, false, {}, true},
      {"down, nothing selected", 5, std::nullopt, true, wheel(-1), true, false, {0}, true},
      {"up, nothing selected", 5, std::nullopt, true, wheel(1), true, false, {4}, true},
      {"no options", 0, std::nullopt, true, wheel(-1), true, false, {}, true},
      {"sideways only", 5, 1, true, wheel(0), true, false, {}, true},
      {"pixel scroll", 5, 1, true, wheel(-1, WheelScrolled::Unit::Pixels), true, false, {}, false},
      {"without ctrl", 5, 1, false, wheel(-1), true, false, {}, false},
      {"outside", 5, 1, true, wheel(-1), false, false, {}, false},
      {"open", 5, 1, true, wheel(-1), true, true, {}, false},
  };
  for (const Case& c : cases) {
    Mounted m(select_of(numbered(c.options), c.selected), {800, 600}, text);
    // Opening comes before Ctrl and the wheel, and publishes nothing itself. The press is
    // captured, yet the open case ends uncaptured, so `captured()` speaks of the last event sent.
    if (c.open) m.send(left_press(), inside(), at(0));
    m.send(ctrl(c.control), inside(), at(0));
    m.send(c.event, c.over ? inside() : Cursor::available({500, 300}), at(10));
    EXPECT_EQ(picked(m.messages), c.published) << c.name;
    EXPECT_EQ(m.captured(), c.captured) << c.name;
  }
}

// Selection is found by equality. A value that equals no option gives no index, but differs from
// having no value: there the wheel enters the list at an end, here it publishes nothing.
TEST_F(SelectField, TheFirstEqualOptionIsSelectedAndAValueNotListedMarksNothing) {
  auto options = choices({"A", "B", "C"});
  // The list becomes A, B, B, C, with equal options at 1 and 2. The search has to stop at 1.
  options.insert(options.begin() + 2, options[1]);
  auto on_select = [](Choice c) { return AnyMessage(Picked{c.value}); };
  EXPECT_EQ(Select<Choice>(options, options[1], on_select).selected_index(), 1u);
  // Shown but not marked, and Ctrl with the wheel steps nowhere, still capturing.
  Mounted gone(Select<Choice>(options, Choice{"Z", 9}, on_select), {800, 600}, text);
  // Read through `SelectBase`, which does not depend on the option type, because the mounted
  // element no longer shows the field as a `Select<Choice>`.
  EXPECT_EQ(static_cast<const SelectBase&>(gone.element().widget()).selected_index(), std::nullopt);
  gone.send(ctrl(true), inside(), at(0));
  gone.send(wheel(-1), inside(), at(0));
  EXPECT_TRUE(gone.messages.empty());
  EXPECT_TRUE(gone.captured());
}

// The field compares its present status with the one the last frame drew and asks for a new frame
// only when they differ. Moving within the field therefore costs nothing, while entering or
// leaving it asks once for a redraw.
TEST_F(SelectField, StatusChangesAskForAFrameOnlyOnceAFrameSetTheLastStatus) {
  Mounted m(select_of(numbered(3), 0).width(Length::fixed(200)), {800, 600}, text);
  const Cursor out = Cursor::available({500, 300});
  m.send(CursorMoved{{10, 10}}, inside(), at(0));
  EXPECT_FALSE(m.asked_for_frame());  // no frame has drawn a status yet
  // Draws with the pointer outside, which records a status for the next move to differ from.
  m.frame(at(10), out);
  m.send(CursorMoved{{10, 10}}, inside(), at(20));
  EXPECT_TRUE(m.asked_for_frame());
  m.frame(at(30), inside());
  m.send(CursorMoved{{40, 12}}, Cursor::available({40, 12}), at(40));
  EXPECT_FALSE(m.asked_for_frame());  // still over the field
  m.send(CursorMoved{{500, 300}}, out, at(50));
  EXPECT_TRUE(m.asked_for_frame());
  // The field takes in its left and top edges but not its right and bottom ones: 199.9 is over a
  // field 200 wide, and 200 is not.
  EXPECT_EQ(m.interaction(Cursor::available({199.9f, 5})), MouseCursor::Pointer);
  EXPECT_EQ(m.interaction(Cursor::available({200, 5})), MouseCursor::None);  // right edge
  EXPECT_EQ(m.interaction(Cursor::available({10, m.node().size().height})), MouseCursor::None);
  EXPECT_EQ(m.interaction(Cursor::available({0, 0})), MouseCursor::Pointer);
}

TEST_F(SelectField, ChevronFramesByItsValue) {
  struct Case {
    float value;
    int frame;
  };
  const Case cases[] = {{0, 0},   {0.5f, 9},    {0.51f, 9}, {0.53f, 10},
                        {0.75f, 14}, {-0.2f, 0}, {1.3f, 18}, {1, 18}};
  for (const Case& c : cases) {
    SelectState s;
    s.chevron.current = c.value;
    EXPECT_EQ(select_chevron_frame(s), c.frame) << c.value;
  }
}

// Closing starts from the chevron's present value and not from 1, so it does not jump. The way
// back still takes the whole time: closed at 50, it is above 0 at 199 and done at 200.
TEST_F(SelectField, ClosingMidTurnTurnsBackFromWhereItStandsOverAFullTurn) {
  Mounted m(select_of(numbered(3), 0), {800, 600}, text);
  m.send(left_press(), inside(), at(0));
  EXPECT_TRUE(m.asked_for_frame());
  m.frame(at(25));
  m.frame(at(50));
  // Copied, since the frames below change the value in the state. The bounds are loose so that the
  // test does not depend on the easing curve.
  const float halfway = state(m).chevron.current;
  EXPECT_GT(halfway, 0.1f);
  EXPECT_LT(halfway, 0.9f);
  m.send(left_press(), inside(), at(50));
  EXPECT_FALSE(is_open(m));
  // One step after closing the chevron has moved, but by less than half the way. A jump to either
  // end would fail one of the two checks.
  m.frame(at(51));
  EXPECT_LT(state(m).chevron.current, halfway);
  EXPECT_GT(state(m).chevron.current, 0.5f * halfway);
  m.frame(at(199));
  EXPECT_GT(state(m).chevron.current, 0);
  EXPECT_TRUE(m.asked_for_frame());
  m.frame(at(200));
  // An exact comparison: the last step must land on 0 itself, or the field would go on asking for
  // frames.
  EXPECT_EQ(state(m).chevron.current, 0);
  EXPECT_FALSE(m.asked_for_frame());  // settled: no more frames
}

// The value is read right after the press and before any frame, so the jump has to happen while
// the press is handled and not at the next draw.
TEST_F(SelectField, WithoutAnimationsTheChevronJumps) {
  set_animations_enabled(false);
  Mounted m(select_of(numbered(3), 0), {800, 600}, text);
  m.send(left_press(), inside(), at(0));
  EXPECT_EQ(state(m).chevron.current, 1);
  m.frame(at(1));
  EXPECT_FALSE(m.asked_for_frame());
  m.send(left_press(), inside(), at(2));
  EXPECT_EQ(state(m).chevron.current, 0);
  EXPECT_FALSE(state(m).chevron.running());
}

// The kept state does not depend on the option type, so replacing a `Choice` field by a plan field
// reuses the state in the same place. The open flag and the chevron carry over, while the cached
// labels go from three to one.
TEST_F(SelectField, AFieldOfAnotherOptionTypeInItsPlaceKeepsTheOpenFlagAndTheChevron) {
  Mounted m(select_of(numbered(3), 0), {800, 600}, text);
  m.send(left_press(), inside(), at(0));
  m.frame(at(60));
  // No frame is drawn between this reading and the comparison, so the two values can be compared
  // exactly.
  const float turned = state(m).chevron.current;
  m.rebuild(Select<PowerPlanChoice>({{"None", std::nullopt}}, PowerPlanChoice{"None", std::nullopt},
                                    [](PowerPlanChoice) { return AnyMessage(Picked{0}); }));
  EXPECT_TRUE(is_open(m));
  EXPECT_EQ(state(m).chevron.current, turned);
  // The other type's labels are measured afresh.
  EXPECT_EQ(m.tree().children[0].state.get<PickListState>().labels.size(), 1u);
}

// Draws at x 100: the chevron 12 from the right edge, the label box inside the padding.
TEST_F(SelectField, DrawsTheBoxTheLabelOrPlaceholderAndTheChevron) {
  // The last padding value is the left one, so the field covers x 100 to 300. Offsetting it this
  // way catches drawing code that forgets the field's own origin.
  auto placed = [](Select<Choice> s) {
    return Container(std::move(s).width(Length::fixed(200))).padding(Padding{0, 0, 0, 100});
  };
  const Theme& theme = *Theme::light();
  // Picks its colour by the option's value, not by its place in the list. Returning nullopt leaves
  // the label in the ordinary text colour.
  auto danger_for_one = [](const Choice& c, const Theme& t) -> std::optional<Color> {
    if (c.value == 1) return t.palette.danger;
    return std::nullopt;
  };
  {
    Mounted m(placed(select_of(numbered(3), 1)), {800, 600}, text);
    Capture capture;
    m.element().widget().draw(m.tree(), capture, Layout(m.node()), Cursor::unavailable(), {0, 0, 800, 600});
    ASSERT_EQ(capture.images.size(), 1u);
    // From the right edge at 300, 12 px of padding puts the chevron's right side at 288, and its
    // 18 px width puts its left side at 270. The label box starts at 112 and ends at 262, 8 px
    // before the chevron; that is the 50 px the label gives up.
    EXPECT_TRUE(near(capture.images[0].x, 270));
    EXPECT_TRUE(near(capture.images[0].right(), 288));
    ASSERT_EQ(capture.texts.size(), 1u);
    EXPECT_EQ(capture.texts[0].text, "Option 1");
    EXPECT_TRUE(near(capture.texts[0].bounds.x, 112));
    EXPECT_TRUE(near(capture.texts[0].bounds.width, 150));
    EXPECT_EQ(capture.texts[0].color, theme.palette.text);
    ASSERT_FALSE(capture.quads.empty());
    // The box is the first quad drawn, before the label and the chevron. No frame has run yet, so
    // the field still draws as `Active`.
    EXPECT_EQ(capture.quads[0].background, input_field_style(theme, SelectFieldStatus::Active).background);
    // One line, cut at its box so a long label never runs under the chevron or past the field.
    EXPECT_EQ(capture.texts[0].wrap, TextWrap::None);
    // Drawn again into the fixture's recording renderer, because the order of clip and text calls
    // matters here and the captured lists do not show it.
    m.draw(renderer);
    const auto clip = std::find(renderer.calls.begin(), renderer.calls.end(), "clip+ 112,0 150x32.2");
    ASSERT_NE(clip, renderer.calls.end());
    // Guards the read of `clip[1]` below, which would run past the end if the clip were the last
    // call.
    ASSERT_NE(clip + 1, renderer.calls.end());
    // `rfind` with position 0 matches only at the start of the string, so this is a prefix test
    // that leaves the rest of the recorded call open.
    EXPECT_EQ(clip[1].rfind("text 'Option 1'", 0), 0u) << clip[1];
  }
  struct Case {
    const char* name;
    std::optional<std::size_t> selected;
    std::optional<Choice> value;  // a value outside the options, when set
    bool placeholder;
    bool colour;
    // Without a label no text run is expected at all, not even an empty one.
    std::optional<std::string> label;
    Color want;
  };
  const Color text_colour = theme.palette.text;
  const Color placeholder = theme.extended.secondary.base.color;
  // A value wins over the placeholder, as the coloured case sets both. The placeholder keeps its
  // own colour even with a value colour function present, since it stands for no option.
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, false, false, std::nullopt, text_colour},
      {"placeholder", std::nullopt, std::nullopt, true, true, "Choose", placeholder},
      {"coloured value", 1, std::nullopt, true, true, "Option 1", theme.palette.danger},
      {"value without a colour", 2, std::nullopt, false, true, "Option 2", text_colour},
      {"value not listed", std::nullopt, Choice{"Odd", 1}, false, true, "Odd", text_colour},
  };
  for (const Case& c : cases) {
    auto options = numbered(3);
    std::optional<Choice> value = c.value;
    if (c.selected) value = options[*c.selected];
    // Nothing is chosen in these cases, so the handler can return an empty message.
    Select<Choice> s(options, value, [](Choice) { return AnyMessage(); });
    if (c.placeholder) std::move(s).placeholder("Choose");
    if (c.colour) std::move(s).value_color(danger_for_one);
    Mounted m(placed(std::move(s)), {800, 600}, text);
    Capture capture;
    m.element().widget().draw(m.tree(), capture, Layout(m.node()), Cursor::unavailable(), {0, 0, 800, 600});
    EXPECT_EQ(capture.images.size(), 1u) << c.name;
    if (!c.label) {
      EXPECT_TRUE(capture.texts.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(capture.texts.size(), 1u) << c.name;
    EXPECT_EQ(capture.texts[0].text, *c.label) << c.name;
    EXPECT_EQ(capture.texts[0].color, c.want) << c.name;
  }
}

// Drawing takes its look from the status the last frame stored, so a press shows only after the
// next `frame`. An open field has the `Active` background even under the pointer, and its border
// turns to the primary colour.
TEST_F(SelectField, TheBoxFollowsTheStatusOfTheLastFrame) {
  const Theme& theme = *Theme::light();
  Mounted m(select_of(numbered(3), 0).width(Length::fixed(200)), {800, 600}, text);
  auto drawn = [&] {
    Capture capture;
    m.element().widget().draw(m.tree(), capture, Layout(m.node()), inside(), {0, 0, 800, 600});
    return capture.quads.at(0);
  };
  m.frame(at(0), inside());
  const auto hovered = input_field_style(theme, SelectFieldStatus::Hovered);
  EXPECT_EQ(drawn().background, hovered.background);
  EXPECT_EQ(drawn().border.color, hovered.border.color);
  m.send(left_press(), inside(), at(1));
  m.frame(at(2), inside());
  EXPECT_EQ(drawn().background, input_field_style(theme, SelectFieldStatus::Active).background);
  EXPECT_EQ(drawn().border.color, theme.palette.primary);
}

// Adds access to the laid-out menu. A test opens the field, takes a pass, and then reads rows or
// tints from it; the rows have no positions before the overlay's layout has run.
class SelectList : public SelectField {
 protected:
  // The overlay and the node its layout returned belong together: drawing, events and row
  // positions all need both.
  struct Pass {
    std::unique_ptr<Overlay> overlay;
    Node node;
  };
  // Asks for a new overlay each time, as a frame would, and lays it out. While the field is closed
  // `overlay` is null and the node stays empty, so tests check it before reading rows.
  Pass pass(Mounted& m, Size window = {800, 600}) {
    Pass p{m.overlay(), Node()};
    if (p.overlay) p.node = p.overlay->layout(text, window);
    return p;
  }
  // The rows' bounds in window coordinates: container, scrollable, column, rows.
  std::vector<Rectangle> rows(const Pass& p) {
    const Node& list = static_cast<const SelectMenuOverlay&>(*p.overlay).list_node();
    const Node& scroll = list.children.at(0);
    const Node& column = scroll.children.at(0);
    std::vector<Rectangle> out;
    for (const Node& row : column.children) {
      out.push_back(row.bounds.translated({p.node.bounds.x + scroll.bounds.x + column.bounds.x,
                                           p.node.bounds.y + scroll.bounds.y + column.bounds.y}));
    }
    return out;
  }
  // The tint of each row's own box (not the bar beside its label).
  std::vector<float> row_tints(Pass& p) {
    Capture capture;
    p.overlay->draw(capture, Layout(p.node), Cursor::unavailable());
    std::vector<float> out;
    for (const Rectangle& r : rows(p)) {
      float tint = -1;
      for (const Quad& q : capture.quads)
        if (near(q.bounds.x, r.x) && near(q.bounds.y, r.y) && near(q.bounds.width, r.width) &&
            near(q.bounds.height, r.height))
          tint = q.background.a;
      out.push_back(tint);
    }
    return out;
  }
  // Valid only when the field is the root widget. With a Container as the root the cast would name
  // the wrong type and reading through it would be undefined.
  const SelectBase& field(Mounted& m) { return static_cast<const SelectBase&>(m.element().widget()); }
};

// The menu is 8 px of padding, rows of 40 with gaps of 2, and 8 px again: 8 + 3 * 40 + 2 * 2 + 8 =
// 140. Rows therefore start 42 apart, at 8, 50 and 92.
TEST_F(SelectList, ThreeRowsFortyHighTwoApartInsideTheirPadding) {
  Mounted m(select_of(numbered(3), 0).width(Length::fixed(200)), {800, 600}, text);
  EXPECT_EQ(pass(m).overlay, nullptr);  // closed
  m.send(left_press(), inside(), at(0));
  Pass p = pass(m);
  ASSERT_NE(p.overlay, nullptr);
  EXPECT_TRUE(near(p.node.bounds.height, 140));
  EXPECT_TRUE(near(p.node.bounds.width, 200));
  const auto r = rows(p);
  ASSERT_EQ(r.size(), 3u);
  const float expect[] = {8, 50, 92};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(near(r[i].y - p.node.bounds.y, expect[i])) << i;
    EXPECT_TRUE(near(r[i].height, 40)) << i;
  }
  // At rest the selected row is marked by its bar alone.
  EXPECT_EQ(row_tints(p), (std::vector<float>{0, 0, 0}));
  Capture capture;
  p.overlay->draw(capture, Layout(p.node), Cursor::unavailable());
  // A bar is recognised by its size, 3 by 18. Transparent ones are not counted, so the single
  // match is the selected row's.
  int bars = 0;
  for (const Quad& q : capture.quads)
    if (near(q.bounds.width, 3) && near(q.bounds.height, 18) && q.background.a > 0) ++bars;
  EXPECT_EQ(bars, 1);

  // No options: the menu's surface alone.
  Mounted empty(select_of({}, std::nullopt), {800, 600}, text);
  empty.send(left_press(), inside(), at(0));
  // The same sum written as 42 * n + 14 gives 14 for an empty list: the padding of 16 less one
  // gap.
  EXPECT_TRUE(near(pass(empty).node.bounds.height, 14));
}

// The list belongs to the field and outlives the overlays built from it. A pass rebuilds it only
// if the highlight has moved since, however many keys came in between: two presses of Down from
// row 0 cost one rebuild and tint row 2.
TEST_F(SelectList, TheKeyboardHighlightTintsItsRowAndTheListIsRebuiltOnlyWhenItMoves) {
  Mounted m(select_of(numbered(5), 0).width(Length::fixed(200)), {800, 600}, text);
  m.send(left_press(), inside(), at(0));
  const float tint = with_alpha(Theme::light()->palette.primary, 0.1f).a;
  {
    Pass p = pass(m);
    std::vector<AnyMessage> sent;
    Shell shell(sent, at(1));
    p.overlay->update(key(NamedKey::ArrowDown), Layout(p.node), Cursor::unavailable(), shell);
    p.overlay->update(key(NamedKey::ArrowDown), Layout(p.node), Cursor::unavailable(), shell);
  }
  EXPECT_EQ(field(m).list_builds(), 1);
  Pass p = pass(m);
  EXPECT_EQ(field(m).list_builds(), 2);
  EXPECT_TRUE(near(row_tints(p)[2], tint));
  EXPECT_EQ(row_tints(p)[0], 0);
  // Two more passes with nothing changed. The count must stay at 2, or every frame with an open
  // menu would build the list again.
  pass(m);
  pass(m);
  EXPECT_EQ(field(m).list_builds(), 2);  // highlight unchanged: the list is kept
  {
    std::vector<AnyMessage> sent;
    Shell shell(sent, at(2));
    // Goes through the overlay of an earlier pass, `p`, which still writes to the field's state;
    // the next pass then shows row 3 highlighted.
    p.overlay->update(key(NamedKey::ArrowDown), Layout(p.node), Cursor::unavailable(), shell);
  }
  Pass next = pass(m);
  EXPECT_TRUE(near(row_tints(next)[3], tint));
  EXPECT_EQ(row_tints(next)[2], 0);
  {
    std::vector<AnyMessage> sent;
    Shell shell(sent, at(3));
    // Home brings the highlight to row 0, the selected one, where no tint is expected.
    next.overlay->update(key(NamedKey::Home), Layout(next.node), Cursor::unavailable(), shell);
  }
  // The highlight on the selected row shows only as its bar.
  Pass home = pass(m);
  EXPECT_EQ(row_tints(home), (std::vector<float>{0, 0, 0, 0, 0}));
  // A view pass builds a new field, whose first overlay builds its list once.
  m.rebuild(select_of(numbered(5), 0).width(Length::fixed(200)));
  pass(m);
  pass(m);
  EXPECT_EQ(field(m).list_builds(), 1);
}

// The colour function that tints the closed field's label also applies to the menu's rows. Only
// the row with value 1 gets the danger colour, and without the function every row keeps the text
// colour.
TEST_F(SelectList, RowLabelsTakeTheValueColourOrTheTextColour) {
  const Theme& theme = *Theme::light();
  auto danger_for_one = [](const Choice& c, const Theme& t) -> std::optional<Color> {
    if (c.value == 1) return t.palette.danger;
    return std::nullopt;
  };
  for (bool coloured : {false, true}) {
    auto s = select_of(numbered(3), 0).width(Length::fixed(200));
    if (coloured) std::move(s).value_color(danger_for_one);
    Mounted m(std::move(s), {800, 600}, text);
    m.send(left_press(), inside(), at(0));
    Pass p = pass(m);
    Capture capture;
    ThemeScope scope(Theme::light());
    p.overlay->draw(capture, Layout(p.node), Cursor::unavailable());
    for (int i = 0; i < 3; ++i) {
      const TextRun* label = capture.text("Option " + std::to_string(i));
      ASSERT_NE(label, nullptr) << i;
      const Color want = coloured && i == 1 ? theme.palette.danger : theme.palette.text;
      EXPECT_EQ(label->color, want) << coloured << " " << i;
    }
  }
}

// End moves the highlight to row 19, far below what the menu can show. If the highlight or the
// scroll survived closing, the reopened menu would not start with "Option 0" at its top.
TEST_F(SelectList, ClosingForgetsTheHighlightAndReopeningStartsAFreshList) {
  Mounted m(select_of(numbered(20), std::nullopt).width(Length::fixed(200)), {800, 600}, text);
  m.send(left_press(), inside(), at(0));
  {
    Pass p = pass(m);
    std::vector<AnyMessage> sent;
    Shell shell(sent, at(1));
    p.overlay->update(key(NamedKey::End), Layout(p.node), Cursor::unavailable(), shell);
  }
  EXPECT_EQ(state(m).hovered, 19u);
  m.send(left_press(), inside(), at(2));  // closes
  EXPECT_EQ(pass(m).overlay, nullptr);
  // Read after the pass that found the field closed; keep that order.
  EXPECT_EQ(state(m).hovered, std::nullopt);
  EXPECT_FALSE(state(m).list_shown);
  m.send(left_press(), inside(), at(3));
  Pass p = pass(m);
  Capture capture;
  p.overlay->draw(capture, Layout(p.node), Cursor::unavailable());
  const TextRun* first = capture.text("Option 0");
  ASSERT_NE(first, nullptr);
  // The label is centred in its row: 8 px of padding plus (40 - 18.2) / 2 = 10.9 puts it 18.9
  // below the menu's top.
  EXPECT_TRUE(near(first->bounds.y, p.node.bounds.y + 8 + (40 - 18.2f) / 2));  // at the top
}

// The menu keeps 4 px from the field and is at most 400 high. Below a field at y 300 and 34 high
// it starts at 338. At y 600 only 162 px remain below against 596 above, so it goes above, at 600
// - 4 - 400 = 196.
TEST(SelectMenuPlacement, BelowWhenItFitsElseTheRoomierSide) {
  struct Case {
    const char* name;
    Rectangle field;
    std::size_t options;
    Size window;
    Point at;
    float height;
    // 0 means that the rows ask for no width of their own, so the menu is as wide as the field.
    float least_width = 0;
    float width = 200;
  };
  // With equal sides the menu stays below: 234 - 138 and 100 - 4 both leave 96. Rows can widen the
  // menu up to the window's width, as 900 ends at 500, but the field's own width is kept even in a
  // window of 150, with the menu's left edge held at 0.
  const Case cases[] = {
      {"fits below", {10, 300, 200, 34}, 20, {800, 800}, {10, 338}, 400},
      {"above", {10, 600, 200, 34}, 20, {800, 800}, {10, 196}, 400},
      {"cramped", {10, 10, 200, 34}, 3, {800, 60}, {10, 48}, 12},
      {"short list", {10, 100, 200, 34}, 3, {800, 800}, {10, 138}, 140},
      {"equal sides", {0, 100, 200, 34}, 20, {800, 234}, {0, 138}, 96},
      {"kept inside on the right", {700, 100, 200, 34}, 3, {800, 800}, {600, 138}, 140},
      {"window narrower than the field", {50, 100, 200, 34}, 3, {150, 800}, {0, 138}, 140},
      {"none", {10, 100, 200, 34}, 0, {800, 800}, {10, 138}, 14},
      // Rows wider than the field widen the menu, moved left to stay inside the window.
      {"rows narrower than the field", {10, 100, 200, 34}, 3, {800, 800}, {10, 138}, 140, 150},
      {"rows wider than the field", {10, 100, 200, 34}, 3, {800, 800}, {10, 138}, 140, 320, 320},
      {"wider rows at the right", {600, 100, 200, 34}, 3, {800, 800}, {480, 138}, 140, 320, 320},
      {"rows wider than the window", {10, 100, 200, 34}, 3, {500, 800}, {0, 138}, 140, 900, 500},
  };
  for (const Case& c : cases) {
    const SelectMenuPlacement p =
        select_menu_placement(c.field, c.options, c.window, c.least_width);
    EXPECT_TRUE(near(p.at.x, c.at.x)) << c.name << " x " << p.at.x;
    EXPECT_TRUE(near(p.at.y, c.at.y)) << c.name << " y " << p.at.y;
    EXPECT_TRUE(near(p.height, c.height)) << c.name << " height " << p.height;
    EXPECT_TRUE(near(p.width, c.width)) << c.name << " width " << p.width;
  }
}

// Sends events to the open menu itself rather than to the field. The field sits in a padded
// Container here, so its state is found one level deeper than in `SelectField`, and the inherited
// `state`, `is_open` and `field` do not fit.
class SelectMenu : public SelectList {
 protected:
  // A field of five options at (100, 100), 200 wide, open.
  void mount(std::size_t options, std::optional<std::size_t> selected) {
    // Replaces any earlier mount, so each case of a table starts with new state and a closed
    // field, which the press below then opens.
    m.emplace(Container(select_of(numbered(static_cast<int>(options)), selected).width(Length::fixed(200)))
                  .padding(Padding{100, 0, 0, 100}),
              Size{800, 600}, text);
    m->send(left_press(), field_point(), at(0));
  }
  // Within the field, which covers 100 to 300 across and 100 to 132.2 down.
  Cursor field_point() const { return Cursor::available({150, 110}); }
  SelectState& st() { return m->tree().children[0].state.get<SelectState>(); }
  bool open() { return m->tree().children[0].children[0].state.get<PickListState>().open; }

  // What one event did, taken from that event's own shell and not from the messages `Mounted`
  // collects.
  struct Outcome {
    bool captured = false;
    bool relayout = false;
    std::vector<int> published;
  };
  // Each event gets a new overlay, laid out from the present state, as if a frame had passed in
  // between. Anything that must last from one event to the next therefore has to live in the
  // tree's state and not in the overlay.
  Outcome send(const Event& event, Cursor cursor = Cursor::unavailable()) {
    Pass p = pass(*m);
    EXPECT_NE(p.overlay, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // above and an empty outcome is returned rather than going through a null overlay.
    if (!p.overlay) return {};
    // Kept so that a test can aim at a row of the menu it has just sent an event to.
    last_menu = p.node.bounds;
    std::vector<AnyMessage> sent;
    Shell shell(sent, at(5));
    p.overlay->update(event, Layout(p.node), cursor, shell);
    return {shell.is_event_captured(), shell.is_layout_invalid(), picked(sent)};
  }

  // Optional because each test, or each case, mounts a field with its own options.
  std::optional<Mounted> m;
  Rectangle last_menu;
};

// The first key counts from the selected option and later ones from the highlight: Home, Down,
// Down, Up ends on 1 although 4 is selected. At either end the highlight stays, and the key is
// still captured and still asks for a new layout.
TEST_F(SelectMenu, KeysMoveTheHighlightWithoutWrapping) {
  struct Case {
    const char* name;
    std::optional<std::size_t> selected;
    std::vector<NamedKey> keys;
    std::size_t want;
  };
  using K = NamedKey;
  const Case cases[] = {
      {"down from the selected", 3, {K::ArrowDown}, 4},
      {"down stays on the last", 3, {K::ArrowDown, K::ArrowDown}, 4},
      {"down, nothing selected", std::nullopt, {K::ArrowDown}, 0},
      {"up, nothing selected", std::nullopt, {K::ArrowUp}, 4},
      {"up stays on the first", 1, {K::ArrowUp, K::ArrowUp}, 0},
      {"up from the highlight", 4, {K::Home, K::ArrowDown, K::ArrowDown, K::ArrowUp}, 1},
      {"end", 0, {K::End}, 4},
      {"home", 4, {K::Home}, 0},
  };
  for (const Case& c : cases) {
    mount(5, c.selected);
    for (NamedKey k : c.keys) {
      const Outcome o = send(key(k));
      EXPECT_TRUE(o.captured) << c.name;
      EXPECT_TRUE(o.relayout) << c.name;
      EXPECT_TRUE(o.published.empty()) << c.name;
    }
    EXPECT_EQ(st().hovered, c.want) << c.name;
    EXPECT_TRUE(open()) << c.name;
  }
  // Without options the keys go to the list, which does nothing with them.
  mount(0, std::nullopt);
  EXPECT_FALSE(send(key(NamedKey::ArrowDown)).captured);
  EXPECT_EQ(st().hovered, std::nullopt);
}

// Enter publishes the highlighted option, or else the selected one even though that changes
// nothing. With neither it closes without a message. Tab closes too but is not captured, so it
// remains available to whatever handles it next.
TEST_F(SelectMenu, EnterPicksTheHighlightElseTheSelectedAndClosesOnEveryKeyThatEnds) {
  struct Case {
    const char* name;
    std::optional<std::size_t> selected;
    std::vector<NamedKey> before;
    NamedKey last;
    std::vector<int> published;
    bool captured;
  };
  using K = NamedKey;
  const Case cases[] = {
      {"the highlight", 1, {K::ArrowDown, K::ArrowDown}, K::Enter, {3}, true},
      {"the selected again", 2, {}, K::Enter, {2}, true},
      {"neither", std::nullopt, {}, K::Enter, {}, true},
      {"escape", 1, {K::ArrowDown}, K::Escape, {}, true},
      {"tab", 1, {K::ArrowDown}, K::Tab, {}, false},
  };
  for (const Case& c : cases) {
    mount(5, c.selected);
    for (NamedKey k : c.before) send(key(k));
    const Outcome o = send(key(c.last));
    EXPECT_EQ(o.published, c.published) << c.name;
    EXPECT_EQ(o.captured, c.captured) << c.name;
    EXPECT_FALSE(open()) << c.name;
    // Checked before the next pass, so the key itself has to clear the highlight.
    EXPECT_EQ(st().hovered, std::nullopt) << c.name;
    EXPECT_EQ(pass(*m).overlay, nullptr) << c.name;
  }
}

// A pointer move clears the keyboard highlight even away from the menu, so the two do not mark
// different rows. The second move finds no highlight and asks for no layout.
TEST_F(SelectMenu, PressesPointerAndFocus) {
  mount(5, 1);
  send(key(NamedKey::ArrowDown));
  // The pointer takes the highlight away; a new layout only when there was one.
  Outcome moved = send(CursorMoved{{700, 500}}, Cursor::available({700, 500}));
  EXPECT_TRUE(moved.relayout);
  EXPECT_EQ(st().hovered, std::nullopt);
  EXPECT_FALSE(send(CursorMoved{{701, 500}}, Cursor::available({701, 500})).relayout);
  EXPECT_TRUE(open());

  struct Case {
    const char* name;
    Event event;
    std::optional<Point> at;
    bool still_open;
    bool captured;
  };
  // The menu starts at 100 + 32.2 + 4 = 136.2, so (200, 160) is on its first row. A press on the
  // field is captured as it closes the menu; passed on, it would reach a closed field and open it
  // again. Without a pointer position a press counts as outside.
  const Case cases[] = {
      {"right press outside", ButtonPressed{MouseButton::Right}, Point{700, 500}, false, false},
      {"left press outside", left_press(), Point{700, 500}, false, false},
      {"press, pointer gone", left_press(), std::nullopt, false, false},
      {"press on the field", left_press(), Point{150, 110}, false, true},
      {"press in the menu", left_press(), Point{200, 160}, true, true},
      {"focus lost", WindowFocusLost{}, Point{200, 160}, false, false},
  };
  for (const Case& c : cases) {
    mount(5, 1);
    const Outcome o = send(c.event, c.at ? Cursor::available(*c.at) : Cursor::unavailable());
    EXPECT_EQ(open(), c.still_open) << c.name;
    EXPECT_EQ(o.captured, c.captured) << c.name;
    EXPECT_TRUE(o.published.empty()) << c.name;
  }
}

// The option is published on release and not on the press. The two events go through different
// overlays, so the press has to be remembered in the tree's state for the release to count as a
// click.
TEST_F(SelectMenu, AClickOnARowPublishesItsOptionOnceAndCloses) {
  mount(5, 0);
  // Sent only to fill `last_menu`; without it the row's position below would be worked out from an
  // empty rectangle.
  send(CursorMoved{{0, 0}});
  // The middle of the second row: 8 px of padding, one row and gap of 42, and half a row of 20.
  const Point row{last_menu.x + 100, last_menu.y + 8 + 42 + 20};
  EXPECT_TRUE(send(left_press(), Cursor::available(row)).published.empty());
  EXPECT_TRUE(open());
  const Outcome released = send(left_release(), Cursor::available(row));
  EXPECT_EQ(released.published, std::vector<int>{1});
  EXPECT_FALSE(open());
}

// The first layout after opening brings the selected row to the middle of the menu, once.
TEST_F(SelectMenu, OpeningScrollsToTheSelectedOption) {
  struct Case {
    std::optional<std::size_t> selected;
    int row;  // one the menu shows
    float scrolled;
  };
  // Row 15 starts at 15 * 42 = 630 in the list, and taking off half the menu's 400 gives 430. Row
  // 3 starts at 126, which would give a negative scroll and is held at 0. Without a selection the
  // list stays at its top.
  const Case cases[] = {{15, 15, 430}, {3, 3, 0}, {std::nullopt, 2, 0}};
  for (const Case& c : cases) {
    m.emplace(Container(select_of(numbered(20), c.selected).width(Length::fixed(200)))
                  .padding(Padding{300, 0, 0, 100}),
              Size{800, 800}, text);
    m->send(left_press(), Cursor::available({150, 310}), at(0));
    // Needs the taller window. In the default one of 600 the field at y 300 leaves 263.8 below and
    // 296 above, too little for the full 400.
    Pass p = pass(*m, {800, 800});
    EXPECT_TRUE(near(p.node.bounds.height, 400));
    Capture capture;
    p.overlay->draw(capture, Layout(p.node), Cursor::unavailable());
    const std::string label = "Option " + std::to_string(c.row);
    const TextRun* row = capture.text(label);
    ASSERT_NE(row, nullptr) << label;
    const float unscrolled = p.node.bounds.y + 8 + static_cast<float>(c.row) * 42 + (40 - 18.2f) / 2;
    EXPECT_TRUE(near(row->bounds.y, unscrolled - c.scrolled)) << row->bounds.y;
    // Later passes leave the scroll where it is.
    Pass again = pass(*m, {800, 800});
    // A separate capture, since `row` still points into the first one and is compared below.
    Capture later;
    again.overlay->draw(later, Layout(again.node), Cursor::unavailable());
    ASSERT_NE(later.text(label), nullptr);
    EXPECT_TRUE(near(later.text(label)->bounds.y, row->bounds.y));
  }
}

// "None" comes before the plans, so the plan at index 1 is option 2. A stored text that matches no
// plan gets no index and is shown as it is, blanks and braces included.
TEST(PowerPlanOptions, TheStoredPlanIsFoundByItsExactText) {
  const std::string a = "381b4222-f694-41f0-9685-ff5bb260df2e";
  const std::string b = "a1841308-3541-4fab-bc81-f71556f20b4a";
  const std::string c = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
  const std::vector<PowerPlanInfo> plans = {{a, "A", false}, {b, "B", true}, {c, "C", false}};
  const auto none = power_plan_options(plans, std::nullopt);
  std::vector<std::string> labels;
  for (const auto& o : none.options) labels.push_back(o.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"None", "A", "B (active)", "C"}));
  EXPECT_EQ(none.selected_index, 0u);
  EXPECT_EQ(none.selected.guid, std::nullopt);

  struct Case {
    const char* name;
    std::string stored;
    std::optional<std::size_t> marked;
    std::string shown;
  };
  const Case cases[] = {
      {"as listed", b, 2, "B (active)"},
      // Only the very text: another letter case or braces show the stored text.
      {"upper case, listed in lower case", "A1841308-3541-4FAB-BC81-F71556F20B4A", std::nullopt,
       "A1841308-3541-4FAB-BC81-F71556F20B4A"},
      {"braces and blanks around", "  {8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C} ", std::nullopt,
       "  {8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C} "},
      {"deleted plan", "11111111-2222-3333-4444-555555555555", std::nullopt,
       "11111111-2222-3333-4444-555555555555"},
  };
  for (const Case& k : cases) {
    const auto o = power_plan_options(plans, k.stored);
    EXPECT_EQ(o.selected_index, k.marked) << k.name;
    EXPECT_EQ(o.selected.label, k.shown) << k.name;
  }
}

class PlanSelect : public SelectField {};

// A stored plan that is not listed has no place to step from, so the wheel publishes nothing in
// either direction. "None" is the first option: down goes to plan A, and up has nowhere to go.
TEST_F(PlanSelect, ADeletedPlanStepsNowhereAndAListedOneStepsToItsNeighbour) {
  const std::string a = "381b4222-f694-41f0-9685-ff5bb260df2e";
  const std::string b = "a1841308-3541-4fab-bc81-f71556f20b4a";
  const std::vector<PowerPlanInfo> plans = {{a, "A", true}, {b, "B", false}};
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    float lines;
    // The outer optional says whether a message is expected at all. The inner one is the message's
    // content, where empty would mean that "None" was chosen.
    std::optional<std::optional<std::string>> published;
  };
  const Case cases[] = {
      {"deleted", std::string("{11111111-2222-3333-4444-555555555555}"), -1, std::nullopt},
      {"deleted, up", std::string("{11111111-2222-3333-4444-555555555555}"), 1, std::nullopt},
      {"none, down", std::nullopt, -1, std::optional<std::string>(a)},
      {"none, up", std::nullopt, 1, std::nullopt},
      // A's GUID in capitals is no listed plan's very text: it steps nowhere, like a deleted one.
      {"upper case of A, down", std::string("381B4222-F694-41F0-9685-FF5BB260DF2E"), -1,
       std::nullopt},
      {"upper case of A, up", std::string("381B4222-F694-41F0-9685-FF5BB260DF2E"), 1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    Mounted m(power_plan_select_by_activity(plans, c.stored,
                                            [](PowerPlanChoice p) { return AnyMessage(std::move(p.guid)); }),
              {240, 100}, text);
    m.send(ctrl(true), inside(), at(0));
    m.send(wheel(c.lines), inside(), at(0));
    // Captured in every case, also where nothing is published, so the page behind does not scroll.
    EXPECT_TRUE(m.captured()) << c.name;
    if (!c.published) {
      EXPECT_TRUE(m.messages.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(m.messages.size(), 1u) << c.name;
    // The message holds the optional itself, so it has to be asked for by that type and not as a
    // plain string.
    const auto* guid = m.messages[0].get<std::optional<std::string>>();
    ASSERT_NE(guid, nullptr) << c.name;
    EXPECT_EQ(*guid, *c.published) << c.name;
  }
}

// A label of any size is laid out bounded: a stored plan that no option names, an option's label
// or the placeholder a megabyte long costs the measurer a few kilobytes a call, closed or open.
TEST_F(PlanSelect, AHugeLabelIsLaidOutBounded) {
  const std::string huge(1 << 20, 'g');
  // The limit is taken from `bounded_text` itself, so the test follows it if the bound changes.
  const std::size_t kept = bounded_text(huge).size();
  const std::vector<PowerPlanInfo> plans = {{"381b4222-f694-41f0-9685-ff5bb260df2e", "A", true}};
  const auto on_plan = [](PowerPlanChoice p) { return AnyMessage(std::move(p.guid)); };
  struct Case {
    const char* name;
    // A function rather than a finished element, so that the field is built after the counters are
    // reset and anything measured while building it is counted.
    std::function<Element()> field;
  };
  const Case cases[] = {
      {"stored plan", [&] { return Element(power_plan_select_by_activity(plans, huge, on_plan)); }},
      {"option",
       [&] {
         return Element(select_of(choices({"Short", huge}), 1));
       }},
      {"placeholder",
       [&] { return Element(select_of(choices({"Short"}), std::nullopt).placeholder(huge)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text.longest_text = text.bytes_handed = 0;
    Mounted m(Container(c.field()).width(Length::fixed(200)), {800, 600}, text);
    EXPECT_LE(m.node().size().width, 200);
    EXPECT_LE(text.longest_text, kept);
    // The total matters as well as the longest piece: shortening tries several lengths, and this
    // keeps the sum of those tries bounded too.
    EXPECT_LE(text.bytes_handed, 32 * kept);
    Capture capture;
    m.element().widget().draw(m.tree(), capture, Layout(m.node()), Cursor::unavailable(),
                              {0, 0, 800, 600});
    ASSERT_EQ(capture.texts.size(), 1u);
    EXPECT_LE(capture.texts[0].text.size(), kept);
    EXPECT_LE(capture.texts[0].whole.size(), kept);
    EXPECT_FALSE(capture.texts[0].whole.empty());  // shortened, and told so

    // Open, every row's label is laid out bounded too.
    m.send(left_press(), inside(), at(0));
    std::unique_ptr<Overlay> menu = m.overlay();
    ASSERT_NE(menu, nullptr);
    // Reset so that the menu's layout is counted apart from the closed field's.
    text.longest_text = text.bytes_handed = 0;
    (void)menu->layout(text, {800, 600});
    EXPECT_LE(text.longest_text, kept);
    EXPECT_LE(text.bytes_handed, 32 * kept);
  }
}

}  // namespace
}  // namespace quellmark::ui
