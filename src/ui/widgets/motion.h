#pragma once

// Eased state changes: one wrapper widget keeps an animated value in its persistent state and
// hands it to its child (through a shared cell the child's style reads, by drawing the control
// itself, or as a clip), plus three structural jobs that never animate.

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "toolkit/widget.h"

namespace quellmark::ui {

// One float shared by a builder, the style functions that read it and the layer that writes it.
// Single-threaded: it never leaves the interface thread, so the count is a plain integer.
class ProgressCell {
 public:
  explicit ProgressCell(float value = 0) : box_(new Box{value, 1}) {}
  ProgressCell(const ProgressCell& other) : box_(other.box_) { ++box_->holders; }
  ProgressCell(ProgressCell&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  ProgressCell& operator=(ProgressCell other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~ProgressCell() {
    if (box_ != nullptr && --box_->holders == 0) delete box_;
  }

  float get() const { return box_->value; }
  void set(float value) const { box_->value = value; }
  int holders() const { return box_->holders; }

 private:
  struct Box {
    float value;
    int holders;
  };
  Box* box_;
};

enum class MotionKind : std::uint8_t {
  Hover = 0,
  Selection = 1,
  Check = 2,
  Toggle = 3,
  Chevron = 4,
  SegmentedChoice = 5,
  WidthPair = 6,
  Visibility = 7,
  Keyed = 8,
};

// Every eased change of the interface lasts this long on the ease-out curve.
inline constexpr std::chrono::milliseconds kMotionDuration{150};

// Written by the theme builder each time it builds the theme; read by every layer on the
// interface thread. False until then, so nothing animates before the settings are known.
bool animations_enabled();
void set_animations_enabled(bool enabled);

// The clock a retarget reads when a view pass changes a target; the frames carry their own time.
// Tests and the gallery hand in their clock; null restores the system's.
const Clock& motion_clock();
void set_motion_clock(const Clock* clock);

// One eased value between 0 and 1.
struct MotionAnimation {
  float progress = 1;  // share of the current motion done; 1 is settled
  std::chrono::nanoseconds duration = kMotionDuration;
  // Time the current motion has run; progress is taken from it so that summing many small
  // frames cannot leave a motion a rounding error short of its end.
  std::chrono::nanoseconds elapsed{0};
  Instant last_tick;
  float from = 0;
  float current = 0;
  float to = 0;

  // Settled at `target` (0 or 1), as a layer shown for the first time is.
  static MotionAnimation settled(float target, Instant now);

  bool running() const { return progress < 1; }
  // Moves the value on to the frame's time; a frame earlier than the last tick counts as none.
  void advance_animation(Instant frame);
  // A new destination starts a full motion from the present value; the same one does nothing.
  void retarget(float target, Instant now);
  void snap(float target);
};

// The layer: one child, a kind and the kind's payload. Rebuilt by every view pass; its animation
// lives in the widget tree.
class MotionLayer final : public toolkit::Widget {
 public:
  // Hover, selection and check layers write their value into `cell`.
  static MotionLayer with_cell(MotionKind kind, toolkit::Element child, bool target,
                               ProgressCell cell, std::uint8_t option = 0);
  // Toggle, chevron and segmented choice; `option` 1 gives the toggle its enabled look.
  static MotionLayer drawn(MotionKind kind, toolkit::Element child, bool target,
                           std::uint8_t option = 0);
  static MotionLayer width_pair(toolkit::Element child, bool target, float when_false,
                                float when_true);
  static MotionLayer visibility(toolkit::Element child, bool shown);
  static MotionLayer keyed(toolkit::Element child, std::uint64_t key);

  MotionKind kind() const { return kind_; }

  toolkit::LengthSize size() const override;
  toolkit::LengthSize size_hint() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasurer& text,
                       const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override;
  toolkit::TreeState state() const override;
  std::vector<toolkit::Tree> children() const override;
  void diff(toolkit::Tree& tree) const override;
  void operate(toolkit::Tree& tree, toolkit::Layout layout,
               toolkit::Operation& operation) override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
              toolkit::Cursor cursor, toolkit::Shell& shell,
              const toolkit::Rectangle& viewport) override;
  toolkit::MouseCursor mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                         toolkit::Cursor cursor,
                                         const toolkit::Rectangle& viewport) const override;
  std::unique_ptr<toolkit::Overlay> overlay(toolkit::Tree& tree, toolkit::Layout layout,
                                            toolkit::TextMeasurer& text,
                                            const toolkit::Rectangle& viewport,
                                            toolkit::Vector translation) override;

 private:
  MotionLayer(MotionKind kind, toolkit::Element child, bool target)
      : kind_(kind), child_(std::move(child)), target_(target) {}
  bool hidden() const { return kind_ == MotionKind::Visibility && !target_; }
  bool animated() const { return static_cast<std::uint8_t>(kind_) <= 5; }
  float target_value() const { return target_ ? 1.0f : 0.0f; }
  void draw_toggle(toolkit::Renderer& renderer, toolkit::Rectangle bounds, float p) const;

  MotionKind kind_;
  std::uint8_t option_ = 0;
  std::optional<ProgressCell> cell_;
  std::uint64_t key_ = 0;
  float widths_[2] = {0, 0};
  toolkit::Element child_;
  bool target_;
};

// The persistent state; exposed so tests and the gallery can read where an animation stands.
struct MotionState {
  bool keyed = false;
  std::uint64_t key = 0;
  MotionAnimation animation;
};
const MotionState* motion_state(const toolkit::Tree& tree);

// The chevron frame a progress picks: clamped to 0..1, times 18, rounded half away from zero.
int chevron_frame_for(float progress);

}  // namespace quellmark::ui
