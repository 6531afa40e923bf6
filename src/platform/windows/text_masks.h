#pragma once

// Text as grey-scale coverage masks built from glyphs rasterised once. Direct2D under Wine
// rasterises every glyph of every run on every frame and keeps nothing, which made text nine
// tenths of a frame; a glyph here is rasterised the first time it is met at its size and
// sub-pixel phase, and a layout's mask is put together from those copies.

#include <windows.h>

#include <dwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"
#include "toolkit/byte_budget.h"
#include "toolkit/raster.h"

namespace quellmark::platform::windows {

using toolkit::CoverageMask;

class TextMasks {
 public:
  // Horizontal positions are kept to a quarter of a device pixel.
  static constexpr int kPhases = 4;

  explicit TextMasks(Microsoft::WRL::ComPtr<IDWriteFactory> factory)
      : factory_(std::move(factory)) {}
  // One glyph's mask at `em` device pixels with its origin `phase` quarters of a pixel right of
  // a device pixel; the default asks DirectWrite. Tests give their own.
  using Rasteriser = std::function<Result<CoverageMask>(IDWriteFontFace* face, float em,
                                                        std::uint16_t index, int phase)>;
  TextMasks(Microsoft::WRL::ComPtr<IDWriteFactory> factory, Rasteriser rasterise)
      : factory_(std::move(factory)), rasterise_(std::move(rasterise)) {}

  // The mask of `layout` drawn with its origin on a device pixel, `scale` device pixels to a
  // logical one. Fails when DirectWrite refuses to rasterise a glyph; the caller then draws
  // the layout itself.
  Result<CoverageMask> mask_of(IDWriteTextLayout& layout, float scale);

  // One left-to-right or right-to-left run of glyphs, sizes in logical pixels.
  struct Run {
    IDWriteFontFace* face;
    float em;
    const UINT16* glyphs;
    const FLOAT* advances;               // null for none
    const DWRITE_GLYPH_OFFSET* offsets;  // null for none
    UINT32 count;
    bool right_to_left;
  };
  // The mask of `run` drawn from (origin_x, origin_y), logical pixels from a device pixel, as a
  // layout's walk would place it there.
  Result<CoverageMask> mask_of(const Run& run, float origin_x, float origin_y, float scale);

  // The kept glyphs' bytes stay within this. A visit of every page at 100 % kept at most 127 KB
  // (724 glyphs); four times that, as a 200 % display's glyphs take four times the pixels.
  static constexpr std::size_t kMaxBytes = 512 << 10;

  std::size_t cached_glyphs() const { return glyphs_.size(); }
  std::size_t cached_bytes() const { return budget_.bytes(); }
  toolkit::CacheFigures figures() const { return budget_.figures(); }
  std::size_t rasterised() const { return rasterised_; }
  // Glyphs served at a phase from their mask at another, where DirectWrite draws every phase of
  // their face and size alike.
  std::size_t shared_phases() const { return shared_; }
  void clear() {
    glyphs_.clear();
    budget_.clear();
    sizes_.clear();
  }

  struct GlyphKey {
    IDWriteFontFace* face;
    float em;  // device pixels
    std::uint16_t index;
    std::uint8_t phase;
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
  };
  struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const;
  };
  struct Glyph {
    Microsoft::WRL::ComPtr<IDWriteFontFace> face;  // keeps the key's pointer from being reused
    CoverageMask mask;
    std::uint64_t walk = 0;  // the layout walk that last placed it
  };
  // Placed glyphs of one layout, in device pixels from the snapped origin.
  struct Placed {
    const Glyph* glyph;
    int x;
    int y;
  };

  // For the text renderer that walks a layout's glyph runs.
  Result<const Glyph*> glyph(IDWriteFontFace* face, float em, std::uint16_t index, int phase);
  // Places `run`'s glyphs on the device grid; false when a glyph cannot be rasterised.
  bool place(const Run& run, float origin_x, float origin_y, float scale,
             std::vector<Placed>& placed);

 private:
  static CoverageMask compose(const std::vector<Placed>& placed);
  Result<CoverageMask> rasterise(IDWriteFontFace* face, float em, std::uint16_t index, int phase);
  const Glyph* keep(const GlyphKey& key, CoverageMask mask);
  const Glyph* other_phase(const GlyphKey& key) const;

  // Wine's DirectWrite ignores the fraction of a glyph's origin, so that a glyph's four phases
  // cost four rasterisations of the same bytes. The first glyph of a face and size met at a
  // second phase is rasterised at all four: when they come out alike, a glyph of that face and
  // size met at one phase serves the others; a renderer that places glyphs within a pixel shows
  // a difference there and is asked for every phase.
  enum class Phasing : std::uint8_t { Unknown, Alike, Differ };
  static constexpr std::size_t kMaxSizes = 256;
  struct SizeKey {
    IDWriteFontFace* face;
    float em;
    friend bool operator==(const SizeKey&, const SizeKey&) = default;
  };
  struct SizeKeyHash {
    std::size_t operator()(const SizeKey& k) const;
  };
  struct Size {
    Microsoft::WRL::ComPtr<IDWriteFontFace> face;  // keeps the key's pointer from being reused
    Phasing phasing = Phasing::Unknown;
  };
  Phasing decide_phasing(const GlyphKey& key, const CoverageMask& made, const Glyph& other,
                         std::vector<std::pair<GlyphKey, CoverageMask>>& more);

  Microsoft::WRL::ComPtr<IDWriteFactory> factory_;
  Rasteriser rasterise_;
  std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs_;
  std::unordered_map<SizeKey, Size, SizeKeyHash> sizes_;
  std::size_t shared_ = 0;
  toolkit::ByteBudget<GlyphKey, GlyphKeyHash> budget_{kMaxBytes};
  std::uint64_t walk_ = 0;
  std::size_t rasterised_ = 0;
  std::vector<Placed> placed_;  // scratch for a run's glyphs
};

}  // namespace quellmark::platform::windows
