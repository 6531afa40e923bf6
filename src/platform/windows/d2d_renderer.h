#pragma once

// The toolkit's Renderer on Direct2D. Coordinates are logical pixels; the render target's DPI
// (96 times the scale factor) maps them to device pixels.

#include <windows.h>

#include <d2d1.h>
#include <wrl/client.h>

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/text_masks.h"
#include "toolkit/byte_budget.h"
#include "toolkit/renderer.h"

namespace quellmark::platform::windows {

Result<ComPtr<ID2D1Factory>> create_d2d_factory();

// A target that draws into a bound DC at `dpi`. The window draws on the CPU and makes one only for
// an area the CPU could not draw: under Wine a target brings up an OpenGL rasteriser whose memory
// (some 150 MB while it draws, 30 MB once let go) the process never gets back.
Result<ComPtr<ID2D1DCRenderTarget>> create_dc_target(ID2D1Factory& factory, float dpi);

class D2DRenderer final : public toolkit::Renderer {
 public:
  explicit D2DRenderer(DWriteText& text) : text_(text), masks_(text.factory()) {}
  ~D2DRenderer() override = default;
  D2DRenderer(const D2DRenderer&) = delete;
  D2DRenderer& operator=(const D2DRenderer&) = delete;

  // Starts a frame on `target`, cleared to `clear`. Resources made for an earlier target are
  // dropped, since Direct2D resources belong to the target that made them.
  Result<void> begin_frame(ID2D1RenderTarget& target, toolkit::Color clear);
  // Starts a frame that draws over what `target` holds.
  Result<void> begin_update(ID2D1RenderTarget& target);
  // Fills `area` with `color`, replacing what was there.
  void clear(const toolkit::Rectangle& area, toolkit::Color color);
  // Ends the frame, closing clips left open. Fails with target_lost() set when the host must
  // make a new target.
  Result<void> end_frame();
  bool target_lost() const { return target_lost_; }
  void release_device_resources();

  void fill_quad(const toolkit::Quad& quad) override;
  void draw_text(const toolkit::TextRun& run) override;
  void draw_image(const toolkit::Image& image, const toolkit::Rectangle& bounds) override;
  void draw_line(toolkit::Point from, toolkit::Point to, toolkit::Color color,
                 float width) override;
  void draw_polyline(std::span<const toolkit::Point> points, toolkit::Color color,
                     float width) override;

  void push_clip(const toolkit::Rectangle& bounds) override;
  void pop_clip() override;
  void push_translation(toolkit::Vector offset) override;
  void pop_translation() override;
  void push_opacity(float opacity) override;
  void pop_opacity() override;

  std::size_t cached_bitmaps() const { return bitmaps_.size(); }
  // Text is drawn from glyphs rasterised once (on by default); off, DirectWrite draws each
  // layout itself, which tests compare against.
  void use_text_masks(bool on) { use_text_masks_ = on; }
  std::size_t cached_text_bitmaps() const { return text_bitmaps_.size(); }
  std::size_t cached_text_bitmap_bytes() const { return text_budget_.bytes(); }
  // The text bitmaps' pixels stay within this. A visit of every page made none (its text goes
  // through the glyph masks); they serve only areas Direct2D must draw whole, a few at a time.
  static constexpr std::size_t kMaxTextBitmapBytes = 2 << 20;
  const TextMasks& text_masks() const { return masks_; }
  // The mask of `run`'s text as draw_text lays it out, from kept glyphs; for drawing it
  // elsewhere. False when DirectWrite refuses. A number on one line is placed from its glyphs
  // and advances with no layout made. The masks of the runs drawn lately are kept, so a repaint
  // that meets a text it drew before neither walks a layout nor places glyphs again.
  bool text_mask(const toolkit::TextRun& run, float scale, toolkit::CoverageMask& mask);
  // A visit of every page reached this (958 masks at once, 192 dropped, on the Log's scrolling):
  // a dropped mask costs making it again when its row comes back, not memory.
  static constexpr std::size_t kMaxKeptMaskBytes = 1 << 20;
  std::size_t kept_masks() const { return kept_masks_.size(); }
  std::size_t kept_mask_bytes() const { return mask_budget_.bytes(); }
  toolkit::CacheFigures text_bitmap_figures() const { return text_budget_.figures(); }
  toolkit::CacheFigures kept_mask_figures() const { return mask_budget_.figures(); }

 private:
  ID2D1SolidColorBrush* brush(toolkit::Color color);
  void fill_shape(const toolkit::Rectangle& r, const toolkit::Radius& radius, toolkit::Color c);
  void stroke_shape(const toolkit::Rectangle& r, const toolkit::Radius& radius, toolkit::Color c,
                    float width);
  ComPtr<ID2D1PathGeometry> rounded_path(const toolkit::Rectangle& r,
                                         const toolkit::Radius& radius);
  void apply_transform();
  bool drawing() const { return target_ && in_frame_; }
  // A run's mask is fixed by its text, style, box size, wrap and alignments. A kept mask is
  // found from the run itself, so that a hit copies neither its text nor its style.
  using MaskKey = TextRunKey;
  using MaskKeyHash = TextRunKeyHash;
  using MaskKeyEqual = TextRunKeyEqual;
  static MaskKey mask_key(const toolkit::TextRun& run);
  enum class Made : std::uint8_t { Mask, NoText, Refused };
  // The run's mask from the kept ones, or made from a simple line or else its layout.
  Made mask_for(const toolkit::TextRun& run, float scale, toolkit::CoverageMask& mask);
  // Masks drawn before the text's fonts changed are dropped.
  void forget_stale_masks();
  // Draws `run` through its cached coverage mask; false when it has none to draw with.
  bool draw_masked_text(const toolkit::TextRun& run);

  struct CachedBitmap {
    std::weak_ptr<const std::vector<std::uint8_t>> pixels;
    ComPtr<ID2D1Bitmap> bitmap;
  };

  // A run's mask in one colour as a bitmap of this target, kept while frames draw it. Wine's
  // Direct2D has no opacity masks, so the colour is in the bitmap.
  struct TextBitmap {
    ComPtr<ID2D1Bitmap> bitmap;  // null for a run with no ink
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    float scale = 0;
    std::uint64_t used = 0;
  };

  DWriteText& text_;
  TextMasks masks_;
  struct TextBitmapKey {
    MaskKey run;
    std::uint32_t color;  // premultiplied-free RGBA, 8 bits each, opacity included
    friend bool operator==(const TextBitmapKey&, const TextBitmapKey&) = default;
  };
  struct TextBitmapKeyHash {
    std::size_t operator()(const TextBitmapKey& k) const {
      return MaskKeyHash{}(k.run) ^ (std::size_t{k.color} * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<TextBitmapKey, TextBitmap, TextBitmapKeyHash> text_bitmaps_;
  toolkit::ByteBudget<TextBitmapKey, TextBitmapKeyHash> text_budget_{kMaxTextBitmapBytes};
  struct KeptMask {
    float scale = 0;
    toolkit::CoverageMask mask;
  };
  std::unordered_map<MaskKey, KeptMask, MaskKeyHash, MaskKeyEqual> kept_masks_;
  toolkit::ByteBudget<MaskKey, MaskKeyHash, MaskKeyEqual> mask_budget_{kMaxKeptMaskBytes};
  std::vector<DWRITE_GLYPH_OFFSET> placed_at_;  // scratch for a number's glyphs
  std::uint64_t text_generation_ = 0;
  std::uint64_t frame_ = 0;
  float scale_ = 1;
  bool use_text_masks_ = true;
  bool masks_refused_ = false;
  ComPtr<ID2D1RenderTarget> target_;
  ComPtr<ID2D1Factory> factory_;
  ComPtr<ID2D1SolidColorBrush> brush_;
  std::unordered_map<const void*, CachedBitmap> bitmaps_;
  std::vector<toolkit::Vector> translations_;
  std::vector<float> opacities_;
  std::size_t clip_depth_ = 0;
  bool in_frame_ = false;
  bool target_lost_ = false;
};

}  // namespace quellmark::platform::windows
