#pragma once

// Headless test support for the toolkit: a renderer that records what it is asked to draw, a
// text measurer with fixed advances, a hand-driven clock, and a probe widget.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "toolkit/renderer.h"
#include "toolkit/text.h"
#include "toolkit/widget.h"

namespace quellmark::toolkit::testing {

// Every call as one line of text ("quad 0,0 10x20", "clip+ ...", "text 'Hi' @0,0"), with
// translation already applied so tests see window positions.
class RecordingRenderer final : public Renderer {
 public:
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

  std::vector<std::string> calls;
  std::vector<Quad> quads;  // translated into window coordinates
  void clear() {
    calls.clear();
    quads.clear();
  }

 private:
  Vector offset_;
  std::vector<Vector> translations_;
};

// Each byte advances size/2 pixels; each line is line_height high; word wrap breaks at spaces.
class FixedTextMeasurer final : public TextMeasurer {
 public:
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override;
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override;
  int calls = 0;  // measurements
  // Over measurements and caret positions: the most bytes one call was handed, and all of them.
  std::size_t longest_text = 0;
  std::size_t bytes_handed = 0;

 private:
  void handed(std::string_view text);
};

// Measures as FixedTextMeasurer and keeps every text it is asked for with its size: a part laid
// out again measures its texts.
class RecordingMeasurer final : public TextMeasurer {
 public:
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override {
    measured.emplace_back(std::string(text), style.size);
    return inner.measure(text, style, max_width, wrap);
  }
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    return inner.cluster_positions(text, style, byte_offsets);
  }
  bool saw(const std::string& text) const {
    for (const auto& [t, size] : measured)
      if (t == text) return true;
    return false;
  }
  bool saw(const std::string& text, float size) const {
    for (const auto& m : measured)
      if (m.first == text && m.second == size) return true;
    return false;
  }
  FixedTextMeasurer inner;
  std::vector<std::pair<std::string, float>> measured;
};

// What was drawn as values, in window coordinates, colours included (the recording renderer
// keeps only the calls' text); clips and opacity are not applied.
class CapturingRenderer final : public Renderer {
 public:
  void fill_quad(const Quad& quad) override;
  void draw_text(const TextRun& run) override;
  void draw_image(const Image& image, const Rectangle& bounds) override;
  void draw_line(Point, Point, Color, float) override {}
  void draw_polyline(std::span<const Point>, Color, float) override {}
  void push_clip(const Rectangle&) override {}
  void pop_clip() override {}
  void push_translation(Vector offset) override;
  void pop_translation() override;
  void push_opacity(float) override {}
  void pop_opacity() override {}

  // The first run of exactly this text, if any.
  const TextRun* text(std::string_view content) const;
  void clear() {
    quads.clear();
    texts.clear();
    images.clear();
  }

  std::vector<Quad> quads;
  std::vector<TextRun> texts;
  std::vector<Rectangle> images;

 private:
  Vector offset_;
  std::vector<Vector> translations_;
};

class ManualClock final : public Clock {
 public:
  Instant now() const override { return now_; }
  WallTime wall_now() const override { return WallTime{} + (now_ - Instant{}); }
  void advance(std::chrono::nanoseconds by) { now_ += by; }
  void set(Instant at) { now_ = at; }

 private:
  Instant now_ = Instant{} + std::chrono::hours(1);
};

// A leaf of a given size rule and intrinsic size. Its state counts the events it saw and keeps a
// value tests can set; it can be told to capture presses, ask for frames, or show a pointer.
struct ProbeState {
  int events = 0;
  int presses = 0;
  int redraws = 0;
  int value = 0;
  bool hovered = false;
  std::vector<Cursor> cursors;
};

class Probe final : public Widget {
 public:
  Probe(LengthSize size, Size intrinsic = {}) : size_(size), intrinsic_(intrinsic) {}
  static Probe fixed(float w, float h) {
    return Probe({Length::fixed(w), Length::fixed(h)}, {w, h});
  }

  Probe&& capture_presses(bool on = true) && {
    capture_presses_ = on;
    return std::move(*this);
  }
  Probe&& pointer(bool on = true) && {
    pointer_ = on;
    return std::move(*this);
  }
  // Asks for the next frame while fewer than `frames` redraw events came.
  Probe&& animate_frames(int frames) && {
    frames_ = frames;
    return std::move(*this);
  }
  template <class M>
  Probe&& on_press(M message) && {
    on_press_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  Probe&& on_event(std::function<void(const Event&, Shell&)> hook) && {
    hook_ = std::move(hook);
    return std::move(*this);
  }

  LengthSize size() const override { return size_; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override { return Tag::of<ProbeState>(); }
  TreeState state() const override { return TreeState::of(ProbeState{}); }
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;

 private:
  LengthSize size_;
  Size intrinsic_;
  bool capture_presses_ = false;
  bool pointer_ = false;
  int frames_ = 0;
  std::function<AnyMessage()> on_press_;
  std::function<void(const Event&, Shell&)> hook_;
};

// A stateless leaf of another tag, for tests where the tag at a position changes.
class OtherLeaf final : public Widget {
 public:
  LengthSize size() const override { return {Length::fixed(5), Length::fixed(5)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& limits) override {
    return Node(limits.resolve(Length::fixed(5), Length::fixed(5), {5, 5}));
  }
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}
  Tag tag() const override { return Tag::of<OtherLeaf>(); }
};

std::string describe(const Rectangle& r);

}  // namespace quellmark::toolkit::testing
