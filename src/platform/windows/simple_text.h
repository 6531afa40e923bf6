#pragma once

// Short texts of printable ASCII that hold a number, shaped without DirectWrite. DirectWrite lays
// such a text out as the face's own glyphs at their design advances, one run a line, no fallback
// font (what it would shape otherwise, such as an 'f' that starts a ligature, is left out), so a
// figure that changes every second is measured and drawn from two small tables per face instead
// of a new layout each time. Wrapped, it is broken into lines here when DirectWrite would break it
// only after spaces.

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
  // Per glyph: whether it is a space, and whether a wrapped line may end after it. Only texts
  // whose every break DirectWrite would make after a run of spaces are wrapped here.
  static constexpr std::uint8_t kSpace = 1;
  static constexpr std::uint8_t kBreakAfter = 2;
  std::vector<std::uint8_t> marks;
  bool wraps_here = false;  // false: when it needs more than one line, a layout breaks it

  // One line of a wrapped text: its glyphs [begin, end), trailing spaces included, and its
  // width without them.
  struct Line {
    std::uint32_t begin;
    std::uint32_t end;
    float width;
  };
  // The lines DirectWrite would break the text into at `max_width` (a layout extent), replacing
  // `lines`; false when it would break it elsewhere than here, such as inside a word wider than
  // the box.
  bool break_lines(float max_width, toolkit::TextWrap wrap, std::vector<Line>& lines) const;
  // What a layout with `max_width` for its width measures; nullopt as for break_lines.
  std::optional<toolkit::TextMetrics> measure(float max_width, toolkit::TextWrap wrap) const;
  // Every glyph's position, from the top left of a box `box` in size, where a layout aligned in
  // it draws the glyph (its baseline snapped by the caller), replacing `at`; false as for
  // break_lines. Advances are folded in: the glyphs are to be placed with none.
  bool place(toolkit::Size box, toolkit::TextWrap wrap, toolkit::TextAlign align_x,
             toolkit::TextAlign align_y, std::vector<DWRITE_GLYPH_OFFSET>& at) const;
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
