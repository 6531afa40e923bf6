#pragma once

// The pieces the process list page's view is built from: the table with its window of rows, the
// layer wrapper its scrollables use, the context menu, the details dialog and the availability
// of the actions on the selection.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"
#include "ui/pages/process_list/state.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/styles.h"

namespace quellmark {

inline ProcessListMessage process_list_message(ProcessListMessage::Value value) {
  return ProcessListMessage{std::move(value)};
}
template <class V>
ui::MessageFn send_process_list(V value) {
  return [value = std::move(value)] { return toolkit::AnyMessage(ProcessListMessage{value}); };
}

// --- Layers

enum class RenderLayerMode : std::uint8_t { ScrollWindow, PanelBackground, Clip, ClippedLayer };

// The built rows' extent a scroll window guards, and the cell it writes the offset into.
struct ScrollWindowFields {
  ScrollOffsetCell offset_cell;
  // The vertical offset a message carries, if it is the scroll message.
  std::function<std::optional<float>(const toolkit::AnyMessage&)> scroll_value_of;
  float window_top = 0;
  float window_bottom = 0;
  bool at_top = true;
  bool at_bottom = true;
};

// One element under a mode; layout, pointer shape, operations and overlays are the child's.
class RenderLayer final : public toolkit::Wrapper {
 public:
  RenderLayer(toolkit::Element content, RenderLayerMode mode)
      : Wrapper(std::move(content)), mode_(mode) {}
  static RenderLayer scroll_window(toolkit::Element content, ScrollWindowFields fields) {
    RenderLayer layer(std::move(content), RenderLayerMode::ScrollWindow);
    layer.window_ = std::move(fields);
    return layer;
  }

  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
              toolkit::Cursor cursor, toolkit::Shell& shell,
              const toolkit::Rectangle& viewport) override;

 private:
  RenderLayerMode mode_;
  std::optional<ScrollWindowFields> window_;
};

// --- Table

// The display rows [first, last) the table builds at this scroll position and height: the
// visible ones, 8 above and 9 below.
std::pair<std::size_t, std::size_t> process_row_window(const std::vector<float>& offsets,
                                                       float scroll_offset, float height);

// The TableScrolled message of a scrollable's viewport.
ProcessListMessage table_scrolled_from_viewport(const toolkit::Viewport& viewport);

toolkit::ButtonAppearance process_row_style(bool highlighted, const ui::Theme& theme,
                                            toolkit::ButtonStatus status);

toolkit::Element process_table_header_cell(const ProcessListPageState& state, std::uint8_t column,
                                           float width);

// The table at exactly this size; texts are fitted with `text`.
toolkit::Element process_list_view(const ProcessListPageState& state, float width, float height,
                                   toolkit::TextMeasurer& text);

// The container id of display row `index`, for finding a row on the screen; its status cell is
// that id with ".status" after it.
std::string process_row_id(std::size_t index);

// Rows the table has built since the start, for tests and benchmarks of what a pass costs.
std::size_t& process_table_rows_built();

// The colours of a status key's icon and text, dark theme first, and its icon.
struct StatusPresentation {
  const char* icon;
  std::uint32_t dark;
  std::uint32_t light;
};
StatusPresentation status_presentation(std::string_view status_key);

// --- Selection

struct ProcessActionAvailability {
  bool can_control = false;
  bool can_suspend = false;
  bool is_suspended = false;
  bool single = false;
  bool has_tree = false;
  const char* stop_label_key = "process_list.stop_process";
  const char* suspend_label_key = "process_list.suspend_process";
};

ProcessActionAvailability process_action_availability(const ProcessListPageState& state,
                                                      const ProcessSelection& selection,
                                                      const std::vector<std::uint32_t>& suspended);

struct ProcessContextMenuInput {
  const char* suspend_label_key;
  const ProcessSelection& selection;
  const ProcessListPageState& state;
  const Settings& settings;
  toolkit::Point at;
  bool is_suspended;
  bool can_suspend;
  bool can_control;
  bool single;
  bool has_tree;
};

// Where the menu's top left goes: at the press, moved back just enough to stay inside the
// visible area, never beyond its left or top edge.
toolkit::Point context_menu_offset(toolkit::Point at, toolkit::Size menu, toolkit::Rectangle visible);

toolkit::ButtonAppearance process_action_button_style(std::string_view label_key,
                                                      const ui::Theme& theme,
                                                      toolkit::ButtonStatus status);

// The panels of the menu, laid out from the page's top left.
toolkit::Element process_context_menu(const ProcessContextMenuInput& input);
// The menu over the page: drawn above everything at its place, taking the pointer over it.
toolkit::Element context_menu_layer(toolkit::Element menu, toolkit::Point at);

toolkit::Element process_details_dialog_card(const ProcessListPageState& state,
                                             const ProcessListViewInputs& inputs,
                                             const ProcessActionAvailability& availability);

}  // namespace quellmark
