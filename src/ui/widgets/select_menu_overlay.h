#pragma once

// The menu of an open drop-down field, over the page: placed below the field or above it where
// there is more room, scrolled to the current option when it opens, moved through with the
// arrow keys, Home and End, and closed by a choice, Enter, Escape, Tab or a press elsewhere. It is
// built for one pass from the field's own list and trees and keeps nothing; the highlight, the
// open flag and the scroll position stay with the field.

#include <cstddef>
#include <optional>

#include "toolkit/widget.h"
#include "ui/widgets/select.h"

namespace quellmark::ui {

inline constexpr float kSelectMenuGap = 4;
inline constexpr float kSelectMenuMaxHeight = 400;

// Where the menu goes for a field of `field` bounds with `options` rows in a window of `window`:
// as wide as the field, or as `least_width` (its widest row) when that is wider, up to the
// window's width.
struct SelectMenuPlacement {
  toolkit::Point at;
  float height = 0;
  float width = 0;
};
SelectMenuPlacement select_menu_placement(toolkit::Rectangle field, std::size_t options,
                                          toolkit::Size window, float least_width = 0);

// The vertical offset that brings row `index` to the middle of a menu `height` high.
float select_menu_scroll_for(std::size_t index, float height);

// What a row of the menu's list publishes into the overlay when pressed.
struct SelectRowPicked {
  std::size_t index;
};

class SelectMenuOverlay final : public toolkit::Overlay {
 public:
  // `field` is in window coordinates; `just_opened` asks the first layout to scroll to the
  // selected option.
  SelectMenuOverlay(const SelectChoices& choices, std::optional<std::size_t> selected,
                    toolkit::Element& list, toolkit::Tree& list_tree, toolkit::Tree& pick_list,
                    SelectState& state, std::optional<SelectListLayout>& list_layout,
                    toolkit::Rectangle field, float least_width, bool just_opened)
      : choices_(choices),
        selected_(selected),
        list_(list),
        list_tree_(list_tree),
        pick_list_(pick_list),
        state_(state),
        list_layout_(list_layout),
        field_(field),
        least_width_(least_width),
        scroll_pending_(just_opened) {}

  toolkit::Node layout(toolkit::TextMeasurer& text, toolkit::Size window) override;
  void draw(toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor) const override;
  void update(const toolkit::Event& event, toolkit::Layout layout, toolkit::Cursor cursor,
              toolkit::Shell& shell) override;
  toolkit::MouseCursor mouse_interaction(toolkit::Layout layout,
                                         toolkit::Cursor cursor) const override;
  float index() const override { return 1.0f; }

  // The list's own node, at the origin; the overlay's node carries only its place and size.
  const toolkit::Node& list_node() const { return list_layout_->node; }

 private:
  toolkit::Layout list_at(toolkit::Layout menu) const;
  void scroll_to_row(toolkit::Layout layout, std::size_t row);
  void pass_to_list(const toolkit::Event& event, toolkit::Layout layout, toolkit::Cursor cursor,
                    toolkit::Shell& shell);

  const SelectChoices& choices_;
  std::optional<std::size_t> selected_;
  toolkit::Element& list_;
  toolkit::Tree& list_tree_;
  toolkit::Tree& pick_list_;
  SelectState& state_;
  std::optional<SelectListLayout>& list_layout_;
  toolkit::Rectangle field_;
  float least_width_;
  bool scroll_pending_;
};

}  // namespace quellmark::ui
