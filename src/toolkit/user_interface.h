#pragma once

// One built view: the element tree with its persistent state, laid out for the window, taking
// events and drawing. Overlays see events before the base layer.

#include <span>
#include <vector>

#include "toolkit/operation.h"
#include "toolkit/renderer.h"
#include "toolkit/text.h"
#include "toolkit/widget.h"

namespace quellmark::toolkit {

struct UpdateOutcome {
  bool outdated = false;  // a widget asked for the view to be rebuilt
  RedrawRequest redraw = RedrawRequest::none();
  InputMethodRequest input_method;
  std::vector<EventStatus> statuses;  // one per event
};

class UserInterface {
 public:
  // Reconciles `cache` (the tree of the previous view) with `root` and lays it out.
  UserInterface(Element root, Size window, Tree cache, TextMeasurer& text);

  UpdateOutcome update(std::span<const Event> events, Cursor cursor, Instant now,
                       std::vector<AnyMessage>& messages);
  // Draws the base layer and then the overlays; returns the pointer shape for the cursor.
  MouseCursor draw(Renderer& renderer, Cursor cursor);
  void operate(CollectingOperation& operation);
  void relayout(Size window);

  Size window() const { return window_; }
  const Node& layout() const { return base_; }
  Tree& tree() { return tree_; }
  // The tree to reconcile the next view with.
  Tree into_cache() && { return std::move(tree_); }

 private:
  Rectangle window_rect() const { return {0, 0, window_.width, window_.height}; }
  Element root_;
  Tree tree_;
  TextMeasurer& text_;
  Size window_;
  Node base_;
};

}  // namespace quellmark::toolkit
