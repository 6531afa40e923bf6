#pragma once

// The CPU drawing as it was before its fast paths: kept for the tests only, which check that the
// renderer in use draws byte for byte what this one draws.

#include "toolkit/raster.h"

namespace quellmark::toolkit::testing {

class ReferenceRaster final : public Renderer {
 public:
  // The mask of a run's text laid out in its bounds, for an origin on a device pixel; false when
  // the back end cannot give one.
  using TextMasker = RasterRenderer::TextMasker;

  // Draws onto `pixels` within `area` (device pixels) only; `scale` device pixels per logical
  // one.
  ReferenceRaster(PixelView pixels, float scale, PixelRect area, TextMasker text);

  // Something could not be drawn here (a text without a mask); the caller draws the area
  // another way.
  bool failed() const { return failed_; }
  // Fills `area` (logical) with `color`, replacing what was there.
  void clear(const Rectangle& area, Color color);

  void fill_quad(const Quad& quad) override;
  void draw_text(const TextRun& run) override;
  void draw_image(const Image& image, const Rectangle& bounds) override;
  void draw_line(Point from, Point to, Color color, float width) override;
  void draw_polyline(std::span<const Point> points, Color color, float width) override;
  void push_clip(const Rectangle& bounds) override;
  void pop_clip() override;
  void push_translation(Vector offset) override;
  void pop_translation() override;
  void push_opacity(float opacity) override;
  void pop_opacity() override;

 private:
  struct Premultiplied {
    float b, g, r, a;
  };
  Premultiplied premultiplied(Color c) const;
  Vector translation() const { return translations_.back(); }
  const PixelRect& clip() const { return clips_.back(); }
  // Device pixels of a logical rectangle, as an aliased clip takes them: the pixels whose
  // centres lie inside.
  PixelRect pixels_of(const Rectangle& r) const;
  void blend(int x, int y, const Premultiplied& c, float coverage);
  void fill_shape(const Rectangle& device, const Radius& radius, const Premultiplied& c,
                  const Rectangle* hole, const Radius* hole_radius);
  void stroke_segments(std::span<const Point> device_points, const Premultiplied& c,
                       float device_width);

  PixelView pixels_;
  float scale_;
  TextMasker text_;
  std::vector<PixelRect> clips_;
  std::vector<Vector> translations_{Vector{}};
  std::vector<float> opacities_{1.0f};
  std::vector<float> coverage_;  // scratch for strokes
  bool failed_ = false;
};

}  // namespace quellmark::toolkit::testing
