/*
 * Shows content larger than its view by sliding an offset under a clip, with bars for the axes
 * that overflow. Layout stores the view size, the content size and the clamped offset in a
 * ScrollState in the widget tree; drawing and input derive the bars from it on each call, so
 * layout must run first. Content keeps its own unscrolled coordinates: the offset is added to the
 * cursor and viewport going in, and subtracted from drawing, caret and overlay positions coming
 * out. An event goes to the bars, then the content, then the wheel handling, until one captures
 * it.
 */
#include "toolkit/scrollable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/theme.h"

namespace quellmark::toolkit {

namespace {

// Keeps the scroller large enough to grab: a view of 200 over content of 10000 would give a length
// of 4, which is raised to 10.
constexpr float kMinScrollerLength = 10;

// Lives in the tree, not in the widget, because the view is built anew after updates while the
// tree is carried over; an offset or a drag held in the widget would be lost with it.
struct ScrollState final : ScrollableState {
  Vector scrolled;
  // Both sizes are as of the last layout, and the offset limits and the bars are computed from
  // them.
  Size bounds;
  Size content;
  std::optional<float> grab_x;  // where along the scroller the pointer holds it
  std::optional<float> grab_y;
  std::optional<Viewport> last_reported;
  // The content was last laid out beside the vertical bar, in the width the bar leaves.
  bool beside_bar = false;

  // Never negative, which clamp() relies on, since std::clamp needs its upper bound not to be
  // below its lower one. Content of 800 in a view of 200 gives 600; content of 150 gives 0.
  Vector max_offset() const {
    return {std::max(content.width - bounds.width, 0.0f),
            std::max(content.height - bounds.height, 0.0f)};
  }
  void clamp() {
    Vector m = max_offset();
    scrolled.x = std::clamp(scrolled.x, 0.0f, m.x);
    scrolled.y = std::clamp(scrolled.y, 0.0f, m.y);
  }
  Vector offset() const override { return scrolled; }
  void scroll_to(Vector to) override {
    scrolled = to;
    clamp();
  }
};

// Rail and scroller of one axis, in window coordinates; absent when nothing needs scrolling.
struct Bar {
  Rectangle rail;
  Rectangle scroller;
};

// The scroller is to the rail as the view is to the content. With a view of 200, content of 800
// and an offset of 300, the length is 200 * 200 / 800 = 50, the travel 150, and the scroller
// starts 300 / 600 * 150 = 75 below the top.
std::optional<Bar> vertical_bar(const ScrollState& s, Rectangle bounds, float bar, float scroller,
                                float margin) {
  if (s.content.height <= s.bounds.height || bounds.height <= 0) return std::nullopt;
  Rectangle rail{bounds.right() - margin - bar, bounds.y, bar, bounds.height};
  float length = std::max(bounds.height * bounds.height / s.content.height, kMinScrollerLength);
  // The minimum length may exceed a very short view; without this cap the travel would turn
  // negative and the scroller would move backwards.
  length = std::min(length, bounds.height);
  float travel = bounds.height - length;
  float m = s.max_offset().y;
  float y = bounds.y + (m > 0 ? s.scrolled.y / m * travel : 0);
  Rectangle sc{rail.x + (bar - scroller) / 2, y, scroller, length};
  return Bar{rail, sc};
}

// Same geometry as vertical_bar() with the axes exchanged: the rail runs along the bottom edge,
// inset by the margin.
std::optional<Bar> horizontal_bar(const ScrollState& s, Rectangle bounds, float bar, float scroller,
                                  float margin) {
  if (s.content.width <= s.bounds.width || bounds.width <= 0) return std::nullopt;
  Rectangle rail{bounds.x, bounds.bottom() - margin - bar, bounds.width, bar};
  float length = std::max(bounds.width * bounds.width / s.content.width, kMinScrollerLength);
  length = std::min(length, bounds.width);
  float travel = bounds.width - length;
  float m = s.max_offset().x;
  float x = bounds.x + (m > 0 ? s.scrolled.x / m * travel : 0);
  Rectangle sc{x, rail.y + (bar - scroller) / 2, length, scroller};
  return Bar{rail, sc};
}

// Offset that puts the scroller's grab point under the pointer.
float offset_for_pointer(float pointer, float grab, float start, float extent, float length,
                         float max_offset) {
  // The inverse of the placement in the bar functions: with a travel of 150 and a maximum offset
  // of 600, a pointer at 100 holding the scroller 25 from its start gives (100 - 25) / 150 * 600 =
  // 300. A scroller that fills its rail has no travel, and the early return avoids dividing by
  // zero.
  float travel = extent - length;
  if (travel <= 0) return 0;
  return std::clamp((pointer - grab - start) / travel, 0.0f, 1.0f) * max_offset;
}

}  // namespace

ScrollbarStyle scrollbar_default(const Theme& theme) {
  const auto& b = theme.extended.background;
  return ScrollbarStyle{Color::transparent(), b.strong.color, b.strongest.color, 5};
}

// Tag and state must name the same type that layout, draw and update read back with
// get<ScrollState>().
Tag Scrollable::tag() const { return Tag::of<ScrollState>(); }
TreeState Scrollable::state() const { return TreeState::of(ScrollState{}); }

std::vector<Tree> Scrollable::children() const {
  std::vector<Tree> c;
  c.emplace_back(content_);
  return c;
}

// Keeps exactly one child, since the other methods index children[0] unchecked. Diffing the
// existing child instead of replacing it lets the content's own state outlive a rebuild.
void Scrollable::diff(Tree& tree) const {
  if (tree.children.empty()) {
    tree.children.emplace_back(content_);
  } else {
    tree.children.resize(1);
    tree.children[0].diff(content_);
  }
}

Node Scrollable::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  const float inf = std::numeric_limits<float>::infinity();
  Limits own = limits.width(width_).height(height_);
  // A scrolled axis is unbounded, so the content reports its natural length there instead of
  // squeezing into the view.
  Limits content_limits{{0, 0},
                        {horizontal() ? inf : own.max.width, vertical() ? inf : own.max.height}};
  // Content taller than the view lies beside its scrollbar, never under it. It is laid out first
  // where it lay last, so that a frame lays it out once unless it starts or stops overflowing.
  auto& state = tree.state.get<ScrollState>();
  const float gutter = bar_width_ + margin_;
  // Room for the bar is set aside only where a finite width leaves something over for the content;
  // a view that also scrolls sideways has no such width to divide.
  const bool can_gutter = vertical() && !horizontal() && std::isfinite(content_limits.max.width) &&
                          content_limits.max.width > gutter;
  // Content that would overflow once a layer over the space's bottom took its room back lies
  // beside the bar already, so the layer's coming moves nothing sideways.
  const float least_height = own.max.height - own.coverable;
  // Returns whether the content wants the bar beside it. With a width of 300 and a gutter of 12,
  // content is laid out in 288 and the gutter added back, so a view that shrinks to its content
  // still has room for both. With a maximum height of 400, of which 100 is coverable, content of
  // 350 fits but already counts as wanting the bar.
  auto lay_out = [&](bool beside, Node& content, Size& size) {
    Limits limits = content_limits;
    if (beside) limits.max.width -= gutter;
    content = content_.widget().layout(tree.children[0], text, limits);
    const Size wanted{content.size().width + (beside ? gutter : 0), content.size().height};
    size = own.resolve(width_, height_, wanted);
    return content.size().height > size.height ||
           (own.coverable > 0 && content.size().height > least_height);
  };
  bool beside = can_gutter && (keep_bar_room_ || state.beside_bar);
  Node content;
  Size size;
  const bool wants_bar = lay_out(beside, content, size);
  // The first guess was wrong, so lay out once more the other way. That second answer is not
  // followed up: content that overflows at full width yet fits when narrower, or the reverse,
  // could otherwise flip without end.
  if (can_gutter && !keep_bar_room_ && wants_bar != beside) {
    beside = wants_bar;
    lay_out(beside, content, size);
  }
  state.beside_bar = beside;
  // Both sizes have to be stored before clamp(), which takes its limits from them.
  state.bounds = size;
  state.content = content.size();
  state.clamp();  // content that shrank pulls the offset back
  return Node(size, std::move(content));
}

void Scrollable::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                      const Rectangle& viewport) const {
  const auto& state = tree.state.get<ScrollState>();
  Rectangle bounds = layout.bounds();
  Rectangle visible = bounds.intersection(viewport);
  // Returns before anything is pushed, so the clip and translation stacks stay balanced.
  if (visible.width <= 0 || visible.height <= 0) return;

  auto vbar =
      vertical() ? vertical_bar(state, bounds, bar_width_, scroller_width_, margin_) : std::nullopt;
  auto hbar = horizontal() ? horizontal_bar(state, bounds, bar_width_, scroller_width_, margin_)
                           : std::nullopt;
  bool over_bar = (vbar && cursor.is_over(vbar->rail)) || (hbar && cursor.is_over(hbar->rail));
  // Over a bar the content gets no cursor, so nothing beneath the bar looks hovered. Elsewhere a
  // pointer at y 50 with an offset of 300 reaches the content as y 350.
  Cursor content_cursor = cursor.is_over(bounds) && !over_bar ? cursor.translated(state.scrolled)
                                                              : Cursor::unavailable();

  renderer.push_clip(visible);
  renderer.push_translation({-state.scrolled.x, -state.scrolled.y});
  content_.widget().draw(tree.children[0], renderer, layout.child(0), content_cursor,
                         visible.translated(state.scrolled));
  // The bars are in window coordinates, so the translation ends before they are drawn, while the
  // clip stays on to cut them to the visible part.
  renderer.pop_translation();
  // Resolved at draw time, so a style function follows the theme of the current frame; it takes
  // precedence over the fixed style.
  const ScrollbarStyle style = style_fn_ ? style_fn_(current_theme()) : style_;
  auto draw_bar = [&](const Bar& bar, bool grabbed) {
    // A transparent rail is not painted but still takes presses, as hit tests use its rectangle
    // alone.
    if (style.rail.a > 0) renderer.fill_quad(Quad{bar.rail, style.rail, {}});
    bool active = grabbed || cursor.is_over(bar.scroller);
    renderer.fill_quad(Quad{bar.scroller, active ? style.scroller_active : style.scroller,
                            Border{Color::transparent(), 0, Radius::all(style.radius)}});
  };
  if (vbar) draw_bar(*vbar, state.grab_y.has_value());
  if (hbar) draw_bar(*hbar, state.grab_x.has_value());
  renderer.pop_clip();
}

void Scrollable::operate(Tree& tree, Layout layout, Operation& operation) {
  auto& state = tree.state.get<ScrollState>();
  Rectangle bounds = layout.bounds();
  Rectangle content = layout.child(0).bounds();
  // The operation receives the state itself and can move the offset through scroll_to(), which
  // clamps to the sizes of the last layout.
  operation.scrollable(state, id_ ? &*id_ : nullptr, bounds, content);
  content_.widget().operate(tree.children[0], layout.child(0), operation);
}

void Scrollable::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                        const Rectangle& viewport) {
  auto& state = tree.state.get<ScrollState>();
  Rectangle bounds = layout.bounds();
  Vector before = state.scrolled;

  // Measured before the event changes the offset, so a press is tested against the scroller where
  // it stood until now.
  auto vbar =
      vertical() ? vertical_bar(state, bounds, bar_width_, scroller_width_, margin_) : std::nullopt;
  auto hbar = horizontal() ? horizontal_bar(state, bounds, bar_width_, scroller_width_, margin_)
                           : std::nullopt;
  const auto pointer = cursor.position();

  // Dragging a scroller owns the pointer until the button comes up.
  if (state.grab_y || state.grab_x) {
    if (const auto* moved = std::get_if<CursorMoved>(&event)) {
      if (state.grab_y && vbar) {
        state.scrolled.y =
            offset_for_pointer(moved->position.y, *state.grab_y, bounds.y, bounds.height,
                               vbar->scroller.height, state.max_offset().y);
      }
      if (state.grab_x && hbar) {
        state.scrolled.x =
            offset_for_pointer(moved->position.x, *state.grab_x, bounds.x, bounds.width,
                               hbar->scroller.width, state.max_offset().x);
      }
      // Captured even if the bar has gone meanwhile, so the content sees no pointer moves during a
      // drag.
      shell.capture_event();
    } else if (const auto* up = std::get_if<ButtonReleased>(&event);
               up && up->button == MouseButton::Left) {
      state.grab_x.reset();
      state.grab_y.reset();
      shell.capture_event();
      // Letting go does not change the offset, so the check further down would not ask for the
      // redraw that ends the held scroller's active colour.
      shell.request_redraw();
    }
  } else if (const auto* press = std::get_if<ButtonPressed>(&event);
             press && press->button == MouseButton::Left && pointer) {
    auto grab = [&](const Bar& bar, bool along_y) {
      float p = along_y ? pointer->y : pointer->x;
      float start = along_y ? bar.scroller.y : bar.scroller.x;
      float length = along_y ? bar.scroller.height : bar.scroller.width;
      // A press on the rail beside the scroller jumps there, holding it by its middle.
      float at = bar.scroller.contains(*pointer) ? p - start : length / 2;
      (along_y ? state.grab_y : state.grab_x) = at;
      // For a scroller 50 long in a view of 200 over content of 800, a rail press at 100 is held
      // at 25, which sets the offset to 300 and centres the scroller on the pointer.
      if (along_y) {
        state.scrolled.y =
            offset_for_pointer(p, at, bounds.y, bounds.height, length, state.max_offset().y);
      } else {
        state.scrolled.x =
            offset_for_pointer(p, at, bounds.x, bounds.width, length, state.max_offset().x);
      }
      shell.capture_event();
    };
    if (vbar && vbar->rail.contains(*pointer)) {
      grab(*vbar, true);
    } else if (hbar && hbar->rail.contains(*pointer)) {
      grab(*hbar, false);
    }
  }

  // The content comes before the wheel handling below, so an inner scrollable has first claim on
  // the wheel.
  if (!shell.is_event_captured()) {
    bool over_bar = (vbar && cursor.is_over(vbar->rail)) || (hbar && cursor.is_over(hbar->rail));
    Cursor content_cursor = cursor.is_over(bounds) && !over_bar ? cursor.translated(state.scrolled)
                                                                : Cursor::unavailable();
    // A request that was enabled before the content ran belongs to another widget, and shifting it
    // by this offset would misplace its caret.
    const bool had_input_method = shell.input_method().enabled;
    content_.widget().update(tree.children[0], event, layout.child(0), content_cursor, shell,
                             bounds.intersection(viewport).translated(state.scrolled));
    // A caret in the content is shown where the content is scrolled to.
    if (!had_input_method && shell.input_method().enabled) {
      shell.translate_input_method({-state.scrolled.x, -state.scrolled.y});
    }
  }

  if (!shell.is_event_captured()) {
    if (const auto* wheel = std::get_if<WheelScrolled>(&event); wheel && cursor.is_over(bounds)) {
      float scale = wheel->unit == WheelScrolled::Unit::Lines ? kLinePixels : 1.0f;
      float dx = wheel->x * scale, dy = wheel->y * scale;
      // A plain wheel scrolls sideways here, unless a list inside that scrolls down took it.
      if (!vertical() && dx == 0 && !shell.is_wheel_kept_vertical()) std::swap(dx, dy);
      // Content that fits along the wheel's axis, or already stands at its end, leaves the
      // wheel to a scrollable around it: a wide table must not keep the page from scrolling.
      const Vector from = state.scrolled;
      // Wheel deltas run against the offset: from 300, a dy of 60 leads to 240.
      if (vertical()) state.scrolled.y -= dy;
      if (horizontal()) state.scrolled.x -= dx;
      state.clamp();
      if (state.scrolled != from) shell.capture_event();
      // Said even when the list stands at its end and has not captured the wheel; otherwise a
      // sideways scrollable around it would turn the same movement into a sideways one.
      if (vertical() && dx == 0 && state.max_offset().y > 0) shell.keep_wheel_vertical();
    }
  }

  if (state.scrolled != before) {
    shell.request_redraw();
  }
  Viewport now{state.scrolled, bounds, layout.child(0).bounds()};
  // Reports only movement made during this event; an offset pulled back by layout or set by
  // scroll_to() between events is already part of `before`.
  if (on_scroll_ && state.scrolled != before && now != state.last_reported) {
    state.last_reported = now;
    shell.publish(on_scroll_(now));
  }
}

MouseCursor Scrollable::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                          const Rectangle& viewport) const {
  const auto& state = tree.state.get<ScrollState>();
  Rectangle bounds = layout.bounds();
  // Checked first because a drag goes on when the pointer strays off the bar, and the content's
  // cursor shape must not show through then.
  if (state.grab_x || state.grab_y) return MouseCursor::Idle;
  auto vbar =
      vertical() ? vertical_bar(state, bounds, bar_width_, scroller_width_, margin_) : std::nullopt;
  auto hbar = horizontal() ? horizontal_bar(state, bounds, bar_width_, scroller_width_, margin_)
                           : std::nullopt;
  if ((vbar && cursor.is_over(vbar->rail)) || (hbar && cursor.is_over(hbar->rail))) {
    return MouseCursor::Idle;
  }
  if (!cursor.is_over(bounds)) return MouseCursor::None;
  return content_.widget().mouse_interaction(
      tree.children[0], layout.child(0), cursor.translated(state.scrolled),
      bounds.intersection(viewport).translated(state.scrolled));
}

std::unique_ptr<Overlay> Scrollable::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                             const Rectangle& viewport, Vector translation) {
  const auto& state = tree.state.get<ScrollState>();
  // The viewport here is not in content coordinates, unlike in draw, so the bounds are brought to
  // it by the translation gathered from outer widgets. The content then receives that translation
  // less this offset, which adds up correctly through nested scrollables.
  Rectangle visible = viewport.intersection(layout.bounds().translated(translation));
  return content_.widget().overlay(tree.children[0], layout.child(0), text, visible,
                                   translation - state.scrolled);
}

}  // namespace quellmark::toolkit
