#pragma once

// DirectWrite text for the toolkit: font resolution, measurement, caret positions from cluster
// metrics, and the cached layouts the Direct2D renderer draws.

#include <windows.h>

#include <dwrite.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "platform/windows/simple_text.h"
#include "toolkit/byte_budget.h"
#include "toolkit/geometry.h"
#include "toolkit/renderer.h"
#include "toolkit/text.h"

namespace quellmark::platform::windows {

using Microsoft::WRL::ComPtr;

// The families tried, in order, when a requested family is not installed: the interface font,
// its Traditional Chinese companion, then families that exist under Wine.
inline constexpr const char* kFallbackFamilies[] = {
    "Segoe UI",         "Microsoft JhengHei UI", "DejaVu Sans",
    "Noto Sans CJK TC", "Liberation Sans",       "Arial",
    "Tahoma",
};
// For a Traditional Chinese (Taiwan) layout the Chinese families come before the Latin ones: left
// to the system's own fallback, Wine draws the ideographs from Noto Sans CJK SC, in mainland
// glyph forms. Both families carry Latin letters too.
inline constexpr const char* kTraditionalChineseFallbackFamilies[] = {
    "Microsoft JhengHei UI", "Noto Sans CJK TC", "Segoe UI", "DejaVu Sans",
    "Liberation Sans",       "Arial",            "Tahoma",
};
// The families tried for a layout in `locale` (a BCP 47 name, any case).
std::span<const char* const> fallback_families(std::string_view locale);

// A UTF-8 text as UTF-16, with the UTF-8 byte offset of every UTF-16 unit and one more for the
// end. Invalid bytes become U+FFFD, one per byte, so offsets always land on the input.
struct WideText {
  std::wstring text;
  std::vector<std::size_t> byte_of_unit;
};
WideText widen_with_offsets(std::string_view utf8);

// A box's extent as a layout takes it for its maximum: negative or NaN is 0, and an unbounded
// one a large finite size, which DirectWrite handles better than infinity.
float layout_extent(float v);

// "<what> (HRESULT 0x...)" with the system's text for the code when it has one.
std::string hresult_message(std::string_view what, HRESULT hr);

// A run of text as what its layout or its mask depends on: the text, its style, the box it is
// laid out in, its wrap and its alignments.
struct TextRunKey {
  std::string text;
  toolkit::TextStyle style;
  float width;
  float height;
  toolkit::TextWrap wrap;
  toolkit::TextAlign align_x;
  toolkit::TextAlign align_y;
  friend bool operator==(const TextRunKey&, const TextRunKey&) = default;
};
// Both hash and compare a run as its key would, so that a lookup by a run makes no key.
struct TextRunKeyHash {
  using is_transparent = void;
  std::size_t operator()(const TextRunKey& k) const;
  std::size_t operator()(const toolkit::TextRun& run) const;
};
struct TextRunKeyEqual {
  using is_transparent = void;
  bool operator()(const TextRunKey& a, const TextRunKey& b) const { return a == b; }
  bool operator()(const toolkit::TextRun& a, const TextRunKey& b) const;
  bool operator()(const TextRunKey& a, const toolkit::TextRun& b) const { return (*this)(b, a); }
};

class DWriteText final : public toolkit::TextMeasurer {
 public:
  // `locale` is a BCP 47 name such as "en-us" or "zh-tw"; it steers script fallback.
  static Result<std::unique_ptr<DWriteText>> create(std::string_view locale = "en-us");

  toolkit::TextMetrics measure(std::string_view text, const toolkit::TextStyle& style,
                               float max_width, toolkit::TextWrap wrap) override;
  std::vector<float> cluster_positions(std::string_view text, const toolkit::TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override;

  // Follows the interface language; cached layouts are dropped.
  void set_locale(std::string_view locale);
  const std::string& locale() const { return locale_; }

  // The installed family used for `requested` (empty means the interface font).
  std::string resolve_family(std::string_view requested);
  bool has_family(std::string_view family);

  // A layout of `text` aligned in a box of `box` size to draw, from the cache. Null when
  // DirectWrite refuses the text. A text measured and not yet drawn takes the measurement's
  // layout: a new text is then analysed once, not twice. A layout given out here keeps its box.
  ComPtr<IDWriteTextLayout> layout(std::string_view text, const toolkit::TextStyle& style,
                                   toolkit::Size box, toolkit::TextWrap wrap,
                                   toolkit::TextAlign align_x, toolkit::TextAlign align_y);

  // `text` as a simple text in `style`'s face (see SimpleText), spaced as its layouts are;
  // nullopt when it must go through a layout whatever its box.
  std::optional<SimpleLine> simple_line(std::string_view text, const toolkit::TextStyle& style);
  // On by default; off, every text is laid out by DirectWrite, which tests compare against.
  void use_simple_lines(bool on) { simple_lines_ = on; }
  const SimpleText& simple_text() const { return simple_; }
  // Changes whenever the fonts a text resolves to may have: what was drawn before is stale.
  std::uint64_t generation() const { return generation_; }

  std::size_t cached_layouts() const { return layouts_.size(); }
  // Layouts DirectWrite was asked to make, and measurement layouts a draw took instead.
  std::size_t layouts_made() const { return layouts_made_; }
  std::size_t layouts_taken() const { return layouts_taken_; }
  // The kept layouts, as their estimated bytes, stay within this. A visit of every page filled it
  // (2963 layouts at once, 602 dropped, the Log's rows mostly): a dropped layout is made again
  // when its row comes back, and the visit's peak stayed 31 MB over the floor with it.
  static constexpr std::size_t kMaxLayoutBytes = 8 << 20;
  std::size_t cached_layout_bytes() const { return layout_budget_.bytes(); }
  toolkit::CacheFigures layout_figures() const { return layout_budget_.figures(); }
  IDWriteFactory* factory() const { return factory_.Get(); }

 private:
  DWriteText(ComPtr<IDWriteFactory> factory, ComPtr<IDWriteFontCollection> fonts,
             std::string locale);

  struct Format {
    ComPtr<IDWriteTextFormat> format;
    float size = 0;
    float ascent = 0;  // of the resolved font, in pixels at the style's size
    float descent = 0;
    ComPtr<IDWriteFontFace> face;  // null when DirectWrite would draw the font simulated
  };
  struct Spacing {
    float line;
    float baseline;
  };
  static Spacing uniform_spacing(const toolkit::TextStyle& style, const Format& format);
  using LayoutKey = TextRunKey;
  using LayoutKeyHash = TextRunKeyHash;
  // Keys compared by text, style and wrap alone: what a layout's analysis depends on.
  struct SameTextHash {
    std::size_t operator()(const LayoutKey* k) const;
  };
  struct SameText {
    bool operator()(const LayoutKey* a, const LayoutKey* b) const {
      return a->text == b->text && a->style == b->style && a->wrap == b->wrap;
    }
  };
  enum class Use : std::uint8_t { Measure, Draw };

  const Format* format_for(const toolkit::TextStyle& style);
  ComPtr<IDWriteTextLayout> find_or_make(LayoutKey key, Use use);
  ComPtr<IDWriteTextLayout> take_measured(LayoutKey& key);
  void keep(LayoutKey key, const ComPtr<IDWriteTextLayout>& layout, std::size_t bytes, Use use);
  void unmark_measured(const LayoutKey& key);

  ComPtr<IDWriteFactory> factory_;
  ComPtr<IDWriteFontCollection> fonts_;
  std::string locale_;
  std::wstring wide_locale_;
  std::unordered_map<std::string, std::string> resolved_;
  std::unordered_map<std::string, Format> formats_;
  std::unordered_map<LayoutKey, ComPtr<IDWriteTextLayout>, LayoutKeyHash> layouts_;
  toolkit::ByteBudget<LayoutKey, LayoutKeyHash> layout_budget_{kMaxLayoutBytes};
  // The kept layouts made for measurement and not drawn, one per text, style and wrap; they point
  // at the keys in layouts_.
  std::unordered_set<const LayoutKey*, SameTextHash, SameText> measured_;
  std::size_t layouts_made_ = 0;
  std::size_t layouts_taken_ = 0;
  SimpleText simple_;
  bool simple_lines_ = true;
  std::uint64_t generation_ = 0;
};

}  // namespace quellmark::platform::windows
