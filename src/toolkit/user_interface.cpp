/*
 * Runs a widget tree: events, drawing and operations pass through a base layer and the overlays
 * above it. Construction reconciles the cached tree with the root and lays it out, and later calls
 * use that stored base layout. Overlays are not stored; each pass asks the root for them again,
 * lays them out and recurses into nested ones. Events travel from the innermost overlay down to
 * the base, while drawing starts at the base, and a layer covered at the pointer gets an
 * unavailable cursor.
 */
#include "toolkit/user_interface.h"

namespace quellmark::toolkit {

namespace {

// Runs an event through an overlay and the overlays it opens, topmost first. `over` is set when
// the pointer lies over this overlay or one above it.
void update_overlay(Overlay& overlay, const Event& event, Cursor cursor, Shell& shell,
                    TextMeasurer& text, Size window, bool& over) {
  Node node = overlay.layout(text, window);
  Layout layout(node);
  Cursor own = cursor;
  // The nested overlay goes first, so it can capture the event before this one sees it.
  if (auto nested = overlay.overlay(layout, text)) {
    bool nested_over = false;
    update_overlay(*nested, event, cursor, shell, text, window, nested_over);
    if (nested_over) {
      over = true;
      // Hides the pointer from this overlay, which would otherwise react to a position covered by
      // the nested one.
      own = Cursor::unavailable();
    }
    if (shell.is_event_captured()) {
      if (cursor.position() && overlay.is_over(layout, *cursor.position())) over = true;
      return;
    }
  }
  if (cursor.position() && overlay.is_over(layout, *cursor.position())) over = true;
  overlay.update(event, layout, own, shell);
}

// Draws an overlay and its nested overlays above it; reports the topmost pointer shape.
MouseCursor draw_overlay(Overlay& overlay, Renderer& renderer, Cursor cursor, TextMeasurer& text,
                         Size window, bool& over) {
  Node node = overlay.layout(text, window);
  Layout layout(node);
  auto nested = overlay.overlay(layout, text);
  std::optional<Node> nested_node;
  bool nested_over = false;
  if (nested) {
    // Laid out before this overlay is drawn, because its drawing must already know whether the
    // nested one covers the pointer.
    nested_node = nested->layout(text, window);
    nested_over = cursor.position() && nested->is_over(Layout(*nested_node), *cursor.position());
  }
  Cursor own = nested_over ? Cursor::unavailable() : cursor;
  overlay.draw(renderer, layout, own);
  MouseCursor shape = overlay.mouse_interaction(layout, own);
  if (cursor.position() && overlay.is_over(layout, *cursor.position())) over = true;
  if (nested) {
    bool inner = false;
    MouseCursor top = draw_overlay(*nested, renderer, cursor, text, window, inner);
    if (inner) {
      over = true;
      // A nested overlay without a shape of its own leaves this overlay's shape in force.
      if (top != MouseCursor::None) shape = top;
    }
  }
  return shape;
}

// Visits the parent before its nested overlay, the reverse of the event order.
void operate_overlay(Overlay& overlay, Operation& op, TextMeasurer& text, Size window) {
  Node node = overlay.layout(text, window);
  Layout layout(node);
  overlay.operate(layout, op);
  if (auto nested = overlay.overlay(layout, text)) operate_overlay(*nested, op, text, window);
}

}  // namespace

UserInterface::UserInterface(Element root, Size window, Tree cache, TextMeasurer& text)
    : root_(std::move(root)), tree_(std::move(cache)), text_(text), window_(window) {
  // The diff must come before layout, since widgets index their child trees during layout and rely
  // on them matching the current elements.
  tree_.diff(root_);
  relayout(window);
}

void UserInterface::relayout(Size window) {
  window_ = window;
  base_ = root_.widget().layout(tree_, text_, Limits{{0, 0}, window});
}

UpdateOutcome UserInterface::update(std::span<const Event> events, Cursor cursor, Instant now,
                                    std::vector<AnyMessage>& messages) {
  UpdateOutcome outcome;
  outcome.statuses.reserve(events.size());
  const Rectangle viewport{0, 0, window_.width, window_.height};
  for (const Event& event : events) {
    // A fresh shell for each event keeps capture and requests from leaking into the next one,
    // while messages gather in the shared list.
    Shell shell(messages, now);
    bool over_overlay = false;
    // Asked for again per event, because the previous event may have opened, closed or moved an
    // overlay.
    if (auto overlay = root_.widget().overlay(tree_, Layout(base_), text_, window_rect(), {})) {
      update_overlay(*overlay, event, cursor, shell, text_, window_, over_overlay);
    }
    // A captured event never reaches the base layer; under an overlay the pointer is hidden.
    if (!shell.is_event_captured()) {
      Cursor base_cursor = over_overlay ? Cursor::unavailable() : cursor;
      root_.widget().update(tree_, event, Layout(base_), base_cursor, shell, viewport);
    }
    // Done inside the loop, so the next event of the batch meets the new layout.
    if (shell.is_layout_invalid()) relayout(window_);
    // Requests are merged over the batch: one outdated event marks the whole outcome, the soonest
    // redraw wins, and the last enabled input method is kept.
    outcome.outdated = outcome.outdated || shell.are_widgets_invalid();
    outcome.redraw = outcome.redraw.sooner(shell.redraw_request());
    if (shell.input_method().enabled) outcome.input_method = shell.input_method();
    outcome.statuses.push_back(shell.event_status());
  }
  return outcome;
}

MouseCursor UserInterface::draw(Renderer& renderer, Cursor cursor) {
  const Rectangle viewport{0, 0, window_.width, window_.height};
  auto overlay = root_.widget().overlay(tree_, Layout(base_), text_, window_rect(), {});
  bool over_overlay = false;
  // The base is painted first, yet must know whether an overlay covers the pointer, so the overlay
  // is laid out here just for that test.
  if (overlay && cursor.position()) {
    Node node = overlay->layout(text_, window_);
    over_overlay = overlay->is_over(Layout(node), *cursor.position());
    if (!over_overlay) {
      // A nested overlay may stand outside its parent.
      if (auto nested = overlay->overlay(Layout(node), text_)) {
        Node n = nested->layout(text_, window_);
        over_overlay = nested->is_over(Layout(n), *cursor.position());
      }
    }
  }
  Cursor base_cursor = over_overlay ? Cursor::unavailable() : cursor;
  root_.widget().draw(tree_, renderer, Layout(base_), base_cursor, viewport);
  MouseCursor shape = root_.widget().mouse_interaction(tree_, Layout(base_), base_cursor, viewport);
  if (overlay) {
    bool over = false;
    MouseCursor top = draw_overlay(*overlay, renderer, cursor, text_, window_, over);
    // Over an overlay its shape replaces the base one, even when it is None.
    if (over) shape = top;
  }
  return shape;
}

void UserInterface::operate(CollectingOperation& operation) {
  root_.widget().operate(tree_, Layout(base_), operation);
  if (auto overlay = root_.widget().overlay(tree_, Layout(base_), text_, window_rect(), {})) {
    operate_overlay(*overlay, operation, text_, window_);
  }
  // Called once, after the base and the overlays have been visited.
  operation.finish();
}

}  // namespace quellmark::toolkit
