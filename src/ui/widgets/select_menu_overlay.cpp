/*
 * Places, draws and drives the option menu that floats over the page for an open drop-down field.
 * layout works out a rectangle from the field, reuses the list's layout while the size is
 * unchanged and returns a bare node. Drawing, pointer and scroll calls find the list again through
 * list_at, so layout has to run first. update deals with closing and keyboard movement itself and
 * hands other events to pass_to_list, which turns a picked row into the message that choices_
 * makes for it.
 */
#include "ui/widgets/select_menu_overlay.h"

#include <algorithm>
#include <vector>

namespace quellmark::ui {

using namespace toolkit;

namespace {

// Run over the list's widgets by scroll_to_row. A scrollable with another id, or with none, is
// left alone, and the horizontal offset is written back unchanged.
class ScrollOptionsTo final : public Operation {
 public:
  explicit ScrollOptionsTo(float y) : y_(y) {}
  void scrollable(ScrollableState& state, const WidgetId* id, const Rectangle&,
                  const Rectangle&) override {
    if (id != nullptr && id->name == kSelectOptionsId) state.scroll_to({state.offset().x, y_});
  }

 private:
  float y_;
};

std::optional<NamedKey> named_key(const Event& event) {
  const auto* key = std::get_if<KeyPressed>(&event);
  if (key == nullptr) return std::nullopt;
  const auto* named = std::get_if<NamedKey>(&key->key.value);
  if (named == nullptr) return std::nullopt;
  return *named;
}

}  // namespace

// Below wins whenever the height fits there, even with more room above. In a window 600 high, with
// a field at y 500 and 30 high and rows needing 300, below is 66 and above 496: the menu keeps
// 300, goes above and starts at 500 - 300 - 4 = 196.
SelectMenuPlacement select_menu_placement(Rectangle field, std::size_t options, Size window,
                                          float least_width) {
  const float below = std::max(0.0f, window.height - field.y - field.height - kSelectMenuGap);
  const float above = std::max(0.0f, field.y - kSelectMenuGap);
  // The pitch includes the spacing after a row, and the last row has none, so one spacing comes
  // off.
  const float full = static_cast<float>(options) * kSelectRowPitch + 2 * kSelectMenuPadding -
                     kSelectRowSpacing;
  const float height = std::min({full, kSelectMenuMaxHeight, std::max(below, above)});
  const float width = std::max(field.width, std::min(least_width, window.width));
  // Kept inside the window on the right; a window narrower than the menu keeps its left edge.
  const float x = std::min(field.x, std::max(0.0f, window.width - width));
  const float y = below >= height ? field.bottom() + kSelectMenuGap
                                  : field.y - height - kSelectMenuGap;
  return {{x, y}, height, width};
}

// A row 520 down in a menu 400 high gives 320. Rows in the first half would give a negative offset
// and stay at 0.
float select_menu_scroll_for(std::size_t index, float height) {
  return std::max(0.0f, static_cast<float>(index) * kSelectRowPitch - height * 0.5f);
}

Node SelectMenuOverlay::layout(TextMeasurer& text, Size window) {
  const SelectMenuPlacement place =
      select_menu_placement(field_, choices_.option_count(), window, least_width_);
  const Size limits{place.width, place.height};
  // The cached layout is held by reference and so outlasts this overlay; it is rebuilt when the
  // menu's width or height changes.
  if (!list_layout_ || !(list_layout_->limits == limits)) {
    Node list = list_.widget().layout(list_tree_, text, Limits{{0, 0}, limits});
    // The menu is the size it was placed for, even where the list's padding alone is taller.
    list.bounds = {0, 0, std::min(list.bounds.width, limits.width),
                   std::min(list.bounds.height, limits.height)};
    list_layout_.emplace(SelectListLayout{limits, std::move(list)});
  }
  Node node(list_layout_->node.size());
  node.move_to(place.at);
  if (scroll_pending_) {
    // Once per opening: the current option to the middle of the menu.
    scroll_pending_ = false;
    // Needs the node already moved and list_layout_ filled, because scroll_to_row takes the height
    // from the one and the list from the other.
    if (selected_) scroll_to_row(Layout(node), *selected_);
  }
  return node;
}

Layout SelectMenuOverlay::list_at(Layout menu) const {
  const Rectangle b = menu.bounds();
  return Layout(list_layout_->node, {b.x, b.y});
}

void SelectMenuOverlay::draw(Renderer& renderer, Layout layout, Cursor cursor) const {
  list_.widget().draw(list_tree_, renderer, list_at(layout), cursor, layout.bounds());
}

MouseCursor SelectMenuOverlay::mouse_interaction(Layout layout, Cursor cursor) const {
  return list_.widget().mouse_interaction(list_tree_, list_at(layout), cursor, layout.bounds());
}

void SelectMenuOverlay::scroll_to_row(Layout layout, std::size_t row) {
  ScrollOptionsTo scroll(select_menu_scroll_for(row, layout.bounds().height));
  list_.widget().operate(list_tree_, list_at(layout), scroll);
}

void SelectMenuOverlay::update(const Event& event, Layout layout, Cursor cursor, Shell& shell) {
  const std::size_t count = choices_.option_count();
  auto close = [&] { close_select_menu(pick_list_, state_.hovered, shell); };

  if (std::holds_alternative<WindowFocusLost>(event)) {
    close();
    return;
  }
  if (std::holds_alternative<CursorMoved>(event)) {
    // The pointer takes over from the keyboard: its rows light themselves.
    if (state_.hovered) {
      state_.hovered.reset();
      shell.invalidate_layout();
      shell.request_redraw();
    }
    pass_to_list(event, layout, cursor, shell);
    return;
  }
  // A press inside the menu goes on to the list. One outside closes the menu and, unless it is on
  // the field, stays uncaptured.
  if (std::holds_alternative<ButtonPressed>(event) && !cursor.is_over(layout.bounds())) {
    close();
    // A press on the field itself must not reach it, or it would open the menu again.
    if (cursor.is_over(field_)) shell.capture_event();
    return;
  }
  if (const auto key = named_key(event)) {
    switch (*key) {
      case NamedKey::Enter: {
        // The highlight wins over the selection. The index is copied before close() runs and
        // checked against count, so an index past the present options publishes nothing.
        const auto index = state_.hovered ? state_.hovered : selected_;
        if (index && *index < count) shell.publish(choices_.choose(*index));
        close();
        shell.capture_event();
        return;
      }
      case NamedKey::Tab:
        close();
        return;
      case NamedKey::Escape:
        close();
        shell.capture_event();
        return;
      case NamedKey::ArrowDown:
      case NamedKey::ArrowUp:
      case NamedKey::End:
      case NamedKey::Home: {
        // With no options count - 1 would wrap to a huge index; the key goes to the list instead.
        if (count == 0) break;
        const auto current = state_.hovered ? state_.hovered : selected_;
        std::size_t next = 0;
        if (*key == NamedKey::ArrowDown) {
          // Movement stops at the ends instead of going round. An index left from a longer list is
          // pulled in: with 5 options and current 9, down and up both give 4. Without a current
          // row, down starts at 0 and up at the last.
          next = current ? std::min(*current + 1, count - 1) : 0;
        } else if (*key == NamedKey::ArrowUp) {
          next = current ? (*current > 0 ? std::min(*current - 1, count - 1) : 0) : count - 1;
        } else if (*key == NamedKey::End) {
          next = count - 1;
        }
        state_.hovered = next;
        scroll_to_row(layout, next);
        shell.request_redraw();
        shell.capture_event();
        shell.invalidate_layout();
        return;
      }
      case NamedKey::Space:
      case NamedKey::Backspace:
      case NamedKey::Delete:
      case NamedKey::Insert:
      case NamedKey::PageUp:
      case NamedKey::PageDown:
      case NamedKey::ArrowLeft:
      case NamedKey::ArrowRight:
      case NamedKey::Shift:
      case NamedKey::Control:
      case NamedKey::Alt:
      case NamedKey::Super:
      case NamedKey::F1:
      case NamedKey::F2:
      case NamedKey::F3:
      case NamedKey::F4:
      case NamedKey::F5:
      case NamedKey::F6:
      case NamedKey::F7:
      case NamedKey::F8:
      case NamedKey::F9:
      case NamedKey::F10:
      case NamedKey::F11:
      case NamedKey::F12:
        break;
    }
  }
  pass_to_list(event, layout, cursor, shell);
}

void SelectMenuOverlay::pass_to_list(const Event& event, Layout layout, Cursor cursor,
                                     Shell& shell) {
  // The list's messages are addressed to this overlay, so they are collected apart and translated
  // while merging: a picked row within range becomes the choice, anything else an empty message.
  std::vector<AnyMessage> local;
  Shell nested(local, shell.now());
  list_.widget().update(list_tree_, event, list_at(layout), cursor, nested, layout.bounds());
  bool picked = false;
  shell.merge(nested, [&](AnyMessage m) -> AnyMessage {
    const auto* row = m.get<SelectRowPicked>();
    if (row == nullptr || row->index >= choices_.option_count()) return {};
    picked = true;
    return choices_.choose(row->index);
  });
  // Has to follow the merge, since its callback is what sets picked.
  if (picked) close_select_menu(pick_list_, state_.hovered, shell);
}

}  // namespace quellmark::ui
