#include "support/toolkit/harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quellmark::toolkit::testing {

namespace {
// Rounds to hundredths, and %g then drops trailing zeros: 10.004 gives "10". Adding 0.0 turns a
// negative zero into zero, so -0.001 gives "0" and not "-0". %g keeps six significant digits, so
// 12345.67 gives "12345.7".
std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(std::round(v * 100) / 100) + 0.0);
  return buf;
}
}  // namespace

std::string describe(const Rectangle& r) {
  return num(r.x) + "," + num(r.y) + " " + num(r.width) + "x" + num(r.height);
}

void RecordingRenderer::fill_quad(const Quad& quad) {
  Quad q = quad;
  q.bounds = q.bounds.translated(offset_);
  quads.push_back(q);
  calls.push_back("quad " + describe(q.bounds));
}

void RecordingRenderer::draw_text(const TextRun& run) {
  calls.push_back("text '" + run.text + "' " + describe(run.bounds.translated(offset_)));
}

void RecordingRenderer::draw_image(const Image& image, const Rectangle& bounds) {
  calls.push_back("image " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                  " " + describe(bounds.translated(offset_)));
}

void RecordingRenderer::draw_line(Point from, Point to, Color, float width) {
  calls.push_back("line " + num(from.x + offset_.x) + "," + num(from.y + offset_.y) + " " +
                  num(to.x + offset_.x) + "," + num(to.y + offset_.y) + " w" + num(width));
}

// Keeps the point count and width but no positions, so the line reads the same wherever the shape
// lies.
void RecordingRenderer::draw_polyline(std::span<const Point> points, Color, float width) {
  calls.push_back("polyline " + std::to_string(points.size()) + " w" + num(width));
}

void RecordingRenderer::push_clip(const Rectangle& bounds) {
  calls.push_back("clip+ " + describe(bounds.translated(offset_)));
}
void RecordingRenderer::pop_clip() { calls.push_back("clip-"); }
void RecordingRenderer::push_translation(Vector offset) {
  translations_.push_back(offset_);
  offset_ = offset_ + offset;
  // Logs the offset as pushed, not the sum: 5,0 pushed inside 0,-10 logs "5,0" while shapes move
  // by 5,-10.
  calls.push_back("translate+ " + num(offset.x) + "," + num(offset.y));
}
void RecordingRenderer::pop_translation() {
  // Restoring the saved sum, instead of subtracting, brings back the exact floats. The stack must
  // not be empty here.
  offset_ = translations_.back();
  translations_.pop_back();
  calls.push_back("translate-");
}
void RecordingRenderer::push_opacity(float opacity) { calls.push_back("opacity+ " + num(opacity)); }
void RecordingRenderer::pop_opacity() { calls.push_back("opacity-"); }

void CapturingRenderer::fill_quad(const Quad& quad) {
  Quad q = quad;
  q.bounds = quad.bounds.translated(offset_);
  quads.push_back(q);
}

void CapturingRenderer::draw_text(const TextRun& run) {
  TextRun t = run;
  t.bounds = run.bounds.translated(offset_);
  texts.push_back(std::move(t));
}

void CapturingRenderer::draw_image(const Image&, const Rectangle& bounds) {
  images.push_back(bounds.translated(offset_));
}

void CapturingRenderer::push_translation(Vector offset) {
  translations_.push_back(offset_);
  offset_ = offset_ + offset;
}

void CapturingRenderer::pop_translation() {
  offset_ = translations_.back();
  translations_.pop_back();
}

// The pointer leads into texts, so a later draw_text or clear can leave it dangling.
const TextRun* CapturingRenderer::text(std::string_view content) const {
  for (const TextRun& t : texts)
    if (t.text == content) return &t;
  return nullptr;
}

TextMetrics FixedTextMeasurer::measure(std::string_view text, const TextStyle& style,
                                       float max_width, TextWrap wrap) {
  ++calls;
  handed(text);
  // A zero-width space takes no room and, as in DirectWrite, lets a line break there.
  constexpr std::string_view kZeroWidthSpace = "\u200B";
  const float advance = style.size / 2;
  const auto width_of = [&](std::string_view piece) {
    // Widths count bytes, not letters: at size 16, "Hello" is 40 wide and a three-byte character
    // alone is 24.
    std::size_t bytes = piece.size();
    for (std::size_t at = piece.find(kZeroWidthSpace); at != std::string_view::npos;
         at = piece.find(kZeroWidthSpace, at + kZeroWidthSpace.size()))
      bytes -= kZeroWidthSpace.size();
    return advance * static_cast<float>(bytes);
  };
  if (wrap == TextWrap::None || std::isinf(max_width)) return {width_of(text), style.line_height};
  // Greedy word wrap on spaces and zero-width spaces.
  float widest = 0, line = 0;
  int lines = 1;
  std::size_t pos = 0;
  float separator = advance;  // what joins this word to the line before it
  // The bound includes text.size(), so an empty text still makes one pass and measures as one line
  // of width 0.
  while (pos <= text.size()) {
    const std::size_t space = text.find(' ', pos);
    const std::size_t zero = text.find(kZeroWidthSpace, pos);
    const std::size_t end = std::min({space, zero, text.size()});
    const float word = width_of(text.substr(pos, end - pos));
    const float joined = line > 0 ? line + separator + word : word;
    // With advance 5 and max_width 30, "aaa bb" is 15 + 5 + 10 = 30 and stays on one line; adding
    // "cc" would make 45, so it starts a second. A word too wide for a line is not split, so the
    // result can exceed max_width.
    if (line > 0 && joined > max_width) {
      widest = std::max(widest, line);
      line = word;
      ++lines;
    } else {
      line = joined;
    }
    // Set after the word is placed, because this break joins the next word, not the current one.
    separator = end == zero ? 0 : advance;
    pos = end + (end == zero ? kZeroWidthSpace.size() : 1);
  }
  widest = std::max(widest, line);
  return {widest, style.line_height * static_cast<float>(lines)};
}

std::vector<float> FixedTextMeasurer::cluster_positions(std::string_view text,
                                                        const TextStyle& style,
                                                        std::vector<std::size_t>* byte_offsets) {
  handed(text);
  std::vector<float> xs;
  // Includes the end position, so n bytes give n + 1 entries. Offsets are appended without
  // clearing the caller's vector.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    xs.push_back(style.size / 2 * static_cast<float>(i));
    if (byte_offsets) byte_offsets->push_back(i);
  }
  return xs;
}

void FixedTextMeasurer::handed(std::string_view text) {
  longest_text = std::max(longest_text, text.size());
  bytes_handed += text.size();
}

Node Probe::layout(Tree&, TextMeasurer&, const Limits& limits) {
  return Node(limits.width(size_.width)
                  .height(size_.height)
                  .resolve(size_.width, size_.height, intrinsic_));
}

void Probe::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor,
                 const Rectangle&) const {
  const auto& s = tree.state.get<ProbeState>();
  // The state's value travels in the colour's last component, so a test can read from the drawn
  // quad which state was used.
  renderer.fill_quad(Quad{layout.bounds(), Color{0, 0, 0, static_cast<float>(s.value)}, {}});
}

void Probe::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                   const Rectangle&) {
  auto& s = tree.state.get<ProbeState>();
  ++s.events;
  s.cursors.push_back(cursor);
  s.hovered = cursor.is_over(layout.bounds());
  // Runs after the event is counted but before redraws, presses and the press message are handled.
  if (hook_) hook_(event, shell);
  if (std::holds_alternative<RedrawRequested>(event)) {
    ++s.redraws;
  }
  // Checked on every event, not just redraws. With frames_ at 2, the second redraw event raises
  // the count to 2 and the requests stop.
  if (s.redraws < frames_) shell.request_redraw();
  if (const auto* p = std::get_if<ButtonPressed>(&event);
      p && p->button == MouseButton::Left && cursor.is_over(layout.bounds())) {
    ++s.presses;
    if (on_press_) shell.publish(on_press_());
    if (capture_presses_) shell.capture_event();
  }
}

MouseCursor Probe::mouse_interaction(const Tree&, Layout layout, Cursor cursor,
                                     const Rectangle&) const {
  return pointer_ && cursor.is_over(layout.bounds()) ? MouseCursor::Pointer : MouseCursor::None;
}

}  // namespace quellmark::toolkit::testing
