#include "toolkit/lazy.h"

namespace quellmark::toolkit {

namespace {

struct LazyState {
  std::shared_ptr<const Lazy::Inputs> inputs;
  std::shared_ptr<Element> element;
  // The last layout and what it was made under.
  std::optional<Node> node;
  Limits limits;
  const TextMeasurer* text = nullptr;
  std::uint64_t text_generation = 0;
};

LazyState& state_of(Tree& tree) { return tree.state.get<LazyState>(); }
const LazyState& state_of(const Tree& tree) { return tree.state.get<LazyState>(); }

}  // namespace

std::shared_ptr<Element> Lazy::built() const {
  if (!fresh_) fresh_ = std::make_shared<Element>(build_(*inputs_));
  return fresh_;
}

Tag Lazy::tag() const { return Tag::of<LazyState>(); }

TreeState Lazy::state() const {
  LazyState s;
  s.inputs = inputs_;
  s.element = built();
  return TreeState::of(std::move(s));
}

std::vector<Tree> Lazy::children() const {
  std::vector<Tree> c;
  c.emplace_back(*built());
  return c;
}

void Lazy::diff(Tree& tree) const {
  LazyState& s = state_of(tree);
  if (s.inputs && s.inputs->equals(*inputs_) && !tree.children.empty()) return;
  s.inputs = inputs_;
  s.element = built();
  s.node.reset();
  tree.children.resize(1);
  tree.children[0].diff(*s.element);
}

Node Lazy::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  LazyState& s = state_of(tree);
  if (s.node && s.limits == limits && s.text == &text &&
      s.text_generation == text.generation()) {
    return *s.node;
  }
  const Limits own = limits.width(size_.width).height(size_.height);
  Node content = s.element->widget().layout(tree.children[0], text, own);
  const Size size = content.size();
  s.node = Node(size, std::move(content));
  s.limits = limits;
  s.text = &text;
  s.text_generation = text.generation();
  return *s.node;
}

void Lazy::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                const Rectangle& viewport) const {
  state_of(tree).element->widget().draw(tree.children[0], renderer, layout.child(0), cursor,
                                        viewport);
}

void Lazy::operate(Tree& tree, Layout layout, Operation& operation) {
  state_of(tree).element->widget().operate(tree.children[0], layout.child(0), operation);
}

void Lazy::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                  const Rectangle& viewport) {
  LazyState& s = state_of(tree);
  // Kept parts must still hear what their widgets ask: a layout asked for again is made again,
  // and widgets that ask to be built again are.
  std::vector<AnyMessage> published;
  Shell own(published, shell.now());
  if (shell.is_event_captured()) own.capture_event();
  s.element->widget().update(tree.children[0], event, layout.child(0), cursor, own, viewport);
  if (own.is_layout_invalid()) s.node.reset();
  if (own.are_widgets_invalid()) s.inputs.reset();
  shell.merge(own, [](AnyMessage m) { return m; });
}

MouseCursor Lazy::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                    const Rectangle& viewport) const {
  return state_of(tree).element->widget().mouse_interaction(tree.children[0], layout.child(0),
                                                            cursor, viewport);
}

std::unique_ptr<Overlay> Lazy::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                       const Rectangle& viewport, Vector translation) {
  return state_of(tree).element->widget().overlay(tree.children[0], layout.child(0), text,
                                                  viewport, translation);
}

}  // namespace quellmark::toolkit
