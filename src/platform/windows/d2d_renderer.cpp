#include "platform/windows/d2d_renderer.h"

#include <algorithm>
#include <cmath>

namespace quellmark::platform::windows {
namespace {

constexpr float kQuarterTurn = 1.5707963f;
// Past this many bitmaps, the ones whose pixels are gone are dropped.
constexpr std::size_t kBitmapPurgeAt = 256;

D2D1_RECT_F rect_f(const toolkit::Rectangle& r) {
  return D2D1::RectF(r.x, r.y, r.x + r.width, r.y + r.height);
}

D2D1_POINT_2F point_f(toolkit::Point p) { return D2D1::Point2F(p.x, p.y); }

bool uniform(const toolkit::Radius& r) {
  return r.top_left == r.top_right && r.top_left == r.bottom_right && r.top_left == r.bottom_left;
}

toolkit::Radius clamped(const toolkit::Radius& r, const toolkit::Rectangle& b) {
  const float most = std::min(b.width, b.height) / 2;
  auto c = [most](float v) { return std::clamp(v, 0.0f, most); };
  return {c(r.top_left), c(r.top_right), c(r.bottom_right), c(r.bottom_left)};
}

}  // namespace

Result<ComPtr<ID2D1Factory>> create_d2d_factory() {
  ComPtr<ID2D1Factory> factory;
  HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr)) return fail(hresult_message("Direct2D could not start", hr));
  return factory;
}

Result<ComPtr<ID2D1DCRenderTarget>> create_dc_target(ID2D1Factory& factory, float dpi) {
  const auto props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), dpi, dpi);
  ComPtr<ID2D1DCRenderTarget> target;
  HRESULT hr = factory.CreateDCRenderTarget(&props, target.GetAddressOf());
  if (FAILED(hr) || !target)
    return fail(hresult_message("Direct2D could not make a render target", hr));
  return target;
}

Result<void> D2DRenderer::begin_frame(ID2D1RenderTarget& target, toolkit::Color clear) {
  if (auto begun = begin_update(target); !begun) return begun;
  target.Clear(D2D1::ColorF(clear.r, clear.g, clear.b, clear.a));
  return {};
}

Result<void> D2DRenderer::begin_update(ID2D1RenderTarget& target) {
  if (in_frame_) return fail("A frame is already being drawn");
  if (target_.Get() != &target) {
    release_device_resources();
    target_ = &target;
    target.GetFactory(factory_.GetAddressOf());
  }
  target_lost_ = false;
  if (!brush_) {
    HRESULT hr = target.CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), brush_.GetAddressOf());
    if (FAILED(hr)) return fail(hresult_message("Direct2D could not make a brush", hr));
  }
  translations_.clear();
  opacities_.clear();
  clip_depth_ = 0;
  FLOAT dpi_x = 96, dpi_y = 96;
  target.GetDpi(&dpi_x, &dpi_y);
  scale_ = dpi_x > 0 ? dpi_x / 96 : 1;
  ++frame_;
  target.BeginDraw();
  in_frame_ = true;
  target.SetTransform(D2D1::Matrix3x2F::Identity());
  // Grey-scale text blends correctly over any background, transparent ones included.
  target.SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  return {};
}

void D2DRenderer::clear(const toolkit::Rectangle& area, toolkit::Color color) {
  if (!drawing()) return;
  // Clearing keeps to the innermost clip.
  push_clip(area);
  target_->Clear(D2D1::ColorF(color.r, color.g, color.b, color.a));
  pop_clip();
}

Result<void> D2DRenderer::end_frame() {
  if (!in_frame_) return fail("No frame is being drawn");
  // A widget that forgot to close its clip must not make the whole frame fail.
  for (; clip_depth_ > 0; --clip_depth_)
    target_->PopAxisAlignedClip();
  translations_.clear();
  opacities_.clear();
  target_->SetTransform(D2D1::Matrix3x2F::Identity());
  const HRESULT hr = target_->EndDraw();
  in_frame_ = false;
  if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
    release_device_resources();
    target_lost_ = true;
    return fail(hresult_message("The drawing surface was lost", hr));
  }
  if (FAILED(hr)) return fail(hresult_message("Direct2D could not finish the frame", hr));
  if (bitmaps_.size() > kBitmapPurgeAt) {
    std::erase_if(bitmaps_, [](const auto& entry) { return entry.second.pixels.expired(); });
  }
  return {};
}

void D2DRenderer::release_device_resources() {
  if (in_frame_) return;
  brush_.Reset();
  bitmaps_.clear();
  text_bitmaps_.clear();
  text_budget_.clear();
  factory_.Reset();
  target_.Reset();
}

ID2D1SolidColorBrush* D2DRenderer::brush(toolkit::Color c) {
  const float opacity = opacities_.empty() ? 1.0f : opacities_.back();
  brush_->SetColor(D2D1::ColorF(c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f) * opacity));
  return brush_.Get();
}

void D2DRenderer::apply_transform() {
  if (!drawing()) return;
  const toolkit::Vector t = translations_.empty() ? toolkit::Vector{} : translations_.back();
  target_->SetTransform(D2D1::Matrix3x2F::Translation(t.x, t.y));
}

ComPtr<ID2D1PathGeometry> D2DRenderer::rounded_path(const toolkit::Rectangle& r,
                                                    const toolkit::Radius& q) {
  ComPtr<ID2D1PathGeometry> path;
  ComPtr<ID2D1GeometrySink> sink;
  if (!factory_ || FAILED(factory_->CreatePathGeometry(path.GetAddressOf())) ||
      FAILED(path->Open(sink.GetAddressOf()))) {
    return nullptr;
  }
  const float l = r.x, t = r.y, rt = r.x + r.width, b = r.y + r.height;
  // Corners are short straight segments rather than arcs or Beziers: Direct2D under Wine drops
  // arc segments and fills Beziers as straight chords.
  std::vector<D2D1_POINT_2F> points;
  auto corner = [&points](float cx, float cy, float radius, float from_angle) {
    if (radius <= 0) {
      points.push_back(D2D1::Point2F(cx, cy));
      return;
    }
    const int steps = std::clamp(static_cast<int>(std::ceil(radius / 1.5f)), 4, 24);
    for (int i = 0; i <= steps; ++i) {
      const float a = from_angle + kQuarterTurn * static_cast<float>(i) / steps;
      points.push_back(D2D1::Point2F(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
  };
  // Clockwise from the top-left corner, in y-down coordinates.
  corner(l + q.top_left, t + q.top_left, q.top_left, 2 * kQuarterTurn);
  corner(rt - q.top_right, t + q.top_right, q.top_right, 3 * kQuarterTurn);
  corner(rt - q.bottom_right, b - q.bottom_right, q.bottom_right, 0);
  corner(l + q.bottom_left, b - q.bottom_left, q.bottom_left, kQuarterTurn);
  sink->BeginFigure(points.front(), D2D1_FIGURE_BEGIN_FILLED);
  sink->AddLines(points.data() + 1, static_cast<UINT32>(points.size() - 1));
  sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  if (FAILED(sink->Close())) return nullptr;
  return path;
}

void D2DRenderer::fill_shape(const toolkit::Rectangle& r, const toolkit::Radius& q,
                             toolkit::Color c) {
  if (uniform(q)) {
    if (q.top_left <= 0) {
      target_->FillRectangle(rect_f(r), brush(c));
    } else {
      target_->FillRoundedRectangle(D2D1::RoundedRect(rect_f(r), q.top_left, q.top_left), brush(c));
    }
    return;
  }
  if (auto path = rounded_path(r, q)) target_->FillGeometry(path.Get(), brush(c));
}

void D2DRenderer::stroke_shape(const toolkit::Rectangle& outer, const toolkit::Radius& outer_q,
                               toolkit::Color c, float width) {
  // Direct2D centres strokes on the outline; the border belongs inside the quad's bounds.
  const float inset = width / 2;
  const toolkit::Rectangle r = outer.shrunk(toolkit::Padding::all(inset));
  auto in = [inset](float v) { return std::max(v - inset, 0.0f); };
  const toolkit::Radius q{in(outer_q.top_left), in(outer_q.top_right), in(outer_q.bottom_right),
                          in(outer_q.bottom_left)};
  if (uniform(q)) {
    if (q.top_left <= 0) {
      target_->DrawRectangle(rect_f(r), brush(c), width);
    } else {
      target_->DrawRoundedRectangle(D2D1::RoundedRect(rect_f(r), q.top_left, q.top_left), brush(c),
                                    width);
    }
    return;
  }
  if (auto path = rounded_path(r, q)) target_->DrawGeometry(path.Get(), brush(c), width);
}

void D2DRenderer::fill_quad(const toolkit::Quad& quad) {
  const toolkit::Rectangle& b = quad.bounds;
  if (!drawing() || !(b.width > 0 && b.height > 0)) return;
  const toolkit::Radius q = clamped(quad.border.radius, b);
  if (quad.background.a > 0) fill_shape(b, q, quad.background);
  const float width = quad.border.width;
  if (width > 0 && quad.border.color.a > 0) {
    if (width * 2 >= std::min(b.width, b.height)) {
      fill_shape(b, q, quad.border.color);  // the border covers the whole quad
    } else {
      stroke_shape(b, q, quad.border.color, width);
    }
  }
}

void D2DRenderer::draw_text(const toolkit::TextRun& run) {
  if (!drawing() || run.text.empty() || run.color.a <= 0) return;
  // Unwrapped text is cut at its box; Wine ignores the text clip option, so use a real clip.
  const bool clip = run.wrap == toolkit::TextWrap::None;
  if (clip) push_clip(run.bounds);
  if (!draw_masked_text(run)) {
    if (auto layout = text_.layout(run.text, run.style, run.bounds.size(), run.wrap, run.align_x,
                                   run.align_y)) {
      target_->DrawTextLayout(D2D1::Point2F(run.bounds.x, run.bounds.y), layout.Get(),
                              brush(run.color), D2D1_DRAW_TEXT_OPTIONS_NONE);
    }
  }
  if (clip) pop_clip();
}

D2DRenderer::MaskKey D2DRenderer::mask_key(const toolkit::TextRun& run) {
  return {run.text, run.style,   run.bounds.width, run.bounds.height,
          run.wrap, run.align_x, run.align_y};
}

void D2DRenderer::forget_stale_masks() {
  if (text_.generation() == text_generation_) return;
  text_generation_ = text_.generation();
  kept_masks_.clear();
  mask_budget_.clear();
  text_bitmaps_.clear();
  text_budget_.clear();
}

D2DRenderer::Made D2DRenderer::mask_for(const toolkit::TextRun& run, float scale,
                                        toolkit::CoverageMask& mask) {
  forget_stale_masks();
  if (auto it = kept_masks_.find(run); it != kept_masks_.end() && it->second.scale == scale) {
    mask_budget_.touch(run);
    mask = it->second.mask;
    return Made::Mask;
  }
  const auto line = text_.simple_line(run.text, run.style);
  if (line && line->place(run.bounds.size(), run.wrap, run.align_x, run.align_y, placed_at_)) {
    const auto count = static_cast<UINT32>(line->glyphs.size());
    const TextMasks::Run glyphs{line->face.Get(), line->em, line->glyphs.data(), nullptr,
                                placed_at_.data(), count, false};
    auto made = masks_.mask_of(glyphs, 0, 0, scale);
    if (!made) return Made::Refused;
    mask = std::move(made).value();
  } else {
    auto layout =
        text_.layout(run.text, run.style, run.bounds.size(), run.wrap, run.align_x, run.align_y);
    if (!layout) return Made::NoText;
    auto made = masks_.mask_of(*layout.Get(), scale);
    if (!made) return Made::Refused;
    mask = std::move(made).value();
  }
  MaskKey key = mask_key(run);
  // The key is held three times: in the map and twice in the budget's accounts.
  const std::size_t key_bytes = sizeof(MaskKey) + key.text.size() + key.style.family.size();
  const std::size_t bytes = sizeof(KeptMask) + 64 + 3 * key_bytes + mask.alpha.size();
  KeptMask& kept = kept_masks_[key];
  kept.scale = scale;
  kept.mask = mask;
  for (const MaskKey& old : mask_budget_.charge(key, bytes))
    kept_masks_.erase(old);
  return Made::Mask;
}

bool D2DRenderer::text_mask(const toolkit::TextRun& run, float scale, toolkit::CoverageMask& mask) {
  if (masks_refused_) return false;
  return mask_for(run, scale, mask) == Made::Mask;
}

bool D2DRenderer::draw_masked_text(const toolkit::TextRun& run) {
  if (!use_text_masks_ || masks_refused_) return false;
  forget_stale_masks();
  const float opacity = opacities_.empty() ? 1.0f : opacities_.back();
  auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  const toolkit::Color color = run.color;
  const std::uint32_t r = byte(color.r), g = byte(color.g), b = byte(color.b),
                      a = byte(color.a * opacity);
  if (a == 0) return true;
  const TextBitmapKey key{mask_key(run), r << 24 | g << 16 | b << 8 | a};
  auto it = text_bitmaps_.find(key);
  if (it == text_bitmaps_.end() || it->second.scale != scale_) {
    toolkit::CoverageMask mask;
    switch (mask_for(run, scale_, mask)) {
      case Made::Mask:
        break;
      case Made::NoText:
        return true;  // DirectWrite would draw nothing either
      case Made::Refused:
        // DirectWrite draws the text itself from now on; a glyph it cannot rasterise here
        // would fail again every frame.
        masks_refused_ = true;
        return false;
    }
    TextBitmap entry;
    entry.scale = scale_;
    if (!mask.empty()) {
      std::vector<std::uint32_t> pixels(mask.alpha.size());
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t cover = (mask.alpha[i] * a + 127) / 255;
        auto pre = [cover](std::uint32_t c) { return (c * cover + 127) / 255; };
        pixels[i] = cover << 24 | pre(r) << 16 | pre(g) << 8 | pre(b);  // BGRA in memory
      }
      const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
          D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96 * scale_,
          96 * scale_);
      if (FAILED(target_->CreateBitmap(
              D2D1::SizeU(static_cast<UINT32>(mask.width), static_cast<UINT32>(mask.height)),
              pixels.data(), static_cast<UINT32>(mask.width) * 4, props,
              entry.bitmap.GetAddressOf()))) {
        masks_refused_ = true;
        return false;
      }
      entry.left = mask.left;
      entry.top = mask.top;
      entry.width = mask.width;
      entry.height = mask.height;
    }
    entry.used = frame_;
    const std::size_t bytes =
        sizeof(TextBitmap) + 2 * (sizeof(TextBitmapKey) + key.run.text.size()) +
        static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height) * 4;
    it = text_bitmaps_.insert_or_assign(key, std::move(entry)).first;
    // What this frame draws stays until it ends.
    for (const TextBitmapKey& old : text_budget_.charge(key, bytes, [this](const TextBitmapKey& k) {
           return text_bitmaps_.at(k).used == frame_;
         })) {
      text_bitmaps_.erase(old);
    }
  } else {
    text_budget_.touch(key);
  }
  TextBitmap& entry = it->second;
  entry.used = frame_;
  if (!entry.bitmap) return true;
  // The mask was made for an origin on a device pixel: snap the origin, in device pixels, and
  // draw the bitmap pixel for pixel.
  const toolkit::Vector t = translations_.empty() ? toolkit::Vector{} : translations_.back();
  const float device_x = std::round((run.bounds.x + t.x) * scale_);
  const float device_y = std::round((run.bounds.y + t.y) * scale_);
  const float left = (device_x + entry.left) / scale_ - t.x;
  const float top = (device_y + entry.top) / scale_ - t.y;
  const D2D1_RECT_F to =
      D2D1::RectF(left, top, left + entry.width / scale_, top + entry.height / scale_);
  target_->DrawBitmap(entry.bitmap.Get(), to, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                      nullptr);
  return true;
}

void D2DRenderer::draw_image(const toolkit::Image& image, const toolkit::Rectangle& bounds) {
  if (!drawing() || !image.pixels || image.width == 0 || image.height == 0) return;
  if (!(bounds.width > 0 && bounds.height > 0)) return;
  // A buffer shorter than its stated size is drawn as nothing, never read past its end.
  if (image.pixels->size() / 4 / image.width < image.height) return;

  const void* key = image.pixels.get();
  ComPtr<ID2D1Bitmap> bitmap;
  if (auto it = bitmaps_.find(key); it != bitmaps_.end()) {
    const D2D1_SIZE_U size = it->second.bitmap->GetPixelSize();
    if (it->second.pixels.lock() == image.pixels && size.width == image.width &&
        size.height == image.height) {
      bitmap = it->second.bitmap;
    }
  }
  if (!bitmap) {
    const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    if (FAILED(target_->CreateBitmap(D2D1::SizeU(image.width, image.height), image.pixels->data(),
                                     image.width * 4, props, bitmap.GetAddressOf()))) {
      return;
    }
    bitmaps_[key] = CachedBitmap{image.pixels, bitmap};
  }
  const float opacity = opacities_.empty() ? 1.0f : opacities_.back();
  target_->DrawBitmap(bitmap.Get(), rect_f(bounds), opacity, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                      nullptr);
}

void D2DRenderer::draw_line(toolkit::Point from, toolkit::Point to, toolkit::Color color,
                            float width) {
  if (!drawing() || !(width > 0) || color.a <= 0) return;
  target_->DrawLine(point_f(from), point_f(to), brush(color), width);
}

void D2DRenderer::draw_polyline(std::span<const toolkit::Point> points, toolkit::Color color,
                                float width) {
  if (!drawing() || points.size() < 2 || !(width > 0) || color.a <= 0) return;
  ComPtr<ID2D1PathGeometry> path;
  ComPtr<ID2D1GeometrySink> sink;
  if (factory_ && SUCCEEDED(factory_->CreatePathGeometry(path.GetAddressOf())) &&
      SUCCEEDED(path->Open(sink.GetAddressOf()))) {
    std::vector<D2D1_POINT_2F> rest;
    rest.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i)
      rest.push_back(point_f(points[i]));
    sink->BeginFigure(point_f(points[0]), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLines(rest.data(), static_cast<UINT32>(rest.size()));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    if (SUCCEEDED(sink->Close())) {
      target_->DrawGeometry(path.Get(), brush(color), width);
      return;
    }
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    target_->DrawLine(point_f(points[i - 1]), point_f(points[i]), brush(color), width);
  }
}

void D2DRenderer::push_clip(const toolkit::Rectangle& bounds) {
  if (!drawing()) return;
  target_->PushAxisAlignedClip(rect_f(bounds), D2D1_ANTIALIAS_MODE_ALIASED);
  ++clip_depth_;
}

void D2DRenderer::pop_clip() {
  if (!drawing() || clip_depth_ == 0) return;
  target_->PopAxisAlignedClip();
  --clip_depth_;
}

void D2DRenderer::push_translation(toolkit::Vector offset) {
  const toolkit::Vector base = translations_.empty() ? toolkit::Vector{} : translations_.back();
  translations_.push_back(base + offset);
  apply_transform();
}

void D2DRenderer::pop_translation() {
  if (translations_.empty()) return;
  translations_.pop_back();
  apply_transform();
}

void D2DRenderer::push_opacity(float opacity) {
  // Opacity multiplies into every colour drawn: Wine ignores layers, and a frame rarely
  // overlaps shapes inside a faded group.
  const float base = opacities_.empty() ? 1.0f : opacities_.back();
  opacities_.push_back(base * std::clamp(opacity, 0.0f, 1.0f));
}

void D2DRenderer::pop_opacity() {
  if (!opacities_.empty()) opacities_.pop_back();
}

}  // namespace quellmark::platform::windows
