#include "support/toolkit/fit_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "toolkit/display_list.h"
#include "toolkit/operation.h"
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

std::string size_of(const Rectangle& r) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.0fx%.0f", r.width, r.height);
  return buffer;
}

bool near(const Rectangle& a, const Rectangle& b) {
  constexpr float kNear = 0.5f;
  return std::abs(a.x - b.x) <= kNear && std::abs(a.y - b.y) <= kNear &&
         std::abs(a.right() - b.right()) <= kNear && std::abs(a.bottom() - b.bottom()) <= kNear;
}

Rectangle hull(const Rectangle& a, const Rectangle& b) {
  const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  return {l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

// Every scroller of the view, in tree order, with where it and its content lie unscrolled.
class Scrollers final : public CollectingOperation {
 public:
  struct Found {
    ScrollableState* state;
    Rectangle bounds;
    Rectangle content;
    int parent = -1;  // the innermost scroller whose content holds this one
  };
  std::vector<Found> found;

  void scrollable(ScrollableState& state, const WidgetId*, const Rectangle& bounds,
                  const Rectangle& content) override {
    Found f{&state, bounds, content};
    for (int i = static_cast<int>(found.size()) - 1; i >= 0; --i) {
      const Rectangle& c = found[static_cast<std::size_t>(i)].content;
      if (bounds.x >= c.x - kSlack && bounds.y >= c.y - kSlack &&
          bounds.right() <= c.right() + kSlack && bounds.bottom() <= c.bottom() + kSlack) {
        f.parent = i;
        break;
      }
    }
    found.push_back(f);
  }
  void finish() override {}
};

// The offsets that show a viewport's worth of content at a time, from the start to the end.
std::vector<float> stops(float viewport, float content) {
  std::vector<float> out{0};
  const float end = content - viewport;
  if (viewport < 1 || end <= kSlack) return out;
  for (float at = viewport - 1; at < end; at += viewport - 1) out.push_back(at);
  out.push_back(end);
  return out;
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

void FitCheckRenderer::walk(std::optional<Walked> walked) {
  walked_ = std::move(walked);
  walked_depth_ = 0;
  awaiting_content_ = false;
  content_translations_ = 0;
  after_content_ = false;
  walked_texts_.clear();
  behind_modal_ = false;
  modal_card_.reset();
}

void FitCheckRenderer::note(const std::string& what, const Rectangle& box,
                            const std::string& detail) {
  const std::string key = what + " " + size_of(box);
  std::string line = what + describe(box) + detail;
  if (walked_) {
    // Scrolled, the same text lies elsewhere in the window: only what no draw has noted counts.
    if (!seen.insert(key).second) return;
    problems.push_back(line + " (" + walked_->where + ")");
    return;
  }
  seen.insert(key);
  for (const std::string& noted : problems)
    if (noted == line) return;
  problems.push_back(std::move(line));
}

void FitCheckRenderer::beyond_content(const Rectangle& box, const char* what) {
  if (walked_depth_ == 0 || awaiting_content_ || clips_.size() < walked_depth_) return;
  // Only what the clips inside the scroller's own leave (a clipped cell shows part of itself).
  Rectangle part = box;
  for (std::size_t i = walked_depth_; i < clips_.size(); ++i) part = part.intersection(clips_[i]);
  if (part.width <= 0 || part.height <= 0) return;
  const Rectangle reach = hull(walked_content_, walked_viewport_);
  if (part.x < reach.x - kSlack || part.right() > reach.right() + kSlack ||
      part.y < reach.y - kSlack || part.bottom() > reach.bottom() + kSlack)
    note(std::string(what) + " outside its scroller's content at ", box);
}

void FitCheckRenderer::over_modal(const Rectangle& box, const std::string& what) {
  if (!behind_modal_ || !modal_card_) return;
  const Rectangle shown = box.intersection(visible());
  if (shown.width <= kSlack || shown.height <= kSlack) return;
  const Rectangle& card = *modal_card_;
  if (shown.x < card.x - kSlack || shown.y < card.y - kSlack ||
      shown.right() > card.right() + kSlack || shown.bottom() > card.bottom() + kSlack)
    note(what + " drawn over a modal's backdrop at ", box, " outside its card " + describe(card));
}

void FitCheckRenderer::fill_quad(const Quad& quad) {
  const Rectangle box = quad.bounds.translated(offset_);
  if (quad.background.a == 0 && quad.border.width == 0) return;
  // A translucent black over the whole window dims what lies behind a modal.
  const Color& c = quad.background;
  if (c.r == 0 && c.g == 0 && c.b == 0 && c.a > 0 && c.a < 1 &&
      near(box, Rectangle{0, 0, window_.width, window_.height})) {
    behind_modal_ = true;
    modal_card_.reset();
    return;
  }
  if (behind_modal_ && !modal_card_ && c.a >= 0.99f) {
    modal_card_ = box;
  } else {
    over_modal(box, "control");
  }
  // Drawn by the walked scroller in its own clip after its content: one of its bars.
  if (after_content_ && clips_.size() == walked_depth_) {
    for (const Shown& shown : walked_texts_) {
      const Rectangle under = shown.box.intersection(box);
      if (under.width > kSlack && under.height > kSlack)
        note("text under a scrollbar: '" + shown.text + "' at ", shown.box,
             " under " + describe(box));
    }
    return;
  }
  if (past_window(box)) note("control past the window's edge at ", box);
  beyond_content(box, "control");
}

void FitCheckRenderer::draw_image(const Image&, const Rectangle& bounds) {
  const Rectangle box = bounds.translated(offset_);
  over_modal(box, "image");
  if (past_window(box)) note("image past the window's edge at ", box);
  beyond_content(box, "image");
}

void FitCheckRenderer::draw_text(const TextRun& run) {
  const Rectangle box = run.bounds.translated(offset_);
  // A box shortened to no width still counts where it lies inside what shows.
  const Rectangle widened{box.x - kSlack, box.y, box.width + 2 * kSlack, box.height};
  if (!widened.intersects(visible())) return;
  if (run.text.empty() || run.text == kEllipsis) {
    if (!run.whole.empty() || !run.text.empty())
      note("text shortened to nothing: '" + (run.whole.empty() ? run.text : run.whole) +
               "' shows '" + run.text + "' in ",
           box);
    if (run.text.empty()) return;
  }
  if (!box.intersects(visible())) return;
  ++texts;
  over_modal(box, "text '" + run.text + "'");
  if (content_translations_ != 0 && !after_content_)
    walked_texts_.push_back({box.intersection(visible()), run.text});
  if (past_window(box)) note("text past the window's edge: '" + run.text + "' at ", box);
  beyond_content(box, ("text '" + run.text + "'").c_str());
  // A clip that is no scroller's (a row's, a cell's) hides whatever of the text's lines it cuts;
  // a line's own run may reach sideways past it only when it is shortened to fit. Widgets clip
  // to their bounds within what shows, so an edge the clips around it set cuts nothing new.
  Rectangle around{0, 0, window_.width, window_.height};
  for (std::size_t i = 0; i < clips_.size(); ++i) {
    const Rectangle& clip = clips_[i];
    const Rectangle outside = around;
    around = around.intersection(clip);
    if (viewports_[i]) continue;
    const bool above = box.y < clip.y - kSlack && clip.y > outside.y + kSlack;
    const bool under =
        box.bottom() > clip.bottom() + kSlack && clip.bottom() < outside.bottom() - kSlack;
    const bool beside =
        run.wrap != TextWrap::None &&
        ((box.x < clip.x - kSlack && clip.x > outside.x + kSlack) ||
         (box.right() > clip.right() + kSlack && clip.right() < outside.right() - kSlack));
    if (above || under || beside) {
      note("text clipped by its box: '" + run.text + "' at ", box, " clipped to " + describe(clip));
      break;
    }
  }
  const float unbounded = std::numeric_limits<float>::infinity();
  if (run.wrap == TextWrap::None) {
    const float width = text_.measure(run.text, run.style, unbounded, TextWrap::None).width;
    if (width > box.width + kSlack) {
      char needs[48];
      std::snprintf(needs, sizeof needs, " needs %.0f px", width);
      note("cut text: '" + run.text + "'" + needs + " in ", box);
    }
    return;
  }
  const TextMetrics wrapped = text_.measure(run.text, run.style, box.width, TextWrap::Word);
  if (wrapped.width > box.width + kSlack || wrapped.height > box.height + kSlack) {
    char needs[64];
    std::snprintf(needs, sizeof needs, " needs %.0fx%.0f px", wrapped.width, wrapped.height);
    note("cut text: '" + run.text + "'" + needs + " in ", box);
  }
}

void FitCheckRenderer::push_clip(const Rectangle& bounds) {
  const Rectangle clip = bounds.translated(offset_);
  // A scroller clips its content to the part of itself that shows, then moves it by its offset.
  if (walked_ && walked_depth_ == 0) {
    const Rectangle own = walked_->bounds.translated(offset_);
    if (near(clip, own.intersection(visible()))) {
      walked_viewport_ = own;
      walked_depth_ = clips_.size() + 1;
      awaiting_content_ = true;
    }
  }
  bool viewport = false;
  for (const Rectangle& scroller : scrollers_)
    viewport = viewport || near(clip, scroller.translated(offset_).intersection(visible()));
  clips_.push_back(clip);
  viewports_.push_back(viewport);
}

void FitCheckRenderer::pop_clip() {
  if (clips_.empty()) return;
  if (clips_.size() == walked_depth_) {
    walked_depth_ = 0;
    awaiting_content_ = false;
    content_translations_ = 0;
    after_content_ = false;
    walked_texts_.clear();
  }
  clips_.pop_back();
  viewports_.pop_back();
}

void FitCheckRenderer::push_translation(Vector offset) {
  translations_.push_back(offset_);
  offset_ = offset_ + offset;
  if (awaiting_content_) {
    walked_content_ = walked_->content.translated(offset_);
    awaiting_content_ = false;
    content_translations_ = translations_.size();
  }
}

void FitCheckRenderer::pop_translation() {
  if (content_translations_ != 0 && translations_.size() == content_translations_) {
    content_translations_ = 0;
    after_content_ = true;
  }
  offset_ = translations_.back();
  translations_.pop_back();
}

namespace {

// Draws `ui` as it stands, then once for each viewport's worth of every scroller's content.
// With `pressed`, the scrollers that hold `press` stay where they are.
FitReport draw_every_viewport(UserInterface& ui, Size window, TextMeasurer& text, Cursor cursor,
                              bool pressed, Point press) {
  Scrollers scrollers;
  ui.operate(scrollers);
  std::vector<Scrollers::Found>& found = scrollers.found;
  FitCheckRenderer renderer(text, window);
  std::vector<Rectangle> viewports;
  for (const Scrollers::Found& f : found) viewports.push_back(f.bounds);
  renderer.scrollers(std::move(viewports));
  ui.draw(renderer, cursor);
  FitReport report;
  report.texts = renderer.texts;

  for (std::size_t walked = 0; walked < found.size(); ++walked) {
    // Every scroller back at its start, then those around this one moved to bring it into view.
    for (Scrollers::Found& f : found) f.state->scroll_to({0, 0});
    std::vector<std::size_t> chain;
    for (int at = found[walked].parent; at >= 0; at = found[static_cast<std::size_t>(at)].parent)
      chain.insert(chain.begin(), static_cast<std::size_t>(at));
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const Scrollers::Found& around = found[chain[i]];
      const Rectangle& inner = found[i + 1 < chain.size() ? chain[i + 1] : walked].bounds;
      around.state->scroll_to({inner.x - around.content.x, inner.y - around.content.y});
    }
    // What the press opened (a menu) stands by the pressed control: moving a scroller that
    // holds it would carry the menu where it never shows, so those stay where the press was.
    bool holds_press = pressed && found[walked].bounds.contains(press);
    for (const std::size_t around : chain)
      holds_press = holds_press || (pressed && found[around].bounds.contains(press));
    if (holds_press) continue;
    const Scrollers::Found& f = found[walked];
    for (const float y : stops(f.bounds.height, f.content.height)) {
      for (const float x : stops(f.bounds.width, f.content.width)) {
        f.state->scroll_to({x, y});
        const Vector at = f.state->offset();
        char where[64];
        std::snprintf(where, sizeof where, "scrolled to %.0f,%.0f", at.x, at.y);
        renderer.walk(FitCheckRenderer::Walked{f.bounds, f.content, where});
        ui.draw(renderer, cursor);
        if (at.x != 0 || at.y != 0 || !chain.empty()) ++report.scrolled_draws;
      }
    }
  }
  renderer.walk(std::nullopt);
  report.problems = std::move(renderer.problems);
  return report;
}

}  // namespace

namespace {

const char* control_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
      return "button";
    case ControlKind::Field:
      return "field";
    case ControlKind::Toggle:
      return "switch";
    case ControlKind::Slider:
      return "slider";
  }
  return "control";
}

// Each control and each box of content with the column the walk was in when it met it.
class ColumnWalk final : public CollectingOperation {
 public:
  explicit ColumnWalk(std::span<const LayoutColumn> columns) : columns_(columns) {}

  struct Met {
    std::string what;  // "button", or empty for a container
    Rectangle bounds;
    std::size_t column;
  };
  std::vector<Met> met;
  std::vector<Scrollers::Found> scrollers;

  void container(const WidgetId* id, const Rectangle& bounds) override {
    if (id != nullptr) {
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].entered_at == id->name) {
          current_ = i;
          return;  // the column's own container is the column
        }
      }
    }
    if (current_) met.push_back({"", bounds, *current_});
  }
  void control(ControlKind kind, const Rectangle& bounds) override {
    if (current_) met.push_back({control_name(kind), bounds, *current_});
  }
  void scrollable(ScrollableState& state, const WidgetId*, const Rectangle& bounds,
                  const Rectangle& content) override {
    scrollers.push_back({&state, bounds, content});
  }
  void finish() override {}

 private:
  std::span<const LayoutColumn> columns_;
  std::optional<std::size_t> current_;
};

bool inside_along(float start, float end, float lo, float hi) {
  return start >= lo - kSlack && end <= hi + kSlack;
}

// Whether `box` lies inside `column` along one axis, or inside the content of a scroller that
// moves along that axis and is itself reachable so (a list inside a scrolled page).
bool reachable(const Rectangle& box, const Rectangle& column,
               const std::vector<Scrollers::Found>& scrollers, bool across, int depth = 0) {
  auto start = [across](const Rectangle& r) { return across ? r.x : r.y; };
  auto end = [across](const Rectangle& r) { return across ? r.right() : r.bottom(); };
  auto other_overlaps = [across](const Rectangle& a, const Rectangle& b) {
    return across ? a.y < b.bottom() && b.y < a.bottom() : a.x < b.right() && b.x < a.right();
  };
  if (inside_along(start(box), end(box), start(column), end(column))) return true;
  // Scrollers nest a few deep at most; the bound keeps a scroller inside itself from looping.
  if (depth > 4) return false;
  for (const Scrollers::Found& s : scrollers) {
    const bool moves = end(s.content) - start(s.content) > end(s.bounds) - start(s.bounds) + kSlack;
    if (moves && inside_along(start(box), end(box), start(s.content), end(s.content)) &&
        other_overlaps(box, s.content) &&
        reachable(s.bounds, column, scrollers, across, depth + 1))
      return true;
  }
  return false;
}

// The part of `box` the scrollers whose content holds it leave in view.
Rectangle shown_part(const Rectangle& box, const std::vector<Scrollers::Found>& scrollers) {
  Rectangle shown = box;
  for (const Scrollers::Found& s : scrollers) {
    if (inside_along(box.x, box.right(), s.content.x, s.content.right()) &&
        inside_along(box.y, box.bottom(), s.content.y, s.content.bottom()))
      shown = shown.intersection(s.bounds);
  }
  return shown;
}

bool encloses(const Rectangle& outer, const Rectangle& inner) {
  return inside_along(inner.x, inner.right(), outer.x, outer.right()) &&
         inside_along(inner.y, inner.bottom(), outer.y, outer.bottom());
}

}  // namespace

std::vector<std::string> controls_outside_columns(UserInterface& ui,
                                                  std::span<const LayoutColumn> columns) {
  ColumnWalk walk(columns);
  ui.operate(walk);
  std::vector<std::string> out;
  auto add = [&out](std::string line) {
    for (const std::string& noted : out)
      if (noted == line) return;
    out.push_back(std::move(line));
  };
  // The lowest content of each column with a footer that shows over it.
  std::vector<std::optional<Rectangle>> over_footer(columns.size());
  for (const ColumnWalk::Met& m : walk.met) {
    if (m.bounds.width <= kSlack || m.bounds.height <= kSlack) continue;
    const LayoutColumn& column = columns[m.column];
    if (!m.what.empty() && (!reachable(m.bounds, column.bounds, walk.scrollers, true) ||
                            !reachable(m.bounds, column.bounds, walk.scrollers, false))) {
      add(m.what + " laid out outside its column (" + column.name + " " + describe(column.bounds) +
          ") at " + describe(m.bounds));
    }
    if (!column.footer || encloses(m.bounds, *column.footer)) continue;
    const Rectangle shown = shown_part(m.bounds, walk.scrollers).intersection(*column.footer);
    if (shown.width <= kSlack || shown.height <= kSlack) continue;
    std::optional<Rectangle>& lowest = over_footer[m.column];
    if (!lowest || m.bounds.bottom() > lowest->bottom()) lowest = m.bounds;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (over_footer[i])
      add(columns[i].name + " content shows over its footer " + describe(*columns[i].footer) +
          ": content at " + describe(*over_footer[i]));
  }
  return out;
}

FitReport check_fit(Element view, Size window, TextMeasurer& text, std::optional<Point> press) {
  UserInterface ui(std::move(view), window, Tree(), text);
  const Cursor cursor = press ? Cursor::available(*press) : Cursor::unavailable();
  if (press) {
    std::vector<AnyMessage> ignored;
    const Event moved[] = {CursorMoved{*press}};
    ui.update(moved, cursor, Instant{}, ignored);
    const Event pressed[] = {ButtonPressed{MouseButton::Left}};
    ui.update(pressed, cursor, Instant{}, ignored);
    const Event released[] = {ButtonReleased{MouseButton::Left}};
    ui.update(released, cursor, Instant{}, ignored);
  }
  return draw_every_viewport(ui, window, text, cursor, press.has_value(), press.value_or(Point{}));
}

FitReport check_fit_after(Element before, Element view, Size window, TextMeasurer& text,
                          Point pointer) {
  const Cursor cursor = Cursor::available(pointer);
  UserInterface first(std::move(before), window, Tree(), text);
  std::vector<AnyMessage> ignored;
  const Event moved[] = {CursorMoved{pointer}};
  first.update(moved, cursor, Instant{}, ignored);
  DisplayList drawn(window);
  first.draw(drawn, cursor);
  UserInterface ui(std::move(view), window, std::move(first).into_cache(), text);
  return draw_every_viewport(ui, window, text, cursor, false, pointer);
}

namespace {

// The text runs a draw makes, with nothing else.
class TextRuns final : public Renderer {
 public:
  void fill_quad(const Quad&) override {}
  void draw_text(const TextRun& run) override { runs.push_back(run); }
  void draw_image(const Image&, const Rectangle&) override {}
  void draw_line(Point, Point, Color, float) override {}
  void draw_polyline(std::span<const Point>, Color, float) override {}
  void push_clip(const Rectangle&) override {}
  void pop_clip() override {}
  void push_translation(Vector) override {}
  void pop_translation() override {}
  void push_opacity(float) override {}
  void pop_opacity() override {}
  std::vector<TextRun> runs;
};

std::size_t characters(std::string_view s) {
  std::size_t count = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

std::vector<std::string> names_shown_short(UserInterface& ui, std::span<const std::string> names,
                                           std::size_t least) {
  TextRuns drawn;
  ui.draw(drawn, Cursor::unavailable());
  std::vector<std::string> out;
  for (const TextRun& run : drawn.runs) {
    const std::string& name = run.whole.empty() ? run.text : run.whole;
    if (run.whole.empty() || std::find(names.begin(), names.end(), name) == names.end()) continue;
    std::string_view shown = run.text;
    if (shown.size() >= kEllipsis.size() &&
        shown.substr(shown.size() - kEllipsis.size()) == kEllipsis)
      shown.remove_suffix(kEllipsis.size());
    const std::size_t wanted = std::min(least, characters(name));
    if (characters(shown) < wanted)
      out.push_back("name shown short: \"" + run.text + "\" of \"" + name + "\" (" +
                    std::to_string(characters(shown)) + " of at least " +
                    std::to_string(wanted) + " characters) at " + describe(run.bounds));
  }
  return out;
}

}  // namespace quellmark::testing
