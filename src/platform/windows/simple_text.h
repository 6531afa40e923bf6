#pragma once

// Short lines of printable ASCII that hold a number, shaped without DirectWrite. DirectWrite lays
// such a line out as the face's own glyphs at their design advances, one run, no fallback font
// (what it would shape otherwise, such as an 'f' that starts a ligature, is left out), so a figure
// that changes every second is measured and drawn from two small tables per face instead of a
// new layout each time.

#include <windows.h>

#include <dwrite.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/byte_budget.h"
#include "toolkit/geometry.h"
#include "toolkit/text.h"

namespace quellmark::platform::windows {

struct SimpleLine {
  Microsoft::WRL::ComPtr<IDWriteFontFace> face;
  float em = 0;  // logical pixels
  std::vector<std::uint16_t> glyphs;
  std::vector<float> advances;  // logical pixels
  float width = 0;              // without trailing spaces, as DirectWrite measures a line
  float width_with_spaces = 0;
  // The uniform line spacing the text's layouts get.
  float line_height = 0;
  float baseline = 0;

  // Whether DirectWrite would keep the line whole at `max_width`.
  bool fits(float max_width, toolkit::TextWrap wrap) const {
    return wrap == toolkit::TextWrap::None || width_with_spaces <= max_width;
  }
  // The glyph run's origin, from the top left of a box `box` in size, where a layout aligned in
  // it draws the run.
  toolkit::Point origin(toolkit::Size box, toolkit::TextAlign align_x,
                        toolkit::TextAlign align_y) const;
};

class SimpleText {
 public:
  static constexpr std::size_t kMaxCodePoints = 40;
  // A face's tables take under a kilobyte; a visit of every page uses a handful of faces.
  static constexpr std::size_t kMaxBytes = 32 << 10;

  // The glyphs of `text` in `face` at `em` logical pixels; nullopt unless the text is short,
  // holds a digit, is printable ASCII without the few characters DirectWrite shapes with their
  // neighbours (an 'f', quotes, '^' and '`'), and the face has every glyph. The line's spacing is
  // left to the caller.
  std::optional<SimpleLine> line(std::string_view text, IDWriteFontFace& face, float em);

  std::size_t cached_faces() const { return faces_.size(); }
  toolkit::CacheFigures figures() const { return budget_.figures(); }
  void clear() {
    faces_.clear();
    budget_.clear();
  }

 private:
  static constexpr char32_t kFirst = 0x20;
  static constexpr char32_t kLast = 0x7E;
  static constexpr std::size_t kCount = kLast - kFirst + 1;
  struct Face {
    Microsoft::WRL::ComPtr<IDWriteFontFace> face;  // keeps the key's pointer from being reused
    float units_per_em = 0;
    std::array<std::uint16_t, kCount> glyph{};   // 0 where the face has none
    std::array<std::int32_t, kCount> advance{};  // design units
  };
  const Face* face_tables(IDWriteFontFace& face);

  std::unordered_map<IDWriteFontFace*, Face> faces_;
  toolkit::ByteBudget<IDWriteFontFace*> budget_{kMaxBytes};
};

}  // namespace quellmark::platform::windows
