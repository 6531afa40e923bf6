#pragma once

// The layout widgets: container, row, column, keyed column, stack, space, rules, wrapping row,
// responsive, opaque, mouse area and floating.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "toolkit/renderer.h"
#include "toolkit/widget.h"

namespace quellmark::toolkit {

// Builders are chained on temporaries: Container(child).padding(8).width(Length::fill()).
#define QUELLMARK_TOOLKIT_SETTER(Type, name, field, ArgType) \
  Type&& name(ArgType value)&& {                             \
    field = std::move(value);                                \
    return std::move(*this);                                 \
  }

struct Theme;

struct ContainerStyle {
  std::optional<Color> background;
  Border border;
  std::optional<Color> text_color = std::nullopt;  // for text inside without its own colour
};

// A container's look chosen at draw time from the theme in use.
using ContainerStyleFn = std::function<ContainerStyle(const Theme&)>;

class Container final : public Widget {
 public:
  explicit Container(Element content);
  QUELLMARK_TOOLKIT_SETTER(Container, id, id_, WidgetId)
  QUELLMARK_TOOLKIT_SETTER(Container, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Container, height, height_, Length)
  QUELLMARK_TOOLKIT_SETTER(Container, max_width, max_width_, float)
  QUELLMARK_TOOLKIT_SETTER(Container, max_height, max_height_, float)
  QUELLMARK_TOOLKIT_SETTER(Container, padding, padding_, Padding)
  QUELLMARK_TOOLKIT_SETTER(Container, align_x, align_x_, Alignment)
  QUELLMARK_TOOLKIT_SETTER(Container, align_y, align_y_, Alignment)
  QUELLMARK_TOOLKIT_SETTER(Container, clip, clip_, bool)
  QUELLMARK_TOOLKIT_SETTER(Container, style, style_, ContainerStyle)
  QUELLMARK_TOOLKIT_SETTER(Container, themed, style_fn_, ContainerStyleFn)
  Container&& center() && {
    align_x_ = align_y_ = Alignment::Center;
    return std::move(*this);
  }

  LengthSize size() const override { return {width_, height_}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  Element content_;
  std::optional<WidgetId> id_;
  Length width_ = Length::shrink();
  Length height_ = Length::shrink();
  float max_width_ = std::numeric_limits<float>::infinity();
  float max_height_ = std::numeric_limits<float>::infinity();
  Padding padding_;
  Alignment align_x_ = Alignment::Start;
  Alignment align_y_ = Alignment::Start;
  bool clip_ = false;
  ContainerStyle style_;
  ContainerStyleFn style_fn_;
};

// Shared by row and column: children along one axis.
class Flex : public Widget {
 public:
  LengthSize size() const override { return {width_, height_}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 protected:
  Flex(Axis axis, std::vector<Element> children) : axis_(axis), children_(std::move(children)) {}
  Axis axis_;
  std::vector<Element> children_;
  float spacing_ = 0;
  Padding padding_;
  Length width_ = Length::shrink();
  Length height_ = Length::shrink();
  Alignment align_ = Alignment::Start;
};

#define QUELLMARK_TOOLKIT_FLEX_SETTERS(Type)                     \
  QUELLMARK_TOOLKIT_SETTER(Type, spacing, spacing_, float)       \
  QUELLMARK_TOOLKIT_SETTER(Type, padding, padding_, Padding)     \
  QUELLMARK_TOOLKIT_SETTER(Type, width, width_, Length)          \
  QUELLMARK_TOOLKIT_SETTER(Type, height, height_, Length)        \
  QUELLMARK_TOOLKIT_SETTER(Type, align_items, align_, Alignment) \
  Type&& push(Element child)&& {                                 \
    children_.push_back(std::move(child));                       \
    return std::move(*this);                                     \
  }                                                              \
  /* For views that build their children in a loop. */           \
  void add(Element child) { children_.push_back(std::move(child)); }

class Row final : public Flex {
 public:
  explicit Row(std::vector<Element> children = {}) : Flex(Axis::Horizontal, std::move(children)) {}
  QUELLMARK_TOOLKIT_FLEX_SETTERS(Row)
};

class Column final : public Flex {
 public:
  explicit Column(std::vector<Element> children = {}) : Flex(Axis::Vertical, std::move(children)) {}
  QUELLMARK_TOOLKIT_FLEX_SETTERS(Column)
};

// A column whose rows carry keys: a row's state follows its key when rows move.
class KeyedColumn final : public Flex {
 public:
  KeyedColumn() : Flex(Axis::Vertical, {}) {}
  QUELLMARK_TOOLKIT_SETTER(KeyedColumn, spacing, spacing_, float)
  QUELLMARK_TOOLKIT_SETTER(KeyedColumn, padding, padding_, Padding)
  QUELLMARK_TOOLKIT_SETTER(KeyedColumn, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(KeyedColumn, height, height_, Length)
  QUELLMARK_TOOLKIT_SETTER(KeyedColumn, align_items, align_, Alignment)
  KeyedColumn&& push(std::uint64_t key, Element child) && {
    add(key, std::move(child));
    return std::move(*this);
  }
  void add(std::uint64_t key, Element child) {
    keys_.push_back(key);
    children_.push_back(std::move(child));
  }

  Tag tag() const override;
  TreeState state() const override;
  void diff(Tree& tree) const override;

 private:
  std::vector<std::uint64_t> keys_;
};

// Layers over each other, sized by the first; the top layer gets the pointer first.
class Stack final : public Widget {
 public:
  explicit Stack(std::vector<Element> layers = {}) : layers_(std::move(layers)) {}
  QUELLMARK_TOOLKIT_SETTER(Stack, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Stack, height, height_, Length)
  // Only the top layer may open overlays: a modal layer's, with nothing of the layers beneath
  // (their tips and menus) drawn above it.
  QUELLMARK_TOOLKIT_SETTER(Stack, top_overlays_only, top_overlays_only_, bool)
  Stack&& push(Element layer) && {
    layers_.push_back(std::move(layer));
    return std::move(*this);
  }

  LengthSize size() const override;
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  std::vector<Element> layers_;
  std::optional<Length> width_;
  std::optional<Length> height_;
  bool top_overlays_only_ = false;
};

class Space final : public Widget {
 public:
  Space(Length width, Length height) : width_(width), height_(height) {}
  static Space with_width(Length w) { return Space(w, Length::shrink()); }
  static Space with_height(Length h) { return Space(Length::shrink(), h); }
  LengthSize size() const override { return {width_, height_}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}

 private:
  Length width_;
  Length height_;
};

// A horizontal or vertical line across the space it is given.
class Rule final : public Widget {
 public:
  static Rule horizontal(float thickness, Color color) { return Rule(true, thickness, color); }
  static Rule vertical(float thickness, Color color) { return Rule(false, thickness, color); }
  LengthSize size() const override;
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  Rule(bool horizontal, float thickness, Color color)
      : horizontal_(horizontal), thickness_(thickness), color_(color) {}
  bool horizontal_;
  float thickness_;
  Color color_;
};

// A row that starts a new line when the next child does not fit.
class WrappingRow final : public Widget {
 public:
  explicit WrappingRow(std::vector<Element> children = {}) : children_(std::move(children)) {}
  QUELLMARK_TOOLKIT_SETTER(WrappingRow, spacing, spacing_, float)
  QUELLMARK_TOOLKIT_SETTER(WrappingRow, line_spacing, line_spacing_, float)
  QUELLMARK_TOOLKIT_SETTER(WrappingRow, width, width_, Length)
  WrappingRow&& push(Element child) && {
    children_.push_back(std::move(child));
    return std::move(*this);
  }
  LengthSize size() const override { return {width_, Length::shrink()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  std::vector<Element> children_;
  float spacing_ = 0;
  float line_spacing_ = 0;
  Length width_ = Length::shrink();
};

// Builds its content from the size it is offered, at layout time.
class Responsive final : public Widget {
 public:
  explicit Responsive(std::function<Element(Size)> view)
      : view_([v = std::move(view)](Size size, TextMeasurer&) { return v(size); }) {}
  // For content that measures text to choose its shape, with the layout's own measurer.
  explicit Responsive(std::function<Element(Size, TextMeasurer&)> view) : view_(std::move(view)) {}
  // Stable: a relayout inside the same pass at the same size keeps the content. Content built
  // from the state as the pass began would otherwise undo what its widgets did since (a field
  // that moved its caret before its message was handled).
  QUELLMARK_TOOLKIT_SETTER(Responsive, stable, stable_, bool)
  // Fill both ways unless told otherwise; a shrinking side takes its content's size.
  QUELLMARK_TOOLKIT_SETTER(Responsive, lengths, lengths_, LengthSize)
  LengthSize size() const override { return lengths_; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  std::vector<Tree> children() const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  std::function<Element(Size, TextMeasurer&)> view_;
  LengthSize lengths_{Length::fill(), Length::fill()};
  std::optional<Element> content_;
  std::optional<Size> built_for_;
  bool stable_ = false;
};

// Wraps content of another widget, passing every operation through; base for small decorators.
class Wrapper : public Widget {
 public:
  explicit Wrapper(Element content) : content_(std::move(content)) {}
  LengthSize size() const override { return content_.widget().size(); }
  LengthSize size_hint() const override { return content_.widget().size_hint(); }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 protected:
  Element content_;
};

// Swallows pointer input over its bounds, so nothing below it reacts.
class Opaque final : public Wrapper {
 public:
  explicit Opaque(Element content) : Wrapper(std::move(content)) {}
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
};

class MouseArea final : public Wrapper {
 public:
  using MessageFactory = std::function<AnyMessage()>;
  explicit MouseArea(Element content) : Wrapper(std::move(content)) {}

  template <class M>
  MouseArea&& on_press(M message) && {
    on_press_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  template <class M>
  MouseArea&& on_right_press(M message) && {
    on_right_press_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  template <class M>
  MouseArea&& on_double_click(M message) && {
    on_double_click_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  template <class M>
  MouseArea&& on_enter(M message) && {
    on_enter_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  template <class M>
  MouseArea&& on_exit(M message) && {
    on_exit_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  // Called with the pointer's position relative to the area.
  template <class F>
  MouseArea&& on_move(F make) && {
    on_move_ = [f = std::move(make)](Point p) { return AnyMessage(f(p)); };
    return std::move(*this);
  }
  QUELLMARK_TOOLKIT_SETTER(MouseArea, interaction, interaction_, MouseCursor)

  // Two left presses this close in time and space make a double click.
  static constexpr auto kDoubleClickTime = std::chrono::milliseconds(500);
  static constexpr float kDoubleClickDistance = 4;

  Tag tag() const override;
  TreeState state() const override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;

 private:
  MessageFactory on_press_, on_right_press_, on_double_click_, on_enter_, on_exit_;
  std::function<AnyMessage(Point)> on_move_;
  MouseCursor interaction_ = MouseCursor::None;
};

// Drawn and hit-tested displaced from the place layout gave it; takes the space of the original.
class Floating final : public Wrapper {
 public:
  Floating(Element content, Vector offset) : Wrapper(std::move(content)), offset_(offset) {}
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  Vector offset_;
};

// Where an overlay of `size` goes so it lies inside `window`: moved back from the right and
// bottom edges first, then from the left and top, so a too-large one keeps its top left visible.
Point snap_inside(Rectangle wanted, Size window);

}  // namespace quellmark::toolkit
