#pragma once

// What the core draws through. A back end implements Renderer; tests record the calls.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/text.h"

namespace quellmark::toolkit {

struct Radius {
  float top_left = 0;
  float top_right = 0;
  float bottom_right = 0;
  float bottom_left = 0;

  static Radius all(float r) { return {r, r, r, r}; }
  friend bool operator==(const Radius&, const Radius&) = default;
};

struct Border {
  Color color = Color::transparent();
  float width = 0;
  Radius radius;
  friend bool operator==(const Border&, const Border&) = default;
};

struct Quad {
  Rectangle bounds;
  Color background = Color::transparent();
  Border border;
  friend bool operator==(const Quad&, const Quad&) = default;
};

// Pixels in BGRA order, premultiplied, row after row without gaps.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

struct TextRun {
  std::string text;
  TextStyle style;
  Color color;
  Rectangle bounds;  // the box the text is aligned in
  TextAlign align_x = TextAlign::Start;
  TextAlign align_y = TextAlign::Start;
  TextWrap wrap = TextWrap::Word;
  // What a widget shortened to `text` (with an ellipsis, or to nothing where not even that
  // fits); empty when `text` is whole. Drawing ignores it; layout checks read it.
  std::string whole = {};
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  virtual void fill_quad(const Quad& quad) = 0;
  virtual void draw_text(const TextRun& run) = 0;
  virtual void draw_image(const Image& image, const Rectangle& bounds) = 0;
  virtual void draw_line(Point from, Point to, Color color, float width) = 0;
  virtual void draw_polyline(std::span<const Point> points, Color color, float width) = 0;

  // Axis-aligned clips nest; drawing outside the innermost clip is discarded.
  virtual void push_clip(const Rectangle& bounds) = 0;
  virtual void pop_clip() = 0;
  virtual void push_translation(Vector offset) = 0;
  virtual void pop_translation() = 0;
  virtual void push_opacity(float opacity) = 0;
  virtual void pop_opacity() = 0;
};

}  // namespace quellmark::toolkit
