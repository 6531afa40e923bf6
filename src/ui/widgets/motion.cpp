/*
 * Eases one float per layer and lets the layer's kind decide how that float shows on screen. A
 * view pass runs diff, which aims the stored animation at the new target or snaps it there. Each
 * redraw event then moves the value on in update, which asks for another frame while the motion
 * runs, and draw only reads the result. Layer objects are short-lived, so whatever must outlast a
 * view pass sits in the tree's MotionState. The on/off switch and the clock are shared by all
 * layers.
 */
#include "ui/widgets/motion.h"

#include <algorithm>
#include <cmath>

#include "toolkit/easing.h"
#include "toolkit/renderer.h"
#include "toolkit/theme.h"
#include "ui/widgets/icons.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {
bool g_animations_enabled = false;
// Not owned: a clock handed in must stay alive until another one or null replaces it.
const Clock* g_motion_clock = nullptr;
}  // namespace

bool animations_enabled() { return g_animations_enabled; }
void set_animations_enabled(bool enabled) { g_animations_enabled = enabled; }

const Clock& motion_clock() { return g_motion_clock != nullptr ? *g_motion_clock : system_clock(); }
void set_motion_clock(const Clock* clock) { g_motion_clock = clock; }

// --- MotionAnimation

MotionAnimation MotionAnimation::settled(float target, Instant now) {
  MotionAnimation a;
  a.last_tick = now;
  // Progress keeps its default of 1, so the animation is not running and advance_animation returns
  // at once.
  a.from = a.current = a.to = target;
  return a;
}

void MotionAnimation::advance_animation(Instant frame) {
  if (progress >= 1) return;
  // Frames and retargets may be stamped by different clocks, so a frame can lie before last_tick;
  // the zero step keeps elapsed from running backwards.
  const auto step = frame < last_tick ? std::chrono::nanoseconds(0) : frame - last_tick;
  last_tick = frame;
  elapsed += std::chrono::duration_cast<std::chrono::nanoseconds>(step);
  // 75 ms of 150 ms gives 0.5. A zero or negative duration skips the division and ends the motion
  // at once.
  progress = duration.count() > 0 && elapsed < duration
                 ? std::clamp(static_cast<float>(static_cast<double>(elapsed.count()) /
                                                 static_cast<double>(duration.count())),
                              0.0f, 1.0f)
                 : 1.0f;
  if (progress >= 1) {
    // Assigned rather than computed, so the motion ends exactly on its target without float
    // rounding.
    current = to;
  } else {
    // Measured from the start of the motion, not from the last value, so the frame rate does not
    // change the curve.
    current = from + (to - from) * static_cast<float>(ease_out().at(progress));
  }
}

void MotionAnimation::retarget(float target, Instant now) {
  // Compared with the destination, not the present value: diff calls this on every view pass and
  // must not restart a motion under way.
  if (to == target) return;
  // Turning back midway does not jump: at 0.6 on the way to 1, a new target of 0 eases from 0.6 to
  // 0.
  from = current;
  to = target;
  progress = 0;
  elapsed = std::chrono::nanoseconds(0);
  // Without this the idle time since the last tick would count as the first step and could finish
  // the motion in one frame.
  last_tick = now;
}

// Leaves from, elapsed and last_tick stale; nothing reads them while progress is 1, and retarget
// sets them afresh.
void MotionAnimation::snap(float target) {
  current = to = target;
  progress = 1;
}

int chevron_frame_for(float progress) {
  // The clamp keeps the result within 0 to kChevronFrames - 1, which draw relies on when it uses
  // it as an index.
  const float k = std::clamp(progress, 0.0f, 1.0f) * static_cast<float>(kChevronFrames - 1);
  return static_cast<int>(std::lround(k));
}

// --- MotionLayer

MotionLayer MotionLayer::with_cell(MotionKind kind, Element child, bool target, ProgressCell cell,
                                   std::uint8_t option) {
  MotionLayer layer(kind, std::move(child), target);
  // Copies of a cell share one box, so what draw sets here is what the child's style functions
  // read.
  layer.cell_ = std::move(cell);
  layer.option_ = option;
  return layer;
}

MotionLayer MotionLayer::drawn(MotionKind kind, Element child, bool target, std::uint8_t option) {
  MotionLayer layer(kind, std::move(child), target);
  layer.option_ = option;
  return layer;
}

MotionLayer MotionLayer::width_pair(Element child, bool target, float when_false,
                                    float when_true) {
  MotionLayer layer(MotionKind::WidthPair, std::move(child), target);
  // Index 0 is the width for a false target, 1 for a true one; size, size_hint and layout must
  // pick the same way.
  layer.widths_[0] = when_false;
  layer.widths_[1] = when_true;
  return layer;
}

MotionLayer MotionLayer::visibility(Element child, bool shown) {
  return MotionLayer(MotionKind::Visibility, std::move(child), shown);
}

MotionLayer MotionLayer::keyed(Element child, std::uint64_t key) {
  MotionLayer layer(MotionKind::Keyed, std::move(child), false);
  layer.key_ = key;
  return layer;
}

LengthSize MotionLayer::size() const {
  LengthSize s = child_.widget().size();
  if (kind_ == MotionKind::WidthPair) s.width = Length::fixed(widths_[target_ ? 1 : 0]);
  return s;
}

LengthSize MotionLayer::size_hint() const {
  LengthSize s = child_.widget().size_hint();
  if (kind_ == MotionKind::WidthPair) s.width = Length::fixed(widths_[target_ ? 1 : 0]);
  return s;
}

// All kinds share this tag, so a tree may come from a layer of another kind; diff therefore checks
// state.keyed as well as the key.
Tag MotionLayer::tag() const { return Tag::of<MotionState>(); }

TreeState MotionLayer::state() const {
  MotionState s;
  s.keyed = kind_ == MotionKind::Keyed;
  s.key = key_;
  // The hover target comes from the pointer, which starts away.
  const float start = kind_ == MotionKind::Hover ? 0.0f : target_value();
  s.animation = MotionAnimation::settled(start, motion_clock().now());
  return TreeState::of(s);
}

std::vector<Tree> MotionLayer::children() const {
  std::vector<Tree> c;
  c.emplace_back(child_);
  return c;
}

void MotionLayer::diff(Tree& tree) const {
  auto& state = tree.state.get<MotionState>();
  if (kind_ == MotionKind::Keyed) {
    if (state.keyed && state.key == key_ && !tree.children.empty()) {
      // The test above rules out an empty list, so this can only drop surplus children.
      tree.children.resize(1);
      tree.children[0].diff(child_);
    } else {
      // Another item now sits here: its widgets start from scratch.
      tree.children.clear();
      tree.children.emplace_back(child_);
      state.keyed = true;
      state.key = key_;
    }
    state.animation.snap(target_value());
    return;
  }
  if (tree.children.empty()) {
    tree.children.emplace_back(child_);
  } else {
    tree.children.resize(1);
    tree.children[0].diff(child_);
  }
  // Only update knows where the pointer is; aiming at target_ here would pull a hovered layer back
  // on every view pass.
  if (kind_ == MotionKind::Hover) return;
  if (animated() && animations_enabled()) {
    state.animation.retarget(target_value(), motion_clock().now());
  } else {
    state.animation.snap(target_value());
  }
}

Node MotionLayer::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  if (hidden()) {
    return Node(Size{}, Node(Size{}));
  }
  Limits inner = limits;
  if (kind_ == MotionKind::WidthPair) {
    // The parent's limits win: a wanted width of 220 under a maximum of 200 becomes 200.
    const float w = std::clamp(widths_[target_ ? 1 : 0], limits.min.width, limits.max.width);
    // Equal bounds leave the child no choice of width.
    inner.min.width = inner.max.width = w;
    inner.compress_width = false;
  }
  Node child = child_.widget().layout(tree.children[0], text, inner);
  const Size size = child.size();
  return Node(size, std::move(child));
}

void MotionLayer::draw_toggle(Renderer& renderer, Rectangle b, float p) const {
  const Theme& t = current_theme();
  const auto& e = t.extended;
  const bool enabled = option_ == 1;
  const Color track_off = e.background.weak.color;
  const Color track_on = enabled ? e.primary.base.color : e.background.strong.color;
  const Color knob_off = enabled ? e.secondary.base.color : e.background.weakest.color;
  const Color knob_on = enabled ? e.primary.base.text : e.background.weakest.color;
  Border track_border;
  track_border.radius = Radius::all(b.height * 0.5f);
  if (enabled) {
    // The outline of the off position fades out as the knob travels.
    const Color c = e.background.strong.color;
    // All four components shrink together with the width below: at p = 0.25 each keeps 0.75 of its
    // value.
    track_border.color = {c.r * (1 - p), c.g * (1 - p), c.b * (1 - p), c.a * (1 - p)};
    track_border.width = 1 * (1 - p);
  }
  renderer.fill_quad(Quad{b, mix(track_off, track_on, p), track_border});
  // For a 40 by 20 track d is 2 and s is 16, so the knob's left edge travels from 2 to 22 and
  // keeps a margin of 2 at both ends.
  const float d = std::round(b.height * 0.1f);
  const float s = b.height - 2 * d;
  Rectangle knob{b.x + d + (b.width - b.height) * p, b.y + d, s, s};
  renderer.fill_quad(
      Quad{knob, mix(knob_off, knob_on, p), Border{Color::transparent(), 0, Radius::all(s * 0.5f)}});
}

void MotionLayer::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                       const Rectangle& viewport) const {
  if (hidden()) return;
  const auto& state = tree.state.get<MotionState>();
  const float p = state.animation.current;
  const Layout child = layout.child(0);
  switch (kind_) {
    case MotionKind::Hover:
    case MotionKind::Selection:
    case MotionKind::Check:
      // Must come before the child is drawn, because its style reads the cell during that draw.
      if (cell_) cell_->set(p);
      child_.widget().draw(tree.children[0], renderer, child, cursor, viewport);
      // The mark goes into the child's first child, so a child without one gets no mark.
      if (kind_ == MotionKind::Check && child.child_count() > 0 && p > 0) {
        static const SvgHandle check = required_icon("icons/check.svg", "Check icon is bundled");
        Rectangle box = child.child(0).bounds();
        // Inset by 2 on each side: an 18 by 18 box holds a 14 by 14 mark.
        Rectangle mark{box.x + 2, box.y + 2, box.width - 4, box.height - 4};
        Rectangle visible = mark.intersection(viewport);
        if (visible.width > 0 && visible.height > 0) {
          renderer.push_clip(visible);
          // The raster stays opaque and the fade is an opacity, so no frame makes a new one.
          renderer.push_opacity(p);
          draw_svg(renderer, check, mark, current_theme().extended.primary.base.text);
          renderer.pop_opacity();
          renderer.pop_clip();
        }
      }
      return;
    case MotionKind::Toggle:
      // The child is not drawn here or for the chevron; it only gives the layer its size.
      draw_toggle(renderer, layout.bounds(), p);
      return;
    case MotionKind::Chevron: {
      const auto& frames = chevron_frames();
      draw_svg(renderer, frames[static_cast<std::size_t>(chevron_frame_for(p))], layout.bounds(),
               current_theme().extended.secondary.base.color);
      return;
    }
    case MotionKind::SegmentedChoice: {
      Rectangle visible = layout.bounds().intersection(viewport);
      if (visible.width <= 0 || visible.height <= 0) return;
      Rectangle clip = visible;
      // Reveals from the left: with 200 visible and p = 0.3, the first 60 are drawn.
      clip.width *= p;
      if (clip.width <= 0) return;
      renderer.push_clip(clip);
      child_.widget().draw(tree.children[0], renderer, child, cursor, clip);
      renderer.pop_clip();
      return;
    }
    case MotionKind::WidthPair:
    case MotionKind::Visibility:
    case MotionKind::Keyed:
      child_.widget().draw(tree.children[0], renderer, child, cursor, viewport);
      return;
  }
}

void MotionLayer::update(Tree& tree, const Event& event, Layout layout, Cursor cursor,
                         Shell& shell, const Rectangle& viewport) {
  if (hidden()) return;
  auto& animation = tree.state.get<MotionState>().animation;
  if (const auto* redraw = std::get_if<RedrawRequested>(&event)) {
    // Comes before any retarget below, so time up to this frame still counts towards the old
    // target.
    animation.advance_animation(redraw->at);
  }
  float target = target_value();
  if (kind_ == MotionKind::Hover) {
    // The viewport test keeps a pointer over a scrolled-off part from counting as hover.
    const bool over = cursor.is_over(layout.bounds()) && cursor.is_over(viewport);
    target = over ? 1.0f : 0.0f;
    animation.retarget(target, shell.now());
  }
  if (animations_enabled() && animated()) {
    // Each frame must ask for the next, or the motion would stall until some other event caused a
    // redraw.
    if (animation.running()) shell.request_redraw();
  } else {
    // Also ends a motion at its target when animations are switched off halfway through it.
    animation.snap(target);
  }
  child_.widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
}

void MotionLayer::operate(Tree& tree, Layout layout, Operation& operation) {
  if (hidden()) return;
  child_.widget().operate(tree.children[0], layout.child(0), operation);
}

MouseCursor MotionLayer::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                           const Rectangle& viewport) const {
  if (hidden()) return MouseCursor::None;
  return child_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
}

std::unique_ptr<Overlay> MotionLayer::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                              const Rectangle& viewport, Vector translation) {
  if (hidden()) return nullptr;
  return child_.widget().overlay(tree.children[0], layout.child(0), text, viewport, translation);
}

const MotionState* motion_state(const Tree& tree) { return tree.state.get_if<MotionState>(); }

}  // namespace quellmark::ui
