/*
 * Reconciles persistent state trees with freshly built elements, gathers what widgets ask for
 * during an event, and wraps widgets and overlays to map their messages or stack them. A Tree
 * copies its shape from an element and is later kept or rebuilt by comparing tags. A mapped widget
 * or overlay runs its content against a nested Shell, whose results are then merged into the outer
 * one. Overlays found among children are joined into one that keeps them sorted by index.
 * Children, trees and layout nodes are matched by position, so drawing and updating need the
 * layout that the same object produced.
 */
#include "toolkit/widget.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "toolkit/renderer.h"
#include "toolkit/text.h"

namespace quellmark::toolkit {

Tree::Tree(const Element& element)
    : tag(element.widget().tag()),
      state(element.widget().state()),
      children(element.widget().children()) {}

// Widgets that keep the default stateless tag share one tag, so a tree left by a different kind of
// widget can reach the widget's diff(). A widget's diff() therefore has to cope with a child count
// it did not build.
void Tree::diff(const Element& element) {
  if (tag == element.widget().tag()) {
    element.widget().diff(*this);
  } else {
    *this = Tree(element);
  }
}

void Tree::diff_children(const std::vector<Element>& elements) {
  // Dropping the surplus first keeps elements[i] in range below. Three trees and two elements
  // leave trees 0 and 1 to reconcile; two trees and three elements reconcile both and build the
  // third.
  if (children.size() > elements.size()) children.resize(elements.size());
  for (std::size_t i = 0; i < children.size(); ++i)
    children[i].diff(elements[i]);
  for (std::size_t i = children.size(); i < elements.size(); ++i)
    children.emplace_back(elements[i]);
}

void Tree::diff_children_keyed(const std::vector<std::uint64_t>& old_keys,
                               const std::vector<std::uint64_t>& new_keys,
                               const std::vector<Element>& elements) {
  // Old positions of every key, in order; a key taken once moves on to its next old tree.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_key;
  // Keys that have no tree are left out, so every stored position is a valid index into the old
  // trees.
  std::size_t known = std::min(old_keys.size(), children.size());
  // Walking backwards leaves the lowest position at the back of each list, where pop_back takes
  // it. Old keys 7, 7, 3 store {1, 0} under 7, so the first new 7 gets tree 0 and the second gets
  // tree 1.
  for (std::size_t i = known; i-- > 0;)
    by_key[old_keys[i]].push_back(i);

  // The old trees move aside because children is refilled in the new order. Those that no key
  // claims are destroyed with this vector on return.
  std::vector<Tree> old = std::move(children);
  children.clear();
  children.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // An element past the end of new_keys is looked up under key 0.
    std::uint64_t key = i < new_keys.size() ? new_keys[i] : 0;
    auto it = by_key.find(key);
    if (it != by_key.end() && !it->second.empty()) {
      Tree reused = std::move(old[it->second.back()]);
      it->second.pop_back();
      // A matching key alone does not keep the state: diff() still rebuilds the tree if the tag
      // has changed.
      reused.diff(elements[i]);
      children.push_back(std::move(reused));
    } else {
      children.emplace_back(elements[i]);
    }
  }
}

WidgetId WidgetId::unique() {
  static std::atomic<std::uint64_t> next{0};
  // The atomic counter hands every call its own number, also when several threads call at once.
  return WidgetId{"\x01unique-" + std::to_string(next.fetch_add(1))};
}

// NextFrame beats everything and None loses to everything, so the instants are compared only when
// both requests are At. An At for 5 against an At for 8 gives the one for 5.
RedrawRequest RedrawRequest::sooner(const RedrawRequest& other) const {
  if (kind_ == Kind::NextFrame || other.kind_ == Kind::None) return *this;
  if (other.kind_ == Kind::NextFrame || kind_ == Kind::None) return other;
  return at_ <= other.at_ ? *this : other;
}

void Shell::publish(AnyMessage message) {
  // An empty message is dropped, so a map function can swallow a message by returning an empty
  // one.
  if (message.has_value()) messages_->push_back(std::move(message));
}

void Shell::request_input_method(const InputMethodRequest& request) {
  // The first widget that wants the input method keeps it for this pass.
  if (!input_method_.enabled) input_method_ = request;
}

// The nested shell must collect into a different vector, since publish() appends to this shell's
// list while the nested list is being walked. The flags are combined with "or", so nothing already
// requested here is withdrawn.
void Shell::merge(Shell& nested, const std::function<AnyMessage(AnyMessage)>& map) {
  for (auto& m : *nested.messages_)
    publish(map(std::move(m)));
  nested.messages_->clear();
  captured_ = captured_ || nested.captured_;
  redraw_ = redraw_.sooner(nested.redraw_);
  layout_invalid_ = layout_invalid_ || nested.layout_invalid_;
  widgets_invalid_ = widgets_invalid_ || nested.widgets_invalid_;
  wheel_vertical_ = wheel_vertical_ || nested.wheel_vertical_;
  // Goes through the same first-come rule: a request already enabled in this shell wins over the
  // nested one.
  request_input_method(nested.input_method_);
}

namespace {

using MapFn = std::shared_ptr<const std::function<AnyMessage(AnyMessage)>>;

// An overlay is updated directly with a shell of the pass, not through the MapWidget that produced
// it, so it has to carry the mapping itself. Without this wrapper its messages would arrive
// unmapped.
class MappedOverlay final : public Overlay {
 public:
  MappedOverlay(std::unique_ptr<Overlay> inner, MapFn map)
      : inner_(std::move(inner)), map_(std::move(map)) {}
  Node layout(TextMeasurer& text, Size window) override { return inner_->layout(text, window); }
  void draw(Renderer& r, Layout l, Cursor c) const override { inner_->draw(r, l, c); }
  void operate(Layout l, Operation& op) override { inner_->operate(l, op); }
  void update(const Event& e, Layout l, Cursor c, Shell& shell) override {
    // The inner overlay writes to a list of its own, so the map touches its messages and not those
    // already published to the outer shell.
    std::vector<AnyMessage> local;
    Shell nested(local, shell.now());
    inner_->update(e, l, c, nested);
    shell.merge(nested, *map_);
  }
  MouseCursor mouse_interaction(Layout l, Cursor c) const override {
    return inner_->mouse_interaction(l, c);
  }
  bool is_over(Layout l, Point p) const override { return inner_->is_over(l, p); }
  std::unique_ptr<Overlay> overlay(Layout l, TextMeasurer& text) override {
    auto nested = inner_->overlay(l, text);
    if (!nested) return nullptr;
    // An overlay opened from this overlay needs the same mapping; it shares the function through
    // the pointer.
    return std::make_unique<MappedOverlay>(std::move(nested), map_);
  }
  float index() const override { return inner_->index(); }

 private:
  std::unique_ptr<Overlay> inner_;
  MapFn map_;
};

// Adds no layout node and no tree level. As the tag is the content's own, putting map() around an
// element between two views, or taking it away, keeps the element's state.
class MapWidget final : public Widget {
 public:
  MapWidget(Element content, MapFn map) : content_(std::move(content)), map_(std::move(map)) {}
  LengthSize size() const override { return content_.widget().size(); }
  LengthSize size_hint() const override { return content_.widget().size_hint(); }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    return content_.widget().layout(tree, text, limits);
  }
  void draw(const Tree& tree, Renderer& r, Layout l, Cursor c, const Rectangle& vp) const override {
    content_.widget().draw(tree, r, l, c, vp);
  }
  // The mapping is transparent to the tree: the content's own tag, state and children.
  Tag tag() const override { return content_.widget().tag(); }
  TreeState state() const override { return content_.widget().state(); }
  std::vector<Tree> children() const override { return content_.widget().children(); }
  void diff(Tree& tree) const override { content_.widget().diff(tree); }
  void operate(Tree& tree, Layout l, Operation& op) override {
    content_.widget().operate(tree, l, op);
  }
  void update(Tree& tree, const Event& e, Layout l, Cursor c, Shell& shell,
              const Rectangle& vp) override {
    std::vector<AnyMessage> local;
    Shell nested(local, shell.now());
    content_.widget().update(tree, e, l, c, nested, vp);
    shell.merge(nested, *map_);
  }
  MouseCursor mouse_interaction(const Tree& tree, Layout l, Cursor c,
                                const Rectangle& vp) const override {
    return content_.widget().mouse_interaction(tree, l, c, vp);
  }
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout l, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override {
    auto inner = content_.widget().overlay(tree, l, text, viewport, translation);
    if (!inner) return nullptr;
    return std::make_unique<MappedOverlay>(std::move(inner), map_);
  }

 private:
  Element content_;
  MapFn map_;
};

// Sibling overlays, each in its own window-sized space, ordered by index (stable).
class OverlayGroup final : public Overlay {
 public:
  explicit OverlayGroup(std::vector<std::unique_ptr<Overlay>> children)
      : children_(std::move(children)) {
    // Sorted once, here, so the positions used by layout, draw and update agree. Overlays A, B, C
    // with indices 2, 1, 1 end up as B, C, A, and A is drawn last, on top.
    std::stable_sort(children_.begin(), children_.end(),
                     [](const auto& a, const auto& b) { return a->index() < b->index(); });
  }
  Node layout(TextMeasurer& text, Size window) override {
    NodeList laid_out(children_.size());
    const std::span<Node> nodes = laid_out.edit();
    for (std::size_t i = 0; i < children_.size(); ++i)
      nodes[i] = children_[i]->layout(text, window);
    return Node(window, std::move(laid_out));
  }
  void draw(Renderer& r, Layout l, Cursor c) const override {
    for (std::size_t i = 0; i < children_.size(); ++i)
      children_[i]->draw(r, l.child(i), c);
  }
  void operate(Layout l, Operation& op) override {
    for (std::size_t i = 0; i < children_.size(); ++i)
      children_[i]->operate(l.child(i), op);
  }
  void update(const Event& e, Layout l, Cursor c, Shell& shell) override {
    // Topmost first; what lies under a higher overlay sees no pointer.
    for (std::size_t i = children_.size(); i-- > 0;) {
      children_[i]->update(e, l.child(i), c, shell);
      if (shell.is_event_captured()) return;
      if (c.position() && children_[i]->is_over(l.child(i), *c.position())) {
        // Only the local copy of the cursor changes. Lower overlays still receive the event, so
        // they can handle keys or drop a hover.
        c = Cursor::unavailable();
      }
    }
  }
  MouseCursor mouse_interaction(Layout l, Cursor c) const override {
    for (std::size_t i = children_.size(); i-- > 0;) {
      auto m = children_[i]->mouse_interaction(l.child(i), c);
      // None means the overlay has no say here, and the next lower one is asked.
      if (m != MouseCursor::None) return m;
    }
    return MouseCursor::None;
  }
  bool is_over(Layout l, Point p) const override {
    for (std::size_t i = 0; i < children_.size(); ++i) {
      if (children_[i]->is_over(l.child(i), p)) return true;
    }
    return false;
  }
  std::unique_ptr<Overlay> overlay(Layout l, TextMeasurer& text) override {
    std::vector<std::unique_ptr<Overlay>> nested;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      if (auto o = children_[i]->overlay(l.child(i), text)) nested.push_back(std::move(o));
    }
    return group_overlays(std::move(nested));
  }
  float index() const override {
    // A group ranks as high as its highest child, and at least 0.
    float top = 0;
    for (auto& c : children_)
      top = std::max(top, c->index());
    return top;
  }

 private:
  std::vector<std::unique_ptr<Overlay>> children_;
};

}  // namespace

Element Element::map(std::function<AnyMessage(AnyMessage)> map) && {
  // One shared function serves the widget and all overlays it produces, so making an overlay
  // copies a pointer and not the closure.
  auto shared = std::make_shared<const std::function<AnyMessage(AnyMessage)>>(std::move(map));
  return Element(std::make_unique<MapWidget>(std::move(*this), std::move(shared)));
}

std::unique_ptr<Overlay> group_overlays(std::vector<std::unique_ptr<Overlay>> overlays) {
  if (overlays.empty()) return nullptr;
  // A lone overlay is returned unwrapped, so its layout node has no group node around it.
  if (overlays.size() == 1) return std::move(overlays.front());
  return std::make_unique<OverlayGroup>(std::move(overlays));
}

std::unique_ptr<Overlay> overlay_of_children(std::vector<Element>& children,
                                             std::vector<Tree>& trees, Layout layout,
                                             TextMeasurer& text, const Rectangle& viewport,
                                             Vector translation) {
  std::vector<std::unique_ptr<Overlay>> found;
  // The shortest of the three lists bounds the search, so a tree or layout with fewer entries ends
  // it early instead of being indexed past its end.
  std::size_t n = std::min({children.size(), trees.size(), layout.child_count()});
  for (std::size_t i = 0; i < n; ++i) {
    if (auto o =
            children[i].widget().overlay(trees[i], layout.child(i), text, viewport, translation)) {
      found.push_back(std::move(o));
    }
  }
  return group_overlays(std::move(found));
}

}  // namespace quellmark::toolkit
