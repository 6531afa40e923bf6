#include "support/toolkit/fit_check.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "toolkit/user_interface.h"

namespace quellmark::testing {

using namespace toolkit;

namespace {

// Sub-pixel differences between measuring and drawing are not a cut.
constexpr float kSlack = 1;
constexpr std::string_view kEllipsis = "\u2026";

std::string describe(const Rectangle& r) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.0f,%.0f %.0fx%.0f", r.x, r.y, r.width, r.height);
  return buffer;
}

}  // namespace

Rectangle FitCheckRenderer::visible() const {
  Rectangle shown{0, 0, window_.width, window_.height};
  for (const Rectangle& clip : clips_) shown = shown.intersection(clip);
  return shown;
}

bool FitCheckRenderer::past_window(const Rectangle& box) const {
  if (!box.intersects(visible())) return false;
  // What a clip cuts (a scroller's content, a clipped cell) is hidden on purpose; a clip as
  // wide as the content inside a scroller's own cuts nothing.
  Rectangle clip = box;
  for (const Rectangle& around : clips_) clip = clip.intersection(around);
  const bool left = box.x < -kSlack && clip.x <= box.x + kSlack;
  const bool right = box.right() > window_.width + kSlack && clip.right() >= box.right() - kSlack;
  return left || right;
}

void FitCheckRenderer::note(std::string line) {
  for (const std::string& seen : problems)
    if (seen == line) return;
  problems.push_back(std::move(line));
}

void FitCheckRenderer::fill_quad(const Quad& quad) {
  const Rectangle box = quad.bounds.translated(offset_);
  if (quad.background.a == 0 && quad.border.width == 0) return;
  if (past_window(box)) note("control past the window's edge at " + describe(box));
}

void FitCheckRenderer::draw_image(const Image&, const Rectangle& bounds) {
  const Rectangle box = bounds.translated(offset_);
  if (past_window(box)) note("image past the window's edge at " + describe(box));
}

void FitCheckRenderer::draw_text(const TextRun& run) {
  const Rectangle box = run.bounds.translated(offset_);
  // A box shortened to no width still counts where it lies inside what shows.
  const Rectangle widened{box.x - kSlack, box.y, box.width + 2 * kSlack, box.height};
  if (!widened.intersects(visible())) return;
  if (run.text.empty() || run.text == kEllipsis) {
    if (!run.whole.empty() || !run.text.empty())
      note("text shortened to nothing: '" + (run.whole.empty() ? run.text : run.whole) +
           "' shows '" + run.text + "' in " + describe(box));
    if (run.text.empty()) return;
  }
  if (!box.intersects(visible())) return;
  ++texts;
  if (past_window(box)) note("text past the window's edge: '" + run.text + "' at " + describe(box));
  const float unbounded = std::numeric_limits<float>::infinity();
  if (run.wrap == TextWrap::None) {
    const float width = text_.measure(run.text, run.style, unbounded, TextWrap::None).width;
    if (width > box.width + kSlack) {
      char needs[48];
      std::snprintf(needs, sizeof needs, " needs %.0f px", width);
      note("cut text: '" + run.text + "'" + needs + " in " + describe(box));
    }
    return;
  }
  const TextMetrics wrapped = text_.measure(run.text, run.style, box.width, TextWrap::Word);
  if (wrapped.width > box.width + kSlack || wrapped.height > box.height + kSlack) {
    char needs[64];
    std::snprintf(needs, sizeof needs, " needs %.0fx%.0f px", wrapped.width, wrapped.height);
    note("cut text: '" + run.text + "'" + needs + " in " + describe(box));
  }
}

void FitCheckRenderer::push_clip(const Rectangle& bounds) {
  clips_.push_back(bounds.translated(offset_));
}

void FitCheckRenderer::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

void FitCheckRenderer::push_translation(Vector offset) {
  translations_.push_back(offset_);
  offset_ = offset_ + offset;
}

void FitCheckRenderer::pop_translation() {
  offset_ = translations_.back();
  translations_.pop_back();
}

FitReport check_fit(Element view, Size window, TextMeasurer& text, std::optional<Point> press) {
  UserInterface ui(std::move(view), window, Tree(), text);
  Cursor cursor = press ? Cursor::available(*press) : Cursor::unavailable();
  if (press) {
    std::vector<AnyMessage> ignored;
    const Event moved[] = {CursorMoved{*press}};
    ui.update(moved, cursor, Instant{}, ignored);
    const Event pressed[] = {ButtonPressed{MouseButton::Left}};
    ui.update(pressed, cursor, Instant{}, ignored);
    const Event released[] = {ButtonReleased{MouseButton::Left}};
    ui.update(released, cursor, Instant{}, ignored);
  }
  FitCheckRenderer renderer(text, window);
  ui.draw(renderer, cursor);
  return {std::move(renderer.problems), renderer.texts};
}

}  // namespace quellmark::testing
