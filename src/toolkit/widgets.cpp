/*
 * Implements the general-purpose widgets that arrange, wrap or layer other widgets, with little
 * drawing of their own. Each passes layout, drawing, events and overlay requests on to its
 * children, pairing child i with tree.children[i] and layout.child(i). That pairing holds only if
 * the tree was built or reconciled for the same children before layout, and the layout came from
 * the same widget. Siblings in rows and columns see events first to last, while stacked layers see
 * them from the top down; in both, a captured event stops the walk. State that must outlive a
 * view, such as keys or the last press, sits in the tree and not in the widget.
 */
#include "toolkit/widgets.h"

#include <algorithm>
#include <cmath>

#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace quellmark::toolkit {

namespace {

// Builds one fresh tree per element in the same order, which is what lets the helpers below use
// one index for both.
std::vector<Tree> trees_of(const std::vector<Element>& elements) {
  std::vector<Tree> trees;
  trees.reserve(elements.size());
  for (const auto& e : elements)
    trees.emplace_back(e);
  return trees;
}

// Needs at least as many trees and layout children as there are widgets, since neither index is
// checked.
void draw_children(const std::vector<Element>& children, const Tree& tree, Renderer& renderer,
                   Layout layout, Cursor cursor, const Rectangle& viewport) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    Layout child = layout.child(i);
    // Rows scrolled out of view cost nothing to draw.
    if (!child.bounds().intersects(viewport)) continue;
    children[i].widget().draw(tree.children[i], renderer, child, cursor, viewport);
  }
}

// The capture check follows each child, so the first child gets the event in any case and those
// after a capturing child do not see it.
void update_children(std::vector<Element>& children, Tree& tree, const Event& event, Layout layout,
                     Cursor cursor, Shell& shell, const Rectangle& viewport) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i].widget().update(tree.children[i], event, layout.child(i), cursor, shell, viewport);
    if (shell.is_event_captured()) return;
  }
}

// All children are asked and the last answer other than None wins, which matches the drawing order
// of draw_children.
MouseCursor interaction_of_children(const std::vector<Element>& children, const Tree& tree,
                                    Layout layout, Cursor cursor, const Rectangle& viewport) {
  MouseCursor found = MouseCursor::None;
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto m =
        children[i].widget().mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
    if (m != MouseCursor::None) found = m;  // later siblings are drawn above
  }
  return found;
}

void operate_children(std::vector<Element>& children, Tree& tree, Layout layout, Operation& op) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i].widget().operate(tree.children[i], layout.child(i), op);
  }
}

// CursorLeft and key events are not counted here, so Opaque lets them pass even when the pointer
// is over it.
bool is_pointer_event(const Event& event) {
  return std::holds_alternative<CursorMoved>(event) ||
         std::holds_alternative<ButtonPressed>(event) ||
         std::holds_alternative<ButtonReleased>(event) ||
         std::holds_alternative<WheelScrolled>(event);
}

}  // namespace

// --- Container

Container::Container(Element content) : content_(std::move(content)) {}

// The padding is taken off before the content is measured and added back to the result. If
// horizontal() and vertical() are both 20 and the inner size resolves to 100 by 30, the node is
// 120 by 50, with the content aligned inside the 100 by 30 area.
Node Container::layout(Tree& tree, TextMeasurer& text, const Limits& outer) {
  Limits limits = outer.width(width_).height(height_).max_width(max_width_).max_height(max_height_);
  Limits inner = limits.shrink({padding_.horizontal(), padding_.vertical()});
  // The content gets loosened limits, so it may be smaller than the container; the alignment below
  // then decides where it goes.
  Node content = content_.widget().layout(tree.children[0], text, inner.loose());
  Size size = inner.resolve(width_, height_, content.size());
  content.move_to({padding_.left, padding_.top}).align(align_x_, align_y_, size);
  return Node({size.width + padding_.horizontal(), size.height + padding_.vertical()},
              std::move(content));
}

void Container::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                     const Rectangle& viewport) const {
  Rectangle bounds = layout.bounds();
  // A style function takes precedence over the stored style and is called on every draw, so it
  // follows the current theme.
  const ContainerStyle style = style_fn_ ? style_fn_(current_theme()) : style_;
  // The quad goes out before the content, which is therefore painted over it. With neither a
  // background nor a border nothing is drawn.
  if (style.background || style.border.width > 0) {
    renderer.fill_quad(Quad{bounds, style.background.value_or(Color::transparent()), style.border});
  }
  // Declared outside the branches so that the scope lasts until the function returns and covers
  // the content's drawing.
  std::optional<TextColorScope> text_color;
  if (style.text_color) text_color.emplace(*style.text_color);
  if (clip_) {
    Rectangle clipped = bounds.intersection(viewport);
    // Leaves before push_clip, so every push that happens has its pop.
    if (clipped.width <= 0 || clipped.height <= 0) return;
    renderer.push_clip(clipped);
    // The clipped area is also the content's viewport, so children outside it can be skipped and
    // not merely clipped.
    content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, clipped);
    renderer.pop_clip();
  } else {
    content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
  }
}

std::vector<Tree> Container::children() const {
  std::vector<Tree> c;
  c.emplace_back(content_);
  return c;
}

// The tree may arrive with no child or with several, because stateless widgets share a tag. It is
// brought to exactly one, which the other methods index without checking.
void Container::diff(Tree& tree) const {
  if (tree.children.empty()) {
    tree.children.emplace_back(content_);
  } else {
    tree.children.resize(1);
    tree.children[0].diff(content_);
  }
}

void Container::operate(Tree& tree, Layout layout, Operation& operation) {
  // The id pointer refers into this widget, so an operation that needs the id after the view is
  // gone has to copy it.
  operation.container(id_ ? &*id_ : nullptr, layout.bounds());
  content_.widget().operate(tree.children[0], layout.child(0), operation);
}

void Container::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                       const Rectangle& viewport) {
  content_.widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
}

MouseCursor Container::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                         const Rectangle& viewport) const {
  return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
}

std::unique_ptr<Overlay> Container::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                            const Rectangle& viewport, Vector translation) {
  // The viewport is in window coordinates and the bounds are in layout coordinates, so the bounds
  // are translated before the two are intersected. With a translation of -50 in y, bounds at y 100
  // are compared as y 50.
  Rectangle visible =
      clip_ ? viewport.intersection(layout.bounds().translated(translation)) : viewport;
  return content_.widget().overlay(tree.children[0], layout.child(0), text, visible, translation);
}

// --- Row, column

Node Flex::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  // Children and trees go in together, since laying out a child may read or change its state.
  return flex_layout(axis_, text, limits, width_, height_, padding_, spacing_, align_, children_,
                     tree.children);
}

void Flex::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                const Rectangle& viewport) const {
  draw_children(children_, tree, renderer, layout, cursor, viewport);
}

std::vector<Tree> Flex::children() const { return trees_of(children_); }
void Flex::diff(Tree& tree) const { tree.diff_children(children_); }

void Flex::operate(Tree& tree, Layout layout, Operation& operation) {
  // The container is reported before its children, so an operation meets the outer bounds first. A
  // null id means that this widget has no name to be found by.
  operation.container(nullptr, layout.bounds());
  operate_children(children_, tree, layout, operation);
}

void Flex::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                  const Rectangle& viewport) {
  update_children(children_, tree, event, layout, cursor, shell, viewport);
}

MouseCursor Flex::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                    const Rectangle& viewport) const {
  return interaction_of_children(children_, tree, layout, cursor, viewport);
}

std::unique_ptr<Overlay> Flex::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                       const Rectangle& viewport, Vector translation) {
  return overlay_of_children(children_, tree.children, layout, text, viewport, translation);
}

// --- Keyed column

namespace {
// The keys of the view that last reconciled the tree. They describe tree.children by position and
// serve as the old keys of the next diff.
struct KeyedState {
  std::vector<std::uint64_t> keys;
};
}  // namespace

Tag KeyedColumn::tag() const { return Tag::of<KeyedState>(); }
// A fresh tree starts with the current keys, so the first diff can already match its children.
TreeState KeyedColumn::state() const { return TreeState::of(KeyedState{keys_}); }

void KeyedColumn::diff(Tree& tree) const {
  // get() aborts on another type, but Tree::diff calls the widget's diff only when the tag
  // matches. The reference stays valid below because the keyed diff changes the children and not
  // the state.
  auto& state = tree.state.get<KeyedState>();
  tree.diff_children_keyed(state.keys, keys_, children_);
  // Must come after the diff: stored earlier, the new keys would be taken for the old ones, and
  // state would stay at its position instead of following its row.
  state.keys = keys_;
}

// --- Stack

LengthSize Stack::size() const {
  // The bottom layer sets the size unless a width or height was given explicitly; the two are
  // overridden independently.
  LengthSize base = layers_.empty() ? LengthSize{} : layers_.front().widget().size();
  return {width_.value_or(base.width), height_.value_or(base.height)};
}

Node Stack::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  LengthSize sz = size();
  Limits l = limits.width(sz.width).height(sz.height);
  // Returns before layer 0 and its tree are touched, as neither exists in an empty stack.
  if (layers_.empty()) return Node(l.resolve(sz.width, sz.height, {}));
  NodeList laid_out(layers_.size());
  const std::span<Node> nodes = laid_out.edit();
  // The base layer is laid out first because the resolved size limits all the others. If it
  // resolves to 200 by 100, a layer above gets at most 200 by 100, however much room the parent
  // offered.
  nodes[0] = layers_[0].widget().layout(tree.children[0], text, l);
  Size size = l.resolve(sz.width, sz.height, nodes[0].size());
  // Upper layers fit inside the base layer's size.
  Limits upper{{0, 0}, size};
  for (std::size_t i = 1; i < layers_.size(); ++i) {
    nodes[i] = layers_[i].widget().layout(tree.children[i], text, upper);
  }
  return Node(size, std::move(laid_out));
}

void Stack::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                 const Rectangle& viewport) const {
  draw_children(layers_, tree, renderer, layout, cursor, viewport);
}

std::vector<Tree> Stack::children() const { return trees_of(layers_); }
void Stack::diff(Tree& tree) const { tree.diff_children(layers_); }

void Stack::operate(Tree& tree, Layout layout, Operation& operation) {
  operation.container(nullptr, layout.bounds());
  operate_children(layers_, tree, layout, operation);
}

void Stack::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                   const Rectangle& viewport) {
  // Runs from the top layer down, the reverse of drawing, so the layer the user sees uppermost
  // gets the first chance to capture.
  for (std::size_t i = layers_.size(); i-- > 0;) {
    Layout child = layout.child(i);
    layers_[i].widget().update(tree.children[i], event, child, cursor, shell, viewport);
    if (shell.is_event_captured()) return;
    // A layer that reacts to the pointer where it is hides it from the layers below.
    if (cursor.is_over(child.bounds()) &&
        layers_[i].widget().mouse_interaction(tree.children[i], child, cursor, viewport) !=
            MouseCursor::None) {
      // Changes only this call's copy of the cursor. Lower layers still get the event, so keys
      // reach them and a MouseArea below can notice that the pointer is gone.
      cursor = Cursor::unavailable();
    }
  }
}

MouseCursor Stack::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                     const Rectangle& viewport) const {
  for (std::size_t i = layers_.size(); i-- > 0;) {
    auto m =
        layers_[i].widget().mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
    // The first answer from the top wins. A layer returning None counts as transparent to the
    // pointer, which is why Opaque answers Idle.
    if (m != MouseCursor::None) return m;
  }
  return MouseCursor::None;
}

std::unique_ptr<Overlay> Stack::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                        const Rectangle& viewport, Vector translation) {
  if (top_overlays_only_) {
    // The topmost layer is the highest index that has a widget, a tree and a layout node; the
    // minimum keeps top - 1 valid for all three.
    const std::size_t top = std::min({layers_.size(), tree.children.size(), layout.child_count()});
    if (top == 0) return nullptr;
    // Lower layers are not asked, even when this one has no overlay to give.
    return layers_[top - 1].widget().overlay(tree.children[top - 1], layout.child(top - 1), text,
                                             viewport, translation);
  }
  return overlay_of_children(layers_, tree.children, layout, text, viewport, translation);
}

// --- Space, rules

Node Space::layout(Tree&, TextMeasurer&, const Limits& limits) {
  // There is no content to measure, so an empty size stands in for it and the lengths and limits
  // decide the result.
  return Node(limits.width(width_).height(height_).resolve(width_, height_, {}));
}

LengthSize Rule::size() const {
  // Fills the direction it runs along and is fixed to its thickness across it.
  return horizontal_ ? LengthSize{Length::fill(), Length::fixed(thickness_)}
                     : LengthSize{Length::fixed(thickness_), Length::fill()};
}

Node Rule::layout(Tree&, TextMeasurer&, const Limits& limits) {
  LengthSize s = size();
  return Node(limits.width(s.width).height(s.height).resolve(s.width, s.height, {}));
}

void Rule::draw(const Tree&, Renderer& renderer, Layout layout, Cursor, const Rectangle&) const {
  renderer.fill_quad(Quad{layout.bounds(), color_, {}});
}

// --- Wrapping row

Node WrappingRow::layout(Tree& tree, TextMeasurer& text, const Limits& outer) {
  Limits limits = outer.width(width_);
  const float max_width = limits.max.width;
  NodeList laid_out(children_.size());
  const std::span<Node> nodes = laid_out.edit();
  float x = 0, y = 0, line_height = 0, widest = 0;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Node node = children_[i].widget().layout(tree.children[i], text, limits.loose());
    float w = node.size().width;
    // The test for x > 0 keeps a child at the start of a line where it is. One wider than the
    // maximum thus gets a line to itself instead of leaving an empty line above it.
    if (x > 0 && x + w > max_width) {
      y += line_height + line_spacing_;
      x = 0;
      line_height = 0;
    }
    node.move_to({x, y});
    // Measured before the spacing is added, so the gap after the last child of a line does not
    // count as width.
    widest = std::max(widest, x + w);
    x += w + spacing_;
    line_height = std::max(line_height, node.size().height);
    nodes[i] = std::move(node);
  }
  // The last line's height is added here, since y only grows when a line is closed. With no
  // children both values are 0.
  Size size = limits.resolve(width_, Length::shrink(), {widest, y + line_height});
  return Node(size, std::move(laid_out));
}

void WrappingRow::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                       const Rectangle& viewport) const {
  draw_children(children_, tree, renderer, layout, cursor, viewport);
}
std::vector<Tree> WrappingRow::children() const { return trees_of(children_); }
void WrappingRow::diff(Tree& tree) const { tree.diff_children(children_); }
void WrappingRow::operate(Tree& tree, Layout layout, Operation& operation) {
  operation.container(nullptr, layout.bounds());
  operate_children(children_, tree, layout, operation);
}
void WrappingRow::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                         const Rectangle& viewport) {
  update_children(children_, tree, event, layout, cursor, shell, viewport);
}
MouseCursor WrappingRow::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                           const Rectangle& viewport) const {
  return interaction_of_children(children_, tree, layout, cursor, viewport);
}
std::unique_ptr<Overlay> WrappingRow::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                              const Rectangle& viewport, Vector translation) {
  return overlay_of_children(children_, tree.children, layout, text, viewport, translation);
}

// --- Responsive

std::vector<Tree> Responsive::children() const {
  // The content depends on the size offered in layout, so for now there is only an empty tree to
  // hold its place; layout reconciles it.
  std::vector<Tree> c(1);
  return c;
}

// Builds the content during layout, from the size on offer. The other methods have nothing to pass
// on until this has run once.
Node Responsive::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  Size offered = limits.max;
  // Content is reused only if it is marked stable and the offered size is the same as last time;
  // otherwise the view function runs again on every layout.
  if (!content_ || !stable_ || !(built_for_ == offered)) {
    content_.emplace(view_(offered, text));
    built_for_ = offered;
  }
  if (tree.children.empty()) tree.children.resize(1);
  // Done on each layout, also when the content is reused, because the tree may be a placeholder or
  // may still describe earlier content. It must precede the content's layout, which relies on
  // matching state.
  tree.children[0].diff(*content_);
  // The content gets the original limits, the same ones whose maximum was handed to the view
  // function.
  Node node = content_->widget().layout(tree.children[0], text, limits);
  Size size = limits.resolve(lengths_.width, lengths_.height, node.size());
  return Node(size, std::move(node));
}

void Responsive::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                      const Rectangle& viewport) const {
  if (content_)
    content_->widget().draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
}
void Responsive::operate(Tree& tree, Layout layout, Operation& operation) {
  if (content_) content_->widget().operate(tree.children[0], layout.child(0), operation);
}
void Responsive::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                        const Rectangle& viewport) {
  if (content_) {
    content_->widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
  }
}
MouseCursor Responsive::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                          const Rectangle& viewport) const {
  // Without content there is no child node or child tree to look at, so the answer is None.
  if (!content_) return MouseCursor::None;
  return content_->widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
}
std::unique_ptr<Overlay> Responsive::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                             const Rectangle& viewport, Vector translation) {
  if (!content_) return nullptr;
  return content_->widget().overlay(tree.children[0], layout.child(0), text, viewport, translation);
}

// --- Wrapper: the content is the only child, at the wrapper's own place.

Node Wrapper::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  Node content = content_.widget().layout(tree.children[0], text, limits);
  // Read before the content is moved into the node, since argument evaluation order would not
  // guarantee it in a single call.
  Size size = content.size();
  return Node(size, std::move(content));
}
void Wrapper::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                   const Rectangle& viewport) const {
  content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
}
std::vector<Tree> Wrapper::children() const {
  std::vector<Tree> c;
  c.emplace_back(content_);
  return c;
}
// Brings the tree to exactly one child, whatever count it arrives with, because the other methods
// use children[0] unchecked.
void Wrapper::diff(Tree& tree) const {
  if (tree.children.empty()) {
    tree.children.emplace_back(content_);
  } else {
    tree.children.resize(1);
    tree.children[0].diff(content_);
  }
}
void Wrapper::operate(Tree& tree, Layout layout, Operation& operation) {
  content_.widget().operate(tree.children[0], layout.child(0), operation);
}
void Wrapper::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                     const Rectangle& viewport) {
  content_.widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
}
MouseCursor Wrapper::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                       const Rectangle& viewport) const {
  return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
}
std::unique_ptr<Overlay> Wrapper::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                          const Rectangle& viewport, Vector translation) {
  return content_.widget().overlay(tree.children[0], layout.child(0), text, viewport, translation);
}

// --- Opaque

void Opaque::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                    const Rectangle& viewport) {
  // The content goes first, so its own controls react before the event is closed off to everything
  // below.
  Wrapper::update(tree, event, layout, cursor, shell, viewport);
  // Captures even when the content ignored the event; this is what ends the walk in Stack::update.
  // The event may still pass when the pointer is elsewhere.
  if (is_pointer_event(event) && cursor.is_over(layout.bounds())) shell.capture_event();
}

MouseCursor Opaque::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                      const Rectangle& viewport) const {
  auto m = Wrapper::mouse_interaction(tree, layout, cursor, viewport);
  // Idle instead of None marks the area as occupied, so a Stack neither asks the layers below for
  // a cursor shape nor lets them see the pointer.
  if (m == MouseCursor::None && cursor.is_over(layout.bounds())) return MouseCursor::Idle;
  return m;
}

// --- Mouse area

namespace {
// Kept in the tree because hovering and double clicks span several events, and the view may be
// rebuilt in between. An empty last_press_at means that no first press is waiting for its partner.
struct MouseAreaState {
  bool hovered = false;
  std::optional<Point> last_position;
  std::optional<Instant> last_press_at;
  Point last_press_position;
};
}  // namespace

Tag MouseArea::tag() const { return Tag::of<MouseAreaState>(); }
TreeState MouseArea::state() const { return TreeState::of(MouseAreaState{}); }

void MouseArea::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                       const Rectangle& viewport) {
  // The content is served first, and an event it captures goes no further: neither hover nor
  // presses are tracked for it.
  Wrapper::update(tree, event, layout, cursor, shell, viewport);
  if (shell.is_event_captured()) return;
  auto& state = tree.state.get<MouseAreaState>();
  Rectangle bounds = layout.bounds();
  const bool over = cursor.is_over(bounds);

  if (std::holds_alternative<CursorMoved>(event) || std::holds_alternative<CursorLeft>(event)) {
    // Enter and exit are published only on a change, so moving about inside the area does not
    // repeat them. On the event that enters, the enter message comes before the move message.
    if (over != state.hovered) {
      state.hovered = over;
      if (over && on_enter_) shell.publish(on_enter_());
      if (!over && on_exit_) shell.publish(on_exit_());
    }
    if (over && on_move_) {
      auto relative = cursor.position_in(bounds);
      // Positions are relative to the area, so an event that leaves the pointer at the same place
      // within it publishes nothing.
      if (relative != state.last_position) {
        state.last_position = relative;
        shell.publish(on_move_(*relative));
      }
    } else if (!over) {
      // Forgotten on leaving, so coming back at the very same point counts as a move again.
      state.last_position.reset();
    }
    return;
  }
  // Presses count only over the area. The test also makes it valid to dereference the cursor
  // position below.
  if (!over) return;
  if (const auto* press = std::get_if<ButtonPressed>(&event)) {
    if (press->button == MouseButton::Left) {
      Point at = *cursor.position();
      // The distance is checked per axis, so the second press may land anywhere in a square around
      // the first, and both limits are inclusive.
      bool double_click = state.last_press_at &&
                          shell.now() - *state.last_press_at <= kDoubleClickTime &&
                          std::abs(at.x - state.last_press_position.x) <= kDoubleClickDistance &&
                          std::abs(at.y - state.last_press_position.y) <= kDoubleClickDistance;
      // Fires for each left press, including the second of a pair: with both handlers set, a
      // double click publishes press, press, double click. Without a handler the press is not
      // captured and can reach other widgets.
      if (on_press_) {
        shell.publish(on_press_());
        shell.capture_event();
      }
      if (double_click) {
        // Of three quick presses at one spot, the second completes the pair and the third is
        // stored as a new first press.
        state.last_press_at.reset();  // a third press starts a new pair
        if (on_double_click_) {
          shell.publish(on_double_click_());
          shell.capture_event();
        }
      } else {
        // Recorded even if no handler took the press, and also when it came too late or too far
        // away for a pair, so the next press is compared with this one.
        state.last_press_at = shell.now();
        state.last_press_position = at;
      }
    } else if (press->button == MouseButton::Right && on_right_press_) {
      // Leaves the stored left press alone, so a right press between two left ones does not break
      // the pair.
      shell.publish(on_right_press_());
      shell.capture_event();
    }
  }
}

MouseCursor MouseArea::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                         const Rectangle& viewport) const {
  auto m = Wrapper::mouse_interaction(tree, layout, cursor, viewport);
  // The area's own shape is a fallback; a shape chosen by the content stays.
  if (m == MouseCursor::None && cursor.is_over(layout.bounds())) return interaction_;
  return m;
}

// --- Floating

void Floating::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                    const Rectangle& viewport) const {
  // The renderer shifts what is drawn by the offset while the layout keeps its place, so cursor
  // and viewport are shifted the other way to meet it. With an offset of 10 in x, a pointer at 110
  // is compared with the layout at 100.
  Vector back{-offset_.x, -offset_.y};
  renderer.push_translation(offset_);
  Wrapper::draw(tree, renderer, layout, cursor.translated(back), viewport.translated(back));
  // Undoes the shift, so whatever is drawn next is not moved as well.
  renderer.pop_translation();
}

void Floating::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                      const Rectangle& viewport) {
  Vector back{-offset_.x, -offset_.y};
  // Uses the same backward shift as draw, so presses land on the content where it is seen.
  Wrapper::update(tree, event, layout, cursor.translated(back), shell, viewport.translated(back));
}

MouseCursor Floating::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                        const Rectangle& viewport) const {
  Vector back{-offset_.x, -offset_.y};
  return Wrapper::mouse_interaction(tree, layout, cursor.translated(back),
                                    viewport.translated(back));
}

std::unique_ptr<Overlay> Floating::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                           const Rectangle& viewport, Vector translation) {
  // Here the offset is added forward, because translation maps layout positions to the window. The
  // viewport is already in window coordinates and stays as it is.
  return Wrapper::overlay(tree, layout, text, viewport, translation + offset_);
}

// Pulls the rectangle back from the right and bottom edges, then from the left and top. In a
// window 800 wide, one of width 200 wanted at 700 moves to 600. One of width 900 would come to
// -100 and ends at 0: the second step wins, so its left edge stays visible.
Point snap_inside(Rectangle wanted, Size window) {
  float x = std::min(wanted.x, window.width - wanted.width);
  float y = std::min(wanted.y, window.height - wanted.height);
  return {std::max(x, 0.0f), std::max(y, 0.0f)};
}

}  // namespace quellmark::toolkit
