/*
 * Draws quads, text masks, images and strokes in software into a buffer of premultiplied B, G, R,
 * A bytes, one pixel at a time. Drawing calls take logical coordinates, add the current
 * translation, multiply by the scale and cut the result to the current clip. Shapes and strokes
 * turn the distance from a pixel's centre to an edge into a coverage between 0 and 1, which
 * blend() mixes over what is there. Clip, translation and opacity are stacks whose top entry
 * already combines those below it, so a push affects later calls until its pop.
 */
#include "toolkit/raster_reference.h"

#include <algorithm>
#include <cmath>

namespace quellmark::toolkit::testing {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Rounded to the nearest byte; every pixel calls this several times, and the C library's lround
// is a call of its own on Windows, most of a repaint's time.
std::uint8_t to_byte(float v) {
  const float clamped = v > 0 ? (v < 255 ? v : 255) : 0;  // NaN as 0
  return static_cast<std::uint8_t>(clamped + 0.5f);
}

// Signed distance from a point to a box with rounded corners, all in device pixels: negative
// inside.
float rounded_distance(float px, float py, const Rectangle& b, const Radius& r) {
  const float hx = b.width / 2, hy = b.height / 2;
  const float qx = px - (b.x + hx), qy = py - (b.y + hy);
  // The quadrant the point lies in, seen from the box's centre, picks which corner's radius
  // applies.
  const float rad = qx < 0 ? (qy < 0 ? r.top_left : r.bottom_left)
                           : (qy < 0 ? r.top_right : r.bottom_right);
  const float dx = std::fabs(qx) - hx + rad, dy = std::fabs(qy) - hy + rad;
  const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
  // The first term measures points beyond the edges or in a corner's arc, the second those inside.
  // With no radius, a box from 2.5 to 6.5 and a point at 2.5 give 0, a point at 3.5 gives -1.
  return outside + std::min(std::max(dx, dy), 0.0f) - rad;
}

float largest(const Radius& r) {
  return std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
}

// Whether a pixel centred on (px, py) lies wholly inside the box, away from its corners.
bool wholly_inside(float px, float py, const Rectangle& b, float corner) {
  // Half a pixel in from each edge the distance is -0.5 or less, which is full coverage. The two
  // bands tested below form a cross that leaves out the four corner squares, so only those and the
  // rim need the exact distance.
  const float l = b.x + 0.5f, t = b.y + 0.5f, r = b.right() - 0.5f, bottom = b.bottom() - 0.5f;
  return (px >= l && px <= r && py >= t + corner && py <= bottom - corner) ||
         (px >= l + corner && px <= r - corner && py >= t && py <= bottom);
}

Radius scaled(const Radius& r, float s) {
  return {r.top_left * s, r.top_right * s, r.bottom_right * s, r.bottom_left * s};
}

Radius clamped(const Radius& r, const Rectangle& b) {
  // No radius may pass half the shorter side, or neighbouring arcs would overlap: a 12 by 4 box
  // asked for 5 gets 2. The sides must not be negative, since std::clamp needs its upper bound at
  // or above 0.
  const float most = std::min(b.width, b.height) / 2;
  auto c = [most](float v) { return std::clamp(v, 0.0f, most); };
  return {c(r.top_left), c(r.top_right), c(r.bottom_right), c(r.bottom_left)};
}

float segment_distance(float px, float py, Point a, Point b) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float length = vx * vx + vy * vy;
  // Position of the nearest point along the segment, 0 at a and 1 at b. Equal ends would divide by
  // zero, so they count as a single point; the clamp below gives strokes round ends.
  float t = length > 0 ? ((px - a.x) * vx + (py - a.y) * vy) / length : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(px - (a.x + t * vx), py - (a.y + t * vy));
}

}  // namespace

ReferenceRaster::ReferenceRaster(PixelView pixels, float scale, PixelRect area, TextMasker text)
    : pixels_(pixels), scale_(scale > 0 ? scale : 1), text_(std::move(text)) {
  // The bottom clip lies within the buffer and push_clip only narrows it. The drawing loops rely
  // on this to stay in bounds, as blend() checks nothing itself.
  clips_.push_back(area.intersection({0, 0, pixels.width, pixels.height}));
}

ReferenceRaster::Premultiplied ReferenceRaster::premultiplied(Color c) const {
  // Opacity goes into the alpha before the channels are multiplied by it, so all four shrink
  // together: opaque red at opacity 0.5 becomes red 0.5, alpha 0.5, written over empty pixels as
  // 128 and 128.
  const float a = clamp01(c.a) * opacities_.back();
  return {clamp01(c.b) * a, clamp01(c.g) * a, clamp01(c.r) * a, a};
}

PixelRect ReferenceRaster::pixels_of(const Rectangle& r) const {
  auto edge = [this](float v) {
    // A centre exactly on the left edge is in, one on the right edge is out, so touching
    // rectangles neither overlap nor leave a gap: at scale 1, 2.5 to 6.5 gives pixels 2 to 5. The
    // clamp keeps huge values within what an int can hold.
    return static_cast<int>(std::clamp(std::ceil(v * scale_ - 0.5f), -1e8f, 1e8f));
  };
  return {edge(r.x), edge(r.y), edge(r.right()), edge(r.bottom())};
}

void ReferenceRaster::blend(int x, int y, const Premultiplied& c, float coverage) {
  std::uint8_t* p = pixels_.bgra + static_cast<std::ptrdiff_t>(y) * pixels_.stride + x * 4;
  if (coverage >= 1 && c.a >= 1) {
    p[0] = to_byte(c.b * 255);
    p[1] = to_byte(c.g * 255);
    p[2] = to_byte(c.r * 255);
    p[3] = 255;
    return;
  }
  // What is there keeps the share the colour does not take. Half-opaque red over white at full
  // coverage leaves keep at 0.5: blue becomes 127.5, stored as 128, and red 127.5 + 127.5 = 255.
  const float keep = 1 - c.a * coverage;
  p[0] = to_byte(c.b * coverage * 255 + p[0] * keep);
  p[1] = to_byte(c.g * coverage * 255 + p[1] * keep);
  p[2] = to_byte(c.r * coverage * 255 + p[2] * keep);
  p[3] = to_byte(c.a * coverage * 255 + p[3] * keep);
}

void ReferenceRaster::clear(const Rectangle& area, Color color) {
  const PixelRect r = pixels_of(area.translated(translation())).intersection(clip());
  // Multiplied out here and not through premultiplied(), which would apply the current opacity;
  // clear replaces pixels whatever the opacity, though it still follows translation and clip.
  const Premultiplied c{clamp01(color.b) * clamp01(color.a), clamp01(color.g) * clamp01(color.a),
                        clamp01(color.r) * clamp01(color.a), clamp01(color.a)};
  const std::uint8_t bgra[4] = {to_byte(c.b * 255), to_byte(c.g * 255), to_byte(c.r * 255),
                                to_byte(c.a * 255)};
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* p = pixels_.bgra + static_cast<std::ptrdiff_t>(y) * pixels_.stride;
    for (int x = r.left; x < r.right; ++x)
      std::copy(bgra, bgra + 4, p + x * 4);
  }
}

void ReferenceRaster::fill_shape(const Rectangle& b, const Radius& q, const Premultiplied& c,
                                const Rectangle* hole, const Radius* hole_q) {
  if (c.a <= 0) return;
  // Rounded outwards, unlike pixels_of, so that pixels touched only in part are visited too: edges
  // at 2.5 and 6.5 give columns 2 to 6, the outer two at half coverage.
  const PixelRect box =
      PixelRect{static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y)),
                static_cast<int>(std::ceil(b.right())), static_cast<int>(std::ceil(b.bottom()))}
          .intersection(clip());
  const float corner = largest(q);
  const float hole_corner = hole ? largest(*hole_q) : 0;
  // An opaque colour covers the inside of the shape with the same four bytes.
  const bool opaque = c.a >= 1;
  const std::uint8_t solid[4] = {to_byte(c.b * 255), to_byte(c.g * 255), to_byte(c.r * 255), 255};
  for (int y = box.top; y < box.bottom; ++y) {
    const float py = y + 0.5f;
    std::uint8_t* row = pixels_.bgra + static_cast<std::ptrdiff_t>(y) * pixels_.stride;
    for (int x = box.left; x < box.right; ++x) {
      const float px = x + 0.5f;
      const bool inside = wholly_inside(px, py, b, corner);
      // With a hole the shortcut is not allowed, as a pixel deep inside the shape may lie in the
      // hole.
      if (inside && opaque && !hole) {
        std::copy(solid, solid + 4, row + x * 4);
        continue;
      }
      // Coverage falls from 1 to 0 across one pixel centred on the edge: distance -0.5 gives 1, 0
      // gives 0.5, and 0.5 gives 0.
      float coverage = inside ? 1.0f : clamp01(0.5f - rounded_distance(px, py, b, q));
      if (coverage <= 0) continue;
      if (hole) {
        if (wholly_inside(px, py, *hole, hole_corner)) continue;
        // The hole takes away its own share: a pixel it covers by a quarter keeps 0.75 of the
        // border. A hole without size takes nothing.
        if (hole->width > 0 && hole->height > 0)
          coverage *= 1 - clamp01(0.5f - rounded_distance(px, py, *hole, *hole_q));
        if (coverage <= 0) continue;
      }
      blend(x, y, c, coverage);
    }
  }
}

void ReferenceRaster::fill_quad(const Quad& quad) {
  const Rectangle& logical = quad.bounds;
  // Written as a negated test so that NaN sizes leave here as well.
  if (!(logical.width > 0 && logical.height > 0)) return;
  const Vector t = translation();
  const Rectangle b{(logical.x + t.x) * scale_, (logical.y + t.y) * scale_,
                    logical.width * scale_, logical.height * scale_};
  const Radius q = scaled(clamped(quad.border.radius, logical), scale_);
  // The background fills the whole shape, under the border too, so a translucent border shows it
  // through and no seam opens along the border's soft inner edge.
  if (quad.background.a > 0) fill_shape(b, q, premultiplied(quad.background), nullptr, nullptr);
  const float width = quad.border.width;
  if (!(width > 0) || quad.border.color.a <= 0) return;
  const Premultiplied border = premultiplied(quad.border.color);
  // Beyond this width the hole would have no size left: a border of 2 on a 12 by 4 quad fills it.
  if (width * 2 >= std::min(logical.width, logical.height)) {
    fill_shape(b, q, border, nullptr, nullptr);  // the border covers the whole quad
    return;
  }
  const float w = width * scale_;
  const Rectangle inner = b.shrunk(Padding::all(w));
  // Inner radii shrink by the border's width so the band stays equally thick round the corner:
  // radius 5 with border 2 leaves 3, while radius 1 leaves a square inner corner.
  auto in = [w](float v) { return std::max(v - w, 0.0f); };
  const Radius inner_q{in(q.top_left), in(q.top_right), in(q.bottom_right), in(q.bottom_left)};
  fill_shape(b, q, border, &inner, &inner_q);
}

void ReferenceRaster::draw_text(const TextRun& run) {
  if (run.text.empty() || run.color.a <= 0) return;
  const Premultiplied c = premultiplied(run.color);
  // Checked again because the current opacity may be 0 where the run's own alpha is not; the
  // masker is then not asked and cannot cause a failure.
  if (c.a <= 0) return;
  CoverageMask mask;
  // Once set, failed_ stays set for the life of the object; later calls still draw.
  if (!text_ || !text_(run, scale_, mask)) {
    failed_ = true;
    return;
  }
  if (mask.empty()) return;
  // Unwrapped text is cut at its box.
  const bool cut = run.wrap == TextWrap::None;
  // Must come before clip() is read below, and no path may return between here and the matching
  // pop. push_clip adds the translation itself, so it takes the untranslated bounds.
  if (cut) push_clip(run.bounds);
  const Vector t = translation();
  // The mask is made for an origin on a whole device pixel, so the origin is rounded before the
  // mask's offsets are added: 4.4 becomes 4, and a mask.left of 1 starts it at column 5.
  const int origin_x = static_cast<int>(std::lround((run.bounds.x + t.x) * scale_));
  const int origin_y = static_cast<int>(std::lround((run.bounds.y + t.y) * scale_));
  const PixelRect placed{origin_x + mask.left, origin_y + mask.top,
                         origin_x + mask.left + mask.width, origin_y + mask.top + mask.height};
  const PixelRect r = placed.intersection(clip());
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* row =
        &mask.alpha[static_cast<std::size_t>(y - placed.top) * mask.width - placed.left];
    for (int x = r.left; x < r.right; ++x) {
      if (const std::uint8_t a = row[x]; a != 0) blend(x, y, c, a / 255.0f);
    }
  }
  if (cut) pop_clip();
}

void ReferenceRaster::draw_image(const Image& image, const Rectangle& bounds) {
  // A zero width must leave before the length check below divides by it.
  if (!image.pixels || image.width == 0 || image.height == 0) return;
  if (!(bounds.width > 0 && bounds.height > 0)) return;
  // A buffer shorter than its stated size is drawn as nothing, never read past its end.
  if (image.pixels->size() / 4 / image.width < image.height) return;
  const Rectangle logical = bounds.translated(translation());
  const float x0 = logical.x * scale_, y0 = logical.y * scale_;
  const float fx = image.width / (logical.width * scale_);
  const float fy = image.height / (logical.height * scale_);
  const float opacity = opacities_.back();
  const std::uint8_t* src = image.pixels->data();
  const int iw = static_cast<int>(image.width), ih = static_cast<int>(image.height);
  auto at = [&](int sx, int sy, int channel) {
    // Samples beyond the image repeat its edge pixels, which the right and bottom neighbours need
    // as well.
    sx = std::clamp(sx, 0, iw - 1);
    sy = std::clamp(sy, 0, ih - 1);
    return static_cast<float>(src[(static_cast<std::size_t>(sy) * iw + sx) * 4 + channel]);
  };
  const PixelRect r = pixels_of(logical).intersection(clip());
  for (int y = r.top; y < r.bottom; ++y) {
    // Maps the pixel's centre into source coordinates where whole numbers are source centres.
    // Drawn at its own size from a whole pixel, an image gives weight 0 and is copied unblurred;
    // at twice the size from 0, pixel 1 gives 0.25, three quarters of source 0 and one quarter of
    // source 1.
    const float v = (y + 0.5f - y0) * fy - 0.5f;
    const int sy = static_cast<int>(std::floor(v));
    const float wy = v - sy;
    for (int x = r.left; x < r.right; ++x) {
      const float u = (x + 0.5f - x0) * fx - 0.5f;
      // Rounded down, not towards zero: -0.25 must give -1 with weight 0.75, or the weight would
      // turn negative.
      const int sx = static_cast<int>(std::floor(u));
      const float wx = u - sx;
      float s[4];
      for (int ch = 0; ch < 4; ++ch) {
        const float top = at(sx, sy, ch) * (1 - wx) + at(sx + 1, sy, ch) * wx;
        const float low = at(sx, sy + 1, ch) * (1 - wx) + at(sx + 1, sy + 1, ch) * wx;
        // Source pixels count as premultiplied already, so opacity scales all four channels and
        // none is multiplied by alpha again.
        s[ch] = (top * (1 - wy) + low * wy) / 255 * opacity;
      }
      if (s[3] <= 0) continue;
      blend(x, y, Premultiplied{s[0], s[1], s[2], s[3]}, 1.0f);
    }
  }
}

void ReferenceRaster::stroke_segments(std::span<const Point> p, const Premultiplied& c,
                                     float width) {
  if (p.size() < 2 || c.a <= 0) return;
  // Coverage ends half a pixel beyond half the width, so one whole pixel of margin loses nothing.
  const float reach = width / 2 + 1;
  float l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
  for (const Point& q : p) {
    l = std::min(l, q.x);
    t = std::min(t, q.y);
    r = std::max(r, q.x);
    b = std::max(b, q.y);
  }
  auto box_of = [&](float x0, float y0, float x1, float y1) {
    return PixelRect{static_cast<int>(std::floor(x0 - reach)),
                     static_cast<int>(std::floor(y0 - reach)),
                     static_cast<int>(std::ceil(x1 + reach)),
                     static_cast<int>(std::ceil(y1 + reach))};
  };
  const PixelRect box = box_of(l, t, r, b).intersection(clip());
  if (box.empty()) return;
  const int bw = box.right - box.left;
  // Reused between strokes, so it must be zeroed each time or the last stroke would show through.
  coverage_.assign(static_cast<std::size_t>(bw) * (box.bottom - box.top), 0.0f);
  // Each pixel takes the coverage of the segment nearest it, so joins are not drawn twice.
  for (std::size_t i = 1; i < p.size(); ++i) {
    const Point a = p[i - 1], e = p[i];
    const PixelRect s = box_of(std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x),
                               std::max(a.y, e.y))
                            .intersection(box);
    for (int y = s.top; y < s.bottom; ++y) {
      float* row = &coverage_[static_cast<std::size_t>(y - box.top) * bw - box.left];
      for (int x = s.left; x < s.right; ++x) {
        // A line of width 1 along y = 8 is 0.5 from the centres of rows 7 and 8, and 0.5 + 0.5 -
        // 0.5 gives each of them half.
        const float k = clamp01(width / 2 + 0.5f - segment_distance(x + 0.5f, y + 0.5f, a, e));
        row[x] = std::max(row[x], k);
      }
    }
  }
  // Blending waits until all segments are measured, so a translucent colour reaches each pixel
  // once.
  for (int y = box.top; y < box.bottom; ++y) {
    const float* row = &coverage_[static_cast<std::size_t>(y - box.top) * bw - box.left];
    for (int x = box.left; x < box.right; ++x) {
      if (row[x] > 0) blend(x, y, c, row[x]);
    }
  }
}

void ReferenceRaster::draw_line(Point from, Point to, Color color, float width) {
  if (!(width > 0) || color.a <= 0) return;
  const Vector t = translation();
  // The offset is logical and is added before scaling: at scale 2, offset 1 moves x = 3 to device
  // 8.
  const Point p[2] = {{(from.x + t.x) * scale_, (from.y + t.y) * scale_},
                      {(to.x + t.x) * scale_, (to.y + t.y) * scale_}};
  stroke_segments(p, premultiplied(color), width * scale_);
}

void ReferenceRaster::draw_polyline(std::span<const Point> points, Color color, float width) {
  if (points.size() < 2 || !(width > 0) || color.a <= 0) return;
  const Vector t = translation();
  std::vector<Point> device;
  device.reserve(points.size());
  for (const Point& q : points)
    device.push_back({(q.x + t.x) * scale_, (q.y + t.y) * scale_});
  stroke_segments(device, premultiplied(color), width * scale_);
}

void ReferenceRaster::push_clip(const Rectangle& bounds) {
  // Fixed in device pixels at the push, so later translations do not move it. At scale 2 and
  // offset 1, a clip from 0 to 3 covers pixels 2 to 7.
  clips_.push_back(pixels_of(bounds.translated(translation())).intersection(clip()));
}

void ReferenceRaster::pop_clip() {
  // The bottom entry is never removed, as clip() reads the last one; a pop too many does nothing.
  if (clips_.size() > 1) clips_.pop_back();
}

void ReferenceRaster::push_translation(Vector offset) {
  translations_.push_back(translation() + offset);
}

void ReferenceRaster::pop_translation() {
  if (translations_.size() > 1) translations_.pop_back();
}

void ReferenceRaster::push_opacity(float opacity) {
  // Nested opacities multiply: 0.5 within 0.5 draws at 0.25.
  opacities_.push_back(opacities_.back() * clamp01(opacity));
}

void ReferenceRaster::pop_opacity() {
  if (opacities_.size() > 1) opacities_.pop_back();
}

}  // namespace quellmark::toolkit::testing
