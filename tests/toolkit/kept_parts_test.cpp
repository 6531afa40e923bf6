// Kept parts that nothing reached are neither walked for the redraw event nor drawn again: what
// they drew is appended as it was, and their pointer shape and overlays are not asked again.
// Every frame here is checked against the same view built without kept parts (items, changed
// areas and pointer shape), and against a walk of the same tree, item for item.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
#include "toolkit/display_list.h"
#include "toolkit/lazy.h"
#include "toolkit/scrollable.h"
#include "toolkit/text_input.h"
#include "toolkit/theme.h"
#include "toolkit/tooltip.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/motion.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;
using testing::ManualClock;

// How often a part's widgets were reached, and where its marker stood when last drawn.
struct Counters {
  // Driver::frame sets the four counts back to zero before each frame, so they tell of that frame
  // alone. The bounds are left as they are: a part that is not drawn keeps the place of its last
  // drawing.
  int updates = 0;
  int draws = 0;
  int shapes = 0;    // pointer shapes asked
  int overlays = 0;  // overlays looked for
  Rectangle bounds;
};

// A leaf that counts the walks reaching it.
class Counting final : public Widget {
 public:
  // The counters are borrowed and must outlive the widget. World holds them beside its interface,
  // so every rebuild passes the same addresses.
  explicit Counting(Counters* counters) : counters_(counters) {}
  LengthSize size() const override { return {Length::fixed(24), Length::fixed(8)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& limits) override {
    return Node(limits.resolve(Length::fixed(24), Length::fixed(8), {24, 8}));
  }
  // Lit under the pointer it is drawn with, as a scroll bar is.
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle&) const override {
    ++counters_->draws;
    counters_->bounds = layout.bounds();
    const Palette& p = current_theme().palette;
    // The colour follows the pointer handed to this drawing, so a recorded drawing appended for
    // the wrong pointer shows up as a different quad.
    renderer.fill_quad(
        Quad{layout.bounds(), cursor.is_over(layout.bounds()) ? p.warning : p.primary, {}});
  }
  void update(Tree&, const Event&, Layout, Cursor, Shell&, const Rectangle&) override {
    ++counters_->updates;
  }
  // A grab under the pointer, so a shape kept for the wrong pointer shows.
  MouseCursor mouse_interaction(const Tree&, Layout layout, Cursor cursor,
                                const Rectangle&) const override {
    ++counters_->shapes;
    return cursor.is_over(layout.bounds()) ? MouseCursor::Grab : MouseCursor::None;
  }
  std::unique_ptr<Overlay> overlay(Tree&, Layout, TextMeasurer&, const Rectangle&,
                                   Vector) override {
    // Only the asking is counted. Nothing opens, so the count can rise without any change to the
    // picture.
    ++counters_->overlays;
    return nullptr;
  }

 private:
  Counters* counters_;
};

// Each byte advances `scale` times what the fixed measurer says: another font.
class ScaledMeasurer final : public TextMeasurer {
 public:
  // The limit is divided before the inner measurer wraps and the width multiplied back afterwards,
  // as if each glyph had grown. With a scale of 1.25 and a limit of 100 the inner one wraps at 80,
  // and a line of 70 comes back as 87.5, still within 100. The height is passed on unscaled.
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override {
    TextMetrics m = inner_.measure(text, style, max_width / scale, wrap);
    m.width *= scale;
    return m;
  }
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    std::vector<float> xs = inner_.cluster_positions(text, style, byte_offsets);
    for (float& x : xs)
      x *= scale;
    return xs;
  }
  std::uint64_t generation() const override { return generation_; }
  // The generation must rise with the scale, since it is what tells a holder of earlier
  // measurements that they no longer fit. Nothing is laid out again here; the caller has to ask
  // for that.
  void rescale(float to) {
    scale = to;
    ++generation_;
  }

 private:
  FixedTextMeasurer inner_;
  float scale = 1;
  std::uint64_t generation_ = 0;
};

// A leaf that, while open, lays a panel over `area` of the window, the way a menu does. A press
// on the panel counts in the leaf's own state, which the leaf draws: only the panel sees it.
struct CoverState {
  int presses = 0;
};

// The panel writes through a reference into the leaf's state in the widget tree, so it must not
// outlive that state.
class CoverPanel final : public Overlay {
 public:
  CoverPanel(CoverState& state, Rectangle area) : state_(state), area_(area) {}
  // The window size is ignored and the panel lands exactly on its area, which is therefore in
  // window coordinates and has to lie inside the window to be seen.
  Node layout(TextMeasurer&, Size) override {
    Node n(area_.size());
    n.move_to({area_.x, area_.y});
    return n;
  }
  void draw(Renderer& renderer, Layout layout, Cursor) const override {
    renderer.fill_quad(Quad{layout.bounds(), current_theme().palette.danger, {}});
  }
  void update(const Event& event, Layout layout, Cursor cursor, Shell& shell) override {
    // A press beside the panel passes through untouched. One on it is captured, and since no
    // message is published, the redraw request is what announces that the leaf below now looks
    // different.
    if (std::holds_alternative<ButtonPressed>(event) && cursor.is_over(layout.bounds())) {
      ++state_.presses;
      shell.capture_event();
      shell.request_redraw();
    }
  }

 private:
  CoverState& state_;
  Rectangle area_;
};

// Open or closed is an input given at each build, while the press count lives in the tree and so
// survives rebuilds. The leaf itself keeps its size either way, so opening the panel moves nothing
// else.
class Cover final : public Widget {
 public:
  Cover(std::optional<Rectangle> area) : area_(area) {}
  LengthSize size() const override { return {Length::fixed(30), Length::fixed(6)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& limits) override {
    return Node(limits.resolve(Length::fixed(30), Length::fixed(6), {30, 6}));
  }
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor,
            const Rectangle&) const override {
    const Rectangle b = layout.bounds();
    const int presses = tree.state.get<CoverState>().presses;
    // The bar is 4 wide before any press and 8 after one. A part that was not drawn again after a
    // press on its panel would still show the old width.
    renderer.fill_quad(Quad{{b.x, b.y, 4.0f + 4.0f * static_cast<float>(presses), b.height},
                            current_theme().palette.success,
                            {}});
  }
  Tag tag() const override { return Tag::of<CoverState>(); }
  TreeState state() const override { return TreeState::of(CoverState{}); }
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout, TextMeasurer&, const Rectangle&,
                                   Vector) override {
    // The panel is made anew at each asking from the area and the state in the tree, so it carries
    // nothing over by itself.
    if (!area_) return nullptr;
    return std::make_unique<CoverPanel>(tree.state.get<CoverState>(), *area_);
  }

 private:
  std::optional<Rectangle> area_;
};

// Where part B's menu opens: off every part.
constexpr Rectangle kMenuArea{200, 240, 80, 30};

// The message A's button sends. Driver::event counts the published messages and never looks inside
// them.
struct Press {};

struct Model {
  int a = 1;
  bool b_on = false;
  // The header stands above the parts, so a text that takes another line moves them all down
  // without changing their inputs.
  std::string header = "Kept";
  // Shown below the scroller only. Raising it forces a rebuild in which the inputs of all three
  // parts stay equal.
  int footer = 0;
  bool b_menu = false;
  std::optional<Rectangle> cover;  // a panel from outside the parts
};

// Lazy is given these inputs to tell whether the part has to be built again. The counters' address
// takes part in the comparison, which is harmless because it stays the same for the life of a
// World.
struct AInputs {
  int a;
  Counters* counters;
  bool operator==(const AInputs&) const = default;
};
// The menu is an input of its own, so opening it makes B's inputs differ although the toggle has
// not moved.
struct BInputs {
  bool on;
  bool menu;
  Counters* counters;
  bool operator==(const BInputs&) const = default;
};

// A: a label and a button with a hover fade around the marker. B: a toggle that eases to its
// target, and a menu. C: a text field with a caret.
Element part_a(const AInputs& in) {
  return Column(
             elements(Text("A = " + std::to_string(in.a)), ui::AnimatedButton(Counting(in.counters))
                                                               .on_press(ui::send(Press{}))
                                                               .padding(6)
                                                               .into_element()))
      .spacing(2)
      .width(Length::fill());
}
Element part_b(const BInputs& in) {
  return Column(
             elements(Text("B"),
                      ui::MotionLayer::drawn(ui::MotionKind::Toggle,
                                             Space(Length::fixed(40), Length::fixed(20)), in.on, 1),
                      Counting(in.counters),
                      Cover(in.menu ? std::optional<Rectangle>(kMenuArea) : std::nullopt)))
      .spacing(2)
      .width(Length::fill());
}
Element part_c(Counters* counters) {
  return Column(elements(Counting(counters), TextInput("type here", "typed").width(Length::fill())))
      .width(Length::fill());
}

// The same tree of widgets comes out either way; `kept` only decides whether each part sits behind
// a Lazy or is built in place. Anything added to one side has to be added to the other, or the two
// worlds stop being comparable.
Element view(const Model& m, bool kept, Counters* counters) {
  // Repeats what the parts' own columns ask for, full width and the height of their content, so
  // putting a part behind Lazy does not lay it out differently.
  const LengthSize size{Length::fill(), Length::shrink()};
  Element a = kept ? Element(Lazy(size, AInputs{m.a, &counters[0]}, part_a))
                   : part_a(AInputs{m.a, &counters[0]});
  Element b = kept ? Element(Lazy(size, BInputs{m.b_on, m.b_menu, &counters[1]}, part_b))
                   : part_b(BInputs{m.b_on, m.b_menu, &counters[1]});
  Counters* c_counters = &counters[2];
  // The pointer is this part's whole input and never differs within a World, so no change of the
  // model touches C. What does change it are events, the clock, the theme and the layout.
  Element c = kept ? Element(Lazy(size, c_counters, [](Counters* in) { return part_c(in); }))
                   : part_c(c_counters);
  // Its tip opens below the anchor, over part A.
  Element anchor = Tooltip(Counting(&counters[3]),
                           Container(Text("a tip over the parts"))
                               .width(Length::fixed(200))
                               .height(Length::fixed(60)),
                           TooltipPosition::Bottom)
                       .gap(0);
  // The empty 200 at the end makes the content taller than the 170 of the scroller, so the wheel
  // step has somewhere to scroll to.
  Element scroller = Scrollable(Column(elements(std::move(a), std::move(b), std::move(c),
                                                Space(Length::fill(), Length::fixed(200))))
                                    .spacing(4)
                                    .width(Length::fill()))
                         .height(Length::fixed(170));
  // The anchor, footer and cover stand outside the kept parts. The fourth counter belongs to the
  // anchor and serves only to find its place; Frame reports the first three.
  return Column(elements(Text(m.header).width(Length::fill()), std::move(anchor),
                         std::move(scroller), Text("frame " + std::to_string(m.footer)),
                         Cover(m.cover)))
      .spacing(4)
      .width(Length::fill());
}

// The view as the window keeps it: rebuilt from the model after updates, the tree carried over.
struct World {
  explicit World(bool kept) : kept(kept) {}
  void rebuild() {
    // The tree is taken out of the old interface before that is destroyed, and handed to the new
    // one, so focus, scroll offset, running fades and press counts live on. The first call has no
    // interface yet and starts from an empty tree.
    Tree cache = ui ? std::move(*ui).into_cache() : Tree();
    ui.reset();
    ui.emplace(view(model, kept, counters), window, std::move(cache), text);
  }

  bool kept;
  Model model;
  Counters counters[4];
  ScaledMeasurer text;
  Size window{300, 300};
  // Declared last and so destroyed first, while the counters its widgets point into still exist.
  // For the same reason a World must stay where it was made: a moved one would leave the widgets
  // pointing at the old counters.
  std::optional<UserInterface> ui;
};

// Passes every call on: a renderer that is no display list, so the tree is walked whole.
class Forwarding final : public Renderer {
 public:
  explicit Forwarding(Renderer& to) : to_(to) {}
  void fill_quad(const Quad& q) override { to_.fill_quad(q); }
  void draw_text(const TextRun& r) override { to_.draw_text(r); }
  void draw_image(const Image& i, const Rectangle& b) override { to_.draw_image(i, b); }
  void draw_line(Point a, Point b, Color c, float w) override { to_.draw_line(a, b, c, w); }
  void draw_polyline(std::span<const Point> p, Color c, float w) override {
    to_.draw_polyline(p, c, w);
  }
  void push_clip(const Rectangle& b) override { to_.push_clip(b); }
  void pop_clip() override { to_.pop_clip(); }
  void push_translation(Vector v) override { to_.push_translation(v); }
  void pop_translation() override { to_.pop_translation(); }
  void push_opacity(float o) override { to_.push_opacity(o); }
  void pop_opacity() override { to_.pop_opacity(); }

 private:
  Renderer& to_;
};

// Serves failure messages only; the comparison itself uses operator==. Items can therefore differ
// and still print alike, as two lines with different ends do.
std::string describe(const DrawItem& item) {
  std::ostringstream out;
  std::visit(
      [&out](const auto& call) {
        using T = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<T, Quad>) {
          out << "quad " << testing::describe(call.bounds) << " #" << call.background.r << ","
              << call.background.g << "," << call.background.b << "," << call.background.a;
        } else if constexpr (std::is_same_v<T, TextRun>) {
          out << "text '" << call.text << "' " << testing::describe(call.bounds);
        } else if constexpr (std::is_same_v<T, ImageDraw>) {
          out << "image " << testing::describe(call.bounds);
        } else {
          out << "line";
        }
      },
      item.call);
  out << " at " << item.translation.x << "," << item.translation.y << " clip "
      << testing::describe(item.clip) << " opacity " << item.opacity;
  return out.str();
}

::testing::AssertionResult same_items(const DisplayList& got, const DisplayList& want) {
  const auto& a = got.items();
  const auto& b = want.items();
  // Runs to the longer of the two lists, so a missing or surplus item at the end fails as well:
  // with 3 items against 2, index 2 is reported against "none".
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
    return ::testing::AssertionFailure() << "item " << i << " of " << a.size() << " / " << b.size()
                                         << ": " << (i < a.size() ? describe(a[i]) : "none")
                                         << " vs " << (i < b.size() ? describe(b[i]) : "none");
  }
  return ::testing::AssertionSuccess();
}

// One frame as the runtime makes it: the redraw event, then the drawing into a display list.
struct Frame {
  UpdateOutcome outcome;
  std::size_t messages = 0;
  DisplayList list;
  MouseCursor shape = MouseCursor::None;
  int walks[3][2] = {};  // per part: redraw walks, draws
  int asks[3][2] = {};   // per part: pointer shapes asked, overlays looked for
};

// Drives a kept and a whole world in step: both get the same events, model changes and sizes, and
// share one clock, pointer and theme. A step that acts on one world alone would make every later
// comparison meaningless.
class Driver {
 public:
  Driver() {
    // These two settings reach beyond this object, and the clock must be in place before the first
    // rebuild so that both worlds take their times from it. The fades then move only when a test
    // advances the clock.
    ui::set_animations_enabled(true);
    ui::set_motion_clock(&clock);
    kept.rebuild();
    whole.rebuild();
  }
  ~Driver() {
    // The clock is a member and dies with the driver, so the pointer to it is taken back first.
    ui::set_motion_clock(nullptr);
    ui::set_animations_enabled(false);
  }

  void event(const Event& e) {
    // The pointer is brought up to date before the event is delivered, so both worlds see a move
    // together with its new position. Presses, keys and the wheel use the pointer the last move
    // left.
    if (const auto* moved = std::get_if<CursorMoved>(&e))
      cursor = Cursor::available(moved->position);
    if (std::holds_alternative<CursorLeft>(e)) cursor = Cursor::unavailable();
    std::size_t presses[2] = {};
    bool outdated[2] = {};
    World* worlds[] = {&kept, &whole};
    for (int w = 0; w < 2; ++w) {
      std::vector<AnyMessage> published;
      const Event one[] = {e};
      // Each published message adds one to that world's own `a`. A press on A's button while `a`
      // is 7 gives 8 in both, and the rebuild below then hands A a changed input.
      outdated[w] = worlds[w]->ui->update(one, cursor, clock.now(), published).outdated;
      presses[w] = published.size();
      worlds[w]->model.a += static_cast<int>(published.size());
    }
    // A failed assertion here only leaves this function. The test goes on with worlds that have
    // parted, so the first failure is the one to read.
    ASSERT_EQ(presses[0], presses[1]);
    ASSERT_EQ(outdated[0], outdated[1]);
    // Either world's result decides for both, as the two were just found equal. Without a message
    // or an outdated view the interface stays, and the next frame draws it unrebuilt.
    if (presses[0] > 0 || outdated[0]) rebuild();
  }
  void change(const std::function<void(Model&)>& f) {
    f(kept.model);
    f(whole.model);
    rebuild();
  }
  void rebuild() {
    kept.rebuild();
    whole.rebuild();
  }
  // The view is only laid out again, not rebuilt. The new size is stored as well, since later
  // rebuilds and the display lists take it from there.
  void resize(Size size) {
    for (World* w : {&kept, &whole}) {
      w->window = size;
      w->ui->relayout(size);
    }
  }

  // The counts are copied in two goes: updates right after the redraw event, the others after the
  // drawing. That keeps the redraw walk apart from whatever the drawing sets off.
  Frame frame(World& world) {
    for (Counters& c : world.counters)
      c.updates = c.draws = c.shapes = c.overlays = 0;
    Frame f{{}, 0, DisplayList(world.window)};
    std::vector<AnyMessage> published;
    const Event redraw[] = {RedrawRequested{clock.now()}};
    f.outcome = world.ui->update(redraw, cursor, clock.now(), published);
    f.messages = published.size();
    for (int p = 0; p < 3; ++p)
      f.walks[p][0] = world.counters[p].updates;
    {
      // The theme holds for the drawing alone and the redraw event runs outside it. This fits the
      // steps that change the theme, which expect parts to be drawn again but not walked for the
      // event.
      ThemeScope scope(theme);
      f.shape = world.ui->draw(f.list, cursor);
    }
    for (int p = 0; p < 3; ++p) {
      f.walks[p][1] = world.counters[p].draws;
      f.asks[p][0] = world.counters[p].shapes;
      f.asks[p][1] = world.counters[p].overlays;
    }
    return f;
  }
  // Draws the tree once more through Forwarding. The counters rise here too, so a frame's counts
  // have to be copied before this is called.
  DisplayList walked(World& world) {
    DisplayList list(world.window);
    Forwarding through(list);
    ThemeScope scope(theme);
    world.ui->draw(through, cursor);
    return list;
  }

  ManualClock clock;
  World kept{true};
  World whole{false};
  Cursor cursor = Cursor::unavailable();
  std::shared_ptr<const Theme> theme = Theme::light();
};

Point centre(const Rectangle& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

TEST(ToolkitKeptParts, FramesMatchAWalkWhileUnreachedPartsAreSkipped) {
  Driver d;
  using Ms = std::chrono::milliseconds;
  // Where the markers stand before anything scrolls: A's inside its button, C's above the field.
  (void)d.frame(d.whole);
  // Only the whole world has drawn a frame so far, so the kept one still meets its very first
  // frame in the first step. The places are copied, since later drawings overwrite the counters'
  // bounds.
  const Rectangle button_marker = d.whole.counters[0].bounds;
  const Rectangle field_marker = d.whole.counters[2].bounds;
  const Rectangle anchor = d.whole.counters[3].bounds;
  const Point beside{290, 295};  // within the window, off every part

  // The steps build on each other: each starts from the pointer, clock, model, theme and scroll
  // offset the one before left behind. Inserting or moving a step can change what the later ones
  // must expect.
  struct Step {
    const char* name;
    std::function<void(Driver&)> act;
    // Per part A, B, C: whether the redraw event walked it and whether its drawing was walked.
    bool walks[3][2];
    // The frame it asks for next: none, the next one, or a timed one.
    char redraw;
    // Set where the tip has to be in the picture, so that a tip which failed to open cannot let
    // its step pass.
    bool tip_shown = false;
  };
  const Step steps[] = {
      {"first frame", [](Driver&) {}, {{1, 1}, {1, 1}, {1, 1}}, 'n'},
      {"no change", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"view rebuilt around equal inputs",
       [](Driver& d) { d.change([](Model& m) { ++m.footer; }); },
       {{0, 0}, {0, 0}, {0, 0}},
       'n'},
      {"cursor moves off the parts",
       [&](Driver& d) { d.event(CursorMoved{beside}); },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"cursor still off the parts", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"cursor enters A's button",
       [&](Driver& d) { d.event(CursorMoved{centre(button_marker)}); },
       {{1, 1}, {1, 1}, {1, 1}},
       'f'},
      {"hover fade runs",
       [](Driver& d) { d.clock.advance(Ms(60)); },
       {{1, 1}, {0, 0}, {0, 0}},
       'f'},
      {"hover fade ends",
       [](Driver& d) { d.clock.advance(Ms(200)); },
       {{1, 1}, {0, 0}, {0, 0}},
       'n'},
      {"cursor rests in the button",
       [](Driver& d) { d.clock.advance(Ms(200)); },
       {{0, 0}, {0, 0}, {0, 0}},
       'n'},
      {"a panel opens under the resting cursor",
       [&](Driver& d) { d.change([&](Model& m) { m.cover = button_marker; }); },
       {{1, 1}, {0, 0}, {0, 0}},
       'f'},
      {"the fade under the panel ends",
       [](Driver& d) { d.clock.advance(Ms(400)); },
       {{1, 1}, {0, 0}, {0, 0}},
       'n'},
      {"under the panel", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"the panel closes",
       [&](Driver& d) { d.change([&](Model& m) { m.cover.reset(); }); },
       {{1, 1}, {0, 0}, {0, 0}},
       'f'},
      {"hover fade back ends",
       [](Driver& d) { d.clock.advance(Ms(400)); },
       {{1, 1}, {0, 0}, {0, 0}},
       'n'},
      {"cursor leaves the button",
       [&](Driver& d) { d.event(CursorMoved{beside}); },
       {{1, 1}, {1, 1}, {1, 1}},
       'f'},
      {"fade out ends", [](Driver& d) { d.clock.advance(Ms(400)); }, {{1, 1}, {0, 0}, {0, 0}}, 'n'},
      {"settled again", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"theme changes", [](Driver& d) { d.theme = Theme::dark(); }, {{0, 1}, {0, 1}, {0, 1}}, 'n'},
      {"same theme", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"another accent, the same text colour",
       [](Driver& d) {
         // Starts from a copy of the dark palette and keeps its name, so the theme differs from
         // the last one in the accent alone. Telling themes apart by name or by text colour would
         // miss it, and the markers would keep the old accent.
         Palette p = Theme::dark()->palette;
         p.primary = Color{0.9f, 0.2f, 0.6f, 1};
         d.theme = Theme::custom(Theme::dark()->name, p);
       },
       {{0, 1}, {0, 1}, {0, 1}},
       'n'},
      {"B's toggle starts easing",
       [](Driver& d) { d.change([](Model& m) { m.b_on = true; }); },
       {{0, 0}, {1, 1}, {0, 0}},
       'f'},
      {"toggle eases", [](Driver& d) { d.clock.advance(Ms(50)); }, {{0, 0}, {1, 1}, {0, 0}}, 'f'},
      {"toggle ends", [](Driver& d) { d.clock.advance(Ms(300)); }, {{0, 0}, {1, 1}, {0, 0}}, 'n'},
      {"toggle settled", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"A's inputs change",
       [](Driver& d) { d.change([](Model& m) { m.a = 7; }); },
       {{1, 1}, {0, 0}, {0, 0}},
       'n'},
      {"the view above pushes the parts down",
       [](Driver& d) {
         // At 7 px a character these 47 characters need 329 px, more than the window's 300, so the
         // header takes a second line and the parts move down with equal inputs.
         d.change([](Model& m) { m.header = "a header long enough to wrap onto a second line"; });
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"moved parts settle", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"other fonts",
       [](Driver& d) {
         // Each world has its own measurer, so both are rescaled. The relayout has to follow, as
         // rescaling alone moves nothing.
         for (World* w : {&d.kept, &d.whole}) {
           w->text.rescale(1.25f);
           w->ui->relayout(w->window);
         }
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"with other fonts", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"B's menu opens",
       [](Driver& d) { d.change([](Model& m) { m.b_menu = true; }); },
       {{0, 0}, {1, 1}, {0, 0}},
       'n'},
      {"cursor onto the menu",
       [](Driver& d) {
         // This is the point 210,250, inside the panel that spans 200 to 280 and 240 to 270. The
         // step after it, with the pointer at rest there, expects B alone to be walked, as the
         // panel is B's.
         d.event(CursorMoved{{kMenuArea.x + 10, kMenuArea.y + 10}});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"cursor rests on the menu", [](Driver&) {}, {{0, 0}, {1, 1}, {0, 0}}, 'n'},
      {"press on the menu",
       [](Driver& d) { d.event(ButtonPressed{MouseButton::Left}); },
       {{0, 0}, {1, 1}, {0, 0}},
       'n'},
      {"B's menu closes",
       [&](Driver& d) {
         // The menu is closed before the pointer moves away, so the move meets a view that has no
         // panel left.
         d.change([](Model& m) { m.b_menu = false; });
         d.event(CursorMoved{beside});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"tip opens over A",
       [&](Driver& d) {
         // The short header brings the anchor and the parts back to the places taken at the start.
         // The aim at the anchor below and the later aims at the markers depend on it.
         d.change([](Model& m) { m.header = "Kept"; });
         d.event(CursorMoved{centre(anchor)});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n',
       true},
      {"tip stays over A", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n', true},
      {"tip closes",
       [&](Driver& d) { d.event(CursorMoved{beside}); },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"press in A's button",
       [&](Driver& d) {
         // Press and release fall on the same spot inside the button, and the message they publish
         // rebuilds both worlds with `a` at 8. The pointer then leaves and 400 ms pass, longer
         // than the fade, so the frame finds everything settled and asks for no other.
         d.event(CursorMoved{centre(button_marker)});
         d.event(ButtonPressed{MouseButton::Left});
         d.event(ButtonReleased{MouseButton::Left});
         d.event(CursorMoved{beside});
         d.clock.advance(Ms(400));
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"after the press", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"a key reaches every part",
       [](Driver& d) {
         d.event(KeyPressed{Key::named(NamedKey::Tab), {}, ""});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"the field takes the focus",
       [&](Driver& d) {
         // C's marker is the first child of its column and the field follows without spacing, so 8
         // px below the marker's bottom edge lies in the field. The pointer leaves again before
         // the frame, which shows that the timed redraw comes from the focus and not from
         // hovering.
         d.event(CursorMoved{{field_marker.x + 4, field_marker.bottom() + 8}});
         d.event(ButtonPressed{MouseButton::Left});
         d.event(ButtonReleased{MouseButton::Left});
         d.event(CursorMoved{beside});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       't'},
      {"caret blinks", [](Driver& d) { d.clock.advance(Ms(600)); }, {{0, 0}, {0, 0}, {1, 1}}, 't'},
      {"caret blinks back",
       [](Driver& d) { d.clock.advance(Ms(500)); },
       {{0, 0}, {0, 0}, {1, 1}},
       't'},
      {"the field lets go",
       [&](Driver& d) {
         // A press away from the field takes its focus, and with the caret gone the frame asks for
         // no timed redraw any more.
         d.event(CursorMoved{beside});
         d.event(ButtonPressed{MouseButton::Left});
         d.event(ButtonReleased{MouseButton::Left});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"no caret", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"scroll",
       [&](Driver& d) {
         // The wheel only reaches the scroller while the pointer is over it, and the centre of A's
         // marker is. This also lights the button, hence the 400 ms for its fade to run out after
         // the pointer has left. The offset stays for all steps that follow.
         d.event(CursorMoved{centre(button_marker)});
         d.event(WheelScrolled{WheelScrolled::Unit::Pixels, 0, -30});
         d.event(CursorMoved{beside});
         d.clock.advance(Ms(400));
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"scrolled and still", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"window resized",
       [](Driver& d) {
         // Narrower and taller at once. The pointer stays at 290,295, which is now beyond the
         // right edge and still off every part.
         d.resize({280, 320});
       },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"resized and still", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
      {"cursor leaves the window",
       [](Driver& d) { d.event(CursorLeft{}); },
       {{1, 1}, {1, 1}, {1, 1}},
       'n'},
      {"no cursor", [](Driver&) {}, {{0, 0}, {0, 0}, {0, 0}}, 'n'},
  };
  // Both start empty, so in the first step every drawn area counts as changed in both worlds
  // alike.
  DisplayList kept_before, whole_before;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(d);
    // The clock stands still between the two frames, so both worlds draw the same moment of a fade
    // or a caret's blink.
    Frame kept = d.frame(d.kept);
    Frame whole = d.frame(d.whole);
    EXPECT_EQ(kept.shape, whole.shape);
    // Runs passed over as kept must hide no change the whole comparison finds.
    EXPECT_EQ(changed_areas(kept_before, kept.list), changed_areas(whole_before, whole.list));
    EXPECT_TRUE(whole.list.kept_runs().empty());
    std::size_t appended = 0;
    for (int p = 0; p < 3; ++p)
      appended += step.walks[p][1] ? 0 : 1;
    // Each part whose drawing was not walked must have come in as a kept run. With {1, 1}, {0, 0},
    // {0, 0} that is two, and the count is a lower bound.
    EXPECT_GE(kept.list.kept_runs().size(), appended);
    EXPECT_EQ(kept.outcome.redraw, whole.outcome.redraw);
    EXPECT_EQ(kept.outcome.redraw.is_none()         ? 'n'
              : kept.outcome.redraw.is_next_frame() ? 'f'
                                                    : 't',
              step.redraw);
    // Looks for the tip's text among the drawn items, which proves that the overlay really lies
    // over A in the steps that claim so.
    bool tip = false;
    for (const DrawItem& item : kept.list.items()) {
      const auto* run = std::get_if<TextRun>(&item.call);
      tip = tip || (run != nullptr && run->text == "a tip over the parts");
    }
    EXPECT_EQ(tip, step.tip_shown);
    EXPECT_EQ(kept.outcome.outdated, whole.outcome.outdated);
    EXPECT_EQ(kept.outcome.input_method, whole.outcome.input_method);
    EXPECT_EQ(kept.outcome.statuses, whole.outcome.statuses);
    EXPECT_EQ(kept.messages, whole.messages);
    EXPECT_TRUE(same_items(kept.list, whole.list));
    // Checks the appended items against the very tree they were recorded from, which the
    // comparison with the other world cannot do. It comes after the frame's counts were copied.
    EXPECT_TRUE(same_items(kept.list, d.walked(d.kept)));
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("part " + std::string(1, static_cast<char>('A' + p)));
      // Only whether a part was reached is fixed, not how often, so a second walk within one frame
      // does not fail here.
      EXPECT_EQ(kept.walks[p][0] > 0, step.walks[p][0]);
      EXPECT_EQ(kept.walks[p][1] > 0, step.walks[p][1]);
      // Shape and overlays are asked again just when something reached the part's widgets,
      // which the redraw walk tells: a new theme redraws nothing they read. The scroller asks
      // for no shape unless the pointer is over it.
      EXPECT_EQ(kept.asks[p][0] > 0, step.walks[p][0] && whole.asks[p][0] > 0);
      // Even A and C, which never open anything, are asked again whenever the redraw event walked
      // them.
      EXPECT_EQ(kept.asks[p][1] > 0, step.walks[p][0]);
      // The view without kept parts walks everything.
      EXPECT_GT(whole.walks[p][0], 0);
      // These guard the test itself: if the counters stopped counting, the zeroes expected of the
      // kept parts would mean nothing.
      EXPECT_GT(whole.walks[p][1], 0);
      EXPECT_GT(whole.asks[p][1], 0);
    }
    // The lists are moved away and are empty afterwards, so this has to stay behind every check
    // that reads them.
    kept_before = std::move(kept.list);
    whole_before = std::move(whole.list);
  }
  // The press reached the button inside the kept part: A was built again from 7 + 1.
  EXPECT_EQ(d.kept.model.a, 8);
}

// A draw may be given another pointer than the last event brought, or a list already moved,
// clipped or faded: what a part recorded must stand in only for a drawing under the same.
TEST(ToolkitKeptParts, DrawingUnderAnotherPointerOrStateIsWalked) {
  // Two frames without a pointer come before the table, so each part has a recorded drawing by its
  // first entry. That entry already expects reuse, though it brings a pointer: one off the parts
  // lights nothing.
  Driver d;
  (void)d.frame(d.kept);
  (void)d.frame(d.kept);
  const Rectangle marker = d.kept.counters[0].bounds;
  const Rectangle window{0, 0, 300, 300};
  // Each entry is measured against the drawing before it, so their order matters: "moved" is
  // walked because the list has a new translation, and "moved alike" is not because it repeats
  // that one.
  const struct {
    const char* name;
    Cursor cursor;
    Vector translation;
    Rectangle clip;
    float opacity;
    // Whether A's marker was drawn afresh, which is expected as soon as the pointer over it, the
    // translation, the clip or the opacity differs from the recorded drawing.
    bool walked;
    // Whether A's pointer shape was asked again: the list's state is no concern of it.
    bool shaped;
  } draws[] = {
      {"off the parts", Cursor::available({290, 295}), {}, window, 1, false, false},
      {"no pointer", Cursor::unavailable(), {}, window, 1, false, false},
      {"over A's marker", Cursor::available(centre(marker)), {}, window, 1, true, true},
      {"the same point again", Cursor::available(centre(marker)), {}, window, 1, false, false},
      {"elsewhere on the marker",
       Cursor::available({marker.x + 1, marker.y + 1}),
       {},
       window,
       1,
       true,
       true},
      {"off again", Cursor::unavailable(), {}, window, 1, true, false},  // the scroller asks none
      {"moved", Cursor::unavailable(), {3, 5}, window, 1, true, false},
      {"moved alike", Cursor::unavailable(), {3, 5}, window, 1, false, false},
      {"clipped", Cursor::unavailable(), {3, 5}, {0, 0, 300, 120}, 1, true, false},
      {"faded", Cursor::unavailable(), {3, 5}, {0, 0, 300, 120}, 0.5f, true, false},
      {"faded alike", Cursor::unavailable(), {3, 5}, {0, 0, 300, 120}, 0.5f, false, false},
      {"back on the marker, faded",
       Cursor::available(centre(marker)),
       {3, 5},
       {0, 0, 300, 120},
       0.5f,
       true,
       true},
  };
  // The state is always pushed onto the display list, while the drawing goes into `into`: the list
  // itself, or a Forwarding in front of it. The pushes are never popped, so each list serves for
  // one drawing. The pointer comes from the entry and no event announces it.
  auto draw = [&](Renderer& into, DisplayList& list, const auto& step, World& world) {
    list.push_clip(step.clip);
    list.push_translation(step.translation);
    list.push_opacity(step.opacity);
    ThemeScope scope(d.theme);
    return world.ui->draw(into, step.cursor);
  };
  for (const auto& step : draws) {
    SCOPED_TRACE(step.name);
    d.kept.counters[0].draws = d.kept.counters[0].shapes = 0;
    DisplayList kept(d.kept.window);
    const MouseCursor kept_shape = draw(kept, kept, step, d.kept);
    // Read before the comparison drawing below, which walks the same widgets and raises the same
    // counters.
    EXPECT_EQ(d.kept.counters[0].draws > 0, step.walked);
    EXPECT_EQ(d.kept.counters[0].shapes > 0, step.shaped);
    DisplayList walked(d.kept.window);
    Forwarding through(walked);
    draw(through, walked, step, d.kept);
    EXPECT_TRUE(same_items(kept, walked));
    // Of the whole world only the pointer shape is compared here; the items were already checked
    // against the walk of the kept tree.
    DisplayList whole(d.whole.window);
    EXPECT_EQ(kept_shape, draw(whole, whole, step, d.whole));
  }
}

}  // namespace
}  // namespace quellmark::toolkit
