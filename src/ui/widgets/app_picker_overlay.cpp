/*
 * Places the dropdown beside its field, lays out and draws the borrowed content there, and turns
 * presses and keys into a highlight, a message or a close. update() sorts the events: arrows go to
 * move_highlight, Enter publishes the highlighted row's message, and events not settled here go to
 * pass_to_content, which closes the dropdown once the content has published something. The
 * highlight and the open flag are written straight into the picker's AppPickerState, which
 * outlives this object.
 */
#include "ui/widgets/app_picker_overlay.h"

#include <algorithm>
#include <vector>

#include "toolkit/operation.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

constexpr float kGap = 4;  // between the field and the dropdown
// The dropdown less its list's margins and browse row (44) and one row (40): half of what is left
// puts a row's middle at the list's middle.
constexpr float kListInset = 84;

bool inside(const Rectangle& r, Point p) {
  return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

}  // namespace

Rectangle app_picker_dropdown_bounds(Rectangle field, Size window, std::size_t candidates,
                                     float note) {
  // A field at y 500, 30 high, in a window 700 high has 166 below and 496 above. Ten candidates
  // want 10 * 40 + 44 = 444, so the dropdown goes above, at y 500 - 444 - 4 = 52.
  const float below = std::max(0.0f, window.height - field.y - field.height - kGap);
  const float above = std::max(0.0f, field.y - kGap);
  float height = std::min(static_cast<float>(candidates) * kAppPickerRowHeight + note +
                              kAppPickerBrowseHeight,
                          kAppPickerMaxHeight);
  // The cap is the larger of the two rooms, so a height that does not fit below is sure to fit
  // above.
  height = std::min(height, std::max(below, above));
  const float x = std::min(field.x, std::max(0.0f, window.width - field.width));
  const float y = below < height ? field.y - height - kGap : field.y + field.height + kGap;
  return {x, y, field.width, height};
}

Node AppPickerOverlay::layout(TextMeasurer& text, Size window) {
  const Rectangle at = app_picker_dropdown_bounds(field_, window, candidates_.size(), note_);
  // The content becomes the only child of the node, which is why the other methods hand it
  // layout.child(0).
  Node content =
      content_.widget().layout(content_tree_, text, Limits{{0, 0}, {at.width, at.height}});
  const Size size = content.size();
  Node node(size, std::move(content));
  node.move_to({at.x, at.y});
  return node;
}

void AppPickerOverlay::draw(Renderer& renderer, Layout layout, Cursor cursor) const {
  content_.widget().draw(content_tree_, renderer, layout.child(0), cursor, layout.bounds());
}

MouseCursor AppPickerOverlay::mouse_interaction(Layout layout, Cursor cursor) const {
  return content_.widget().mouse_interaction(content_tree_, layout.child(0), cursor,
                                             layout.bounds());
}

void AppPickerOverlay::close(Shell& shell) {
  state_.open = false;
  shell.invalidate_layout();
  shell.request_redraw();
}

void AppPickerOverlay::pass_to_content(const Event& event, Layout layout, Cursor cursor,
                                       Shell& shell) {
  // A separate message list shows whether this very event made the content publish; the shell
  // passed in may already hold other messages.
  std::vector<AnyMessage> published;
  Shell nested(published, shell.now());
  content_.widget().update(content_tree_, event, layout.child(0), cursor, nested, layout.bounds());
  const bool chose = !published.empty();
  shell.merge(nested, [](AnyMessage m) { return m; });
  if (chose) close(shell);
}

void AppPickerOverlay::move_highlight(bool down, Layout layout, Shell& shell) {
  // The selectable candidates in order, then the browse row; never empty.
  const std::size_t n = candidates_.size();
  // With three candidates of which the second cannot be chosen, the order is 0, 2, 3: down from 2
  // reaches the browse row 3, and down again wraps to 0.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i)
    if (candidates_[i].selectable) order.push_back(i);
  order.push_back(n);
  const std::size_t m = order.size();
  std::size_t next = down ? 0 : m - 1;
  // Without a highlight, or with one no longer in the order, down starts at the first entry and up
  // at the browse row.
  if (state_.hovered) {
    auto at = std::find(order.begin(), order.end(), *state_.hovered);
    if (at != order.end()) {
      const auto j = static_cast<std::size_t>(at - order.begin());
      // Adding m before subtracting keeps the unsigned index from wrapping below zero at j = 0.
      next = down ? (j + 1) % m : (j + m - 1) % m;
    }
  }
  const std::size_t row = order[next];
  state_.hovered = row;
  // The highlighted row in the middle of the list; for the browse row the offset lies past the
  // end, where the list stops.
  const float height = layout.bounds().height;
  // Row 10 in a dropdown 284 high: 400 - (284 - 84) / 2 = 300.
  const float offset = std::max(0.0f, static_cast<float>(row) * kAppPickerRowHeight -
                                          std::max(0.0f, height - kListInset) / 2);
  auto scroll = scroll_vertically_to(WidgetId{kRunningAppOptionsId}, offset);
  content_.widget().operate(content_tree_, layout.child(0), *scroll);
  scroll->finish();
  shell.capture_event();
  shell.invalidate_layout();
  shell.request_redraw();
}

void AppPickerOverlay::update(const Event& event, Layout layout, Cursor cursor, Shell& shell) {
  if (std::holds_alternative<ButtonPressed>(event)) {
    const auto at = cursor.position();
    if (!at || (!inside(layout.bounds(), *at) && !inside(field_, *at))) {
      // Left uncaptured, so the press still acts where it landed.
      close(shell);
      return;
    }
    pass_to_content(event, layout, cursor, shell);
    return;
  }
  const auto* key = std::get_if<KeyPressed>(&event);
  if (key == nullptr) {
    pass_to_content(event, layout, cursor, shell);
    return;
  }
  if (key->key.is(NamedKey::Enter)) {
    if (!state_.hovered) {
      pass_to_content(event, layout, cursor, shell);
      return;
    }
    // A highlight past the shrunken list, or on a row that cannot be chosen, publishes nothing,
    // yet Enter still closes the dropdown.
    const std::size_t i = *state_.hovered;
    if (i == candidates_.size()) {
      shell.publish(browse_message_());
    } else if (i < candidates_.size() && candidates_[i].selectable) {
      shell.publish(on_select_(candidates_[i].executable_path));
    }
    close(shell);
    shell.capture_event();
    return;
  }
  if (key->key.is(NamedKey::Tab)) {
    close(shell);  // the Tab still moves the focus
    return;
  }
  if (key->key.is(NamedKey::Escape)) {
    close(shell);
    shell.capture_event();
    return;
  }
  if (key->key.is(NamedKey::ArrowDown) || key->key.is(NamedKey::ArrowUp)) {
    move_highlight(key->key.is(NamedKey::ArrowDown), layout, shell);
    return;
  }
  // Typing clears the highlight; the characters still reach the field below.
  state_.hovered.reset();
  pass_to_content(event, layout, cursor, shell);
}

}  // namespace quellmark::ui
