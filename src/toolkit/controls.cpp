/*
 * Implements the basic controls: text, button, checkbox, toggler, slider, image and icon. Layout
 * measures a control and places its parts, drawing picks an appearance from the theme and a
 * status, and event handling publishes messages through the shell. State that must outlast one
 * event, such as a press or a drag, is kept in the tree, while the values shown belong to the
 * control and are not changed here. Drawing and event handling find parts by child index, so they
 * depend on the order in which layout and diff set them up.
 */
#include "toolkit/controls.h"

#include <algorithm>
#include <cmath>

#include "toolkit/text.h"

namespace quellmark::toolkit {

namespace {

constexpr float kDisabledAlpha = 0.5f;

bool is_left_press(const Event& event) {
  const auto* p = std::get_if<ButtonPressed>(&event);
  return p != nullptr && p->button == MouseButton::Left;
}

bool is_left_release(const Event& event) {
  const auto* r = std::get_if<ButtonReleased>(&event);
  return r != nullptr && r->button == MouseButton::Left;
}

// Hover changes alter the look, so a control that sees one asks for a frame.
void track_hover(bool& hovered, bool now, Shell& shell) {
  // Asks for a frame just when the cursor crosses the edge, not on each move within the control.
  if (hovered != now) {
    hovered = now;
    shell.request_redraw();
  }
}

// Serves to detect a change of hover. Drawing works out the hovered look from the cursor itself
// and does not read this flag.
struct HoverState {
  bool hovered = false;
};

}  // namespace

TextStyle default_text_style(float size) {
  TextStyle style;
  style.size = size;
  style.line_height = 1.3f * size;
  style.weight = kDefaultTextWeight;
  return style;
}

// --- Text

Node Text::layout(Tree&, TextMeasurer& text, const Limits& outer) {
  Limits limits = outer.width(width_).height(height_);
  // Measured against the width left after `width_` is applied, so wrapped text gets its height
  // from the width it may really use.
  TextMetrics m = text.measure(content_, style_, limits.max.width, wrap_);
  return Node(limits.resolve(width_, height_, {m.width, m.height}));
}

void Text::draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
                const Rectangle& viewport) const {
  Rectangle bounds = layout.bounds();
  if (!bounds.intersects(viewport) || content_.empty()) return;
  // A fixed colour wins, then the theme function, then the current text colour, which an enclosing
  // button sets for its content.
  std::optional<Color> color = color_;
  if (!color && color_fn_) color = color_fn_(current_theme());
  renderer.draw_text(TextRun{content_, style_, color.value_or(current_text_color()), bounds,
                             align_x_, align_y_, wrap_});
}

// --- Button

ButtonAppearance button_primary(const Theme& theme, ButtonStatus status) {
  // Pressed shares the Active look, so pressing a hovered button takes it from the strong colour
  // back to the base one.
  const auto& p = theme.extended.primary;
  ButtonAppearance a;
  a.border.radius = Radius::all(4);
  switch (status) {
    case ButtonStatus::Active:
    case ButtonStatus::Pressed:
      a.background = p.base.color;
      a.text_color = p.base.text;
      break;
    case ButtonStatus::Hovered:
      a.background = p.strong.color;
      a.text_color = p.strong.text;
      break;
    case ButtonStatus::Disabled:
      a.background = with_alpha(p.base.color, kDisabledAlpha);
      a.text_color = with_alpha(p.base.text, kDisabledAlpha);
      break;
  }
  return a;
}

// Active and Disabled leave the background unset. As the border set here has just a radius, the
// background then depends on what lies behind the button.
ButtonAppearance button_text(const Theme& theme, ButtonStatus status) {
  const auto& b = theme.extended.background;
  ButtonAppearance a;
  a.border.radius = Radius::all(4);
  a.text_color = theme.palette.text;
  switch (status) {
    case ButtonStatus::Active:
      break;
    case ButtonStatus::Hovered:
      a.background = b.weak.color;
      break;
    case ButtonStatus::Pressed:
      a.background = b.neutral.color;
      break;
    case ButtonStatus::Disabled:
      a.text_color = with_alpha(theme.palette.text, kDisabledAlpha);
      break;
  }
  return a;
}

namespace {
// `pressed` means that a left press began over the button and has not yet been ended by a release,
// a loss of focus or the button being disabled.
struct ButtonState {
  bool pressed = false;
  bool hovered = false;
};
}  // namespace

Tag Button::tag() const { return Tag::of<ButtonState>(); }
TreeState Button::state() const { return TreeState::of(ButtonState{}); }

std::vector<Tree> Button::children() const {
  std::vector<Tree> c;
  c.emplace_back(content_);
  return c;
}

// Leaves exactly one child in the tree. The other methods index `children[0]` without a check and
// rely on this.
void Button::diff(Tree& tree) const {
  if (tree.children.empty()) {
    tree.children.emplace_back(content_);
  } else {
    tree.children.resize(1);
    tree.children[0].diff(content_);
  }
}

Node Button::layout(Tree& tree, TextMeasurer& text, const Limits& outer) {
  Limits limits = outer.width(width_).height(height_);
  // The padding is taken off before the content is measured and added back to the final size.
  // Content of 40 by 20 with 8 at the left and right and 4 above and below gives a button of 56 by
  // 28, if its lengths shrink and no limit interferes.
  Limits inner = limits.shrink({padding_.horizontal(), padding_.vertical()});
  // Loosened limits let the content be smaller than the button; the alignment below then centres
  // it in the space inside the padding.
  Node content = content_.widget().layout(tree.children[0], text, inner.loose());
  Size size = inner.resolve(width_, height_, content.size());
  content.move_to({padding_.left, padding_.top}).align(Alignment::Center, Alignment::Center, size);
  return Node({size.width + padding_.horizontal(), size.height + padding_.vertical()},
              std::move(content));
}

// Disabled comes before any look at the cursor. A held button shows Pressed just while the cursor
// is over it: dragging off shows Active, and coming back shows Pressed again, because the flag in
// the state stays set.
ButtonStatus Button::status(const Tree& tree, Layout layout, Cursor cursor) const {
  if (!enabled()) return ButtonStatus::Disabled;
  bool over = cursor.is_over(layout.bounds());
  if (over && tree.state.get<ButtonState>().pressed) return ButtonStatus::Pressed;
  return over ? ButtonStatus::Hovered : ButtonStatus::Active;
}

void Button::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                  const Rectangle& viewport) const {
  Rectangle bounds = layout.bounds();
  if (!bounds.intersects(viewport)) return;
  ButtonAppearance a = style_(current_theme(), status(tree, layout, cursor));
  // The shadow goes first so that the button's own quad covers it. It takes the border's radius to
  // follow the same corners.
  if (a.shadow.color.a > 0) {
    renderer.fill_quad(Quad{bounds.translated(a.shadow.offset), a.shadow.color,
                            Border{Color::transparent(), 0, a.border.radius}});
  }
  if (a.background || a.border.width > 0) {
    renderer.fill_quad(Quad{bounds, a.background.value_or(Color::transparent()), a.border});
  }
  // Must live until the content is drawn, since text without a colour of its own asks for the
  // current one at that moment.
  TextColorScope text_color(a.text_color);
  if (clip_) {
    // The content also gets the clipped rectangle as its viewport, so parts wholly outside the
    // button can skip drawing.
    Rectangle clipped = bounds.intersection(viewport);
    renderer.push_clip(clipped);
    content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, clipped);
    renderer.pop_clip();
  } else {
    content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
  }
}

void Button::operate(Tree& tree, Layout layout, Operation& operation) {
  operation.control(ControlKind::Button, layout.bounds());
  content_.widget().operate(tree.children[0], layout.child(0), operation);
}

void Button::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                    const Rectangle& viewport) {
  // The content sees the event first. If it captures the event, the button neither starts a press
  // nor publishes, so a control nested inside can be clicked without setting off the button around
  // it.
  content_.widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
  if (shell.is_event_captured()) return;
  auto& state = tree.state.get<ButtonState>();
  const bool over = cursor.is_over(layout.bounds());
  if (std::holds_alternative<CursorMoved>(event) || std::holds_alternative<CursorLeft>(event)) {
    track_hover(state.hovered, over && enabled(), shell);
  }
  // Forgets a press when the button is disabled midway, so a release after it is enabled again
  // does not publish.
  if (!enabled()) {
    state.pressed = false;
    return;
  }
  if (is_left_press(event) && over) {
    state.pressed = true;
    shell.capture_event();
    shell.request_redraw();
  } else if (is_left_release(event) && state.pressed) {
    // A press only counts when it is also released over the button.
    state.pressed = false;
    if (over) shell.publish(on_press_());
    // Captured even when the release falls outside, because it ends a press that this button took.
    shell.capture_event();
    shell.request_redraw();
  } else if (std::holds_alternative<WindowFocusLost>(event) && state.pressed) {
    // The release may go to another window. Without this reset, a later release over the button
    // would count as a click that was never begun.
    state.pressed = false;
    shell.request_redraw();
  }
}

MouseCursor Button::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                      const Rectangle& viewport) const {
  if (!cursor.is_over(layout.bounds())) return MouseCursor::None;
  // The content's cursor takes precedence, so a nested control keeps its own shape even over a
  // disabled button.
  MouseCursor inner =
      content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
  if (inner != MouseCursor::None) return inner;
  return enabled() ? MouseCursor::Pointer : MouseCursor::None;
}

std::unique_ptr<Overlay> Button::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                         const Rectangle& viewport, Vector translation) {
  return content_.widget().overlay(tree.children[0], layout.child(0), text, viewport, translation);
}

// --- Checkbox and toggler

CheckboxAppearance checkbox_primary(const Theme& theme, ToggleStatus status, bool checked) {
  const auto& e = theme.extended;
  CheckboxAppearance a;
  a.border.width = 1;
  a.border.radius = Radius::all(4);
  switch (status) {
    case ToggleStatus::Active:
    case ToggleStatus::Hovered: {
      const Pair& on = status == ToggleStatus::Hovered ? e.primary.strong : e.primary.base;
      a.background = checked ? on.color
                             : (status == ToggleStatus::Hovered ? e.background.weak.color
                                                                : e.background.base.color);
      // Set for an unchecked box too, which does no harm: `Checkbox::draw` looks at the value
      // before it draws the mark.
      a.icon_color = on.text;
      a.border.color = checked ? on.color : e.background.strong.color;
      break;
    }
    case ToggleStatus::Disabled:
      a.background = checked ? e.background.strong.color : e.background.weaker.color;
      a.icon_color = e.background.strong.text;
      a.border.color = e.background.strong.color;
      a.text_color = with_alpha(theme.palette.text, kDisabledAlpha);
      break;
  }
  return a;
}

TogglerAppearance toggler_primary(const Theme& theme, ToggleStatus status, bool on) {
  const auto& e = theme.extended;
  TogglerAppearance a;
  if (on) {
    // Hover changes the track just while the toggler is on; switched off, it looks the same with
    // or without the cursor.
    a.background = status == ToggleStatus::Hovered ? e.primary.strong.color : e.primary.base.color;
    a.foreground = e.primary.base.text;
  } else {
    a.background = e.background.strong.color;
    a.foreground = e.background.base.color;
  }
  // Applied after the colours are chosen, so a disabled toggler still shows whether it is on or
  // off, at half strength.
  if (status == ToggleStatus::Disabled) {
    a.background = with_alpha(a.background, kDisabledAlpha);
    a.foreground = with_alpha(a.foreground, kDisabledAlpha);
    a.text_color = with_alpha(theme.palette.text, kDisabledAlpha);
  }
  return a;
}

Tag ToggleControl::tag() const { return Tag::of<HoverState>(); }
TreeState ToggleControl::state() const { return TreeState::of(HoverState{}); }

// Child 0 is the mark and child 1 the label, each centred on the taller of the two. A mark of 16
// by 16, a spacing of 8 and a label of 50 by 20 give a content size of 74 by 20, with the mark
// moved down by 2 and the label starting at 24.
Node ToggleControl::layout(Tree&, TextMeasurer& text, const Limits& outer) {
  Limits limits = outer.width(width_);
  Size mark = mark_size();
  // Stays as an empty node when there is no label, so that there are two children either way.
  Node label(Size{});
  float height = mark.height;
  float width = mark.width;
  if (!label_.empty()) {
    // Held at zero when the mark and the spacing alone use up the width, so the measurer is not
    // given a negative one.
    float room = std::max(limits.max.width - mark.width - spacing_, 0.0f);
    TextMetrics m = text.measure(label_, text_style_, room, TextWrap::Word);
    height = std::max(height, m.height);
    label = Node(Size{m.width, m.height});
    label.move_to({mark.width + spacing_, (height - m.height) / 2});
    width = mark.width + spacing_ + m.width;
  }
  Node box(mark);
  box.move_to({0, (height - mark.height) / 2});
  Size size = limits.resolve(width_, Length::shrink(), {width, height});
  NodeList children(2);
  const std::span<Node> parts = children.edit();
  parts[0] = std::move(box);
  parts[1] = std::move(label);
  return Node(size, std::move(children));
}

ToggleStatus ToggleControl::status(Layout layout, Cursor cursor) const {
  if (!enabled()) return ToggleStatus::Disabled;
  return cursor.is_over(layout.bounds()) ? ToggleStatus::Hovered : ToggleStatus::Active;
}

void ToggleControl::draw_label(Renderer& renderer, Layout layout,
                               std::optional<Color> color) const {
  if (label_.empty()) return;
  renderer.draw_text(TextRun{label_, text_style_, color.value_or(current_text_color()),
                             layout.child(1).bounds(), TextAlign::Start, TextAlign::Center,
                             TextWrap::Word});
}

void ToggleControl::update(Tree& tree, const Event& event, Layout layout, Cursor cursor,
                           Shell& shell, const Rectangle&) {
  const bool over = cursor.is_over(layout.bounds());
  if (std::holds_alternative<CursorMoved>(event) || std::holds_alternative<CursorLeft>(event)) {
    track_hover(tree.state.get<HoverState>().hovered, over && enabled(), shell);
  }
  // Acts on the press, unlike a button, which waits for the release. `value_` stays as it is: the
  // message carries the wanted value, and the look changes once the control is given it.
  if (enabled() && is_left_press(event) && over) {
    shell.publish(on_toggle_(!value_));
    shell.capture_event();
  }
}

MouseCursor ToggleControl::mouse_interaction(const Tree&, Layout layout, Cursor cursor,
                                             const Rectangle&) const {
  return enabled() && cursor.is_over(layout.bounds()) ? MouseCursor::Pointer : MouseCursor::None;
}

void Checkbox::draw(const Tree&, Renderer& renderer, Layout layout, Cursor cursor,
                    const Rectangle& viewport) const {
  if (!layout.bounds().intersects(viewport)) return;
  CheckboxAppearance a = style_(current_theme(), status(layout, cursor), value_);
  Rectangle box = layout.child(0).bounds();
  renderer.fill_quad(Quad{box, a.background, a.border});
  if (value_ && a.icon_color.a > 0) {
    // The three points are fractions of the box, so the tick scales with it. In a box of 100 by
    // 100 they lie at (24, 52), (42, 70) and (76, 32).
    const Point mark[] = {{box.x + box.width * 0.24f, box.y + box.height * 0.52f},
                          {box.x + box.width * 0.42f, box.y + box.height * 0.70f},
                          {box.x + box.width * 0.76f, box.y + box.height * 0.32f}};
    // The stroke is an eighth of the size, but at least 1.5: a size of 16 gives 2, and a size of 8
    // gives 1.5 instead of 1.
    renderer.draw_polyline(mark, a.icon_color, std::max(1.5f, size_ / 8));
  }
  draw_label(renderer, layout, a.text_color);
}

void Toggler::draw(const Tree&, Renderer& renderer, Layout layout, Cursor cursor,
                   const Rectangle& viewport) const {
  if (!layout.bounds().intersects(viewport)) return;
  TogglerAppearance a = style_(current_theme(), status(layout, cursor), value_);
  Rectangle track = layout.child(0).bounds();
  float radius = a.radius.value_or(track.height / 2);
  renderer.fill_quad(
      Quad{track, a.background,
           Border{a.background_border_color, a.background_border_width, Radius::all(radius)}});
  // The knob is a square inset by the same distance on all sides. A track of 40 by 20 with a ratio
  // of 0.1 has an inset of 2 and a knob of 16, placed 2 from the left edge when off and 22 when
  // on.
  float pad = track.height * a.padding_ratio;
  float knob = std::max(track.height - 2 * pad, 0.0f);
  float x = value_ ? track.right() - pad - knob : track.x + pad;
  // The knob's radius is the track's less the inset, which keeps the two curves parallel; it stops
  // at zero for nearly square tracks.
  renderer.fill_quad(Quad{{x, track.y + pad, knob, knob},
                          a.foreground,
                          Border{a.foreground_border_color, a.foreground_border_width,
                                 Radius::all(std::max(radius - pad, 0.0f))}});
  draw_label(renderer, layout, a.text_color);
}

// --- Slider

SliderAppearance slider_primary(const Theme& theme, ButtonStatus status) {
  const auto& e = theme.extended;
  SliderAppearance a;
  a.rail_filled = e.primary.base.color;
  a.rail_empty = e.background.strong.color;
  a.handle = status == ButtonStatus::Hovered || status == ButtonStatus::Pressed
                 ? e.primary.strong.color
                 : e.primary.base.color;
  a.handle_border = Border{e.background.base.color, 2, Radius::all(8)};
  if (status == ButtonStatus::Disabled) {
    a.rail_filled = with_alpha(a.rail_filled, kDisabledAlpha);
    a.handle = with_alpha(a.handle, kDisabledAlpha);
  }
  return a;
}

// Steps are counted from `min`, not from zero. With a range of 0 to 10 and a step of 4, a raw 10
// rounds to three steps, or 12, which is past the end and falls back to 8. A step of zero or less
// gives a continuous range.
float snap_to_step(float raw, float min, float max, float step) {
  // Written as a negation so that a NaN bound also ends here, as does an empty or reversed range,
  // before `std::clamp` is given bounds in the wrong order.
  if (!(max > min)) return min;
  float v = std::clamp(raw, min, max);
  if (step > 0) {
    v = min + std::round((v - min) / step) * step;
    // The last step may overshoot a range that is not a whole number of steps.
    if (v > max) v -= step;
  }
  // Catches the small excess that floating-point steps can leave at either end.
  return std::clamp(v, min, max);
}

namespace {
struct SliderState {
  bool dragging = false;
  bool hovered = false;
  std::optional<float> last;  // the last value published during this drag
};
}  // namespace

Tag Slider::tag() const { return Tag::of<SliderState>(); }
TreeState Slider::state() const { return TreeState::of(SliderState{}); }

Node Slider::layout(Tree&, TextMeasurer&, const Limits& limits) {
  // The height is fixed at the handle's size. Four times that is offered as the content width,
  // which matters when `width_` shrinks to its content.
  return Node(limits.width(width_)
                  .height(Length::fixed(height_))
                  .resolve(width_, Length::fixed(height_), {height_ * 4, height_}));
}

float Slider::value_at(const Rectangle& bounds, float x) const {
  // The handle's centre travels between half a handle in from either end.
  float travel = bounds.width - height_;
  // In a slider 120 wide and 20 high the centre travels 100, so an `x` 60 from the left edge gives
  // 0.5. A slider no wider than its handle has no travel and yields the minimum.
  float t = travel > 0 ? (x - bounds.x - height_ / 2) / travel : 0;
  return snap_to_step(min_ + std::clamp(t, 0.0f, 1.0f) * (max_ - min_), min_, max_, step_);
}

void Slider::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                  const Rectangle& viewport) const {
  Rectangle b = layout.bounds();
  if (!b.intersects(viewport)) return;
  const auto& state = tree.state.get<SliderState>();
  // A drag keeps the Pressed look wherever the cursor goes, because the slider follows it outside
  // its bounds.
  ButtonStatus status = state.dragging      ? ButtonStatus::Pressed
                        : cursor.is_over(b) ? ButtonStatus::Hovered
                                            : ButtonStatus::Active;
  SliderAppearance a = style_(current_theme(), status);
  // An empty range would divide by zero, so it puts the handle at the left end. A value outside
  // the range is drawn at the nearer end.
  float t = max_ > min_ ? std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f) : 0;
  // The inverse of `value_at`: both leave half a handle free at either end. If one changes, the
  // other must too, or the handle won't sit under the cursor.
  float cx = b.x + height_ / 2 + t * std::max(b.width - height_, 0.0f);
  float rail_y = b.y + (b.height - a.rail_width) / 2;
  Radius rail_radius = Radius::all(a.rail_width / 2);
  // The two halves of the rail meet at the handle's centre; the handle is drawn last and hides the
  // joint.
  renderer.fill_quad(
      Quad{{b.x, rail_y, cx - b.x, a.rail_width}, a.rail_filled, {{}, 0, rail_radius}});
  renderer.fill_quad(
      Quad{{cx, rail_y, b.right() - cx, a.rail_width}, a.rail_empty, {{}, 0, rail_radius}});
  Border handle_border = a.handle_border;
  // Replaces the radius from the style, so the handle is round at any height.
  handle_border.radius = Radius::all(height_ / 2);
  renderer.fill_quad(Quad{{cx - height_ / 2, b.y + (b.height - height_) / 2, height_, height_},
                          a.handle,
                          handle_border});
}

void Slider::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                    const Rectangle&) {
  auto& state = tree.state.get<SliderState>();
  Rectangle b = layout.bounds();
  auto change_to = [&](float x) {
    float v = value_at(b, x);
    // Compares with the last published value, since `value_` may still be the old one while a drag
    // goes on. Moves that snap to the same step therefore publish once.
    float current = state.last.value_or(value_);
    if (v != current) {
      state.last = v;
      shell.publish(on_change_(v));
    }
  };
  if (std::holds_alternative<CursorMoved>(event)) {
    track_hover(state.hovered, cursor.is_over(b), shell);
  }
  if (is_left_press(event) && cursor.is_over(b)) {
    state.dragging = true;
    // Cleared before `change_to`, so the first comparison of a drag is with the control's own
    // value. Pressing where the handle already stands publishes nothing.
    state.last.reset();
    change_to(cursor.position()->x);
    shell.capture_event();
    shell.request_redraw();
  } else if (state.dragging) {
    // Reads the position from the event and does not test the bounds, so the drag goes on outside
    // the slider; `value_at` holds the result within the range.
    if (const auto* moved = std::get_if<CursorMoved>(&event)) {
      change_to(moved->position.x);
      shell.capture_event();
    } else if (is_left_release(event)) {
      // Ends the drag wherever the button is released. The release message is optional and is
      // published even when the value did not change, after any changes from the drag.
      state.dragging = false;
      state.last.reset();
      if (on_release_) shell.publish(on_release_());
      shell.capture_event();
      shell.request_redraw();
    }
  }
}

MouseCursor Slider::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                      const Rectangle&) const {
  if (tree.state.get<SliderState>().dragging) return MouseCursor::Grabbing;
  return cursor.is_over(layout.bounds()) ? MouseCursor::Grab : MouseCursor::None;
}

// --- Image and icon

Size ImageView::natural() const {
  // A raster 200 pixels wide with a scale of 0.5 asks for a width of 100.
  return {static_cast<float>(image_.width) * scale_, static_cast<float>(image_.height) * scale_};
}

LengthSize ImageView::size() const {
  return {width_.value_or(Length::shrink()), height_.value_or(Length::shrink())};
}

Node ImageView::layout(Tree&, TextMeasurer&, const Limits& outer) {
  LengthSize s = size();
  return Node(outer.width(s.width).height(s.height).resolve(s.width, s.height, natural()));
}

void ImageView::draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
                     const Rectangle& viewport) const {
  Rectangle b = layout.bounds();
  // The zero sizes are turned away here, ahead of the divisions by the natural size.
  if (!image_.pixels || image_.width == 0 || image_.height == 0 || !b.intersects(viewport)) return;
  // Fitted inside the bounds, keeping the raster's proportions.
  Size n = natural();
  // The limit of 1 means an image is shrunk to fit but not enlarged. A natural size of 200 by 100
  // in bounds of 100 by 100 gives a factor of 0.5, so it is drawn at 100 by 50, 25 below the top.
  float fit = std::min({1.0f, b.width / n.width, b.height / n.height});
  Size drawn{n.width * fit, n.height * fit};
  Rectangle at{b.x + (b.width - drawn.width) / 2, b.y + (b.height - drawn.height) / 2, drawn.width,
               drawn.height};
  // The push and the pop test the same condition and must stay paired. A negative opacity counts
  // as 0, and one of 1 or more needs no layer.
  if (opacity_ < 1) renderer.push_opacity(std::max(opacity_, 0.0f));
  renderer.draw_image(image_, at);
  if (opacity_ < 1) renderer.pop_opacity();
}

Node IconView::layout(Tree&, TextMeasurer&, const Limits& limits) {
  return Node(limits.resolve(Length::fixed(size_), Length::fixed(size_), {size_, size_}));
}

void IconView::draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
                    const Rectangle& viewport) const {
  Rectangle b = layout.bounds();
  if (!b.intersects(viewport)) return;
  std::optional<Color> color = color_;
  if (!color && color_fn_) color = color_fn_(current_theme());
  // The icon is rasterised for the display scale but drawn at its layout size: a size of 16 at a
  // scale of 1.5 asks the cache for 24 pixels. The request is at least one pixel, even for a size
  // of zero.
  auto pixels = static_cast<std::uint32_t>(std::lround(std::max(size_ * raster_scale_, 1.0f)));
  Image image = cache_->get(name_, pixels, color.value_or(current_text_color()));
  // Returns before the opacity is pushed, so an icon without pixels leaves no push unmatched.
  if (!image.pixels) return;
  if (opacity_ < 1) renderer.push_opacity(std::max(opacity_, 0.0f));
  renderer.draw_image(image, b);
  if (opacity_ < 1) renderer.pop_opacity();
}

}  // namespace quellmark::toolkit
