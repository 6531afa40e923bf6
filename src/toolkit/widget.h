#pragma once

// The widget contract: widgets are rebuilt by every view pass, while their state lives in a
// persistent tree (tag, state, children) that is reconciled with each new element.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "toolkit/event.h"
#include "toolkit/layout.h"
#include "toolkit/message.h"

namespace quellmark::toolkit {

class Renderer;
class TextMeasurer;
class Widget;
class Overlay;

namespace detail {
template <class T>
inline constexpr char tag_anchor = 0;
}

// Type identity of a widget's state; a node whose tag changes is rebuilt from scratch.
class Tag {
 public:
  template <class T>
  static Tag of() {
    return Tag(&detail::tag_anchor<T>);
  }
  static Tag stateless() { return Tag(nullptr); }
  friend bool operator==(const Tag&, const Tag&) = default;

 private:
  explicit Tag(const void* id) : id_(id) {}
  const void* id_;
};

// A widget's persistent state, of the type its tag names.
class TreeState {
 public:
  TreeState() = default;
  template <class T>
  static TreeState of(T value) {
    TreeState s;
    s.box_ = std::make_unique<Box<T>>(std::move(value));
    s.tag_ = Tag::of<T>();
    return s;
  }
  bool empty() const { return box_ == nullptr; }
  template <class T>
  T* get_if() {
    return (box_ && tag_ == Tag::of<T>()) ? &static_cast<Box<T>*>(box_.get())->value : nullptr;
  }
  template <class T>
  const T* get_if() const {
    return (box_ && tag_ == Tag::of<T>()) ? &static_cast<const Box<T>*>(box_.get())->value
                                          : nullptr;
  }
  // The state of a tree the widget built itself; another type here is a programming error.
  template <class T>
  T& get() {
    T* v = get_if<T>();
    if (v == nullptr) std::abort();
    return *v;
  }
  template <class T>
  const T& get() const {
    const T* v = get_if<T>();
    if (v == nullptr) std::abort();
    return *v;
  }

 private:
  struct Base {
    virtual ~Base() = default;
  };
  template <class T>
  struct Box final : Base {
    explicit Box(T v) : value(std::move(v)) {}
    T value;
  };
  std::unique_ptr<Base> box_;
  Tag tag_ = Tag::stateless();
};

class Element;

class Tree {
 public:
  Tag tag = Tag::stateless();
  TreeState state;
  std::vector<Tree> children;

  Tree() = default;
  explicit Tree(const Element& element);

  // Keeps this tree when the element's tag matches and lets the widget reconcile it;
  // otherwise rebuilds it.
  void diff(const Element& element);
  // Children matched by position: extra trees are dropped, missing ones built.
  void diff_children(const std::vector<Element>& elements);
  // Children matched by key, so state follows its row when rows move. Each old tree is used at
  // most once, so duplicate keys take the old trees of that key in order and then fresh ones.
  void diff_children_keyed(const std::vector<std::uint64_t>& old_keys,
                           const std::vector<std::uint64_t>& new_keys,
                           const std::vector<Element>& elements);
};

struct WidgetId {
  std::string name;
  static WidgetId unique();  // ids that no view names
  friend bool operator==(const WidgetId&, const WidgetId&) = default;
};

// When the next frame should come: never, at an instant, or as soon as possible.
class RedrawRequest {
 public:
  static RedrawRequest none() { return RedrawRequest(Kind::None, {}); }
  static RedrawRequest next_frame() { return RedrawRequest(Kind::NextFrame, {}); }
  static RedrawRequest at(Instant when) { return RedrawRequest(Kind::At, when); }
  bool is_none() const { return kind_ == Kind::None; }
  bool is_next_frame() const { return kind_ == Kind::NextFrame; }
  std::optional<Instant> instant() const {
    return kind_ == Kind::At ? std::optional<Instant>(at_) : std::nullopt;
  }
  // The sooner of two requests.
  RedrawRequest sooner(const RedrawRequest& other) const;
  friend bool operator==(const RedrawRequest&, const RedrawRequest&) = default;

 private:
  enum class Kind : std::uint8_t { None, At, NextFrame };
  RedrawRequest(Kind k, Instant at) : kind_(k), at_(at) {}
  Kind kind_;
  Instant at_;
};

// What an editable widget asks of the system's input method.
struct InputMethodRequest {
  bool enabled = false;
  Rectangle caret;  // in window coordinates
  friend bool operator==(const InputMethodRequest&, const InputMethodRequest&) = default;
};

// What a widget may do while it handles an event.
class Shell {
 public:
  Shell(std::vector<AnyMessage>& messages, Instant now) : messages_(&messages), now_(now) {}

  void publish(AnyMessage message);
  void capture_event() { captured_ = true; }
  bool is_event_captured() const { return captured_; }
  EventStatus event_status() const {
    return captured_ ? EventStatus::Captured : EventStatus::Ignored;
  }
  void request_redraw() { redraw_ = redraw_.sooner(RedrawRequest::next_frame()); }
  void request_redraw_at(Instant when) { redraw_ = redraw_.sooner(RedrawRequest::at(when)); }
  const RedrawRequest& redraw_request() const { return redraw_; }
  void invalidate_layout() { layout_invalid_ = true; }
  bool is_layout_invalid() const { return layout_invalid_; }
  void invalidate_widgets() { widgets_invalid_ = true; }
  bool are_widgets_invalid() const { return widgets_invalid_; }
  void request_input_method(const InputMethodRequest& request);
  const InputMethodRequest& input_method() const { return input_method_; }
  // Moves the requested caret; a scrollable applies its offset to what its content asked for.
  void translate_input_method(Vector by) {
    input_method_.caret = input_method_.caret.translated(by);
  }
  Instant now() const { return now_; }
  // A scroller that scrolls down under the pointer keeps a plain wheel meaning "down" for the
  // scrollers around it, also once it stands at its end: a sideways one must not turn it sideways.
  void keep_wheel_vertical() { wheel_vertical_ = true; }
  bool is_wheel_kept_vertical() const { return wheel_vertical_; }

  // Takes everything a nested shell collected, its messages mapped, in the order they came.
  void merge(Shell& nested, const std::function<AnyMessage(AnyMessage)>& map);

 private:
  std::vector<AnyMessage>* messages_;
  Instant now_;
  bool captured_ = false;
  RedrawRequest redraw_ = RedrawRequest::none();
  bool layout_invalid_ = false;
  bool widgets_invalid_ = false;
  bool wheel_vertical_ = false;
  InputMethodRequest input_method_;
};

class FocusableState {
 public:
  virtual ~FocusableState() = default;
  virtual bool is_focused() const = 0;
  virtual void focus() = 0;
  virtual void unfocus() = 0;
};

class ScrollableState {
 public:
  virtual ~ScrollableState() = default;
  virtual Vector offset() const = 0;
  // Offset from the content's top left, clamped to what the content allows.
  virtual void scroll_to(Vector offset) = 0;
};

// A visit over the tree, for focus and scrolling by id and the like.
// What a control takes from the user, for operations that look for the controls of a view.
enum class ControlKind : std::uint8_t { Button, Field, Toggle, Slider };

class Operation {
 public:
  virtual ~Operation() = default;
  virtual void container(const WidgetId* id, const Rectangle& bounds) {
    (void)id;
    (void)bounds;
  }
  virtual void focusable(FocusableState& state, const WidgetId* id) {
    (void)state;
    (void)id;
  }
  virtual void scrollable(ScrollableState& state, const WidgetId* id, const Rectangle& bounds,
                          const Rectangle& content_bounds) {
    (void)state;
    (void)id;
    (void)bounds;
    (void)content_bounds;
  }
  // A widget the user presses, types into, flips or drags, where it is laid out.
  virtual void control(ControlKind kind, const Rectangle& bounds) {
    (void)kind;
    (void)bounds;
  }
};

// Content drawn above the base layer, laid out against the whole window. It borrows the widget
// tree that produced it and lives only for one pass.
class Overlay {
 public:
  virtual ~Overlay() = default;
  // The node's bounds are in window coordinates.
  virtual Node layout(TextMeasurer& text, Size window) = 0;
  virtual void draw(Renderer& renderer, Layout layout, Cursor cursor) const = 0;
  virtual void operate(Layout layout, Operation& operation) {
    (void)layout;
    (void)operation;
  }
  virtual void update(const Event& event, Layout layout, Cursor cursor, Shell& shell) {
    (void)event;
    (void)layout;
    (void)cursor;
    (void)shell;
  }
  virtual MouseCursor mouse_interaction(Layout layout, Cursor cursor) const {
    (void)layout;
    (void)cursor;
    return MouseCursor::None;
  }
  virtual bool is_over(Layout layout, Point position) const {
    return layout.bounds().contains(position);
  }
  // An overlay of this overlay's content, above it.
  virtual std::unique_ptr<Overlay> overlay(Layout layout, TextMeasurer& text) {
    (void)layout;
    (void)text;
    return nullptr;
  }
  // Stacking order among sibling overlays: higher draws above and sees events first.
  virtual float index() const { return 1.0f; }
};

class Widget {
 public:
  virtual ~Widget() = default;

  virtual LengthSize size() const = 0;
  virtual LengthSize size_hint() const { return size(); }
  virtual Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) = 0;
  virtual void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                    const Rectangle& viewport) const = 0;

  virtual Tag tag() const { return Tag::stateless(); }
  virtual TreeState state() const { return {}; }
  virtual std::vector<Tree> children() const { return {}; }
  virtual void diff(Tree& tree) const { (void)tree; }

  virtual void operate(Tree& tree, Layout layout, Operation& operation) {
    (void)tree;
    (void)layout;
    (void)operation;
  }
  virtual void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                      const Rectangle& viewport) {
    (void)tree;
    (void)event;
    (void)layout;
    (void)cursor;
    (void)shell;
    (void)viewport;
  }
  virtual MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                        const Rectangle& viewport) const {
    (void)tree;
    (void)layout;
    (void)cursor;
    (void)viewport;
    return MouseCursor::None;
  }
  // `translation` takes layout positions to window positions (scrolled ancestors); `viewport` is
  // the part of the window where the widget is visible, in window coordinates.
  virtual std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                           const Rectangle& viewport, Vector translation) {
    (void)tree;
    (void)layout;
    (void)text;
    (void)viewport;
    (void)translation;
    return nullptr;
  }
};

// An owned widget of any kind; what views return.
class Element {
 public:
  Element(std::unique_ptr<Widget> widget) : widget_(std::move(widget)) {}  // NOLINT
  template <std::derived_from<Widget> W>
  Element(W widget)  // NOLINT: building an element from a widget value reads naturally
      : widget_(std::make_unique<W>(std::move(widget))) {}

  Widget& widget() { return *widget_; }
  const Widget& widget() const { return *widget_; }

  // Every message the content publishes passes through `map`.
  Element map(std::function<AnyMessage(AnyMessage)> map) &&;

  template <class From, class F>
  Element map(F f) && {
    return std::move(*this).map(
        [f = std::move(f)](AnyMessage m) -> AnyMessage { return AnyMessage(f(m.take<From>())); });
  }

 private:
  std::unique_ptr<Widget> widget_;
};

// A list of elements from move-only arguments (an initializer list would copy).
template <class... E>
std::vector<Element> elements(E&&... e) {
  std::vector<Element> list;
  list.reserve(sizeof...(E));
  (list.emplace_back(std::forward<E>(e)), ...);
  return list;
}

// Gathers the overlays of several children into one; null when there are none.
std::unique_ptr<Overlay> overlay_of_children(std::vector<Element>& children,
                                             std::vector<Tree>& trees, Layout layout,
                                             TextMeasurer& text, const Rectangle& viewport,
                                             Vector translation);

// Stacks sibling overlays by their index.
std::unique_ptr<Overlay> group_overlays(std::vector<std::unique_ptr<Overlay>> overlays);

}  // namespace quellmark::toolkit
