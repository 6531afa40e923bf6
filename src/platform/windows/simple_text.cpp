#include "platform/windows/simple_text.h"

#include <algorithm>

#include "platform/windows/dwrite_text.h"

namespace quellmark::platform::windows {
namespace {

// Whether DirectWrite gives the character its own glyph at its own advance whatever is beside it.
// An 'f' starts the Latin ligatures; a quote beside a letter takes a contextual form in the
// Chinese faces; a '^' or '`' joins the character before it in one cluster, whose width
// DirectWrite sums apart from the line's.
bool shaped_alone(char c) { return c != 'f' && c != '\'' && c != '"' && c != '^' && c != '`'; }

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Marks the spaces of `text`, and the breaks a wrapped line may take after them, in `marks`;
// false unless DirectWrite's line breaking (the Unicode rules, in the forms Wine's and Windows'
// follow) would break the text only after runs of spaces. A mark is admitted only where its
// line-break class keeps it to its neighbours.
bool breaks_after_spaces(std::string_view text, std::vector<std::uint8_t>& marks) {
  const std::size_t n = text.size();
  marks.assign(n, 0);
  // A break would follow leading spaces: a line of nothing but them.
  if (n == 0 || text[0] == ' ') return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const char before = i > 0 ? text[i - 1] : '\0';
    const char after = i + 1 < n ? text[i + 1] : '\0';
    const bool ends_word = after == '\0' || after == ' ';
    // Letters and digits hold together whatever their order (AL and NU).
    if (letter(c) || digit(c)) continue;
    switch (c) {
      case ' ':
        marks[i] = SimpleLine::kSpace;
        // Spaces end a word, unless a '/' follows: nothing breaks before one, even after spaces.
        if (after != '\0' && after != ' ' && after != '/') marks[i] |= SimpleLine::kBreakAfter;
        continue;
      case '.':
      case ',':
      case ':':
      case ';':
        // IS: nothing breaks before it. After spaces, newer rules break before it when a digit
        // follows, older ones do not; after it, a letter holds, and a digit holds only inside a
        // number (the older rules hold any digit).
        if (before == ' ') return false;
        if (ends_word || letter(after) || (digit(after) && digit(before))) continue;
        return false;
      case '/':
        // SY: nothing breaks before it, even after spaces. A letter after it may break off; a
        // digit holds only inside a number.
        if (ends_word || (digit(after) && digit(before))) continue;
        return false;
      case '%':
        // PO: holds to the digit before it; after a space the break is the space's. Before a
        // letter or another mark the rules differ between versions.
        if ((before == '\0' || before == ' ' || digit(before)) && ends_word) continue;
        return false;
      default:
        return false;  // '-' may break before a letter, brackets and the rest are not proven
    }
  }
  return true;
}

}  // namespace

bool SimpleLine::break_lines(float max_width, toolkit::TextWrap wrap,
                             std::vector<Line>& lines) const {
  lines.clear();
  const auto count = static_cast<std::uint32_t>(glyphs.size());
  if (wrap == toolkit::TextWrap::None || width_with_spaces <= max_width) {
    lines.push_back({0, count, width});
    return true;
  }
  if (!wraps_here) return false;
  // Greedy, as DirectWrite fills a line: it takes the next word while the line, its trailing
  // spaces left out, fits; spaces at a line's end hang past the box. Wine's lets only the last
  // of them hang: where a run of spaces makes the two differ, a layout decides.
  std::uint32_t begin = 0;
  while (begin < count) {
    float pen = 0;  // summed glyph by glyph from the line's start, as DirectWrite sums a line
    float ink = 0;  // the width up to the last glyph that is not a space
    bool word = false;
    Line line{begin, begin, 0};
    for (std::uint32_t i = begin; i < count; ++i) {
      const float before = pen;
      pen += advances[i];
      if (!(marks[i] & kSpace)) {
        ink = pen;
        word = true;
      }
      if (!(marks[i] & kBreakAfter) && i + 1 < count) continue;
      if (!word) return false;  // spaces alone on a line
      const float hung = (marks[i] & kSpace) ? before : pen;
      const bool fits = ink <= max_width;
      if (fits != (hung <= max_width)) return false;
      if (!fits) {
        if (line.end == begin) return false;  // a word wider than the box: broken inside it
        break;
      }
      line.end = i + 1;
      line.width = ink;
      word = false;
    }
    lines.push_back(line);
    begin = line.end;
  }
  return true;
}

std::optional<toolkit::TextMetrics> SimpleLine::measure(float max_width,
                                                        toolkit::TextWrap wrap) const {
  std::vector<Line> lines;
  if (!break_lines(max_width, wrap, lines)) return std::nullopt;
  toolkit::TextMetrics m;
  for (const Line& line : lines) {
    m.width = std::max(m.width, line.width);
    m.height += line_height;
  }
  return m;
}

bool SimpleLine::place(toolkit::Size box, toolkit::TextWrap wrap, toolkit::TextAlign align_x,
                       toolkit::TextAlign align_y, std::vector<DWRITE_GLYPH_OFFSET>& at) const {
  // As a layout with this box for its maximum size aligns its lines.
  const float width = layout_extent(box.width);
  const float height = layout_extent(box.height);
  std::vector<Line> lines;
  if (!break_lines(width, wrap, lines)) return false;
  float total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    total += line_height;
  float top = 0;
  switch (align_y) {
    case toolkit::TextAlign::Center:
      top = (height - total) / 2;
      break;
    case toolkit::TextAlign::End:
      top = height - total;
      break;
    case toolkit::TextAlign::Start:
      break;
  }
  at.assign(glyphs.size(), DWRITE_GLYPH_OFFSET{0, 0});
  float line_top = 0;
  for (const Line& line : lines) {
    float x = 0;
    switch (align_x) {
      case toolkit::TextAlign::Center:
        x = (width - line.width) / 2;
        break;
      case toolkit::TextAlign::End:
        x = width - line.width;
        break;
      case toolkit::TextAlign::Start:
        break;
    }
    // The sums in the order a layout's walk makes them, so that a glyph lands on the same
    // quarter pixel and its baseline snaps to the same row.
    const float y = line_top + baseline + top;
    float pen = 0;
    for (std::uint32_t i = line.begin; i < line.end; ++i) {
      at[i].advanceOffset = x + pen;
      at[i].ascenderOffset = -y;
      pen += advances[i];
    }
    line_top += line_height;
  }
  return true;
}

const SimpleText::Face* SimpleText::face_tables(IDWriteFontFace& face) {
  if (auto it = faces_.find(&face); it != faces_.end()) {
    budget_.touch(&face);
    return &it->second;
  }
  Face tables;
  tables.face = &face;
  DWRITE_FONT_METRICS metrics{};
  face.GetMetrics(&metrics);
  if (metrics.designUnitsPerEm == 0) return nullptr;
  tables.units_per_em = metrics.designUnitsPerEm;
  // Every printable code point at once: two calls, and no per-text lookups later.
  std::array<UINT32, kCount> code_points;
  for (std::size_t i = 0; i < kCount; ++i)
    code_points[i] = static_cast<UINT32>(kFirst + i);
  if (FAILED(face.GetGlyphIndices(code_points.data(), kCount, tables.glyph.data()))) return nullptr;
  std::array<DWRITE_GLYPH_METRICS, kCount> glyph_metrics{};
  if (FAILED(face.GetDesignGlyphMetrics(tables.glyph.data(), kCount, glyph_metrics.data(), FALSE)))
    return nullptr;
  for (std::size_t i = 0; i < kCount; ++i)
    tables.advance[i] = static_cast<std::int32_t>(glyph_metrics[i].advanceWidth);

  const Face* kept = &faces_.emplace(&face, std::move(tables)).first->second;
  for (IDWriteFontFace* old : budget_.charge(&face, sizeof(Face) + 64))
    faces_.erase(old);
  return kept;
}

std::optional<SimpleLine> SimpleText::line(std::string_view text, IDWriteFontFace& face, float em) {
  if (text.empty() || text.size() > kMaxCodePoints) return std::nullopt;
  bool digit = false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < kFirst || u > kLast || !shaped_alone(c)) return std::nullopt;
    if (c >= '0' && c <= '9') digit = true;
  }
  if (!digit) return std::nullopt;
  const Face* tables = face_tables(face);
  if (!tables) return std::nullopt;

  SimpleLine line;
  line.face = &face;
  line.em = em;
  line.glyphs.reserve(text.size());
  line.advances.reserve(text.size());
  float pen = 0;
  float spaces = 0;  // trailing so far
  for (const char c : text) {
    const std::size_t i = static_cast<unsigned char>(c) - kFirst;
    // A glyph the face lacks would come from a fallback font in a layout.
    if (tables->glyph[i] == 0) return std::nullopt;
    // In the order DirectWrite scales a design advance.
    const float advance = static_cast<float>(tables->advance[i]) * em / tables->units_per_em;
    line.glyphs.push_back(tables->glyph[i]);
    line.advances.push_back(advance);
    pen += advance;
    if (c == ' ') {
      spaces += advance;
    } else {
      line.width = pen;
      spaces = 0;
    }
  }
  // Summed apart, as DirectWrite does: in faces whose advances are not exact in binary, a
  // sequential sum can come out a bit wider than the box a widget took from it.
  line.width_with_spaces = line.width + spaces;
  line.wraps_here = breaks_after_spaces(text, line.marks);
  return line;
}

}  // namespace quellmark::platform::windows
