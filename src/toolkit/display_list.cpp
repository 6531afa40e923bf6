/*
 * Records drawing calls as self-contained items, replays those that touch an area, and compares
 * two recordings to find what must be redrawn. The push and pop calls fold clip, translation and
 * opacity into running totals, and add stamps the current totals on each item. That lets items be
 * skipped, copied or compared one by one without walking the stack again. Each item also carries
 * its reach, the window area it may touch, which both replay and comparison rely on. Runs marked
 * with the same serial let the comparison step over whole unchanged stretches.
 */
#include "toolkit/display_list.h"

#include <algorithm>
#include <cstring>

namespace quellmark::toolkit {

namespace {

// Negating a test for positive size makes zero, negative and NaN sizes all count as empty.
bool empty(const Rectangle& r) { return !(r.width > 0 && r.height > 0); }

Rectangle grown(const Rectangle& r, float by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// An empty side is ignored, otherwise a rectangle without area would still stretch the result to
// its corner.
Rectangle united(const Rectangle& a, const Rectangle& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  return {l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

// Needs at least one point, since front() on an empty span is undefined; draw_polyline returns
// early for that reason. A level or upright line gives a box without area until the caller grows
// it.
Rectangle points_box(std::span<const Point> points) {
  float l = points.front().x, r = l, t = points.front().y, b = t;
  for (const Point& p : points) {
    l = std::min(l, p.x), r = std::max(r, p.x);
    t = std::min(t, p.y), b = std::max(b, p.y);
  }
  return {l, t, r - l, b - t};
}

bool same_text(const TextRun& a, const TextRun& b) {
  return a.text == b.text && a.style == b.style && a.color == b.color && a.bounds == b.bounds &&
         a.align_x == b.align_x && a.align_y == b.align_y && a.wrap == b.wrap;
}

// Icons are rasterised once and shared, so the same buffer is the usual case; a buffer made
// again with the same pixels draws the same too.
bool same_image(const ImageDraw& a, const ImageDraw& b) {
  if (!(a.bounds == b.bounds) || a.image.width != b.image.width ||
      a.image.height != b.image.height)
    return false;
  // A shared buffer, or two null ones, settles it without reading any pixels.
  if (a.image.pixels == b.image.pixels) return true;
  if (!a.image.pixels || !b.image.pixels) return false;
  return *a.image.pixels == *b.image.pixels;
}

struct SameCall {
  bool operator()(const Quad& a, const Quad& b) const { return a == b; }
  bool operator()(const TextRun& a, const TextRun& b) const { return same_text(a, b); }
  bool operator()(const ImageDraw& a, const ImageDraw& b) const { return same_image(a, b); }
  bool operator()(const LineDraw& a, const LineDraw& b) const { return a == b; }
  bool operator()(const PolylineDraw& a, const PolylineDraw& b) const { return a == b; }
  // std::visit needs an answer for every pair of call types, and this catches the mixed ones. A
  // new call type without its own overload would land here too and count as changed every time.
  template <class A, class B>
  bool operator()(const A&, const B&) const {
    return false;
  }
};

}  // namespace

// Starts over after each merge, because the larger box may now meet an area already passed. With
// spans 0-10, 20-30 and 5-25 on one row, the first two are apart, but the first and third join to
// 0-25, which then meets the second and gives 0-30.
std::vector<Rectangle> join_areas(std::vector<Rectangle> areas) {
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < areas.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < areas.size(); ++j) {
        if (!areas[i].intersects(areas[j])) continue;
        areas[i] = united(areas[i], areas[j]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
    }
  }
  // Past the limit a single bounding box replaces them all, which redraws more pixels but keeps
  // the list short.
  if (areas.size() > kMaxChangedAreas) {
    Rectangle box;
    for (const Rectangle& r : areas)
      box = united(box, r);
    areas.assign(1, box);
  }
  return areas;
}

// The reach is not compared, as add derives it from the fields that are.
bool operator==(const DrawItem& a, const DrawItem& b) {
  return a.translation == b.translation && a.clip == b.clip && a.opacity == b.opacity &&
         std::visit(SameCall{}, a.call, b.call);
}

// The window is the bottom clip and is never popped, so clips_.back() is always valid.
DisplayList::DisplayList(Size window) : window_(window) {
  clips_.push_back({0, 0, window.width, window.height});
}

// Translation and clip must be set before the reach, which is worked out from them. A quad at
// 10,10 sized 20 by 20 under an offset of 5,0 reaches from 14,9 with size 22 by 22, if the clip
// allows. Items that could not show are dropped, so indexes count recorded items and not calls.
void DisplayList::add(DrawItem item, Rectangle ink) {
  item.translation = translation();
  item.clip = clip();
  item.opacity = opacity();
  // Edges are anti-aliased into the next pixel.
  item.reach = grown(ink.translated(item.translation), 1).intersection(item.clip);
  if (empty(item.reach) || item.opacity <= 0) return;
  items_.push_back(std::move(item));
}

// Only the call in the braces matters; add fills in the other fields.
void DisplayList::fill_quad(const Quad& quad) { add(DrawItem{quad, {}, {}, 1, {}}, quad.bounds); }

void DisplayList::draw_text(const TextRun& run) {
  // Unwrapped text is cut at its box; wrapped lines may overhang it by up to a line.
  const Rectangle ink = run.wrap == TextWrap::None
                            ? run.bounds
                            : grown(run.bounds, std::max(run.style.size, run.style.line_height));
  add(DrawItem{run, {}, {}, 1, {}}, ink);
}

void DisplayList::draw_image(const Image& image, const Rectangle& bounds) {
  add(DrawItem{ImageDraw{image, bounds}, {}, {}, 1, {}}, bounds);
}

// Half the width on each side gives a level line its height: from 0,10 to 100,10 at width 2 the
// ink is 102 by 2, starting at -1,9.
void DisplayList::draw_line(Point from, Point to, Color color, float width) {
  const Point ends[] = {from, to};
  add(DrawItem{LineDraw{from, to, color, width}, {}, {}, 1, {}},
      grown(points_box(ends), width / 2));
}

// Copies the points, since the span only borrows them and the item outlives the call.
void DisplayList::draw_polyline(std::span<const Point> points, Color color, float width) {
  if (points.empty()) return;
  add(DrawItem{PolylineDraw{{points.begin(), points.end()}, color, width}, {}, {}, 1, {}},
      grown(points_box(points), width));  // joins can reach past half the width
}

// The bounds arrive in the current translated coordinates and are stored in window ones, so a
// later translation does not move them. Intersecting with the clip below means nesting can only
// narrow it.
void DisplayList::push_clip(const Rectangle& bounds) {
  const Vector t = translations_.empty() ? Vector{} : translations_.back();
  clips_.push_back(bounds.translated(t).intersection(clips_.back()));
}

void DisplayList::pop_clip() {
  if (clips_.size() > 1) clips_.pop_back();
}

// Each entry is the total offset so far, so the last one is enough for drawing and popping
// restores the previous total.
void DisplayList::push_translation(Vector offset) {
  translations_.push_back((translations_.empty() ? Vector{} : translations_.back()) + offset);
}

void DisplayList::pop_translation() {
  if (!translations_.empty()) translations_.pop_back();
}

// Nested opacities multiply: 0.5 inside 0.5 stores 0.25.
void DisplayList::push_opacity(float opacity) {
  opacities_.push_back((opacities_.empty() ? 1.0f : opacities_.back()) *
                       std::clamp(opacity, 0.0f, 1.0f));
}

void DisplayList::pop_opacity() {
  if (!opacities_.empty()) opacities_.pop_back();
}

void DisplayList::append(std::span<const DrawItem> items, std::uint64_t serial) {
  const std::size_t first = items_.size();
  append(items);
  // An empty run must not be stored: changed_areas advances by a run's count, and zero would keep
  // it in place forever.
  if (!items.empty()) runs_.push_back({first, items.size(), serial});
}

// Marks everything from `first` to the end as one run. With runs at 4 and 7 and ten items, marking
// from 4 leaves a single run of six. Dropping the inner ones keeps the runs sorted and apart, as
// the Runs walker expects.
void DisplayList::mark_kept(std::size_t first, std::uint64_t serial) {
  // A part kept inside this one: the outer run stands for it.
  while (!runs_.empty() && runs_.back().first >= first)
    runs_.pop_back();
  if (first < items_.size()) runs_.push_back({first, items_.size() - first, serial});
}

void DisplayList::replay(Renderer& renderer, const Rectangle& area) const {
  // Items drawn under the same state share one clip, translation and opacity.
  const DrawItem* open = nullptr;
  // Pops in the reverse order of the pushes below.
  auto close = [&] {
    if (open == nullptr) return;
    renderer.pop_opacity();
    renderer.pop_translation();
    renderer.pop_clip();
    open = nullptr;
  };
  for (const DrawItem& item : items_) {
    if (!item.reach.intersects(area)) continue;
    if (open == nullptr || !(open->clip == item.clip) || !(open->translation == item.translation) ||
        open->opacity != item.opacity) {
      close();
      // The clip is already in window coordinates, so it goes in before the translation, which
      // would otherwise shift it. The stored values are totals, so the previous group must be
      // closed first or they would add up.
      renderer.push_clip(item.clip.intersection(area));
      renderer.push_translation(item.translation);
      renderer.push_opacity(item.opacity);
      open = &item;
    }
    std::visit(
        [&renderer](const auto& call) {
          using T = std::decay_t<decltype(call)>;
          if constexpr (std::is_same_v<T, Quad>) {
            renderer.fill_quad(call);
          } else if constexpr (std::is_same_v<T, TextRun>) {
            renderer.draw_text(call);
          } else if constexpr (std::is_same_v<T, ImageDraw>) {
            renderer.draw_image(call.image, call.bounds);
          } else if constexpr (std::is_same_v<T, LineDraw>) {
            renderer.draw_line(call.from, call.to, call.color, call.width);
          } else {
            renderer.draw_polyline(call.points, call.color, call.width);
          }
        },
        item.call);
  }
  // The last group is still open when the loop ends.
  close();
}

std::vector<DrawItem> DisplayList::reaching(const Rectangle& area) const {
  std::vector<DrawItem> found;
  for (const DrawItem& item : items_)
    if (item.reach.intersects(area)) found.push_back(item);
  return found;
}

namespace {

// Walks a list's kept runs alongside an index moving one way through its items.
class Runs {
 public:
  // Keeps a reference, so the runs must stay alive and unchanged during the walk.
  explicit Runs(const std::vector<DisplayList::KeptRun>& runs) : runs_(runs) {}
  // The run starting at `i`, the index moving up.
  const DisplayList::KeptRun* starting_at(std::size_t i) {
    // The position never moves back, so ask with rising indexes only. An index inside a run finds
    // nothing.
    while (next_ < runs_.size() && runs_[next_].first < i)
      ++next_;
    return next_ < runs_.size() && runs_[next_].first == i ? &runs_[next_] : nullptr;
  }
  // The run ending just before `end`, the index moving down.
  const DisplayList::KeptRun* ending_at(std::size_t end) {
    // Runs that end beyond `end` are given up for good, so ask with falling values only.
    while (last_ > 0 && runs_[last_ - 1].first + runs_[last_ - 1].count > end)
      --last_;
    if (last_ == 0) return nullptr;
    const DisplayList::KeptRun& r = runs_[last_ - 1];
    return r.first + r.count == end ? &r : nullptr;
  }

 private:
  const std::vector<DisplayList::KeptRun>& runs_;
  std::size_t next_ = 0;
  std::size_t last_ = runs_.size();
};

bool same_run(const DisplayList::KeptRun* a, const DisplayList::KeptRun* b) {
  return a != nullptr && b != nullptr && a->serial == b->serial && a->count == b->count;
}

}  // namespace

std::vector<Rectangle> changed_areas(const DisplayList& before, const DisplayList& after) {
  // A new window size makes the old picture useless, so the whole window is returned, or nothing
  // if it has no area.
  if (!(before.window() == after.window())) {
    const Size w = after.window();
    if (empty({0, 0, w.width, w.height})) return {};
    return {{0, 0, w.width, w.height}};
  }
  const auto& a = before.items();
  const auto& b = after.items();
  Runs ra(before.kept_runs()), rb(after.kept_runs());
  // Runs of one recording at the same place are the same items: passed over whole.
  std::size_t head = 0;
  while (head < a.size() && head < b.size()) {
    if (const auto* r = ra.starting_at(head); same_run(r, rb.starting_at(head))) {
      head += r->count;
    } else if (a[head] == b[head]) {
      ++head;
    } else {
      break;
    }
  }
  std::size_t tail = 0;
  // Subtracting the head keeps an item from being matched from both ends. Going from two equal
  // items to one, the head takes the first, the tail is left with nothing to match, and the second
  // is reported as removed.
  while (tail < a.size() - head && tail < b.size() - head) {
    const auto* r = ra.ending_at(a.size() - tail);
    // A matching run may still extend back into the head, so its count is checked against what is
    // left on both sides.
    if (same_run(r, rb.ending_at(b.size() - tail)) && r->count <= a.size() - head - tail &&
        r->count <= b.size() - head - tail) {
      tail += r->count;
    } else if (a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
      ++tail;
    } else {
      break;
    }
  }
  std::vector<Rectangle> areas;
  const std::size_t a_end = a.size() - tail, b_end = b.size() - tail;
  if (a_end - head == b_end - head) {
    // The same number of calls in between: only those that differ changed.
    Runs ma(before.kept_runs()), mb(after.kept_runs());
    for (std::size_t i = head; i < a_end;) {
      if (const auto* r = ma.starting_at(i);
          same_run(r, mb.starting_at(i)) && r->count <= a_end - i) {
        i += r->count;
        continue;
      }
      // Both reaches are needed: the old one to clear what was there, the new one to paint what
      // replaces it.
      if (!(a[i] == b[i])) {
        areas.push_back(a[i].reach);
        areas.push_back(b[i].reach);
      }
      ++i;
    }
  } else {
    // With different counts the items no longer pair up by index, so everything between head and
    // tail is reported from both lists. One item replaced by two gives three areas.
    for (std::size_t i = head; i < a_end; ++i)
      areas.push_back(a[i].reach);
    for (std::size_t i = head; i < b_end; ++i)
      areas.push_back(b[i].reach);
  }
  return join_areas(std::move(areas));
}

}  // namespace quellmark::toolkit
