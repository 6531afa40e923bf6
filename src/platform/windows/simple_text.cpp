#include "platform/windows/simple_text.h"

#include "platform/windows/dwrite_text.h"

namespace quellmark::platform::windows {
namespace {

// Whether DirectWrite gives the character its own glyph at its own advance whatever is beside it.
// An 'f' starts the Latin ligatures; a quote beside a letter takes a contextual form in the
// Chinese faces; a '^' or '`' joins the character before it in one cluster, whose width
// DirectWrite sums apart from the line's.
bool shaped_alone(char c) { return c != 'f' && c != '\'' && c != '"' && c != '^' && c != '`'; }

}  // namespace

toolkit::Point SimpleLine::origin(toolkit::Size box, toolkit::TextAlign align_x,
                                  toolkit::TextAlign align_y) const {
  // As a layout with this box for its maximum size aligns its one line.
  const float width = layout_extent(box.width);
  const float height = layout_extent(box.height);
  toolkit::Point at;
  switch (align_x) {
    case toolkit::TextAlign::Center:
      at.x = (width - this->width) / 2;
      break;
    case toolkit::TextAlign::End:
      at.x = width - this->width;
      break;
    case toolkit::TextAlign::Start:
      break;
  }
  switch (align_y) {
    case toolkit::TextAlign::Center:
      at.y = (height - line_height) / 2;
      break;
    case toolkit::TextAlign::End:
      at.y = height - line_height;
      break;
    case toolkit::TextAlign::Start:
      break;
  }
  at.y += baseline;
  return at;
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
  return line;
}

}  // namespace quellmark::platform::windows
