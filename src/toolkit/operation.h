#pragma once

// Operations over the widget tree: focus by id or in order, and scrolling by id.

#include <memory>

#include "toolkit/widget.h"

namespace quellmark::toolkit {

// An operation that acts once the whole tree has been visited.
class CollectingOperation : public Operation {
 public:
  virtual void finish() = 0;
};

std::unique_ptr<CollectingOperation> focus(WidgetId id);
std::unique_ptr<CollectingOperation> unfocus();
// Moves focus to the next (previous) focusable widget in tree order, wrapping around; with
// nothing focused, the first (last) one.
std::unique_ptr<CollectingOperation> focus_next();
std::unique_ptr<CollectingOperation> focus_previous();
std::unique_ptr<CollectingOperation> scroll_to(WidgetId id, Vector offset);
// Sets only the vertical offset, leaving the horizontal one where it is.
std::unique_ptr<CollectingOperation> scroll_vertically_to(WidgetId id, float y);

// Whether the widget with this id holds the focus.
bool is_focused(class UserInterface& ui, const WidgetId& id);

}  // namespace quellmark::toolkit
