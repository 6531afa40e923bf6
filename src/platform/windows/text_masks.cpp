#include "platform/windows/text_masks.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/glyph_run_sink.h"

namespace quellmark::platform::windows {
namespace {

// Walks a layout's glyph runs and places each glyph on the device grid.
class GlyphPlacer final : public GlyphRunSink {
 public:
  GlyphPlacer(TextMasks& masks, float scale) : GlyphRunSink(scale), masks_(masks) {}

  std::vector<TextMasks::Placed> placed;
  HRESULT failure = S_OK;

  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT origin_x, FLOAT origin_y,
                                         DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                         IUnknown*) override {
    if (!run || !run->fontFace || run->glyphCount == 0) return S_OK;
    const TextMasks::Run glyphs{
        run->fontFace,     run->fontEmSize, run->glyphIndices,        run->glyphAdvances,
        run->glyphOffsets, run->glyphCount, (run->bidiLevel & 1) != 0};
    if (!masks_.place(glyphs, origin_x, origin_y, pixels_per_dip_, placed)) {
      failure = E_FAIL;
      return E_FAIL;
    }
    return S_OK;
  }
 private:
  TextMasks& masks_;
};

}  // namespace

std::size_t TextMasks::GlyphKeyHash::operator()(const GlyphKey& k) const {
  std::size_t h = std::hash<const void*>{}(k.face);
  h ^= std::hash<float>{}(k.em) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= (static_cast<std::size_t>(k.index) << 3 | k.phase) + 0x9e3779b97f4a7c15ULL + (h << 6) +
       (h >> 2);
  return h;
}

std::size_t TextMasks::SizeKeyHash::operator()(const SizeKey& k) const {
  std::size_t h = std::hash<const void*>{}(k.face);
  h ^= std::hash<float>{}(k.em) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

Result<CoverageMask> TextMasks::rasterise(IDWriteFontFace* face, float em, std::uint16_t index,
                                          int phase) {
  ++rasterised_;
  if (rasterise_) return rasterise_(face, em, index, phase);
  const FLOAT no_advance = 0;
  DWRITE_GLYPH_RUN one{};
  one.fontFace = face;
  one.fontEmSize = em;
  one.glyphCount = 1;
  one.glyphIndices = &index;
  one.glyphAdvances = &no_advance;
  ComPtr<IDWriteGlyphRunAnalysis> analysis;
  HRESULT hr = factory_->CreateGlyphRunAnalysis(
      &one, 1.0f, nullptr, DWRITE_RENDERING_MODE_NATURAL, DWRITE_MEASURING_MODE_NATURAL,
      static_cast<float>(phase) / kPhases, 0.0f, analysis.GetAddressOf());
  if (FAILED(hr)) return fail(hresult_message("DirectWrite could not rasterise a glyph", hr));
  RECT bounds{};
  hr = analysis->GetAlphaTextureBounds(DWRITE_TEXTURE_CLEARTYPE_3x1, &bounds);
  if (FAILED(hr)) return fail(hresult_message("DirectWrite could not rasterise a glyph", hr));
  CoverageMask mask;
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  if (width > 0 && height > 0) {
    std::vector<BYTE> rgb(static_cast<std::size_t>(width) * height * 3);
    hr = analysis->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &bounds, rgb.data(),
                                      static_cast<UINT32>(rgb.size()));
    if (FAILED(hr)) return fail(hresult_message("DirectWrite could not rasterise a glyph", hr));
    mask.left = bounds.left;
    mask.top = bounds.top;
    mask.width = width;
    mask.height = height;
    mask.alpha.resize(static_cast<std::size_t>(width) * height);
    // Grey-scale coverage is the mean of the three sub-pixel samples.
    for (std::size_t i = 0; i < mask.alpha.size(); ++i) {
      mask.alpha[i] =
          static_cast<std::uint8_t>((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2] + 1) / 3);
    }
  }
  return mask;
}

const TextMasks::Glyph* TextMasks::keep(const GlyphKey& key, CoverageMask mask) {
  Glyph glyph;
  glyph.face = key.face;
  glyph.mask = std::move(mask);
  glyph.walk = walk_;
  const std::size_t bytes = sizeof(GlyphKey) + sizeof(Glyph) + glyph.mask.alpha.size();
  Glyph* kept = &glyphs_.insert_or_assign(key, std::move(glyph)).first->second;
  // Glyphs this walk placed are pointed to until the layout's mask is made.
  for (const GlyphKey& old : budget_.charge(key, bytes, [this](const GlyphKey& k) {
         return glyphs_.at(k).walk == walk_;
       })) {
    glyphs_.erase(old);
  }
  return kept;
}

const TextMasks::Glyph* TextMasks::other_phase(const GlyphKey& key) const {
  for (std::uint8_t phase = 0; phase < kPhases; ++phase) {
    if (phase == key.phase) continue;
    GlyphKey other = key;
    other.phase = phase;
    if (auto it = glyphs_.find(other); it != glyphs_.end()) return &it->second;
  }
  return nullptr;
}

namespace {

bool same_mask(const CoverageMask& a, const CoverageMask& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
         a.alpha == b.alpha;
}

}  // namespace

TextMasks::Phasing TextMasks::decide_phasing(
    const GlyphKey& key, const CoverageMask& made, const Glyph& other,
    std::vector<std::pair<GlyphKey, CoverageMask>>& more) {
  // A glyph without ink shows nothing either way.
  if (made.empty() || other.mask.empty()) return Phasing::Unknown;
  if (!same_mask(made, other.mask)) return Phasing::Differ;
  for (std::uint8_t phase = 0; phase < kPhases; ++phase) {
    GlyphKey at = key;
    at.phase = phase;
    if (phase == key.phase) continue;
    const CoverageMask* mask = nullptr;
    if (auto it = glyphs_.find(at); it != glyphs_.end()) {
      mask = &it->second.mask;
    } else {
      auto rasterised = rasterise(key.face, key.em, key.index, phase);
      if (!rasterised) return Phasing::Unknown;
      more.emplace_back(at, std::move(rasterised).value());
      mask = &more.back().second;
    }
    if (!same_mask(made, *mask)) return Phasing::Differ;
  }
  return Phasing::Alike;
}

Result<const TextMasks::Glyph*> TextMasks::glyph(IDWriteFontFace* face, float em,
                                                 std::uint16_t index, int phase) {
  const GlyphKey key{face, em, index, static_cast<std::uint8_t>(phase)};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) {
    // A number repeats its digits: once a walk is enough to keep the glyph.
    if (it->second.walk != walk_) {
      it->second.walk = walk_;
      budget_.touch(key);
    }
    return &it->second;
  }

  // What is known of the sizes is only a saving: past a few hundred it is learnt again.
  if (sizes_.size() >= kMaxSizes && !sizes_.contains(SizeKey{face, em})) sizes_.clear();
  Size& size = sizes_[SizeKey{face, em}];
  if (!size.face) size.face = face;
  const Glyph* other = size.phasing == Phasing::Differ ? nullptr : other_phase(key);
  if (other && size.phasing == Phasing::Alike) {
    ++shared_;
    return keep(key, other->mask);
  }
  auto made = rasterise(face, em, key.index, phase);
  if (!made) return err(std::move(made).error());
  if (other) {
    // Decided before any glyph is kept: keeping one may drop the other.
    std::vector<std::pair<GlyphKey, CoverageMask>> more;
    size.phasing = decide_phasing(key, *made, *other, more);
    for (auto& [at, mask] : more)
      keep(at, std::move(mask));
  }
  return keep(key, std::move(made).value());
}

bool TextMasks::place(const Run& run, float origin_x, float origin_y, float scale,
                      std::vector<Placed>& placed) {
  const float em = run.em * scale;
  float pen = 0;
  for (UINT32 i = 0; i < run.count; ++i) {
    const float advance = run.advances ? run.advances[i] : 0;
    const DWRITE_GLYPH_OFFSET offset = run.offsets ? run.offsets[i] : DWRITE_GLYPH_OFFSET{0, 0};
    const float x = run.right_to_left ? origin_x - pen - advance - offset.advanceOffset
                                      : origin_x + pen + offset.advanceOffset;
    const float y = origin_y - offset.ascenderOffset;
    pen += advance;
    const float device_x = x * scale;
    const float whole_x = std::floor(device_x);
    int phase = static_cast<int>(std::lround((device_x - whole_x) * kPhases));
    int pixel_x = static_cast<int>(whole_x);
    if (phase == kPhases) {
      phase = 0;
      ++pixel_x;
    }
    auto glyph = this->glyph(run.face, em, run.glyphs[i], phase);
    if (!glyph) return false;
    if ((*glyph)->mask.empty()) continue;
    placed.push_back({*glyph, pixel_x, static_cast<int>(std::lround(y * scale))});
  }
  return true;
}

CoverageMask TextMasks::compose(const std::vector<Placed>& placed) {
  CoverageMask out;
  if (placed.empty()) return out;
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const Placed& p : placed) {
    const CoverageMask& m = p.glyph->mask;
    left = std::min(left, p.x + m.left);
    top = std::min(top, p.y + m.top);
    right = std::max(right, p.x + m.left + m.width);
    bottom = std::max(bottom, p.y + m.top + m.height);
  }
  out.left = left;
  out.top = top;
  out.width = right - left;
  out.height = bottom - top;
  out.alpha.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (const Placed& p : placed) {
    const CoverageMask& m = p.glyph->mask;
    const int x0 = p.x + m.left - left;
    const int y0 = p.y + m.top - top;
    for (int row = 0; row < m.height; ++row) {
      std::uint8_t* to = &out.alpha[static_cast<std::size_t>(y0 + row) * out.width + x0];
      const std::uint8_t* from = &m.alpha[static_cast<std::size_t>(row) * m.width];
      // Overlapping glyphs cover their union: a + b - ab.
      for (int col = 0; col < m.width; ++col) {
        const unsigned a = to[col], b = from[col];
        to[col] = static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
      }
    }
  }
  return out;
}

Result<CoverageMask> TextMasks::mask_of(IDWriteTextLayout& layout, float scale) {
  ++walk_;
  GlyphPlacer placer(*this, scale);
  const HRESULT hr = layout.Draw(nullptr, &placer, 0, 0);
  if (FAILED(hr) || FAILED(placer.failure)) {
    return fail(hresult_message("DirectWrite could not walk a text layout",
                                FAILED(hr) ? hr : placer.failure));
  }
  return compose(placer.placed);
}

Result<CoverageMask> TextMasks::mask_of(const Run& run, float origin_x, float origin_y,
                                        float scale) {
  ++walk_;
  placed_.clear();
  if (!place(run, origin_x, origin_y, scale, placed_))
    return fail("DirectWrite could not rasterise a glyph");
  return compose(placed_);
}

}  // namespace quellmark::platform::windows
