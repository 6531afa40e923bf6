#include "ui/widgets/rule_table.h"

#include "toolkit/controls.h"
#include "toolkit/lazy_column.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

std::optional<Color> secondary_text(const Theme& t) { return t.extended.secondary.base.color; }
std::optional<Color> palette_text(const Theme& t) { return t.palette.text; }

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

}  // namespace

std::uint64_t path_row_key(std::string_view path) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  std::string bytes(path);
  bytes.push_back(static_cast<char>(0xFF));
  const std::size_t length = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t m = 0;
    for (int k = 0; k < 8; ++k)
      m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(length & 0xFF) << 56;
  for (int k = 0; i + k < length; ++k)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

Element status_badge(std::string_view key) {
  const std::string tone(key);
  return Container(Text(translate_or_key(key)).size(12).wrap(TextWrap::None))
      .padding(Padding::symmetric(4, 8))
      .themed([tone](const Theme& t) { return status_pill_style(t, tone); });
}

// A word longer than its column would run into the next title: the column clips it.
Element column_title(std::string text, Length width, bool centred) {
  return Container(Text(std::move(text))
                       .width(Length::fill())
                       .align_x(centred ? TextAlign::Center : TextAlign::Start))
      .width(width)
      .clip(true);
}

Element path_cell(std::string_view path, std::uint16_t share) {
  return Container(Text(std::string(path)).wrap(TextWrap::None).themed(secondary_text))
      .width(Length::fill_portion(share))
      .clip(true);
}

Element app_cell(platform::PathResolver& paths, std::string_view path,
                 std::span<const RunningApp> apps, std::uint16_t share) {
  const RunningApp* app = matching_app(paths, path, apps);
  Element row = Row(elements(app_icon_cell(app), Text(app_display_name(app, path))
                                                     .wrap(TextWrap::None)
                                                     .themed(palette_text)))
                    .spacing(8)
                    .align_items(Alignment::Center);
  return Container(std::move(row)).width(Length::fill_portion(share)).clip(true);
}

Element app_rule_table(std::optional<std::string> extra_column_header, RuleRows rows,
                       std::string empty_message) {
  std::vector<std::string> extra;
  if (extra_column_header) extra.push_back(std::move(*extra_column_header));
  return rule_table(true, std::move(extra), std::move(rows), std::move(empty_message));
}

Element rule_table(bool status_column, std::vector<std::string> extra_column_headers,
                   RuleRows rows, std::string empty_message) {
  Row header;
  header.add(column_title(translate_or_key("common.enable"), Length::fixed(kEnableColumn)));
  if (status_column)
    header.add(column_title(translate_or_key("common.status"), Length::fixed(kStatusColumn)));
  header.add(column_title(translate_or_key("process_list.app_name"), Length::fill_portion(2)));
  header.add(
      column_title(translate_or_key("process_list.executable_path"), Length::fill_portion(3)));
  for (std::string& title : extra_column_headers)
    header.add(column_title(std::move(title), Length::fill_portion(2)));
  header.add(
      column_title(translate_or_key("common.actions"), Length::fixed(kActionsColumn), true));
  Element head = std::move(header).spacing(12).width(Length::fill());
  Element body = rows.keys.empty()
                     ? Element(Container(Text(std::move(empty_message)).themed(secondary_text))
                                   .padding(Padding::all(16)))
                     : Element(LazyKeyedColumn(std::move(rows.keys), std::move(rows.build)));
  return section_card(std::move(head), std::move(body));
}

Element app_rule_table_row(platform::PathResolver& paths, std::string_view executable_path,
                           std::span<const RunningApp> running_apps, Element enable_cell,
                           Element status_cell, std::vector<Element> extra_cells,
                           Element actions_cell) {
  return rule_table_row(paths, executable_path, running_apps, std::move(enable_cell),
                        std::move(status_cell), std::move(extra_cells), std::move(actions_cell));
}

Element rule_table_row(platform::PathResolver& paths, std::string_view executable_path,
                       std::span<const RunningApp> running_apps, Element enable_cell,
                       std::optional<Element> status_cell, std::vector<Element> extra_cells,
                       Element actions_cell) {
  Row row;
  row.add(fluid_box(std::move(enable_cell)).width(Length::fixed(kEnableColumn)));
  if (status_cell) row.add(fluid_box(std::move(*status_cell)).width(Length::fixed(kStatusColumn)));
  row.add(app_cell(paths, executable_path, running_apps, 2));
  row.add(path_cell(executable_path, 3));
  for (Element& cell : extra_cells)
    row.add(fluid_box(std::move(cell)).width(Length::fill_portion(2)));
  row.add(std::move(actions_cell));
  return Container(std::move(row).spacing(12).align_items(Alignment::Center).width(Length::fill()))
      .width(Length::fill())
      .padding(Padding::all(12));
}

Element ruled_row(Element row) {
  Element line = Container(Space(Length::fill(), Length::fixed(1)))
                     .width(Length::fill())
                     .height(Length::fixed(1))
                     .themed([](const Theme& t) {
                       ContainerStyle st;
                       st.background = t.extended.background.strong.color;
                       return st;
                     });
  return Column(elements(std::move(row), std::move(line))).width(Length::fill());
}

Element rule_search_row(std::string search, std::vector<AppCandidate> candidates,
                        PathMessageFn on_search, MessageFn on_browse, MessageFn on_add,
                        std::string_view search_id, std::string_view add_id, bool primary_add) {
  const bool searching = !search.empty();
  Element picker = AppPicker(app_picker_field(std::move(search), on_search), std::move(candidates),
                             on_search, std::move(on_browse));
  // The clear button lies over the end of the field.
  MessageFn clear;
  if (searching) clear = [on_search] { return on_search(std::string()); };
  Element field = search_field_with_clear(std::move(picker), std::move(clear));
  AnimatedButton add = AnimatedButton(Text(translate_or_key("common.add"))).padding(5, 10);
  if (primary_add) add = std::move(add).primary();
  Element button = std::move(add).on_press_maybe(std::move(on_add)).into_element();
  return Row(elements(Container(std::move(field)).id(WidgetId{std::string(search_id)}),
                      Container(std::move(button)).id(WidgetId{std::string(add_id)})))
      .spacing(8)
      .align_items(Alignment::Center)
      .width(Length::fill());
}

}  // namespace quellmark::ui
