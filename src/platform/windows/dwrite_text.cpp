/*
 * Turns UTF-8 text and a style into DirectWrite layouts, sizes and caret positions, and keeps what
 * it makes so that repeated text is cheap. A style leads to an installed family, then to a text
 * format with its baseline metrics, then to a layout held within a byte budget. Measuring tries a
 * simple line first and falls back to a layout, which a later draw of the same text can take over
 * and fit to its own box. The marks for such layouts point at keys inside the layout cache, so a
 * mark has to go before its entry does. Changing the locale empties all of these caches and
 * advances the generation.
 */
#include "platform/windows/dwrite_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {
namespace {

// Stands in for an unbounded box; DirectWrite handles large finite sizes better than infinity.
constexpr float kUnbounded = 1.0e6f;
// What a kept layout is taken to hold: DirectWrite's objects are opaque, so this is an estimate
// from the text's length.
std::size_t layout_bytes(const std::wstring& text) { return 2048 + 64 * text.size(); }

// DirectWrite accepts weights from 1 to 999, so 0 becomes 1 and 1000 becomes 999 instead of
// failing the format.
DWRITE_FONT_WEIGHT font_weight(std::uint16_t weight) {
  return static_cast<DWRITE_FONT_WEIGHT>(std::clamp<int>(weight, 1, 999));
}

DWRITE_TEXT_ALIGNMENT text_alignment(toolkit::TextAlign a) {
  switch (a) {
    case toolkit::TextAlign::Center:
      return DWRITE_TEXT_ALIGNMENT_CENTER;
    case toolkit::TextAlign::End:
      return DWRITE_TEXT_ALIGNMENT_TRAILING;
    case toolkit::TextAlign::Start:
      break;
  }
  return DWRITE_TEXT_ALIGNMENT_LEADING;
}

DWRITE_PARAGRAPH_ALIGNMENT paragraph_alignment(toolkit::TextAlign a) {
  switch (a) {
    case toolkit::TextAlign::Center:
      return DWRITE_PARAGRAPH_ALIGNMENT_CENTER;
    case toolkit::TextAlign::End:
      return DWRITE_PARAGRAPH_ALIGNMENT_FAR;
    case toolkit::TextAlign::Start:
      break;
  }
  return DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
}

// Works on ASCII letters alone, whatever the C locale; bytes of multi-byte characters pass through
// unchanged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::span<const char* const> fallback_families(std::string_view locale) {
  if (lower_ascii(locale) == "zh-tw") return kTraditionalChineseFallbackFamilies;
  return kFallbackFamilies;
}

// The test is written as a negation because a comparison with NaN is false. Extents end up in
// cache keys, and a NaN there would never equal itself, so its entry could not be found again.
float layout_extent(float v) {
  if (!(v >= 0)) return 0;  // negative or NaN
  return std::min(v, kUnbounded);
}

std::string hresult_message(std::string_view what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = windows_error_text(static_cast<std::uint32_t>(hr));
  std::string out(what);
  out += " (HRESULT ";
  out += code;
  // A text that begins with "Windows error" is left out, and the message then carries the code
  // alone.
  if (text.rfind("Windows error", 0) != 0) out += ": " + text;
  out += ")";
  return out;
}

// Decodes UTF-8 to UTF-16 and records, for each unit, the byte where its character starts. A
// one-byte, a three-byte and a four-byte character in a row give four units and the offsets 0, 1,
// 4, 4, 8: both halves of the surrogate pair share byte 4, and the last entry is the length of the
// input.
WideText widen_with_offsets(std::string_view s) {
  WideText out;
  out.text.reserve(s.size());
  out.byte_of_unit.reserve(s.size() + 1);
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      len = 1, cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2, cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      len = 3, cp = c & 0x0F;
    } else if ((c >> 3) == 0x1E) {
      len = 4, cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and encoded surrogates. The bytes C0 80 decode
    // to 0 in two bytes, which is below 0x80, so they are refused; letting D800 to DFFF through
    // would put unpaired surrogates in the output.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
    }
    // A bad sequence costs one byte and yields one replacement character, so decoding picks up
    // again at the very next byte. This also keeps the loop moving when no length was recognised.
    if (!ok) len = 1, cp = 0xFFFD;
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its top ten bits are 0x3D and its low ten 0x200, giving
      // the pair D83D DE00.
      cp -= 0x10000;
      out.text.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.text.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      out.byte_of_unit.push_back(i);
      out.byte_of_unit.push_back(i);
    } else {
      out.text.push_back(static_cast<wchar_t>(cp));
      out.byte_of_unit.push_back(i);
    }
    i += len;
  }
  // One entry past the last unit, so that a position at the end of the text can be looked up like
  // the others. Empty input gives just this entry.
  out.byte_of_unit.push_back(n);
  return out;
}

Result<std::unique_ptr<DWriteText>> DWriteText::create(std::string_view locale) {
  ComPtr<IDWriteFactory> factory;
  HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(factory.GetAddressOf()));
  if (FAILED(hr)) return fail(hresult_message("DirectWrite could not start", hr));
  ComPtr<IDWriteFontCollection> fonts;
  hr = factory->GetSystemFontCollection(fonts.GetAddressOf(), FALSE);
  if (FAILED(hr) || !fonts) return fail(hresult_message("DirectWrite found no fonts", hr));
  return std::unique_ptr<DWriteText>(
      new DWriteText(std::move(factory), std::move(fonts), std::string(locale)));
}

DWriteText::DWriteText(ComPtr<IDWriteFactory> factory, ComPtr<IDWriteFontCollection> fonts,
                       std::string locale)
    : factory_(std::move(factory)), fonts_(std::move(fonts)) {
  set_locale(locale);
}

void DWriteText::set_locale(std::string_view locale) {
  std::string lowered = lower_ascii(locale);
  if (lowered.empty()) lowered = "en-us";
  // The same locale again keeps the caches, unless the wide name has not been filled in yet.
  if (lowered == locale_ && !wide_locale_.empty()) return;
  locale_ = std::move(lowered);
  wide_locale_ = to_wide(locale_);
  resolved_.clear();  // the fallback order depends on the locale
  // Formats are created with the locale name, and layouts are created from formats, so neither may
  // outlive the change. A Format pointer obtained earlier is no longer valid after this.
  formats_.clear();
  measured_.clear();  // before the keys it points at
  layouts_.clear();
  layout_budget_.clear();
  simple_.clear();
  ++generation_;
}

bool DWriteText::has_family(std::string_view family) {
  UINT32 index = 0;
  BOOL exists = FALSE;
  const std::wstring name = to_wide(family);
  return SUCCEEDED(fonts_->FindFamilyName(name.c_str(), &index, &exists)) && exists;
}

// Tries the requested family, then the locale's fallbacks in order, then the first family in the
// collection. The answer is kept under the requested name, so a missing font is searched for once
// per locale.
std::string DWriteText::resolve_family(std::string_view requested) {
  const std::string key(requested);
  if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
  std::string found;
  if (!requested.empty() && has_family(requested)) {
    found = key;
  } else {
    for (const char* family : fallback_families(locale_)) {
      if (has_family(family)) {
        found = family;
        break;
      }
    }
  }
  if (found.empty()) {
    // Nothing we know is installed: any family draws more than a missing one.
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    UINT32 length = 0;
    if (fonts_->GetFontFamilyCount() > 0 &&
        SUCCEEDED(fonts_->GetFontFamily(0, family.GetAddressOf())) &&
        SUCCEEDED(family->GetFamilyNames(names.GetAddressOf())) &&
        SUCCEEDED(names->GetStringLength(0, &length))) {
      // GetStringLength does not count the terminator but GetString writes one, hence the extra
      // character that is trimmed off afterwards.
      std::wstring name(length + 1, L'\0');
      if (SUCCEEDED(names->GetString(0, name.data(), length + 1))) {
        name.resize(length);
        found = to_utf8(name);
      }
    }
  }
  // With nothing found, a name is still returned so that a format can be attempted.
  if (found.empty()) found = requested.empty() ? std::string(fallback_families(locale_)[0]) : key;
  resolved_.emplace(key, found);
  return found;
}

const DWriteText::Format* DWriteText::format_for(const toolkit::TextStyle& style) {
  const std::string family = resolve_family(style.family);
  // The key uses the resolved family, so two requested names that fall back to the same font share
  // one format. The line height is absent because it is applied to each layout, not to the format.
  std::string key = family;
  key += '\n' + std::to_string(style.weight) + '\n' + std::to_string(style.size);
  if (auto it = formats_.find(key); it != formats_.end()) return &it->second;

  // A zero, negative or NaN size becomes 1, since DirectWrite refuses a format without a positive
  // size.
  const float size = style.size > 0 ? style.size : 1.0f;
  const std::wstring wide_family = to_wide(family);
  Format f;
  f.size = size;
  HRESULT hr = factory_->CreateTextFormat(
      wide_family.c_str(), fonts_.Get(), font_weight(style.weight), DWRITE_FONT_STYLE_NORMAL,
      DWRITE_FONT_STRETCH_NORMAL, size, wide_locale_.c_str(), f.format.GetAddressOf());
  if (FAILED(hr)) return nullptr;

  // The font's own ascent and descent place the baseline inside the fixed line height.
  f.ascent = size * 0.8f;
  f.descent = size * 0.2f;
  // The 0.8 and 0.2 shares of the size stand when the font or its metrics cannot be read.
  UINT32 index = 0;
  BOOL exists = FALSE;
  ComPtr<IDWriteFontFamily> font_family;
  ComPtr<IDWriteFont> font;
  if (SUCCEEDED(fonts_->FindFamilyName(wide_family.c_str(), &index, &exists)) && exists &&
      SUCCEEDED(fonts_->GetFontFamily(index, font_family.GetAddressOf())) &&
      SUCCEEDED(font_family->GetFirstMatchingFont(font_weight(style.weight),
                                                  DWRITE_FONT_STRETCH_NORMAL,
                                                  DWRITE_FONT_STYLE_NORMAL, font.GetAddressOf()))) {
    DWRITE_FONT_METRICS m{};
    font->GetMetrics(&m);
    if (m.designUnitsPerEm > 0) {
      // Multiplying by the float size first keeps the division out of integers, where 1800 / 2048
      // would be 0. At size 16 those figures give an ascent of 14.0625.
      f.ascent = size * m.ascent / m.designUnitsPerEm;
      f.descent = size * m.descent / m.designUnitsPerEm;
    }
    // A simulated bold or oblique is not the face's own outlines and advances.
    if (font->GetSimulations() == DWRITE_FONT_SIMULATIONS_NONE) {
      // A format without a face is still usable: simple_line declines it and the text goes through
      // a layout.
      if (FAILED(font->CreateFontFace(f.face.GetAddressOf()))) f.face.Reset();
    }
  }
  return &formats_.emplace(std::move(key), std::move(f)).first->second;
}

namespace {

// Both TextRunKeyHash overloads come through here, because a kept key and a run with the same
// content must hash alike for a lookup by run to find the key. A field added to one has to reach
// the other and the equality too.
std::size_t run_key_hash(std::string_view text, const toolkit::TextStyle& style, float width,
                         float height, toolkit::TextWrap wrap, toolkit::TextAlign align_x,
                         toolkit::TextAlign align_y) {
  std::size_t h = std::hash<std::string_view>{}(text);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string_view>{}(style.family));
  mix(style.weight);
  mix(std::hash<float>{}(style.size));
  mix(std::hash<float>{}(style.line_height));
  mix(std::hash<float>{}(width));
  mix(std::hash<float>{}(height));
  mix(static_cast<std::size_t>(wrap) | static_cast<std::size_t>(align_x) << 2 |
      static_cast<std::size_t>(align_y) << 4);
  return h;
}

}  // namespace

std::size_t TextRunKeyHash::operator()(const TextRunKey& k) const {
  return run_key_hash(k.text, k.style, k.width, k.height, k.wrap, k.align_x, k.align_y);
}

// The run's position and colour take no part, so a run that moved or was recoloured still matches
// its key.
std::size_t TextRunKeyHash::operator()(const toolkit::TextRun& run) const {
  return run_key_hash(run.text, run.style, run.bounds.width, run.bounds.height, run.wrap,
                      run.align_x, run.align_y);
}

bool TextRunKeyEqual::operator()(const toolkit::TextRun& a, const TextRunKey& b) const {
  return a.text == b.text && a.style == b.style && a.bounds.width == b.width &&
         a.bounds.height == b.height && a.wrap == b.wrap && a.align_x == b.align_x &&
         a.align_y == b.align_y;
}

// Leaves out the box and the alignments, which take_measured can change on an existing layout. A
// text measured in one box can thus be found when it is drawn in another.
std::size_t DWriteText::SameTextHash::operator()(const LayoutKey* k) const {
  std::size_t h = std::hash<std::string>{}(k->text);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(k->style.family));
  mix(k->style.weight);
  mix(std::hash<float>{}(k->style.size));
  mix(std::hash<float>{}(k->style.line_height));
  mix(static_cast<std::size_t>(k->wrap));
  return h;
}

ComPtr<IDWriteTextLayout> DWriteText::layout(std::string_view text, const toolkit::TextStyle& style,
                                             toolkit::Size box, toolkit::TextWrap wrap,
                                             toolkit::TextAlign align_x,
                                             toolkit::TextAlign align_y) {
  return find_or_make({std::string(text), style, layout_extent(box.width),
                       layout_extent(box.height), wrap, align_x, align_y},
                      Use::Draw);
}

DWriteText::Spacing DWriteText::uniform_spacing(const toolkit::TextStyle& style,
                                                const Format& format) {
  const float line = style.line_height > 0 ? style.line_height : style.size * 1.3f;
  // Splits the spare height evenly above and below the glyphs. For size 10 with no line height
  // set, ascent 8 and descent 2, the line is 13 and the baseline is (13 - 10) / 2 + 8 = 9.5.
  return {line, (line - (format.ascent + format.descent)) / 2 + format.ascent};
}

// Returns nothing when simple lines are off, when the format has no face or when the text is not
// one that simple_ handles; measure then uses a layout.
std::optional<SimpleLine> DWriteText::simple_line(std::string_view text,
                                                  const toolkit::TextStyle& style) {
  if (!simple_lines_) return std::nullopt;
  const Format* format = format_for(style);
  if (!format || !format->face) return std::nullopt;
  auto line = simple_.line(text, *format->face.Get(), format->size);
  if (!line) return std::nullopt;
  // Takes the same spacing a layout would get, so text placed without a layout sits on the same
  // baseline.
  const Spacing spacing = uniform_spacing(style, *format);
  line->line_height = spacing.line;
  line->baseline = spacing.baseline;
  return line;
}

ComPtr<IDWriteTextLayout> DWriteText::find_or_make(LayoutKey key, Use use) {
  if (auto it = layouts_.find(key); it != layouts_.end()) {
    layout_budget_.touch(key);
    // Drawn from now on, so never moved to another box: the renderer keeps masks by layout.
    if (use == Use::Draw) unmark_measured(it->first);
    return it->second;
  }
  // A text measured at width 200 was stored with an unbounded height, so drawing it in a box 200
  // by 40 misses the exact lookup above. The measured layout is refitted to the new box here
  // instead of being built again.
  if (use == Use::Draw) {
    if (auto taken = take_measured(key)) return taken;
  }

  const Format* format = format_for(key.style);
  if (!format) return nullptr;
  const WideText wide = widen_with_offsets(key.text);
  ComPtr<IDWriteTextLayout> layout;
  if (FAILED(factory_->CreateTextLayout(wide.text.data(), static_cast<UINT32>(wide.text.size()),
                                        format->format.Get(), key.width, key.height,
                                        layout.GetAddressOf()))) {
    return nullptr;
  }
  ++layouts_made_;
  layout->SetWordWrapping(key.wrap == toolkit::TextWrap::None ? DWRITE_WORD_WRAPPING_NO_WRAP
                                                              : DWRITE_WORD_WRAPPING_WRAP);
  layout->SetTextAlignment(text_alignment(key.align_x));
  layout->SetParagraphAlignment(paragraph_alignment(key.align_y));
  const Spacing spacing = uniform_spacing(key.style, *format);
  layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, spacing.line, spacing.baseline);
  // Comes last because it moves the key, whose style and alignments the calls above still read.
  keep(std::move(key), layout, layout_bytes(wide.text), use);
  return layout;
}

// The text's analysis (scripts, fonts, glyphs) does not depend on the box or the alignment, and
// DirectWrite lays the lines out again when they change: cheaper than a new layout by far.
ComPtr<IDWriteTextLayout> DWriteText::take_measured(LayoutKey& key) {
  // The lookup goes by text, style and wrap, so line spacing and wrapping carry over and just the
  // box and alignments are set below.
  const auto found = measured_.find(&key);
  if (found == measured_.end()) return nullptr;
  const LayoutKey* from = *found;
  // The mark goes while the key it points at is still alive in layouts_; the hash reads through
  // that pointer.
  measured_.erase(found);
  const auto it = layouts_.find(*from);
  if (it == layouts_.end()) return nullptr;
  ComPtr<IDWriteTextLayout> layout = std::move(it->second);
  // The charge is read before it is forgotten, so that the refitted layout is booked at the same
  // size without widening the text again.
  const std::size_t bytes = layout_budget_.charged(it->first);
  layout_budget_.forget(it->first);
  layouts_.erase(it);
  if (FAILED(layout->SetMaxWidth(key.width)) || FAILED(layout->SetMaxHeight(key.height)) ||
      FAILED(layout->SetTextAlignment(text_alignment(key.align_x))) ||
      FAILED(layout->SetParagraphAlignment(paragraph_alignment(key.align_y)))) {
    // The old entry is already gone and a partly changed layout is not put back, so the caller
    // builds a fresh one.
    return nullptr;
  }
  ++layouts_taken_;
  keep(std::move(key), layout, bytes, Use::Draw);
  return layout;
}

void DWriteText::keep(LayoutKey key, const ComPtr<IDWriteTextLayout>& layout, std::size_t bytes,
                      Use use) {
  // Charging the new entry can push older ones out of the budget. Each loses its mark before its
  // entry, since erasing first would leave measured_ pointing at a freed key.
  for (const LayoutKey& old : layout_budget_.charge(key, bytes)) {
    unmark_measured(old);
    layouts_.erase(old);
  }
  // measured_ needs the address of the key stored in the map, not of the parameter, which ends
  // with this call.
  const LayoutKey& kept = layouts_.emplace(std::move(key), layout).first->first;
  if (use != Use::Measure) return;
  // The latest measurement of a text is the one a draw takes; an earlier one at another width
  // stays a plain cache entry.
  if (auto it = measured_.find(&kept); it != measured_.end()) measured_.erase(it);
  // Inserting into a set does not replace an equal element, so the earlier mark had to be erased
  // for this one to take its place.
  measured_.insert(&kept);
}

void DWriteText::unmark_measured(const LayoutKey& key) {
  const auto it = measured_.find(&key);
  // Another key of the same text may be the marked one.
  if (it != measured_.end() && **it == key) measured_.erase(it);
}

toolkit::TextMetrics DWriteText::measure(std::string_view text, const toolkit::TextStyle& style,
                                         float max_width, toolkit::TextWrap wrap) {
  // A number on one line, or wrapped only after spaces, needs no layout; its draw makes none
  // either.
  if (auto line = simple_line(text, style)) {
    if (auto m = line->measure(layout_extent(max_width), wrap)) return *m;
  }
  // The height is unbounded so that the text's own height comes back rather than a box's limit.
  auto l = find_or_make({std::string(text), style, layout_extent(max_width), kUnbounded, wrap,
                         toolkit::TextAlign::Start, toolkit::TextAlign::Start},
                        Use::Measure);
  DWRITE_TEXT_METRICS m{};
  if (!l || FAILED(l->GetMetrics(&m))) return {};
  // This width leaves out trailing spaces, unlike the caret positions below. A failed layout
  // measures as zero by zero.
  return {m.width, m.height};
}

// Returns the caret's x at the start and after each cluster, with matching byte offsets. Two
// clusters 7 and 8 wide, one and three bytes long, give positions 0, 7, 15 and offsets 0, 1, 4.
// Empty text gives a single 0 in both.
std::vector<float> DWriteText::cluster_positions(std::string_view text,
                                                 const toolkit::TextStyle& style,
                                                 std::vector<std::size_t>* byte_offsets) {
  const WideText wide = widen_with_offsets(text);
  std::vector<float> positions{0.0f};
  std::vector<std::size_t> offsets{0};
  auto l = find_or_make({std::string(text), style, kUnbounded, kUnbounded, toolkit::TextWrap::None,
                         toolkit::TextAlign::Start, toolkit::TextAlign::Start},
                        Use::Measure);
  std::vector<DWRITE_CLUSTER_METRICS> clusters;
  UINT32 count = 0;
  bool have_clusters = false;
  if (l && !wide.text.empty()) {
    // The first call passes no buffer and is expected to fail with the needed count; the second
    // fills the array.
    HRESULT hr = l->GetClusterMetrics(nullptr, 0, &count);
    if (hr == E_NOT_SUFFICIENT_BUFFER || (SUCCEEDED(hr) && count > 0)) {
      clusters.resize(count);
      have_clusters = SUCCEEDED(l->GetClusterMetrics(clusters.data(), count, &count));
    }
  }
  if (have_clusters) {
    std::size_t unit = 0;
    float x = 0;
    for (const auto& c : clusters) {
      unit += c.length;
      x += c.width;
      positions.push_back(x);
      // A cluster may span several units, such as a letter with a combining accent, and the caret
      // then steps over it whole. After the last cluster the index reaches the extra end entry.
      offsets.push_back(wide.byte_of_unit[std::min(unit, wide.text.size())]);
    }
  } else {
    // Without cluster metrics, the caret stops at every code point, placed by prefix widths.
    for (std::size_t unit = 1; unit <= wide.text.size(); ++unit) {
      if (unit < wide.text.size() && wide.byte_of_unit[unit] == wide.byte_of_unit[unit - 1]) {
        continue;  // inside a surrogate pair
      }
      const std::size_t end = wide.byte_of_unit[unit];
      auto prefix = find_or_make(
          {std::string(text.substr(0, end)), style, kUnbounded, kUnbounded, toolkit::TextWrap::None,
           toolkit::TextAlign::Start, toolkit::TextAlign::Start},
          Use::Measure);
      DWRITE_TEXT_METRICS m{};
      if (prefix) prefix->GetMetrics(&m);
      // Trailing spaces count here, or the caret would not move after one. Taking the maximum
      // keeps positions from running backwards, and a prefix that could not be measured repeats
      // the previous position.
      positions.push_back(std::max(positions.back(), m.widthIncludingTrailingWhitespace));
      offsets.push_back(end);
    }
  }
  if (byte_offsets) *byte_offsets = std::move(offsets);
  return positions;
}

}  // namespace quellmark::platform::windows
