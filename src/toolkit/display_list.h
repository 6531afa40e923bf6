#pragma once

// A frame kept as the list of what it draws, in window coordinates. Comparing a frame with the
// one before it gives the areas whose pixels may differ, so a back end repaints only those and
// draws nothing at all when a new view looks like the old one; replaying the list within an area
// draws only what reaches it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "toolkit/renderer.h"

namespace quellmark::toolkit {

struct ImageDraw {
  Image image;
  Rectangle bounds;
};
struct LineDraw {
  Point from;
  Point to;
  Color color;
  float width = 0;
  friend bool operator==(const LineDraw&, const LineDraw&) = default;
};
struct PolylineDraw {
  std::vector<Point> points;
  Color color;
  float width = 0;
  friend bool operator==(const PolylineDraw&, const PolylineDraw&) = default;
};

// One drawing call with the state it was made in: the translation, the clip (window coordinates)
// and the opacity that applied. `reach` is the window area its pixels can touch.
struct DrawItem {
  std::variant<Quad, TextRun, ImageDraw, LineDraw, PolylineDraw> call;
  Vector translation;
  Rectangle clip;
  float opacity = 1;
  Rectangle reach;
};

bool operator==(const DrawItem& a, const DrawItem& b);

// Records what a view draws. Calls whose reach lies wholly outside their clip are left out: they
// draw nothing.
class DisplayList final : public Renderer {
 public:
  explicit DisplayList(Size window = {});

  void fill_quad(const Quad& quad) override;
  void draw_text(const TextRun& run) override;
  void draw_image(const Image& image, const Rectangle& bounds) override;
  void draw_line(Point from, Point to, Color color, float width) override;
  void draw_polyline(std::span<const Point> points, Color color, float width) override;
  void push_clip(const Rectangle& bounds) override;
  void pop_clip() override;
  void push_translation(Vector offset) override;
  void pop_translation() override;
  void push_opacity(float opacity) override;
  void pop_opacity() override;

  const std::vector<DrawItem>& items() const { return items_; }
  // Room for `count` calls and `runs` kept runs, so a frame like the last one is recorded
  // without moving its items.
  void reserve(std::size_t count, std::size_t runs = 0) {
    items_.reserve(count);
    runs_.reserve(runs);
  }
  Size window() const { return window_; }

  // The state a call made now would be recorded under.
  Vector translation() const { return translations_.empty() ? Vector{} : translations_.back(); }
  Rectangle clip() const { return clips_.back(); }
  float opacity() const { return opacities_.empty() ? 1.0f : opacities_.back(); }
  // Items recorded earlier, under the state they carry, added again as they are.
  void append(std::span<const DrawItem> items) {
    items_.insert(items_.end(), items.begin(), items.end());
  }
  // The same, for a recording named by `serial`: lists holding the same serial hold the same
  // items there, and are compared without looking at them. A serial names one recording only.
  void append(std::span<const DrawItem> items, std::uint64_t serial);
  // The items from `first` on are the recording `serial`, just drawn.
  void mark_kept(std::size_t first, std::uint64_t serial);

  // A run of items known by the recording they came from.
  struct KeptRun {
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint64_t serial = 0;
  };
  // In order, none overlapping.
  const std::vector<KeptRun>& kept_runs() const { return runs_; }

  // Draws the items that reach `area` onto `renderer`, clipped to it. The area is not cleared.
  void replay(Renderer& renderer, const Rectangle& area) const;
  // The items that reach `area`, in drawing order: equal lists draw the area alike.
  std::vector<DrawItem> reaching(const Rectangle& area) const;

 private:
  void add(DrawItem item, Rectangle ink);

  Size window_;
  std::vector<DrawItem> items_;
  std::vector<KeptRun> runs_;
  std::vector<Rectangle> clips_;
  std::vector<Vector> translations_;
  std::vector<float> opacities_;
};

// Past this many separate areas a change is repainted as their bounding box.
inline constexpr std::size_t kMaxChangedAreas = 8;

// Joins overlapping areas until none overlap; more than kMaxChangedAreas become their bounding
// box.
std::vector<Rectangle> join_areas(std::vector<Rectangle> areas);

// The window areas whose pixels may differ between two frames: the reach of every call that one
// frame makes and the other does not, joined where they overlap. A new window size changes it
// all. Empty when both frames draw the same.
std::vector<Rectangle> changed_areas(const DisplayList& before, const DisplayList& after);

}  // namespace quellmark::toolkit
