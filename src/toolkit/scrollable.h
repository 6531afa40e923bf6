#pragma once

// A scrolling viewport over content larger than itself, with an optional id for scroll_to.

#include <functional>
#include <optional>

#include "toolkit/renderer.h"
#include "toolkit/widget.h"

namespace quellmark::toolkit {

enum class ScrollDirection : std::uint8_t { Vertical, Horizontal, Both };

// What on_scroll reports: where the content stands under the visible bounds.
struct Viewport {
  Vector offset;  // absolute, from the content's top left
  Rectangle bounds;
  Rectangle content_bounds;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct ScrollbarStyle {
  Color rail = Color::transparent();
  Color scroller = Color{0.5f, 0.5f, 0.5f, 0.6f};
  Color scroller_active = Color{0.5f, 0.5f, 0.5f, 0.9f};
  float radius = 5;
};

struct Theme;
// The toolkit's scrollbar look from the theme: a scroller in the strong background level.
ScrollbarStyle scrollbar_default(const Theme& theme);

class Scrollable final : public Widget {
 public:
  // Pixels one wheel line moves the content.
  static constexpr float kLinePixels = 60;

  explicit Scrollable(Element content) : content_(std::move(content)) {}
  Scrollable&& id(WidgetId id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  Scrollable&& direction(ScrollDirection d) && {
    direction_ = d;
    return std::move(*this);
  }
  Scrollable&& width(Length w) && {
    width_ = w;
    return std::move(*this);
  }
  Scrollable&& height(Length h) && {
    height_ = h;
    return std::move(*this);
  }
  // Thickness of the rail, of the scroller in it, and the gap to the edge.
  Scrollable&& scrollbar(float bar_width, float scroller_width, float margin) && {
    bar_width_ = bar_width;
    scroller_width_ = scroller_width;
    margin_ = margin;
    return std::move(*this);
  }
  // Content lies beside the vertical bar's room whether it overflows or not: a page whose
  // sections open and close, or whose content grows, never moves sideways as it starts or stops
  // scrolling.
  Scrollable&& keep_bar_room(bool keep) && {
    keep_bar_room_ = keep;
    return std::move(*this);
  }
  Scrollable&& style(ScrollbarStyle s) && {
    style_ = s;
    style_fn_ = nullptr;
    return std::move(*this);
  }
  Scrollable&& themed(std::function<ScrollbarStyle(const Theme&)> s) && {
    style_fn_ = std::move(s);
    return std::move(*this);
  }
  template <class F>
  Scrollable&& on_scroll(F make) && {
    on_scroll_ = [f = std::move(make)](Viewport v) { return AnyMessage(f(v)); };
    return std::move(*this);
  }

  LengthSize size() const override { return {width_, height_}; }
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
  bool vertical() const { return direction_ != ScrollDirection::Horizontal; }
  bool horizontal() const { return direction_ != ScrollDirection::Vertical; }

  Element content_;
  std::optional<WidgetId> id_;
  ScrollDirection direction_ = ScrollDirection::Vertical;
  Length width_ = Length::shrink();
  Length height_ = Length::shrink();
  float bar_width_ = 10;
  float scroller_width_ = 10;
  float margin_ = 0;
  bool keep_bar_room_ = false;
  ScrollbarStyle style_;
  std::function<ScrollbarStyle(const Theme&)> style_fn_ = scrollbar_default;
  std::function<AnyMessage(Viewport)> on_scroll_;
};

}  // namespace quellmark::toolkit
