#pragma once

// The open dropdown of an app picker, over the page next to its field: placed below the field,
// or above it when the space below is too short; moves the keyboard highlight over the rows that
// can be chosen and the browse row, wrapping around; publishes the choice and closes. It borrows
// everything from the picker for one pass and keeps nothing.

#include <span>

#include "toolkit/widget.h"
#include "ui/widgets/app_picker.h"

namespace quellmark::ui {

// Where the dropdown of a field with `candidates` rows, and `note` more pixels for the line
// that says why none is offered, lies in a window of `window` size.
toolkit::Rectangle app_picker_dropdown_bounds(toolkit::Rectangle field, toolkit::Size window,
                                              std::size_t candidates, float note = 0);

class AppPickerOverlay final : public toolkit::Overlay {
 public:
  // `field` is the picker's field in window coordinates.
  AppPickerOverlay(MessageFn browse_message, toolkit::Element& content, toolkit::Tree& content_tree,
                   AppPickerState& state, std::span<const AppCandidate> candidates,
                   const PathMessageFn& on_select, toolkit::Rectangle field, float note = 0)
      : browse_message_(std::move(browse_message)),
        content_(content),
        content_tree_(content_tree),
        state_(state),
        candidates_(candidates),
        on_select_(on_select),
        field_(field),
        note_(note) {}

  toolkit::Node layout(toolkit::TextMeasurer& text, toolkit::Size window) override;
  void draw(toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor) const override;
  void update(const toolkit::Event& event, toolkit::Layout layout, toolkit::Cursor cursor,
              toolkit::Shell& shell) override;
  toolkit::MouseCursor mouse_interaction(toolkit::Layout layout,
                                         toolkit::Cursor cursor) const override;

 private:
  void close(toolkit::Shell& shell);
  void move_highlight(bool down, toolkit::Layout layout, toolkit::Shell& shell);
  void pass_to_content(const toolkit::Event& event, toolkit::Layout layout,
                       toolkit::Cursor cursor, toolkit::Shell& shell);

  MessageFn browse_message_;
  toolkit::Element& content_;
  toolkit::Tree& content_tree_;
  AppPickerState& state_;
  std::span<const AppCandidate> candidates_;
  const PathMessageFn& on_select_;
  toolkit::Rectangle field_;
  float note_;
};

}  // namespace quellmark::ui
