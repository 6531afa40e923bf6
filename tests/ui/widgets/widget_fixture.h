#pragma once

// Drives one element by hand: built, laid out in a box, sent events at the hand-driven clock's
// instants, drawn into the recording renderer, and rebuilt from a new element the way a view
// pass rebuilds it.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "ui/strings/strings.h"
#include "ui/widgets/motion.h"

namespace quellmark::ui::testing {

using toolkit::testing::FixedTextMeasurer;
using toolkit::testing::ManualClock;
using toolkit::testing::RecordingRenderer;

class Mounted {
 public:
  Mounted(toolkit::Element element, toolkit::Size box, FixedTextMeasurer& text)
      : element_(std::move(element)), tree_(element_), box_(box), text_(text) {
    relayout();
  }

  // A view pass: the new element reconciled with the tree and laid out again.
  void rebuild(toolkit::Element element) {
    element_ = std::move(element);
    tree_.diff(element_);
    relayout();
  }
  void relayout() {
    node_ = element_.widget().layout(tree_, text_, toolkit::Limits{{0, 0}, box_});
  }

  toolkit::Rectangle viewport() const { return viewport_.value_or(toolkit::Rectangle{0, 0, box_.width, box_.height}); }
  void set_viewport(toolkit::Rectangle v) { viewport_ = v; }

  // One event; what the shell collected is kept for the checks.
  void send(const toolkit::Event& event, toolkit::Cursor cursor, Instant now) {
    messages.clear();
    shell_.emplace(messages, now);
    element_.widget().update(tree_, event, toolkit::Layout(node_), cursor, *shell_, viewport());
    if (shell_->is_layout_invalid()) relayout();
  }
  void frame(Instant at, toolkit::Cursor cursor = toolkit::Cursor::unavailable()) {
    send(toolkit::RedrawRequested{at}, cursor, at);
  }
  void draw(RecordingRenderer& renderer, toolkit::Cursor cursor = toolkit::Cursor::unavailable()) {
    renderer.clear();
    element_.widget().draw(tree_, renderer, toolkit::Layout(node_), cursor, viewport());
  }
  toolkit::MouseCursor interaction(toolkit::Cursor cursor) const {
    return element_.widget().mouse_interaction(tree_, toolkit::Layout(node_), cursor, viewport());
  }
  std::unique_ptr<toolkit::Overlay> overlay() {
    return element_.widget().overlay(tree_, toolkit::Layout(node_), text_, viewport(), {});
  }

  const toolkit::Shell& shell() const { return *shell_; }
  bool asked_for_frame() const { return shell_ && shell_->redraw_request().is_next_frame(); }
  bool captured() const { return shell_ && shell_->is_event_captured(); }
  toolkit::Tree& tree() { return tree_; }
  const toolkit::Node& node() const { return node_; }
  toolkit::Element& element() { return element_; }

  std::vector<toolkit::AnyMessage> messages;

 private:
  toolkit::Element element_;
  toolkit::Tree tree_;
  toolkit::Size box_;
  FixedTextMeasurer& text_;
  toolkit::Node node_;
  std::optional<toolkit::Rectangle> viewport_;
  std::optional<toolkit::Shell> shell_;
};

// Animations on, the motion clock at the fixture's clock, English texts; all put back after.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_motion_clock(&clock);
    set_animations_enabled(true);
    set_current_locale("en");
  }
  void TearDown() override {
    set_motion_clock(nullptr);
    set_animations_enabled(false);
    set_current_locale("en");
  }
  Instant at(int ms) const { return start_ + std::chrono::milliseconds(ms); }
  void advance_to(int ms) { clock.set(at(ms)); }

  ManualClock clock;
  FixedTextMeasurer text;
  RecordingRenderer renderer;

 private:
  Instant start_ = ManualClock().now();
};

}  // namespace quellmark::ui::testing
