#pragma once

// A Renderer that draws straight into 32-bit pixels (BGRA, premultiplied) on the CPU: shapes,
// lines and images are rasterised here with anti-aliased edges, and text is blended from
// coverage masks the back end supplies. A back end whose every GPU pass is costly draws small
// repaints with it.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "toolkit/renderer.h"

namespace quellmark::toolkit {

// Grey-scale coverage in device pixels; `left` and `top` place it against the device pixel the
// text's origin was snapped to.
struct CoverageMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;  // width * height, row by row
  bool empty() const { return width <= 0 || height <= 0; }
};

struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  PixelRect intersection(const PixelRect& o) const;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Pixels BGRA, premultiplied, top row first; `stride` bytes from one row to the next.
struct PixelView {
  std::uint8_t* bgra = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class RasterRenderer final : public Renderer {
 public:
  // The mask of a run's text laid out in its bounds, for an origin on a device pixel; false when
  // the back end cannot give one.
  using TextMasker = std::function<bool(const TextRun& run, float scale, CoverageMask& mask)>;

  // Draws onto `pixels` within `area` (device pixels) only; `scale` device pixels per logical
  // one.
  RasterRenderer(PixelView pixels, float scale, PixelRect area, TextMasker text);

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
  std::uint8_t* row(int y) const;
  void blend(int x, int y, const Premultiplied& c, float coverage);
  // The last blend of a colour: a pixel that held the same bytes blends to the same result.
  struct Reuse {
    float coverage = 0;
    std::uint32_t before = 0, after = 0;
    bool known = false;
  };
  void blend_again(int x, int y, const Premultiplied& c, float coverage, Reuse& last);
  // Blends `c` at one coverage over the pixels [from, to) of row `y`.
  void blend_run(int from, int to, int y, const Premultiplied& c, float coverage, Reuse& last);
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
  // Scratch for strokes, kept from one to the next: the points in device pixels, the columns of
  // a row a segment may reach (as found, then row by row), where each row's spans start, and
  // the coverage of a run.
  struct Span {
    int y, first, last;  // last inclusive
    int segment;         // index of its end point
  };
  std::vector<Point> device_;
  std::vector<Span> spans_;
  std::vector<Span> by_row_;
  std::vector<int> row_starts_;
  std::vector<float> coverage_;
  // The steps of a stroke: the spans of each segment, put in row order, blended row by row.
  void find_segment_spans(std::span<const Point> p, float width, float covered,
                          const PixelRect& box);
  void sort_spans_by_row(const PixelRect& box);
  void blend_row_spans(std::span<const Point> p, const Premultiplied& c, float covered, int y,
                       std::vector<Span>::iterator begin, std::vector<Span>::iterator end,
                       Reuse& reuse);
  bool failed_ = false;
};

}  // namespace quellmark::toolkit
