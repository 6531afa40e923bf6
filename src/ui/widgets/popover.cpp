#include "ui/widgets/popover.h"

#include <algorithm>

namespace quellmark::ui {

using namespace toolkit;

namespace {

bool is_escape(const Event& event) {
  const auto* key = std::get_if<KeyPressed>(&event);
  return key != nullptr && key->key.is(NamedKey::Escape);
}

bool is_pointer_event(const Event& event) {
  return std::holds_alternative<CursorMoved>(event) ||
         std::holds_alternative<ButtonPressed>(event) ||
         std::holds_alternative<ButtonReleased>(event) ||
         std::holds_alternative<WheelScrolled>(event);
}

void close(bool& open, Shell& shell) {
  open = false;
  shell.invalidate_layout();
  shell.request_redraw();
}

class PopoverOverlay final : public Overlay {
 public:
  PopoverOverlay(Element& content, Tree& tree, bool& open, Rectangle trigger, bool context_menu)
      : content_(content), tree_(tree), open_(open), trigger_(trigger), context_menu_(context_menu) {}

  Node layout(TextMeasurer& text, Size window) override {
    const Size limit = popover_limit(trigger_, window);
    Node content = content_.widget().layout(tree_, text, Limits{{0, 0}, limit});
    const Size size = content.size();
    const Point at = popover_position(trigger_, size, window);
    Node node(size, std::move(content));
    node.move_to(at);
    return node;
  }

  void draw(Renderer& renderer, Layout layout, Cursor cursor) const override {
    content_.widget().draw(tree_, renderer, layout.child(0), cursor, layout.bounds());
  }

  void operate(Layout layout, Operation& operation) override {
    content_.widget().operate(tree_, layout.child(0), operation);
  }

  void update(const Event& event, Layout layout, Cursor cursor, Shell& shell) override {
    const Rectangle bounds = layout.bounds();
    if (is_escape(event)) {
      close(open_, shell);
      shell.capture_event();
      return;
    }
    if (std::holds_alternative<WindowFocusLost>(event)) {
      close(open_, shell);
      return;
    }
    if (std::holds_alternative<ButtonPressed>(event) && !cursor.is_over(bounds)) {
      close(open_, shell);
      // A press elsewhere also acts where it landed; one on the trigger only closes, else the
      // trigger would open the panel again.
      if (!context_menu_ && cursor.is_over(trigger_)) shell.capture_event();
      return;
    }
    std::vector<AnyMessage> local;
    Shell nested(local, shell.now());
    content_.widget().update(tree_, event, layout.child(0), cursor, nested, bounds);
    const bool produced = !local.empty();
    shell.merge(nested, [](AnyMessage m) { return m; });
    if (produced) close(open_, shell);
    if (cursor.is_over(bounds) && is_pointer_event(event)) shell.capture_event();
  }

  MouseCursor mouse_interaction(Layout layout, Cursor cursor) const override {
    MouseCursor m =
        content_.widget().mouse_interaction(tree_, layout.child(0), cursor, layout.bounds());
    if (cursor.is_over(layout.bounds()) && (m == MouseCursor::None || m == MouseCursor::Idle)) {
      return MouseCursor::Idle;
    }
    return m;
  }

  float index() const override { return 1.0f; }

 private:
  Element& content_;
  Tree& tree_;
  bool& open_;
  Rectangle trigger_;
  bool context_menu_;
};

}  // namespace

Size popover_limit(Rectangle trigger, Size window) {
  const float below = std::max(window.height - trigger.bottom(), 0.0f);
  const float above = std::max(trigger.y, 0.0f);
  return {std::min(window.width, kPopoverMaxWidth),
          std::min(std::max(below, above), kPopoverMaxHeight)};
}

Point popover_position(Rectangle trigger, Size content, Size window) {
  const float below = std::max(window.height - trigger.bottom(), 0.0f);
  const float y = content.height <= below ? trigger.bottom() : std::max(trigger.y - content.height, 0.0f);
  const float x = std::min(trigger.x, std::max(window.width - content.width, 0.0f));
  return {x, y};
}

Tag Popover::tag() const { return Tag::of<PopoverState>(); }
TreeState Popover::state() const { return TreeState::of(PopoverState{key_, false}); }

std::vector<Tree> Popover::children() const {
  std::vector<Tree> c;
  c.emplace_back(trigger_);
  c.emplace_back(content_);
  return c;
}

void Popover::diff(Tree& tree) const {
  auto& state = tree.state.get<PopoverState>();
  tree.children.resize(2);
  if (state.key != key_) {
    // Another item sits here now: its panel starts closed and fresh.
    state.key = key_;
    state.open = false;
    tree.children[1] = Tree(content_);
  } else {
    tree.children[1].diff(content_);
  }
  tree.children[0].diff(trigger_);
}

Node Popover::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  return trigger_.widget().layout(tree.children[0], text, limits);
}

void Popover::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                   const Rectangle& viewport) const {
  trigger_.widget().draw(tree.children[0], renderer, layout, cursor, viewport);
}

void Popover::operate(Tree& tree, Layout layout, Operation& operation) {
  trigger_.widget().operate(tree.children[0], layout, operation);
}

void Popover::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                     const Rectangle& viewport) {
  auto& state = tree.state.get<PopoverState>();
  const bool inside = cursor.is_over(layout.bounds()) && cursor.is_over(viewport);
  auto open = [&] {
    if (state.open) return;
    state.open = true;
    shell.invalidate_layout();
    shell.request_redraw();
  };
  const auto* press = std::get_if<ButtonPressed>(&event);
  if (context_menu_) {
    if (press != nullptr && press->button == MouseButton::Right) {
      if (inside) {
        open();
        shell.capture_event();
      }
      return;
    }
    trigger_.widget().update(tree.children[0], event, layout, cursor, shell, viewport);
    return;
  }
  if (inside && press != nullptr && press->button == MouseButton::Left) {
    open();
    shell.capture_event();
  }
}

MouseCursor Popover::mouse_interaction(const Tree&, Layout layout, Cursor cursor,
                                       const Rectangle&) const {
  return cursor.is_over(layout.bounds()) ? MouseCursor::Pointer : MouseCursor::None;
}

std::unique_ptr<Overlay> Popover::overlay(Tree& tree, Layout layout, TextMeasurer&,
                                          const Rectangle& viewport, Vector translation) {
  auto& state = tree.state.get<PopoverState>();
  if (!state.open) return nullptr;
  const Rectangle trigger = layout.bounds().translated(translation);
  const Rectangle seen = trigger.intersection(viewport);
  if (seen.width <= 0 || seen.height <= 0) {
    state.open = false;  // scrolled or clipped out of sight
    return nullptr;
  }
  return std::make_unique<PopoverOverlay>(content_, tree.children[1], state.open, trigger,
                                          context_menu_);
}

}  // namespace quellmark::ui
