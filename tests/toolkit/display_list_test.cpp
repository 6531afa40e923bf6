// Frames kept as drawing lists: what they record, which window areas two frames differ in, and
// what a replay within one area draws. The last part runs a real text field through the runtime:
// its caret blinks by repainting its own rectangle alone.

#include "toolkit/display_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "support/toolkit/headless.h"
#include "toolkit/operation.h"
#include "toolkit/runtime.h"
#include "toolkit/text_input.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::describe;
using testing::RecordingRenderer;

constexpr Size kWindow{400, 300};
const Color kGrey{0.5f, 0.5f, 0.5f, 1};
const Color kBlue{0, 0, 1, 1};

Quad box(float x, float y, float w, float h, Color c = kGrey) { return Quad{{x, y, w, h}, c, {}}; }

TextRun label(std::string text, Rectangle bounds) {
  TextRun run;
  run.text = std::move(text);
  run.bounds = bounds;
  run.wrap = TextWrap::None;
  return run;
}

using Draw = std::function<void(Renderer&)>;

// DisplayList is itself a Renderer, so the same draw functions can fill a list or any other
// renderer. The window given here is what the recorded reaches are cut to.
DisplayList record(const Draw& draw, Size window = kWindow) {
  DisplayList list(window);
  draw(list);
  return list;
}

// Areas are compared as "x,y wxh" text so that a failure reads plainly. Their order is kept, so an
// expected list must name them in the order changed_areas returns them.
std::vector<std::string> described(const std::vector<Rectangle>& areas) {
  std::vector<std::string> out;
  for (const Rectangle& r : areas)
    out.push_back(describe(r));
  return out;
}

// A page: a header, a field with its text and a status line, the field inside a scrolled clip.
void page(Renderer& r, bool caret, Color status = kGrey) {
  r.fill_quad(box(0, 0, 400, 40));
  r.draw_text(label("Title", {10, 10, 100, 20}));
  // The clip is pushed before the translation, so it stays at 50 to 250 in the window while the
  // content moves up by 20: the field recorded at y 100 lies at 80.
  r.push_clip({0, 50, 400, 200});
  r.push_translation({0, -20});
  r.fill_quad(box(20, 100, 200, 30, kBlue));
  r.draw_text(label("value", {28, 105, 180, 20}));
  // In the window the caret is at 63,85 1x20. With one pixel of edge around it the reach is 62,84
  // 3x22, the area the blink cases and the replay test expect.
  if (caret) r.fill_quad(box(63, 105, 1, 20));
  r.pop_translation();
  r.pop_clip();
  r.fill_quad(box(0, 280, 400, 20, status));
}

// The clip is pushed inside the translation, so 0,0 50x50 becomes 10,20 50x50. The second quad
// lands at 110,120, beyond the clip's far corner at 60,70, and leaves no item, so the line is item
// 1.
TEST(DisplayList, RecordsCallsInWindowCoordinatesAndDropsWhatItsClipHides) {
  DisplayList list = record([](Renderer& r) {
    r.push_translation({10, 20});
    r.push_opacity(0.5f);
    r.push_clip({0, 0, 50, 50});
    r.fill_quad(box(5, 5, 10, 10));
    r.fill_quad(box(100, 100, 10, 10));  // outside the clip: never drawn
    r.pop_clip();
    r.pop_opacity();
    r.pop_translation();
    r.draw_line({0, 0}, {30, 0}, kGrey, 2);
  });
  // A fatal check, because the lines below index both items.
  ASSERT_EQ(list.items().size(), 2u);
  const DrawItem& quad = list.items()[0];
  EXPECT_EQ(quad.translation, (Vector{10, 20}));
  EXPECT_EQ(describe(quad.clip), "10,20 50x50");
  EXPECT_EQ(quad.opacity, 0.5f);
  EXPECT_EQ(describe(quad.reach), "14,24 12x12") << "one pixel of anti-aliasing around it";
  // The line's reach extends 2 px past its ends and to either side, giving -2 to 32 across and -2
  // to 2 down. The window cuts off the negative part.
  EXPECT_EQ(describe(list.items()[1].reach), "0,0 32x2") << "cut at the window's edge";
}

// Each case records two frames and compares them. Expected areas include the one pixel edge and
// are cut at the clip and window: the status line at 0,280 400x20 gives 0,279 400x21, since only
// its top edge has room to grow. The moved label joins 9 to 31 and 14 to 36 into 9 to 36, 27 px
// wide.
TEST(DisplayList, ChangedAreasAreTheReachOfTheCallsThatDiffer) {
  struct Case {
    const char* name;
    Draw before;
    Draw after;
    Size after_window;
    std::vector<std::string> areas;
  } cases[] = {
      {"the same frame again", [](Renderer& r) { page(r, false); },
       [](Renderer& r) { page(r, false); }, kWindow, {}},
      {"a caret blinks on: only its rectangle",
       [](Renderer& r) { page(r, false); }, [](Renderer& r) { page(r, true); }, kWindow,
       {"62,84 3x22"}},
      {"a caret blinks off", [](Renderer& r) { page(r, true); },
       [](Renderer& r) { page(r, false); }, kWindow, {"62,84 3x22"}},
      {"one colour changes", [](Renderer& r) { page(r, false); },
       [](Renderer& r) { page(r, false, kBlue); }, kWindow, {"0,279 400x21"}},
      {"two distant changes stay apart", [](Renderer& r) { page(r, false); },
       [](Renderer& r) { page(r, true, kBlue); }, kWindow, {"0,279 400x21", "62,84 3x22"}},
      {"a label that moves covers where it was and where it goes",
       [](Renderer& r) { r.draw_text(label("x", {10, 10, 20, 20})); },
       [](Renderer& r) { r.draw_text(label("x", {15, 10, 20, 20})); }, kWindow,
       {"9,9 27x22"}},
      {"a change under a clip is cut at the clip",
       [](Renderer& r) {
         r.push_clip({0, 0, 50, 50});
         r.fill_quad(box(40, 40, 30, 30));
         r.pop_clip();
       },
       [](Renderer& r) {
         r.push_clip({0, 0, 50, 50});
         r.fill_quad(box(40, 40, 30, 30, kBlue));
         r.pop_clip();
       },
       kWindow, {"39,39 11x11"}},
      {"a new window size changes everything", [](Renderer& r) { page(r, false); },
       [](Renderer& r) { page(r, false); }, Size{500, 300}, {"0,0 500x300"}},
      {"many scattered changes become one box",
       [](Renderer& r) {
         // Ten quads step diagonally without touching. The last ends at 275,185, so the joined box
         // with its edge is 276x186, far more than the pixels that changed. The runs test below
         // has six changed areas that still stay apart.
         for (int i = 0; i < 10; ++i)
           r.fill_quad(box(i * 30.0f, i * 20.0f, 5, 5));
       },
       [](Renderer& r) {
         for (int i = 0; i < 10; ++i)
           r.fill_quad(box(i * 30.0f, i * 20.0f, 5, 5, kBlue));
       },
       kWindow, {"0,0 276x186"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplayList before = record(c.before);
    const DisplayList after = record(c.after, c.after_window);
    EXPECT_EQ(described(changed_areas(before, after)), c.areas);
  }
}

// A piece of a frame: `count` quads in a row at `row`, as a kept part recorded them under
// `serial` (0: drawn afresh). One serial always stands for the same quads.
struct Piece {
  std::uint64_t serial;
  float row;
  int count;
  Color color;
};

// Builds the same frame with or without run marks, so a comparison that uses serials can be
// checked against one that sees only plain calls.
DisplayList pieces(const std::vector<Piece>& frame, bool with_runs) {
  DisplayList list(kWindow);
  for (const Piece& p : frame) {
    DisplayList drawn(kWindow);
    // Quads are 10 px wide and 20 px apart. Even with their edges (9 to 21, then 29 to 41) they do
    // not touch, so each changed quad counts as an area of its own.
    for (int i = 0; i < p.count; ++i)
      drawn.fill_quad(box(10.0f + 20 * i, p.row, 10, 10, p.color));
    if (with_runs && p.serial != 0) {
      // The temporary list ends with this round of the loop, so the frame must hold the items
      // itself from here on.
      list.append(drawn.items(), p.serial);
    } else {
      list.append(drawn.items());
    }
  }
  return list;
}

TEST(DisplayList, RunsOfOneRecordingArePassedOverAndHideNoChange) {
  const Piece a{1, 10, 3, kGrey}, b{2, 40, 2, kGrey}, c{3, 70, 4, kGrey};
  // Changed content gets a new serial (4 and 5 in place of 2). Reusing 2 would let the comparison
  // pass over quads that differ.
  const Piece b_blue{4, 40, 2, kBlue}, b_longer{5, 40, 3, kGrey}, loose{0, 100, 1, kBlue};
  const struct {
    const char* name;
    std::vector<Piece> before, after;
    // Trading places gives 6 because the 2 quads of b and the 4 of c change their drawing order,
    // though none of them moves. In the last case the second loose quad goes and the two of b
    // come, which makes 3.
    std::size_t areas;  // separate quads; equal calls at the same place are no change
  } cases[] = {
      {"the same runs", {a, b, c}, {a, b, c}, 0},
      {"the middle run drawn anew", {a, b, c}, {a, b_blue, c}, 2},
      {"the middle run grows", {a, b, c}, {a, b_longer, c}, 1},
      {"a call ahead of the runs", {a, b}, {loose, a, b}, 1},
      {"runs trade places", {a, b, c}, {a, c, b}, 6},
      {"a run left out", {a, b, c}, {a, c}, 2},
      {"loose calls around the runs", {loose, a, loose, c}, {loose, a, b, c}, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto kept = changed_areas(pieces(k.before, true), pieces(k.after, true));
    // Passing over runs is a shortcut and must not alter the result: the areas have to equal those
    // found by comparing all the calls, in the same order.
    EXPECT_EQ(kept, changed_areas(pieces(k.before, false), pieces(k.after, false)));
    EXPECT_EQ(kept.size(), k.areas);
  }
}

TEST(DisplayList, ARunMarkedAroundRunsReplacesThem) {
  DisplayList list(kWindow);
  list.fill_quad(box(0, 0, 5, 5));
  DisplayList inner(kWindow);
  inner.fill_quad(box(10, 10, 5, 5));
  list.append(inner.items(), 7);
  list.fill_quad(box(20, 20, 5, 5));
  // Marks everything from item 1 to the end as one run with serial 9. That covers the inner quad,
  // already in run 7, and the loose quad after it, so one run with first 1 and count 2 remains and
  // 7 is gone.
  list.mark_kept(1, 9);
  ASSERT_EQ(list.kept_runs().size(), 1u);
  EXPECT_EQ(list.kept_runs()[0].first, 1u);
  EXPECT_EQ(list.kept_runs()[0].count, 2u);
  EXPECT_EQ(list.kept_runs()[0].serial, 9u);
}

// The replay pushes clip, translation and opacity once for the neighbouring calls that share them,
// even when the translation is 0,0 and the opacity 1. The clip is the part of the area inside the
// call's own clip, and the recorded bounds are in window coordinates, so the field at y 100 shows
// as 80.
TEST(DisplayList, AReplayDrawsOnlyWhatReachesTheAreaClippedToIt) {
  const DisplayList list = record([](Renderer& r) { page(r, true); });
  RecordingRenderer caret;
  list.replay(caret, {62, 84, 3, 22});
  // The field, its text and the caret lie under the area; the header and status line do not.
  EXPECT_EQ(caret.calls, (std::vector<std::string>{
                             "clip+ 62,84 3x22", "translate+ 0,-20", "opacity+ 1",
                             "quad 20,80 200x30", "text 'value' 28,85 180x20", "quad 63,85 1x20",
                             "opacity-", "translate-", "clip-"}));
  RecordingRenderer header;
  list.replay(header, {0, 0, 50, 20});
  EXPECT_EQ(header.calls, (std::vector<std::string>{"clip+ 0,0 50x20", "translate+ 0,0",
                                                    "opacity+ 1", "quad 0,0 400x40",
                                                    "text 'Title' 10,10 100x20", "opacity-",
                                                    "translate-", "clip-"}));
}

// A focused text field through the runtime, as a window shows it: the first frame paints
// everything, each blink only the caret.
struct Blinking {
  Blinking() {
    auto app = std::make_unique<Program<int, int>>(
        [] { return std::pair<int, Task>(0, Task::none()); },
        [](int&, int) { return Task::none(); },
        [](const int&) -> Element {
          return Container(Column(elements(Text("Search"), TextInput("Find", "abc")
                                                               .id(WidgetId{"find"})
                                                               .width(Length::fixed(200))
                                                               .on_input([](std::string) {
                                                                 return 0;
                                                               }))))
              .padding(Padding::all(10));
        },
        nullptr);
    headless = std::make_unique<testing::Headless>(std::move(app), kWindow);
    headless->process();
    Runtime& runtime = headless->runtime();
    // The focus is set directly on the interface and not through an event, so the caret appears
    // only after the steps taken in focused().
    auto focus = toolkit::focus(WidgetId{"find"});
    runtime.user_interface()->operate(*focus);
  }
  // Moves the test clock by hand, so blinks fall at exact times without waiting. The clock must
  // move before process() for the runtime to see the new time. An empty duration means no time
  // passes. "no frame" keeps a frame that was not needed apart from one that changed nothing,
  // which gives an empty list.
  std::vector<std::string> next_frame(std::chrono::milliseconds later) {
    headless->clock.advance(later);
    headless->process();
    if (!headless->runtime().needs_frame()) return {"no frame"};
    return described(headless->runtime().advance_frame());
  }
  // The first frame paints the window; the field takes the focus with the next event and
  // shows it in the frame after. Gives the caret's reach in that frame.
  std::vector<std::string> focused() {
    EXPECT_EQ(next_frame({}), (std::vector<std::string>{"0,0 400x300"}));
    headless->send({CursorLeft{}});
    next_frame({});
    const auto& items = headless->runtime().shown_frame().items();
    // The caret is recognised as the first quad exactly one pixel wide, so another such quad drawn
    // earlier in this view would be taken for it.
    auto caret = std::find_if(items.begin(), items.end(), [](const DrawItem& item) {
      const auto* quad = std::get_if<Quad>(&item.call);
      return quad && quad->bounds.width == 1;
    });
    // Returned as text because a fatal assertion cannot be used in a function that returns a
    // value. The caller's comparison then fails with this wording.
    if (caret == items.end()) return {"no caret"};
    return {describe(caret->reach)};
  }
  std::unique_ptr<testing::Headless> headless;
};

TEST(DisplayList, ACaretBlinkRepaintsOnlyTheCaret) {
  Blinking field;
  const std::vector<std::string> caret = field.focused();
  // One pixel wide and a line high, with its anti-aliased edge.
  EXPECT_EQ(caret, (std::vector<std::string>{"38,33.2 3x18.2"})) << "cut at the text area";
  // focused() lets no time pass, so these steps count from the moment the caret appeared: nothing
  // at 100 ms, off at 500 ms, on again at 1000 ms. Both blinks repaint the same rectangle.
  EXPECT_EQ(field.next_frame(std::chrono::milliseconds(100)), std::vector<std::string>{"no frame"});
  EXPECT_EQ(field.next_frame(std::chrono::milliseconds(400)), caret) << "blinks off";
  EXPECT_EQ(field.next_frame(std::chrono::milliseconds(500)), caret) << "blinks on";
}

TEST(DisplayList, ACaretNeitherShowsNorBlinksWhileItsWindowLacksTheFocus) {
  Blinking field;
  const std::vector<std::string> caret = field.focused();
  // Only the window loses the focus here. The field is not focused again later, so the caret's
  // return shows that it kept its own focus meanwhile.
  field.headless->send({WindowFocusLost{}});
  EXPECT_EQ(field.next_frame({}), caret) << "the caret goes with the window's focus";
  EXPECT_EQ(field.headless->runtime().next_deadline(), std::nullopt) << "no timed frames";
  // Five seconds would cover ten blinks of 500 ms, so a timer left running would show up here as a
  // frame.
  EXPECT_EQ(field.next_frame(std::chrono::seconds(5)), std::vector<std::string>{"no frame"});
  field.headless->send({WindowFocused{}});
  EXPECT_EQ(field.next_frame({}), caret) << "and comes back with it, shown at once";
  EXPECT_NE(field.headless->runtime().next_deadline(), std::nullopt) << "blinking again";
}

}  // namespace
}  // namespace quellmark::toolkit
