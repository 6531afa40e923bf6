#pragma once

// A renderer that draws nothing and notes every text that does not fit the box it is drawn in
// (a text that must be shortened ends in "…" and then fits), every text shortened to nothing
// (to "…" alone, or to no letter at all), and every text or control laid out past the window's
// edges; and a helper that lays a view out and draws it through one.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/renderer.h"
#include "toolkit/text.h"
#include "toolkit/widget.h"

namespace quellmark::testing {

class FitCheckRenderer final : public toolkit::Renderer {
 public:
  FitCheckRenderer(toolkit::TextMeasurer& text, toolkit::Size window)
      : text_(text), window_(window) {}

  void fill_quad(const toolkit::Quad& quad) override;
  void draw_text(const toolkit::TextRun& run) override;
  void draw_image(const toolkit::Image&, const toolkit::Rectangle& bounds) override;
  void draw_line(toolkit::Point, toolkit::Point, toolkit::Color, float) override {}
  void draw_polyline(std::span<const toolkit::Point>, toolkit::Color, float) override {}
  void push_clip(const toolkit::Rectangle& bounds) override;
  void pop_clip() override;
  void push_translation(toolkit::Vector offset) override;
  void pop_translation() override;
  void push_opacity(float) override {}
  void pop_opacity() override {}

  // One line each: what is wrong, the text, and the sizes.
  std::vector<std::string> problems;
  int texts = 0;  // runs drawn where they show

 private:
  // The part of the window the innermost clips leave.
  toolkit::Rectangle visible() const;
  // Something drawn at `box` that shows but reaches past the window's left or right edge
  // without a clip of its own (a scroller's, a clipped cell's) cutting it there.
  bool past_window(const toolkit::Rectangle& box) const;
  void note(std::string line);

  toolkit::TextMeasurer& text_;
  toolkit::Size window_;
  toolkit::Vector offset_;
  std::vector<toolkit::Vector> translations_;
  std::vector<toolkit::Rectangle> clips_;
};

struct FitReport {
  std::vector<std::string> problems;
  int texts = 0;
};
// Lays `view` out in a window of `window`, with the pointer pressed at `press` first if given,
// draws it and returns what the check found.
FitReport check_fit(toolkit::Element view, toolkit::Size window, toolkit::TextMeasurer& text,
                    std::optional<toolkit::Point> press = std::nullopt);

}  // namespace quellmark::testing
