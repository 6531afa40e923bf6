#include "toolkit/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellmark::toolkit {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Rounded to the nearest byte; every pixel calls this several times, and the C library's lround
// is a call of its own on Windows, most of a repaint's time.
std::uint8_t to_byte(float v) {
  const float clamped = v > 0 ? (v < 255 ? v : 255) : 0;  // NaN as 0
  return static_cast<std::uint8_t>(clamped + 0.5f);
}

// hypot of two non-negative lengths, and what std::hypot gives to the bit: with one of them zero
// it is the other exactly. Otherwise the library's float hypot is its double hypot rounded to
// float (glibc's and mingw-w64's both), and the square root of the double sum is a few double
// ulps from that; where a band thousands of ulps wide around the root rounds to one float, the
// library's result rounds to it too. Only a root near a rounding edge, about one in 30,000, takes
// the library call, the dearest part of an edge pixel (13 ns under Wine against 3).
float length_of(float x, float y) {
  if (x == 0) return y;
  if (y == 0) return x;
  const double root = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  const float low = static_cast<float>(root * (1 - 0x1p-40));
  if (low == static_cast<float>(root * (1 + 0x1p-40))) return low;
  return std::hypot(x, y);
}

// Signed distance from a point to a box with rounded corners, all in device pixels: negative
// inside.
float rounded_distance(float px, float py, const Rectangle& b, const Radius& r) {
  const float hx = b.width / 2, hy = b.height / 2;
  const float qx = px - (b.x + hx), qy = py - (b.y + hy);
  const float rad = qx < 0 ? (qy < 0 ? r.top_left : r.bottom_left)
                           : (qy < 0 ? r.top_right : r.bottom_right);
  const float dx = std::fabs(qx) - hx + rad, dy = std::fabs(qy) - hy + rad;
  const float outside = length_of(std::max(dx, 0.0f), std::max(dy, 0.0f));
  return outside + std::min(std::max(dx, dy), 0.0f) - rad;
}

// clamp01(0.5 - rounded_distance): at a corner, only pixels the arc passes near take the
// distance's square root; those well inside or outside it are whole or none either way.
float edge_coverage(float px, float py, const Rectangle& b, const Radius& r) {
  const float hx = b.width / 2, hy = b.height / 2;
  const float qx = px - (b.x + hx), qy = py - (b.y + hy);
  const float rad = qx < 0 ? (qy < 0 ? r.top_left : r.bottom_left)
                           : (qy < 0 ? r.top_right : r.bottom_right);
  const float dx = std::fabs(qx) - hx + rad, dy = std::fabs(qy) - hy + rad;
  if (dx > 0 && dy > 0 && std::isfinite(rad)) {
    const double square = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    const double out = rad + 0.51, in = rad - 0.51;
    if (std::isfinite(square) && square >= out * out) return 0;
    if (in > 0 && square <= in * in) return 1;
  }
  return clamp01(0.5f - rounded_distance(px, py, b, r));
}

float largest(const Radius& r) {
  return std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
}

// Whether a pixel centred on (px, py) lies wholly inside the box, away from its corners.
bool wholly_inside(float px, float py, const Rectangle& b, float corner) {
  const float l = b.x + 0.5f, t = b.y + 0.5f, r = b.right() - 0.5f, bottom = b.bottom() - 0.5f;
  return (px >= l && px <= r && py >= t + corner && py <= bottom - corner) ||
         (px >= l + corner && px <= r - corner && py >= t && py <= bottom);
}

// The columns of a row whose pixels `wholly_inside` takes, first and last; empty when first >
// last.
struct Columns {
  int first;
  int last;
};

// The first x in [from, to) with x + 0.5 >= v, or `to`; NaN never holds.
int first_at_least(float v, int from, int to) {
  if (from >= to || !(static_cast<float>(to - 1) + 0.5f >= v)) return to;
  int x = std::clamp(static_cast<int>(std::clamp(std::ceil(v - 0.5f), -1e8f, 1e8f)), from, to - 1);
  while (x > from && static_cast<float>(x - 1) + 0.5f >= v)
    --x;
  while (!(static_cast<float>(x) + 0.5f >= v))
    ++x;
  return x;
}

// The last x in [from, to) with x + 0.5 <= v, or from - 1.
int last_at_most(float v, int from, int to) {
  if (from >= to || !(static_cast<float>(from) + 0.5f <= v)) return from - 1;
  int x = std::clamp(static_cast<int>(std::clamp(std::floor(v - 0.5f), -1e8f, 1e8f)), from, to - 1);
  while (x < to - 1 && static_cast<float>(x + 1) + 0.5f <= v)
    ++x;
  while (!(static_cast<float>(x) + 0.5f <= v))
    --x;
  return x;
}

// The wholly inside columns of every row of a box: all rows clear of the corners share one
// pair, the rows beside the corners another.
class InsideColumns {
 public:
  InsideColumns(const Rectangle& b, float corner, int from, int to)
      : t_(b.y + 0.5f), bottom_(b.bottom() - 0.5f), corner_(corner), to_(to) {
    const float l = b.x + 0.5f, r = b.right() - 0.5f;
    clear_ = {first_at_least(l, from, to), last_at_most(r, from, to)};
    beside_ = {first_at_least(l + corner, from, to), last_at_most(r - corner, from, to)};
  }
  Columns at(float py) const {
    if (py >= t_ + corner_ && py <= bottom_ - corner_) return clear_;
    if (py >= t_ && py <= bottom_) return beside_;
    return {to_, to_ - 1};
  }

 private:
  float t_, bottom_, corner_;
  int to_;
  Columns clear_{}, beside_{};
};

Radius scaled(const Radius& r, float s) {
  return {r.top_left * s, r.top_right * s, r.bottom_right * s, r.bottom_left * s};
}

Radius clamped(const Radius& r, const Rectangle& b) {
  const float most = std::min(b.width, b.height) / 2;
  auto c = [most](float v) { return std::clamp(v, 0.0f, most); };
  return {c(r.top_left), c(r.top_right), c(r.bottom_right), c(r.bottom_left)};
}

// The coverage of pixels first..last of the row through py by the segment a-b: clamp01(covered -
// distance to the segment). Each raises out[x - first] to it; what the row shares is worked out
// once.
void cover_row(float* out, int first, int last, float py, Point a, Point b, float covered) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float length = vx * vx + vy * vy;
  const float down = (py - a.y) * vy;
  const double outer = covered + 0.01, inner = covered - 1.01;
  const double none = outer * outer, whole = inner > 0 ? inner * inner : -1;
  int x = first;
#if defined(__SSE2__)
  // Four pixels at once, each lane worked out as the loop below would: the same operations in
  // the same order, min and max taken with their operands placed so that they keep NaN as
  // std::clamp and std::max do. Every lane takes the root and the formula: the loop's shortcuts
  // give what the formula gives (a root past covered + 0.01 clamps to 0, one short of covered -
  // 1.01 to 1, and for a zero length the root is the other one exactly). A lane whose root lies
  // near a rounding edge goes to length_of.
  const __m128 ax = _mm_set1_ps(a.x), ay = _mm_set1_ps(a.y), dxv = _mm_set1_ps(vx),
               dyv = _mm_set1_ps(vy), downv = _mm_set1_ps(down), lengthv = _mm_set1_ps(length),
               pyv = _mm_set1_ps(py), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(),
               one = _mm_set1_ps(1.0f), coveredv = _mm_set1_ps(covered);
  const __m128d below = _mm_set1_pd(1 - 0x1p-40), above = _mm_set1_pd(1 + 0x1p-40);
  const bool long_enough = length > 0;
  for (; x + 3 <= last; x += 4) {
    const __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), half);
    __m128 t = zero;
    if (long_enough)
      t = _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, ax), dxv), downv), lengthv);
    t = _mm_min_ps(one, _mm_max_ps(zero, t));
    const __m128 dx = _mm_sub_ps(px, _mm_add_ps(ax, _mm_mul_ps(t, dxv)));
    const __m128 dy = _mm_sub_ps(pyv, _mm_add_ps(ay, _mm_mul_ps(t, dyv)));
    const __m128d dx0 = _mm_cvtps_pd(dx), dy0 = _mm_cvtps_pd(dy);
    const __m128d dx1 = _mm_cvtps_pd(_mm_movehl_ps(dx, dx)),
                  dy1 = _mm_cvtps_pd(_mm_movehl_ps(dy, dy));
    const __m128d square0 = _mm_add_pd(_mm_mul_pd(dx0, dx0), _mm_mul_pd(dy0, dy0));
    const __m128d square1 = _mm_add_pd(_mm_mul_pd(dx1, dx1), _mm_mul_pd(dy1, dy1));
    const __m128d root0 = _mm_sqrt_pd(square0), root1 = _mm_sqrt_pd(square1);
    const __m128 low = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(root0, below)),
                                     _mm_cvtpd_ps(_mm_mul_pd(root1, below)));
    const __m128 high = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(root0, above)),
                                      _mm_cvtpd_ps(_mm_mul_pd(root1, above)));
    __m128 k = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(coveredv, low)));
    // Lanes whose band does not round to one float (NaN among them).
    const int unsure = _mm_movemask_ps(_mm_cmpneq_ps(low, high));
    if (unsure != 0) {
      alignas(16) float ks[4], xs[4], ys[4];
      _mm_store_ps(ks, k);
      _mm_store_ps(xs, dx);
      _mm_store_ps(ys, dy);
      for (int lane = 0; lane < 4; ++lane) {
        if (unsure & (1 << lane))
          ks[lane] = clamp01(covered - length_of(std::fabs(xs[lane]), std::fabs(ys[lane])));
      }
      k = _mm_load_ps(ks);
    }
    float* o = out + (x - first);
    _mm_storeu_ps(o, _mm_max_ps(k, _mm_loadu_ps(o)));
  }
#endif
  for (; x <= last; ++x) {
    const float px = x + 0.5f;
    float t = length > 0 ? ((px - a.x) * vx + down) / length : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = px - (a.x + t * vx), dy = py - (a.y + t * vy);
    const double square = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (square >= none) continue;
    const float k =
        square <= whole ? 1.0f : clamp01(covered - length_of(std::fabs(dx), std::fabs(dy)));
    out[x - first] = std::max(out[x - first], k);
  }
}

// Below these sizes in device pixels a pixel's distance to a segment comes out within a few
// hundredths of a pixel of the true one, so the pixels a stroke looks at may be cut to those
// less than kNear past its edge: the rest take no coverage.
constexpr float kTameCoordinate = 16384;
constexpr float kTameWidth = 256;
constexpr float kNear = 0.1f;

bool tame(std::span<const Point> p, float width) {
  if (!(width < kTameWidth)) return false;
  for (const Point& q : p) {
    if (!(std::fabs(q.x) <= kTameCoordinate && std::fabs(q.y) <= kTameCoordinate)) return false;
  }
  return true;
}

// floor and ceil to int of values well inside int's range, without the library's rounding (no
// SSE4.1 instruction for it in the baseline x86-64).
int floor_int(float v) {
  const int i = static_cast<int>(v);
  return i - (static_cast<float>(i) > v);
}
int ceil_int(float v) {
  const int i = static_cast<int>(v);
  return i + (static_cast<float>(i) < v);
}

// A segment with an end not finite covers nothing: its nearest point comes out NaN everywhere.
bool finite(Point a) { return std::isfinite(a.x) && std::isfinite(a.y); }

std::uint32_t packed(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  const std::uint8_t bytes[4] = {b, g, r, a};
  std::uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

void fill_run(std::uint8_t* row, int from, int to, std::uint32_t v) {
  // Four pixels a store.
  const std::uint32_t four[4] = {v, v, v, v};
  std::uint8_t* p = row + static_cast<std::ptrdiff_t>(from) * 4;
  int n = to - from;
  for (; n >= 4; n -= 4, p += 16)
    std::memcpy(p, four, 16);
  for (; n > 0; --n, p += 4)
    std::memcpy(p, &v, 4);
}

// The pixels a stroke of the given reach around the box x0..x1, y0..y1 may touch.
PixelRect reach_box(float x0, float y0, float x1, float y1, float reach) {
  return PixelRect{
      static_cast<int>(std::floor(x0 - reach)), static_cast<int>(std::floor(y0 - reach)),
      static_cast<int>(std::ceil(x1 + reach)), static_cast<int>(std::ceil(y1 + reach))};
}

PixelRect points_reach_box(std::span<const Point> p, float reach) {
  float l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
  for (const Point& q : p) {
    l = std::min(l, q.x);
    t = std::min(t, q.y);
    r = std::max(r, q.x);
    b = std::max(b, q.y);
  }
  return reach_box(l, t, r, b, reach);
}

}  // namespace

PixelRect PixelRect::intersection(const PixelRect& o) const {
  PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
              std::min(bottom, o.bottom)};
  if (r.empty()) return {};
  return r;
}

RasterRenderer::RasterRenderer(PixelView pixels, float scale, PixelRect area, TextMasker text)
    : pixels_(pixels), scale_(scale > 0 ? scale : 1), text_(std::move(text)) {
  clips_.push_back(area.intersection({0, 0, pixels.width, pixels.height}));
}

RasterRenderer::Premultiplied RasterRenderer::premultiplied(Color c) const {
  const float a = clamp01(c.a) * opacities_.back();
  return {clamp01(c.b) * a, clamp01(c.g) * a, clamp01(c.r) * a, a};
}

PixelRect RasterRenderer::pixels_of(const Rectangle& r) const {
  auto edge = [this](float v) {
    return static_cast<int>(std::clamp(std::ceil(v * scale_ - 0.5f), -1e8f, 1e8f));
  };
  return {edge(r.x), edge(r.y), edge(r.right()), edge(r.bottom())};
}

std::uint8_t* RasterRenderer::row(int y) const {
  return pixels_.bgra + static_cast<std::ptrdiff_t>(y) * pixels_.stride;
}

void RasterRenderer::blend(int x, int y, const Premultiplied& c, float coverage) {
  std::uint8_t* p = row(y) + x * 4;
  if (coverage >= 1 && c.a >= 1) {
    p[0] = to_byte(c.b * 255);
    p[1] = to_byte(c.g * 255);
    p[2] = to_byte(c.r * 255);
    p[3] = 255;
    return;
  }
  const float keep = 1 - c.a * coverage;
#if defined(__SSE2__)
  // The four channels at once, each lane worked out as to_byte below would: the same products
  // and sums in the same order, max before min so that NaN comes out 0.
  const __m128 colour = _mm_setr_ps(c.b, c.g, c.r, c.a);
  const __m128 share = _mm_mul_ps(_mm_mul_ps(colour, _mm_set1_ps(coverage)), _mm_set1_ps(255.0f));
  std::uint32_t before;
  std::memcpy(&before, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(before)), zero), zero);
  __m128 v = _mm_add_ps(share, _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(keep)));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  const __m128i packed16 = _mm_packs_epi32(bytes, zero);
  const auto after =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(packed16, zero)));
  std::memcpy(p, &after, 4);
#else
  p[0] = to_byte(c.b * coverage * 255 + p[0] * keep);
  p[1] = to_byte(c.g * coverage * 255 + p[1] * keep);
  p[2] = to_byte(c.r * coverage * 255 + p[2] * keep);
  p[3] = to_byte(c.a * coverage * 255 + p[3] * keep);
#endif
}

void RasterRenderer::blend_again(int x, int y, const Premultiplied& c, float coverage,
                                 Reuse& last) {
  std::uint8_t* p = row(y) + x * 4;
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if (last.known && last.coverage == coverage && last.before == v) {
    std::memcpy(p, &last.after, 4);
    return;
  }
  blend(x, y, c, coverage);
  last.coverage = coverage;
  last.before = v;
  std::memcpy(&last.after, p, 4);
  last.known = true;
}

void RasterRenderer::blend_run(int from, int to, int y, const Premultiplied& c, float coverage,
                               Reuse& last) {
  if (from >= to) return;
  std::uint8_t* p = row(y);
  if (c.a >= 1 && coverage >= 1) {
    fill_run(p, from, to, packed(to_byte(c.b * 255), to_byte(c.g * 255), to_byte(c.r * 255), 255));
    return;
  }
  // Runs mostly cover a flat colour, so four pixels alike are taken at once.
  for (int x = from; x < to;) {
    if (last.known && last.coverage == coverage && x + 4 <= to) {
      std::uint32_t four[4];
      std::memcpy(four, p + x * 4, 16);
      if (four[0] == last.before && four[1] == last.before && four[2] == last.before &&
          four[3] == last.before) {
        const std::uint32_t out[4] = {last.after, last.after, last.after, last.after};
        std::memcpy(p + x * 4, out, 16);
        x += 4;
        continue;
      }
    }
    blend_again(x, y, c, coverage, last);
    ++x;
  }
}

void RasterRenderer::clear(const Rectangle& area, Color color) {
  const PixelRect r = pixels_of(area.translated(translation())).intersection(clip());
  if (r.empty()) return;
  const Premultiplied c{clamp01(color.b) * clamp01(color.a), clamp01(color.g) * clamp01(color.a),
                        clamp01(color.r) * clamp01(color.a), clamp01(color.a)};
  const std::uint32_t v =
      packed(to_byte(c.b * 255), to_byte(c.g * 255), to_byte(c.r * 255), to_byte(c.a * 255));
  std::uint8_t* first = row(r.top) + r.left * 4;
  fill_run(row(r.top), r.left, r.right, v);
  const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * 4;
  for (int y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(row(y) + r.left * 4, first, bytes);
}

void RasterRenderer::fill_shape(const Rectangle& b, const Radius& q, const Premultiplied& c,
                                const Rectangle* hole, const Radius* hole_q) {
  if (c.a <= 0) return;
  const PixelRect box =
      PixelRect{static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y)),
                static_cast<int>(std::ceil(b.right())), static_cast<int>(std::ceil(b.bottom()))}
          .intersection(clip());
  if (box.empty()) return;
  const float corner = largest(q);
  const float hole_corner = hole ? largest(*hole_q) : 0;
  const bool hole_sized = hole && hole->width > 0 && hole->height > 0;
  // One pixel, weighed on its own: its coverage by the shape less that by the hole.
  Reuse run, left, right;  // the inside, and the pixels weighed before and after it in a row
  auto edge = [&](int x, int y, bool inside, Reuse& last) {
    const float px = x + 0.5f, py = y + 0.5f;
    float coverage = inside ? 1.0f : edge_coverage(px, py, b, q);
    if (coverage <= 0) return;
    if (hole) {
      if (wholly_inside(px, py, *hole, hole_corner)) return;
      if (hole_sized) coverage *= 1 - edge_coverage(px, py, *hole, *hole_q);
      if (coverage <= 0) return;
    }
    blend_again(x, y, c, coverage, last);
  };
  // A hole reaches no pixel whose centre lies a pixel or more outside its box; such pixels of
  // the shape's inside take the colour whole.
  int near_top = box.bottom, near_bottom = box.top - 1, near_left = 0, near_right = -1;
  const bool measured = hole_sized && std::isfinite(hole->x + hole->y + hole->width +
                                                    hole->height + hole_q->top_left +
                                                    hole_q->top_right + hole_q->bottom_right +
                                                    hole_q->bottom_left);
  if (hole && !measured) {
    // Past no bound to trust: every pixel is weighed against the hole.
    near_top = box.top;
    near_bottom = box.bottom - 1;
    near_left = box.left;
    near_right = box.right - 1;
  } else if (hole) {
    near_top = static_cast<int>(std::clamp(std::floor(hole->y - 1.5f), -1e8f, 1e8f));
    near_bottom = static_cast<int>(std::clamp(std::ceil(hole->bottom() + 0.5f), -1e8f, 1e8f));
    near_left = static_cast<int>(std::clamp(std::floor(hole->x - 1.5f), -1e8f, 1e8f));
    near_right = static_cast<int>(std::clamp(std::ceil(hole->right() + 0.5f), -1e8f, 1e8f));
  }
  const InsideColumns shape_inside(b, corner, box.left, box.right);
  const InsideColumns hole_inside(hole ? *hole : Rectangle{}, hole_corner, box.left, box.right);
  for (int y = box.top; y < box.bottom; ++y) {
    const float py = y + 0.5f;
    const Columns in = shape_inside.at(py);
    if (in.first > in.last) {
      for (int x = box.left; x < box.right; ++x)
        edge(x, y, false, left);
      continue;
    }
    for (int x = box.left; x < in.first; ++x)
      edge(x, y, false, left);
    for (int x = in.last + 1; x < box.right; ++x)
      edge(x, y, false, right);
    if (!hole || y < near_top || y > near_bottom) {
      blend_run(in.first, in.last + 1, y, c, 1.0f, run);
      continue;
    }
    const int nl = std::clamp(near_left, in.first, in.last + 1);
    const int nr = std::clamp(near_right, in.first - 1, in.last);
    blend_run(in.first, nl, y, c, 1.0f, run);
    blend_run(nr + 1, in.last + 1, y, c, 1.0f, run);
    if (nl > nr) continue;
    // The hole's inside is left as it is; its rim is weighed pixel by pixel.
    Columns out = hole_inside.at(py);
    out.first = std::max(out.first, nl);
    out.last = std::min(out.last, nr);
    if (out.first > out.last) {
      for (int x = nl; x <= nr; ++x)
        edge(x, y, true, left);
      continue;
    }
    for (int x = nl; x < out.first; ++x)
      edge(x, y, true, left);
    for (int x = out.last + 1; x <= nr; ++x)
      edge(x, y, true, right);
  }
}

void RasterRenderer::fill_quad(const Quad& quad) {
  const Rectangle& logical = quad.bounds;
  if (!(logical.width > 0 && logical.height > 0)) return;
  const Vector t = translation();
  const Rectangle b{(logical.x + t.x) * scale_, (logical.y + t.y) * scale_,
                    logical.width * scale_, logical.height * scale_};
  const Radius q = scaled(clamped(quad.border.radius, logical), scale_);
  if (quad.background.a > 0) fill_shape(b, q, premultiplied(quad.background), nullptr, nullptr);
  const float width = quad.border.width;
  if (!(width > 0) || quad.border.color.a <= 0) return;
  const Premultiplied border = premultiplied(quad.border.color);
  if (width * 2 >= std::min(logical.width, logical.height)) {
    fill_shape(b, q, border, nullptr, nullptr);  // the border covers the whole quad
    return;
  }
  const float w = width * scale_;
  const Rectangle inner = b.shrunk(Padding::all(w));
  auto in = [w](float v) { return std::max(v - w, 0.0f); };
  const Radius inner_q{in(q.top_left), in(q.top_right), in(q.bottom_right), in(q.bottom_left)};
  fill_shape(b, q, border, &inner, &inner_q);
}

void RasterRenderer::draw_text(const TextRun& run) {
  if (run.text.empty() || run.color.a <= 0) return;
  const Premultiplied c = premultiplied(run.color);
  if (c.a <= 0) return;
  CoverageMask mask;
  if (!text_ || !text_(run, scale_, mask)) {
    failed_ = true;
    return;
  }
  if (mask.empty()) return;
  // Unwrapped text is cut at its box.
  const bool cut = run.wrap == TextWrap::None;
  if (cut) push_clip(run.bounds);
  const Vector t = translation();
  const int origin_x = static_cast<int>(std::lround((run.bounds.x + t.x) * scale_));
  const int origin_y = static_cast<int>(std::lround((run.bounds.y + t.y) * scale_));
  const PixelRect placed{origin_x + mask.left, origin_y + mask.top,
                         origin_x + mask.left + mask.width, origin_y + mask.top + mask.height};
  const PixelRect r = placed.intersection(clip());
  // A mask has few distinct levels; each one's share of the colour and of what is kept is
  // worked out once.
  struct Level {
    float b, g, r, a, keep;
  };
  std::array<Level, 256> levels;
  std::array<bool, 256> known{};
  const bool opaque = c.a >= 1;
  const std::uint32_t solid =
      packed(to_byte(c.b * 255), to_byte(c.g * 255), to_byte(c.r * 255), 255);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* alpha =
        &mask.alpha[static_cast<std::size_t>(y - placed.top) * mask.width - placed.left];
    std::uint8_t* out = row(y);
    for (int x = r.left; x < r.right; ++x) {
      const std::uint8_t a = alpha[x];
      if (a == 0) continue;
      std::uint8_t* p = out + x * 4;
      if (a == 255 && opaque) {
        std::memcpy(p, &solid, 4);
        continue;
      }
      Level& l = levels[a];
      if (!known[a]) {
        const float coverage = a / 255.0f;
        l = {c.b * coverage * 255, c.g * coverage * 255, c.r * coverage * 255,
             c.a * coverage * 255, 1 - c.a * coverage};
        known[a] = true;
      }
      p[0] = to_byte(l.b + p[0] * l.keep);
      p[1] = to_byte(l.g + p[1] * l.keep);
      p[2] = to_byte(l.r + p[2] * l.keep);
      p[3] = to_byte(l.a + p[3] * l.keep);
    }
  }
  if (cut) pop_clip();
}

void RasterRenderer::draw_image(const Image& image, const Rectangle& bounds) {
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
    sx = std::clamp(sx, 0, iw - 1);
    sy = std::clamp(sy, 0, ih - 1);
    return static_cast<float>(src[(static_cast<std::size_t>(sy) * iw + sx) * 4 + channel]);
  };
  const PixelRect r = pixels_of(logical).intersection(clip());
  for (int y = r.top; y < r.bottom; ++y) {
    const float v = (y + 0.5f - y0) * fy - 0.5f;
    const int sy = static_cast<int>(std::floor(v));
    const float wy = v - sy;
    for (int x = r.left; x < r.right; ++x) {
      const float u = (x + 0.5f - x0) * fx - 0.5f;
      const int sx = static_cast<int>(std::floor(u));
      const float wx = u - sx;
      float s[4];
      for (int ch = 0; ch < 4; ++ch) {
        const float top = at(sx, sy, ch) * (1 - wx) + at(sx + 1, sy, ch) * wx;
        const float low = at(sx, sy + 1, ch) * (1 - wx) + at(sx + 1, sy + 1, ch) * wx;
        s[ch] = (top * (1 - wy) + low * wy) / 255 * opacity;
      }
      if (s[3] <= 0) continue;
      blend(x, y, Premultiplied{s[0], s[1], s[2], s[3]}, 1.0f);
    }
  }
}

void RasterRenderer::find_segment_spans(std::span<const Point> p, float width, float covered,
                                        const PixelRect& box) {
  const float reach = width / 2 + 1;
  const float band = covered + 0.25f;
  // Where rounding is known to be small, rows and columns are cut closer still.
  const bool cut = tame(p, width);
  const float near = covered + kNear;
  spans_.clear();
  for (std::size_t i = 1; i < p.size(); ++i) {
    const Point a = p[i - 1], e = p[i];
    if (!finite(a) || !finite(e)) continue;
    const PixelRect s = reach_box(std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x),
                                  std::max(a.y, e.y), reach)
                            .intersection(box);
    if (s.empty()) continue;
    const float vx = e.x - a.x, vy = e.y - a.y;
    const float length = std::sqrt(vx * vx + vy * vy);
    const bool slanted = std::isfinite(length) && std::fabs(vy) > 1e-3f * length && length > 1e-3f;
    if (cut) {
      // The rows and columns whose centres lie within `near` of the segment's box, and across
      // a slanted one's rows those within `near` of its line: inside the band below, as
      // near < band.
      const int top = std::max(s.top, ceil_int(std::min(a.y, e.y) - near - 0.5f));
      const int bottom = std::min(s.bottom, floor_int(std::max(a.y, e.y) + near - 0.5f) + 1);
      const int left = std::max(s.left, ceil_int(std::min(a.x, e.x) - near - 0.5f));
      const int right = std::min(s.right - 1, floor_int(std::max(a.x, e.x) + near - 0.5f));
      const float close = slanted ? near * length / std::fabs(vy) : 0;
      for (int y = top; y < bottom; ++y) {
        int x0 = left, x1 = right;
        if (slanted) {
          const float centre = a.x + (y + 0.5f - a.y) * vx / vy;
          x0 = std::max(x0, ceil_int(centre - close - 0.5f));
          x1 = std::min(x1, floor_int(centre + close - 0.5f));
        }
        if (x0 <= x1) spans_.push_back({y, x0, x1, static_cast<int>(i)});
      }
      continue;
    }
    const float half = slanted ? band * length / std::fabs(vy) : 0;
    for (int y = s.top; y < s.bottom; ++y) {
      int x0 = s.left, x1 = s.right - 1;
      if (slanted) {
        const float centre = a.x + (y + 0.5f - a.y) * vx / vy;
        x0 = std::max(x0, static_cast<int>(std::clamp(std::floor(centre - half - 0.5f), -1e8f, 1e8f)));
        x1 = std::min(x1, static_cast<int>(std::clamp(std::ceil(centre + half - 0.5f), -1e8f, 1e8f)));
      }
      if (x0 <= x1) spans_.push_back({y, x0, x1, static_cast<int>(i)});
    }
  }
}

// The spans row by row, each row's in the order they were found (a counting sort): a row's
// start sits at row_starts_[row], its end at row_starts_[row + 1].
void RasterRenderer::sort_spans_by_row(const PixelRect& box) {
  const int rows = box.bottom - box.top;
  row_starts_.assign(static_cast<std::size_t>(rows) + 2, 0);
  for (const Span& s : spans_)
    ++row_starts_[static_cast<std::size_t>(s.y - box.top) + 2];
  for (std::size_t k = 2; k < row_starts_.size(); ++k)
    row_starts_[k] += row_starts_[k - 1];
  by_row_.resize(spans_.size());
  for (const Span& s : spans_)
    by_row_[row_starts_[static_cast<std::size_t>(s.y - box.top) + 1]++] = s;
}

void RasterRenderer::blend_row_spans(std::span<const Point> p, const Premultiplied& c,
                                     float covered, int y, std::vector<Span>::iterator begin,
                                     std::vector<Span>::iterator end, Reuse& reuse) {
  // A polyline drawn left to right finds a row's spans in order already.
  for (auto k = begin + 1; k < end; ++k) {
    const Span s = *k;
    auto at = k;
    for (; at > begin && (at - 1)->first > s.first; --at)
      *at = *(at - 1);
    *at = s;
  }
  const float py = y + 0.5f;
  // Overlapping spans of a row make one run; each pixel of it takes the coverage of the
  // segment nearest it, so joins are not drawn twice.
  for (auto i = begin; i < end;) {
    const int first = i->first;
    int last = i->last;
    auto j = i + 1;
    for (; j < end && j->first <= last; ++j)
      last = std::max(last, j->last);
    coverage_.assign(static_cast<std::size_t>(last - first + 1), 0.0f);
    for (auto k = i; k < j; ++k)
      cover_row(&coverage_[static_cast<std::size_t>(k->first - first)], k->first, k->last, py,
                p[k->segment - 1], p[k->segment], covered);
    // Pixels alike in a row (a flat line's) are blended as one run.
    for (int x = first; x <= last;) {
      const float k = coverage_[static_cast<std::size_t>(x - first)];
      int alike = x + 1;
      if (!(k > 0)) {
        x = alike;
        continue;
      }
      while (alike <= last && coverage_[static_cast<std::size_t>(alike - first)] == k)
        ++alike;
      if (alike - x > 1)
        blend_run(x, alike, y, c, k, reuse);
      else
        blend_again(x, y, c, k, reuse);
      x = alike;
    }
    i = j;
  }
}

void RasterRenderer::stroke_segments(std::span<const Point> p, const Premultiplied& c,
                                     float width) {
  if (p.size() < 2 || c.a <= 0) return;
  const PixelRect box = points_reach_box(p, width / 2 + 1).intersection(clip());
  if (box.empty()) return;
  // A pixel takes coverage only closer than this to a segment's line, so each row of a segment
  // is looked at only across the band around it (with room to spare for rounding).
  const float covered = width / 2 + 0.5f;
  find_segment_spans(p, width, covered, box);
  if (spans_.empty()) return;
  sort_spans_by_row(box);
  Reuse reuse;
  const int rows = box.bottom - box.top;
  for (int row = 0; row < rows; ++row) {
    const auto begin = by_row_.begin() + row_starts_[row],
               end = by_row_.begin() + row_starts_[row + 1];
    if (begin == end) continue;
    blend_row_spans(p, c, covered, box.top + row, begin, end, reuse);
  }
}

void RasterRenderer::draw_line(Point from, Point to, Color color, float width) {
  if (!(width > 0) || color.a <= 0) return;
  const Vector t = translation();
  const Point p[2] = {{(from.x + t.x) * scale_, (from.y + t.y) * scale_},
                      {(to.x + t.x) * scale_, (to.y + t.y) * scale_}};
  stroke_segments(p, premultiplied(color), width * scale_);
}

void RasterRenderer::draw_polyline(std::span<const Point> points, Color color, float width) {
  if (points.size() < 2 || !(width > 0) || color.a <= 0) return;
  const Vector t = translation();
  device_.clear();
  for (const Point& q : points)
    device_.push_back({(q.x + t.x) * scale_, (q.y + t.y) * scale_});
  stroke_segments(device_, premultiplied(color), width * scale_);
}

void RasterRenderer::push_clip(const Rectangle& bounds) {
  clips_.push_back(pixels_of(bounds.translated(translation())).intersection(clip()));
}

void RasterRenderer::pop_clip() {
  if (clips_.size() > 1) clips_.pop_back();
}

void RasterRenderer::push_translation(Vector offset) {
  translations_.push_back(translation() + offset);
}

void RasterRenderer::pop_translation() {
  if (translations_.size() > 1) translations_.pop_back();
}

void RasterRenderer::push_opacity(float opacity) {
  opacities_.push_back(opacities_.back() * clamp01(opacity));
}

void RasterRenderer::pop_opacity() {
  if (opacities_.size() > 1) opacities_.pop_back();
}

}  // namespace quellmark::toolkit
