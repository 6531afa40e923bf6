#pragma once

// A tip shown beside its content while the pointer is over it, on the overlay layer, kept
// inside the window; and the canvas that charts draw on.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/theme.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {

enum class TooltipPosition : std::uint8_t { Top, Bottom, Left, Right };

// The toolkit's tip look: the weakest background with a weak border.
ContainerStyle tooltip_box(const Theme& theme);

// Where a tip of `tip` size goes beside `anchor`, `gap` away, moved inside `window`.
Point place_tooltip(Rectangle anchor, Size tip, TooltipPosition position, float gap, Size window,
                    bool snap);

class Tooltip final : public Widget {
 public:
  static constexpr float kWrapWidth = 320;

  Tooltip(Element content, Element tip, TooltipPosition position)
      : content_(std::move(content)), tip_(std::move(tip)), position_(position) {}
  QUELLMARK_TOOLKIT_SETTER(Tooltip, gap, gap_, float)
  QUELLMARK_TOOLKIT_SETTER(Tooltip, padding, padding_, float)
  QUELLMARK_TOOLKIT_SETTER(Tooltip, snap_within_viewport, snap_, bool)
  QUELLMARK_TOOLKIT_SETTER(Tooltip, style, style_, ContainerStyleFn)
  // The widest the tip's content may lay out (its own padding aside); kWrapWidth by default.
  QUELLMARK_TOOLKIT_SETTER(Tooltip, wrap_width, wrap_width_, float)
  // Shown only while the flag, which the content's layout sets, holds.
  QUELLMARK_TOOLKIT_SETTER(Tooltip, only_while, only_while_, std::shared_ptr<const bool>)
  // Shown without the pointer too, while its content can be seen: a mark that must not move the
  // content around it.
  QUELLMARK_TOOLKIT_SETTER(Tooltip, pinned, pinned_, bool)

  LengthSize size() const override { return content_.widget().size(); }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override;
  TreeState state() const override;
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
  Element tip_;
  TooltipPosition position_;
  float gap_ = 0;
  float padding_ = 5;
  float wrap_width_ = kWrapWidth;
  bool snap_ = true;
  ContainerStyleFn style_ = tooltip_box;
  std::shared_ptr<const bool> only_while_;
  bool pinned_ = false;
};

// --- Canvas

// What a canvas draw function paints on, in the canvas's own coordinates.
class Frame {
 public:
  explicit Frame(Size size) : size_(size) {}
  Size size() const { return size_; }
  void fill_rectangle(Rectangle r, Color color);
  void line(Point from, Point to, Color color, float width);
  void polyline(std::vector<Point> points, Color color, float width);
  // Text of `size` pixels whose box starts at `at`, aligned by `align_x` around it.
  void text(std::string content, Point at, Color color, float size,
            TextAlign align_x = TextAlign::Start);

  // Replays the drawing at `origin` in window coordinates.
  void replay(Renderer& renderer, Point origin) const;
  std::size_t primitives() const { return items_.size(); }

 private:
  struct Item {
    enum class Kind : std::uint8_t { Rect, Line, Polyline, Text } kind;
    Rectangle rect;
    std::vector<Point> points;
    Color color;
    float width = 0;
    std::string text;
    TextAlign align = TextAlign::Start;
  };
  Size size_;
  std::vector<Item> items_;
};

class Canvas final : public Widget {
 public:
  using Draw = std::function<void(Frame&)>;
  explicit Canvas(Draw draw) : draw_(std::move(draw)) {}
  QUELLMARK_TOOLKIT_SETTER(Canvas, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Canvas, height, height_, Length)

  LengthSize size() const override { return {width_, height_}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  Draw draw_;
  Length width_ = Length::fill();
  Length height_ = Length::fixed(100);
};

}  // namespace quellmark::toolkit
