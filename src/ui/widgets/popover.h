#pragma once

// A trigger in the page and, while open, a floating panel beside it above everything else. The
// standard mode opens on a left press of the trigger and closes on the next press of it; the
// context-menu mode opens on a right press. Either closes once an entry sends a message, and on
// Escape, a press outside, focus loss and the trigger leaving the visible area. The pointer
// alone never opens or closes one: a panel that followed it would cover the rows below.

#include <cstdint>

#include "toolkit/widget.h"

namespace quellmark::ui {

inline constexpr float kPopoverMaxWidth = 360;
inline constexpr float kPopoverMaxHeight = 300;

struct PopoverState {
  std::uint64_t key = 0;
  bool open = false;
};

// The most a panel beside `trigger` may take in `window`, and where one of `content` size goes:
// under the trigger when it fits there, else above; moved left only to stay inside.
toolkit::Size popover_limit(toolkit::Rectangle trigger, toolkit::Size window);
toolkit::Point popover_position(toolkit::Rectangle trigger, toolkit::Size content,
                                toolkit::Size window);

class Popover final : public toolkit::Widget {
 public:
  Popover(toolkit::Element trigger, toolkit::Element content, std::uint64_t key,
          bool context_menu)
      : trigger_(std::move(trigger)),
        content_(std::move(content)),
        key_(key),
        context_menu_(context_menu) {}

  toolkit::LengthSize size() const override { return trigger_.widget().size(); }
  toolkit::LengthSize size_hint() const override { return trigger_.widget().size_hint(); }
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
  toolkit::Element trigger_;
  toolkit::Element content_;
  std::uint64_t key_;
  bool context_menu_;
};

}  // namespace quellmark::ui
