// The process table: the header with sort marks and column dividers, and the window of rows
// around the visible part of the list, so a build costs what the visible height costs, not the
// number of processes.

#include <algorithm>
#include <array>
#include <cmath>

#include "toolkit/lazy_column.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/motion.h"

namespace quellmark {

using namespace toolkit;

namespace {

constexpr float kHeaderHeight = 32;
constexpr float kRowContentHeight = 35;
constexpr float kCellSpacing = 8;
constexpr float kRowWindowGuard = 36;
constexpr std::size_t kRowsAbove = 8;
constexpr std::size_t kRowsBelow = 9;
constexpr float kTileSize = 64;
constexpr std::array<float, kProcessListColumnCount> kDefaultWidths{230, 70, 180, 100, 100, 200};
constexpr const char* kScrollId = "process-list";

Element rule_line(bool horizontal) {
  const Color color{0.5f, 0.5f, 0.5f, 0.3f};
  return horizontal ? Element(Rule::horizontal(1, color)) : Element(Rule::vertical(1, color));
}

Element table_text(std::string text) { return Text(std::move(text)).line_height(1.3f * 14); }

bool same_instance(const ProcessSnapshotEntry& a, const ProcessSnapshotEntry& b) {
  if (a.pid != b.pid) return false;
  if (!a.creation_time || !b.creation_time) return !a.creation_time && !b.creation_time;
  return *a.creation_time == *b.creation_time;
}

bool highlighted(const ProcessListPageState& state, const ProcessListRow& item,
                 const ProcessSnapshotEntry& first) {
  const auto& pressed = state.pressed_row;
  return pressed && pressed->group_key == item.group_key && pressed->is_child == item.is_child &&
         !pressed->target.rows.empty() && same_instance(pressed->target.rows.front(), first);
}

Element status_cell(std::string_view key, float width) {
  const StatusPresentation look = status_presentation(key);
  auto color = [look](const ui::Theme& theme) {
    return ui::theme_pair_color(theme, look.dark, look.light);
  };
  Element icon = ui::SvgView(ui::required_icon(look.icon, "a status icon is missing"), 18, 18, color);
  Element text = Text(translate_or_key(key))
                     .line_height(1.3f * 14)
                     .wrap(TextWrap::None)
                     .themed([color](const ui::Theme& t) -> std::optional<Color> { return color(t); });
  return Container(Row(elements(std::move(icon), std::move(text)))
                       .spacing(6)
                       .align_items(Alignment::Center))
      .width(Length::fixed(width))
      .clip(true);
}

Element name_cell(const ProcessListPageState& state, const ProcessListRow& item,
                  const ProcessSnapshotEntry& first, float width, TextMeasurer& text) {
  Row row;
  if (item.row_indices.size() >= 2) {
    const bool expanded = state.expanded_groups.count(item.group_key) != 0;
    Element chevron = ui::MotionLayer::drawn(ui::MotionKind::Chevron,
                                             ui::ui_icon("icons/chevron-right.svg"), expanded);
    row.add(ui::AnimatedButton(std::move(chevron))
                .width(Length::fixed(20))
                .height(Length::fixed(20))
                .padding(0)
                .on_press(send_process_list(ProcessListMessage::ToggleGroupExpanded{item.group_key}))
                .into_element());
  } else {
    row.add(Space(Length::fixed(item.is_child ? 40 : 20), Length::shrink()));
  }
  const ProcessIconCache::const_iterator icon =
      first.image_path && !state.icons.empty() ? state.icons.find(first.image_path->text)
                                               : state.icons.end();
  if (icon != state.icons.end() && icon->second) {
    row.add(ImageView(*icon->second).width(Length::fixed(20)).height(Length::fixed(20)));
  } else {
    row.add(Container(ui::ui_icon("icons/app-window.svg"))
                .width(Length::fixed(20))
                .height(Length::fixed(20))
                .center());
  }
  const float room = width - (item.is_child ? 78.0f : 58.0f);
  row.add(table_text(ui::ellipsize_text(text, first.name, room, 14)));
  return Container(std::move(row).spacing(kCellSpacing).align_items(Alignment::Center))
      .width(Length::fixed(width))
      .clip(true);
}

struct TableGeometry {
  std::array<float, kProcessListColumnCount> widths{};
  std::vector<std::uint8_t> shown;
  float total = 0;  // drawn widths, gaps and the row padding
};

TableGeometry table_geometry(const ProcessListPageState& state, float available) {
  TableGeometry g;
  for (std::size_t c = 0; c < kProcessListColumnCount; ++c)
    g.widths[c] = state.column_widths[c].value_or(kDefaultWidths[c]);
  g.shown.push_back(0);
  for (std::uint8_t c = 1; c < kProcessListColumnCount; ++c)
    if (state.column_visible[c]) g.shown.push_back(c);
  float sum = 0;
  for (std::uint8_t c : g.shown) sum += g.widths[c];
  const float gaps = kCellSpacing * static_cast<float>(g.shown.size() - 1) + 32;
  g.widths[g.shown.back()] += std::max(0.0f, available - (sum + gaps));
  g.total = sum + gaps + std::max(0.0f, available - (sum + gaps));
  return g;
}

Element build_row(const ProcessListPageState& state, const TableGeometry& g, std::size_t i,
                  TextMeasurer& text) {
  const ProcessListRow& item = state.display_rows[i];
  const ProcessSnapshotEntry& first = state.rows[item.row_indices.front()];
  Row cells;
  cells.add(name_cell(state, item, first, g.widths[0], text));
  for (std::size_t k = 1; k < g.shown.size(); ++k) {
    const auto column = static_cast<ProcessListColumn>(g.shown[k]);
    const float width = g.widths[g.shown[k]];
    const std::string cell = process_cell_text(state, item.row_indices, column);
    if (column == ProcessListColumn::Status) {
      cells.add(Container(status_cell(cell, width)).id(WidgetId{process_row_id(i) + ".status"}));
    } else {
      cells.add(Container(table_text(ui::ellipsize_text(text, cell, width - 2, 14)))
                    .width(Length::fixed(width))
                    .clip(true));
    }
  }
  const float pitch = state.row_offsets[i + 1] - state.row_offsets[i];
  Element frame =
      Container(Column(elements(
                    Container(std::move(cells).spacing(kCellSpacing).align_items(Alignment::Center))
                        .height(Length::fixed(kRowContentHeight))
                        .padding(Padding{0, 8, 0, 8})
                        .align_y(Alignment::Center),
                    rule_line(true))))
          .id(WidgetId{process_row_id(i)})
          .height(Length::fixed(pitch))
          .clip(true);
  const std::uint64_t generation = state.generation;
  Element pressable = MouseArea(std::move(frame))
                          .on_press(process_list_message(ProcessListMessage::RowPressed{i, generation}))
                          .on_double_click(process_list_message(ProcessListMessage::RowDoubleClicked{}));
  const bool lit = highlighted(state, item, first);
  Element button = Button(std::move(pressable))
                       .padding(Padding::all(0))
                       .width(Length::fill())
                       .style([lit](const ui::Theme& theme, ButtonStatus status) {
                         return process_row_style(lit, theme, status);
                       })
                       .on_press(process_list_message(ProcessListMessage::RowPressed{i, generation}));
  return MouseArea(std::move(button))
      .on_right_press(process_list_message(ProcessListMessage::RowRightPressed{i, generation}));
}

}  // namespace

// --- RenderLayer

void RenderLayer::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                       const Rectangle& viewport) const {
  const Rectangle bounds = layout.bounds();
  switch (mode_) {
    case RenderLayerMode::ScrollWindow:
      break;
    case RenderLayerMode::PanelBackground: {
      // Tiles that overlap by a pixel leave no seam between them; only the outer corners round.
      const Color color = current_theme().extended.background.weak.color;
      for (float y = 0; y < bounds.height; y += kTileSize) {
        for (float x = 0; x < bounds.width; x += kTileSize) {
          const Rectangle tile{bounds.x + x, bounds.y + y,
                               std::min(kTileSize + 1, bounds.width - x),
                               std::min(kTileSize + 1, bounds.height - y)};
          if (!tile.intersects(viewport)) continue;
          const bool left = x == 0, top = y == 0;
          const bool right = x + kTileSize >= bounds.width, bottom = y + kTileSize >= bounds.height;
          Border border;
          border.radius = Radius{top && left ? 6.0f : 0.0f, top && right ? 6.0f : 0.0f,
                                 bottom && right ? 6.0f : 0.0f, bottom && left ? 6.0f : 0.0f};
          renderer.fill_quad(Quad{tile, color, border});
        }
      }
      break;
    }
    case RenderLayerMode::Clip: {
      const Rectangle visible = bounds.intersection(viewport);
      if (visible == bounds) break;
      renderer.push_clip(bounds);
      Wrapper::draw(tree, renderer, layout, cursor, viewport.intersection(bounds));
      renderer.pop_clip();
      return;
    }
    case RenderLayerMode::ClippedLayer: {
      const Rectangle visible = bounds.intersection(viewport);
      if (visible.width <= 0 || visible.height <= 0) return;
      renderer.push_clip(visible);
      Wrapper::draw(tree, renderer, layout, cursor, visible);
      renderer.pop_clip();
      return;
    }
  }
  Wrapper::draw(tree, renderer, layout, cursor, viewport);
}

void RenderLayer::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                         const Rectangle& viewport) {
  if (mode_ != RenderLayerMode::ScrollWindow || !window_) {
    Wrapper::update(tree, event, layout, cursor, shell, viewport);
    return;
  }
  std::vector<AnyMessage> collected;
  Shell inner(collected, shell.now());
  Wrapper::update(tree, event, layout, cursor, inner, viewport);
  const float height = layout.bounds().height;
  const ScrollWindowFields& w = *window_;
  shell.merge(inner, [&](AnyMessage message) -> AnyMessage {
    const std::optional<float> y = w.scroll_value_of ? w.scroll_value_of(message) : std::nullopt;
    if (!y) return message;
    w.offset_cell.set(*y);
    // Inside the built rows the stored offset is all that changes; near a built edge the page
    // must build the next rows.
    const bool near_top = *y < w.window_top + kRowWindowGuard && !w.at_top;
    const bool near_bottom = !w.at_bottom && *y + height > w.window_bottom - kRowWindowGuard;
    return near_top || near_bottom ? std::move(message) : AnyMessage();
  });
}

// --- Table

std::pair<std::size_t, std::size_t> process_row_window(const std::vector<float>& offsets,
                                                       float scroll_offset, float height) {
  if (offsets.empty()) return {0, 0};
  const std::size_t last = offsets.size() - 1;
  const float s = std::max(0.0f, scroll_offset);
  const float v = std::max(0.0f, height - kHeaderHeight);
  const auto at_or_above = static_cast<std::size_t>(
      std::upper_bound(offsets.begin(), offsets.end(), s) - offsets.begin());
  const std::size_t a = std::min(at_or_above == 0 ? 0 : at_or_above - 1, last);
  const std::size_t start = a >= kRowsAbove ? a - kRowsAbove : 0;
  const auto above_end = static_cast<std::size_t>(
      std::lower_bound(offsets.begin(), offsets.end(), s + v) - offsets.begin());
  const std::size_t b = std::min(above_end + kRowsBelow, last);
  return {start, std::max(start, b)};
}

ProcessListMessage table_scrolled_from_viewport(const Viewport& viewport) {
  const float room = std::max(0.0f, viewport.content_bounds.height - viewport.bounds.height);
  return {ProcessListMessage::TableScrolled{std::min(viewport.offset.y, room)}};
}

ButtonAppearance process_row_style(bool lit, const ui::Theme& theme, ButtonStatus status) {
  ButtonAppearance look = ui::ghost_button_style(theme, status);
  look.border.radius = Radius::all(0);
  look.text_color = theme.palette.text;
  if (status == ButtonStatus::Active && lit) look.background = with_alpha(theme.palette.primary, 0.15f);
  return look;
}

StatusPresentation status_presentation(std::string_view key) {
  if (key == "process_list.status_active") return {"icons/play.svg", 0x70B7FF, 0x0067B0};
  if (key == "process_list.status_suspended") return {"icons/pause.svg", 0xE8B45B, 0x886000};
  if (key == "process_list.status_efficiency_mode") return {"icons/leaf.svg", 0xA4DB61, 0x477D23};
  if (key == "process_list.status_access_denied") return {"icons/ban.svg", 0x9AA0A6, 0x666666};
  if (key == "process_list.status_system_protected")
    return {"icons/shield.svg", 0x9AA0A6, 0x666666};
  return {"icons/circle-help.svg", 0x9AA0A6, 0x666666};
}

Element process_table_header_cell(const ProcessListPageState& state, std::uint8_t column,
                                  float width) {
  Row content;
  content.add(table_text(column_header_label(static_cast<ProcessListColumn>(column))));
  if (column == state.sort_column) {
    content.add(ui::ui_icon(state.sort_descending ? "icons/chevron-down.svg" : "icons/chevron-up.svg"));
  }
  // The label starts at the column's left, over the cells' texts.
  Element sort = ui::AnimatedButton(
                     std::move(content).spacing(8).align_items(Alignment::Center).width(Length::fill()))
                     .padding(Padding{5, 10, 5, 10})
                     .width(Length::fill())
                     .on_press(send_process_list(ProcessListMessage::SortBy{column}))
                     .into_element();
  Element divider =
      MouseArea(Container(rule_line(false))
                    .width(Length::fixed(6))
                    .height(Length::fixed(24))
                    .align_x(Alignment::Center))
          .on_press(process_list_message(ProcessListMessage::ColumnResizeStarted{column, width}))
          .on_double_click(process_list_message(ProcessListMessage::ColumnAutoFit{column}))
          .interaction(MouseCursor::ResizeHorizontal);
  return Row(elements(std::move(sort), std::move(divider)))
      .spacing(0)
      .width(Length::fixed(width))
      .align_items(Alignment::Center);
}

Element process_list_view(const ProcessListPageState& state, float width, float height,
                          TextMeasurer& text) {
  const TableGeometry g = table_geometry(state, width);

  Row header;
  for (std::uint8_t c : g.shown) header.add(process_table_header_cell(state, c, g.widths[c]));
  Element header_box = Container(std::move(header).spacing(kCellSpacing))
                           .height(Length::fixed(kHeaderHeight))
                           .themed(ui::panel_style);

  const auto [start, end] = process_row_window(state.row_offsets, state.scroll_offset.get(), height);
  std::vector<std::uint64_t> keys = state.row_keys;
  if (keys.size() != state.display_rows.size()) keys = process_row_keys(state);
  TextMeasurer* measurer = &text;
  Element rows = LazyKeyedColumn(std::move(keys),
                                 [&state, g, measurer](std::size_t i) {
                                   ++process_table_rows_built();
                                   return build_row(state, g, i, *measurer);
                                 })
                     .row_height(kProcessRowHeight)
                     .window(start, end)
                     .width(Length::fill());
  Element list =
      Scrollable(RenderLayer(Container(std::move(rows)).width(Length::fill()), RenderLayerMode::Clip))
          .id(WidgetId{kScrollId})
          .scrollbar(10, 10, 0)
          .width(Length::fill())
          .height(Length::fill())
          .on_scroll(&table_scrolled_from_viewport);
  const std::size_t count = state.display_rows.size();
  ScrollWindowFields window{state.scroll_offset,
                            [](const AnyMessage& m) -> std::optional<float> {
                              const auto* message = m.get<ProcessListMessage>();
                              if (message == nullptr) return std::nullopt;
                              const auto* scrolled =
                                  std::get_if<ProcessListMessage::TableScrolled>(&message->value);
                              if (scrolled == nullptr) return std::nullopt;
                              return scrolled->offset;
                            },
                            state.row_offsets[start],
                            state.row_offsets[end],
                            start == 0,
                            end == count};
  Element table = Container(Column(elements(std::move(header_box),
                                            RenderLayer::scroll_window(std::move(list),
                                                                       std::move(window))))
                                .height(Length::fill()))
                      .width(Length::fixed(std::max(width, g.total)))
                      .height(Length::fill());
  return Scrollable(RenderLayer(RenderLayer(std::move(table), RenderLayerMode::PanelBackground),
                                RenderLayerMode::Clip))
      .direction(ScrollDirection::Horizontal)
      .scrollbar(10, 10, 0)
      .width(Length::fill())
      .height(Length::fill());
}

std::string process_row_id(std::size_t index) {
  return "process_list.row." + std::to_string(index);
}

std::size_t& process_table_rows_built() {
  static std::size_t built = 0;
  return built;
}

}  // namespace quellmark
