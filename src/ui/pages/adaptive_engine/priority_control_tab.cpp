// Priority Control: one table of seven collapsible sections, each with its switch and three tier
// values in the header and its Detection and Keep existing priority rows in the body. The columns
// line up from the table's header to the last body row; where the tab is too narrow for them to
// hold every drop-down's options and every label's words, the tier cells of each header and row
// take a line of their own.

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "settings/enums.h"
#include "settings/field_setters.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/tabs.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/select.h"

namespace quellmark::adaptive_page {

using namespace toolkit;
using M = AdaptiveEngineMessage;

namespace {

constexpr float kEnableColumn = 64;
constexpr float kChevronColumn = 18;
constexpr float kRowLabelSize = 13;
// The room a checkbox takes before its label, and the label's size.
constexpr float kCheckMark = ui::AnimatedCheckbox::kBox + ui::AnimatedCheckbox::kSpacing;
constexpr float kCheckTextSize = ui::AnimatedCheckbox::kTextSize;

struct Check {
  bool value;
  FlagSetter setter;
};

// One section as the settings shown fill it.
struct Section {
  std::string_view title_key;
  Check enabled;
  OptionKind kind;
  std::array<std::uint8_t, 3> tiers;
  // The tier setters: options, or the efficiency flags for section 1.
  std::array<OptionSetter, 3> option_setters{};
  std::array<FlagSetter, 3> flag_setters{};
  std::array<Check, 2> detection;
  std::optional<std::array<Check, 3>> keep;
};

std::vector<Section> sections_of(const Settings& settings) {
  const AdaptiveEngineProcessSettings& s = settings.adaptive_engine_process;
  const bool all = settings.advanced.expose_all_priority_values;
  std::vector<Section> out;
  out.push_back(Section{
      "nav.process_priority",
      {s.process_priority_enabled, set_adaptive_process_priority_enabled},
      process_priority_kind(all),
      {enum_code(s.focus_process_priority), enum_code(s.visible_window_priority),
       enum_code(s.background_priority)},
      {set_adaptive_focus_process_priority, set_adaptive_visible_window_priority,
       set_adaptive_background_priority},
      {},
      {{{s.process_priority_foreground_detection_enabled,
         set_adaptive_process_priority_foreground_detection_enabled},
        {s.process_priority_visible_window_detection_enabled,
         set_adaptive_process_priority_visible_window_detection_enabled}}},
      {{{{s.process_priority_preserve_foreground, set_adaptive_process_priority_preserve_foreground},
         {s.process_priority_preserve_visible_window,
          set_adaptive_process_priority_preserve_visible_window},
         {s.process_priority_preserve_background,
          set_adaptive_process_priority_preserve_background}}}}});
  out.push_back(Section{
      "nav.background_efficiency",
      {s.background_efficiency_enabled, set_adaptive_background_efficiency_enabled},
      background_efficiency_kind(),
      {s.focus_process_background_efficiency_mode, s.visible_window_background_efficiency_mode,
       s.background_efficiency_mode},
      {},
      {set_adaptive_focus_process_background_efficiency_mode,
       set_adaptive_visible_window_background_efficiency_mode,
       set_adaptive_background_efficiency_mode},
      {{{s.focus_process_background_efficiency_override_enabled,
         set_adaptive_focus_process_background_efficiency_override_enabled},
        {s.visible_window_background_efficiency_override_enabled,
         set_adaptive_visible_window_background_efficiency_override_enabled}}},
      std::nullopt});
  const ThreadPrioritySettings& thread = s.thread_priority;
  out.push_back(Section{
      "nav.thread_priority",
      {thread.enabled, set_adaptive_thread_priority_enabled},
      thread_priority_kind(all),
      {enum_code(thread.foreground_priority), enum_code(thread.visible_window_priority),
       enum_code(thread.background_priority)},
      {set_adaptive_thread_foreground_priority, set_adaptive_thread_visible_window_priority,
       set_adaptive_thread_background_priority},
      {},
      {{{thread.foreground_detection_enabled, set_adaptive_thread_foreground_detection_enabled},
        {thread.visible_window_detection_enabled,
         set_adaptive_thread_visible_window_detection_enabled}}},
      {{{{thread.preserve_foreground_priority, set_adaptive_thread_preserve_foreground_priority},
         {thread.preserve_visible_window_priority,
          set_adaptive_thread_preserve_visible_window_priority},
         {thread.preserve_background_priority,
          set_adaptive_thread_preserve_background_priority}}}}});
  const DynamicPriorityBoostSettings& boost = s.dynamic_priority_boost;
  out.push_back(Section{
      "nav.dynamic_priority_boost",
      {boost.enabled, set_adaptive_dynamic_priority_boost_enabled},
      priority_boost_kind(),
      {enum_code(boost.foreground_boost), enum_code(boost.visible_window_boost),
       enum_code(boost.background_boost)},
      {set_adaptive_foreground_boost, set_adaptive_visible_window_boost,
       set_adaptive_background_boost},
      {},
      {{{boost.foreground_detection_enabled, set_adaptive_boost_foreground_detection_enabled},
        {boost.visible_window_detection_enabled,
         set_adaptive_boost_visible_window_detection_enabled}}},
      std::nullopt});
  const IoPrioritySettings& io = s.io_priority;
  out.push_back(Section{
      "nav.io_priority",
      {io.enabled, set_adaptive_io_priority_enabled},
      io_priority_kind(all),
      {enum_code(io.foreground_priority), enum_code(io.visible_window_priority),
       enum_code(io.background_priority)},
      {set_adaptive_io_foreground_priority, set_adaptive_io_visible_window_priority,
       set_adaptive_io_background_priority},
      {},
      {{{io.foreground_detection_enabled, set_adaptive_io_foreground_detection_enabled},
        {io.visible_window_detection_enabled, set_adaptive_io_visible_window_detection_enabled}}},
      {{{{io.preserve_foreground_priority, set_adaptive_io_preserve_foreground_priority},
         {io.preserve_visible_window_priority, set_adaptive_io_preserve_visible_window_priority},
         {io.preserve_background_priority, set_adaptive_io_preserve_background_priority}}}}});
  const GpuPrioritySettings& gpu = s.gpu_priority;
  out.push_back(Section{
      "nav.gpu_priority",
      {gpu.enabled, set_adaptive_gpu_priority_enabled},
      gpu_priority_kind(all),
      {enum_code(gpu.foreground_priority), enum_code(gpu.visible_window_priority),
       enum_code(gpu.background_priority)},
      {set_adaptive_gpu_foreground_priority, set_adaptive_gpu_visible_window_priority,
       set_adaptive_gpu_background_priority},
      {},
      {{{gpu.foreground_detection_enabled, set_adaptive_gpu_foreground_detection_enabled},
        {gpu.visible_window_detection_enabled, set_adaptive_gpu_visible_window_detection_enabled}}},
      {{{{gpu.preserve_foreground_priority, set_adaptive_gpu_preserve_foreground_priority},
         {gpu.preserve_visible_window_priority, set_adaptive_gpu_preserve_visible_window_priority},
         {gpu.preserve_background_priority, set_adaptive_gpu_preserve_background_priority}}}}});
  out.push_back(Section{
      "nav.memory_priority",
      {s.memory_priority_enabled, set_adaptive_memory_priority_enabled},
      memory_priority_kind(),
      {enum_code(s.focus_process_memory_priority), enum_code(s.visible_window_memory_priority),
       enum_code(s.background_memory_priority)},
      {set_adaptive_focus_process_memory_priority, set_adaptive_visible_window_memory_priority,
       set_adaptive_background_memory_priority},
      {},
      {{{s.memory_priority_foreground_detection_enabled,
         set_adaptive_memory_priority_foreground_detection_enabled},
        {s.memory_priority_visible_window_detection_enabled,
         set_adaptive_memory_priority_visible_window_detection_enabled}}},
      {{{{s.memory_priority_preserve_foreground, set_adaptive_memory_priority_preserve_foreground},
         {s.memory_priority_preserve_visible_window,
          set_adaptive_memory_priority_preserve_visible_window},
         {s.memory_priority_preserve_background,
          set_adaptive_memory_priority_preserve_background}}}}});
  return out;
}

Element cell(Element content) { return Container(std::move(content)).width(Length::fill()); }
Element named_cell(Element content, std::string id) {
  return Container(std::move(content)).id(WidgetId{std::move(id)}).width(Length::fill());
}

// The three tier columns after the Enable column, three portions wide.
Element tier_columns(Element first, Element tier_a, Element tier_b, Element tier_c) {
  return Row(elements(Container(std::move(first)).width(Length::fixed(kEnableColumn)),
                      cell(std::move(tier_a)), cell(std::move(tier_b)), cell(std::move(tier_c))))
      .spacing(8)
      .align_items(Alignment::Center)
      .width(Length::fill_portion(3));
}

// The three tier cells sharing a whole line, under the title of a narrow tab.
Element tier_line(Element tier_a, Element tier_b, Element tier_c) {
  return Row(elements(cell(std::move(tier_a)), cell(std::move(tier_b)), cell(std::move(tier_c))))
      .spacing(8)
      .align_items(Alignment::Center)
      .width(Length::fill());
}

// A tier column's title: in the narrow columns of the least window it ends in "…" and shows
// whole in a tip.
Element tier_title(std::string_view key) {
  return ui::fitted_text(translate_or_key(key), default_text_style());
}

Element checkbox(bool read_only, std::string_view label_key, const Check& check) {
  ui::AnimatedCheckbox box(check.value);
  std::move(box).label(translate_or_key(label_key));
  if (!read_only) {
    std::move(box).on_toggle([setter = check.setter](bool on) {
      return toolkit::AnyMessage(M{M::SetFlag{setter, on}});
    });
  }
  return std::move(box).into_element();
}

Element tier_choice(bool read_only, const Section& section, std::size_t index, std::size_t tier) {
  const bool efficiency = index == 1;
  if (read_only && !efficiency) return Text(section.kind.label(section.tiers[tier]));
  ui::Select<ByteChoice> select =
      efficiency ? flag_select(section.kind, section.tiers[tier] != 0, section.flag_setters[tier])
                 : option_select(section.kind, section.tiers[tier], section.option_setters[tier]);
  // Every section's drop-downs fill their tier column, however short their options.
  return std::move(select).width(Length::fill());
}

Element tier_control(bool read_only, const Section& section, std::size_t index,
                     std::size_t tier) {
  return Container(tier_choice(read_only, section, index, tier))
      .id(WidgetId{"adaptive_engine.priority." + std::to_string(index) + "." + std::to_string(tier)});
}

// The widest word of `text` in `style`; a text without spaces, as Chinese is written, counts as
// one word, so it is never broken between its characters.
float widest_word(TextMeasurer& measurer, std::string_view text, const TextStyle& style) {
  const float unbounded = std::numeric_limits<float>::infinity();
  float widest = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start)
      widest = std::max(
          widest, measurer.measure(text.substr(start, end - start), style, unbounded,
                                   TextWrap::None).width);
    start = end + 1;
  }
  return widest;
}

// The widths a section `width` wide gives its columns: the title or row label's, and each tier's.
struct ColumnWidths {
  float label;
  float tier;
};
ColumnWidths column_widths(float width) {
  constexpr float kSectionPadding = 12;
  // Label, tiers and chevron share the row one to three, past the chevron and gaps.
  const float row = width - 2 * kSectionPadding - kChevronColumn - 2 * 8;
  return {row / 4, (row * 3 / 4 - kEnableColumn - 3 * 8) / 3};
}

// Whether the columns of a section `width` wide are narrower than its tier drop-downs, each as
// wide as its longest option (or the stored value's label, where the list does not offer it).
// Measured over the options, not the stored values, a choice does not move the tab's layout.
bool tiers_crowded(const Section& section, float width, TextMeasurer& measurer) {
  const float unbounded = std::numeric_limits<float>::infinity();
  const TextStyle style = default_text_style(ui::kSelectTextSize);
  const float column = column_widths(width).tier;
  float widest = 0;
  auto widen = [&](std::uint8_t value) {
    widest = std::max(
        widest, measurer.measure(section.kind.label(value), style, unbounded, TextWrap::None).width);
  };
  for (std::uint8_t value : section.kind.values) widen(value);
  for (std::uint8_t value : section.tiers) widen(value);
  return column < ui::select_width_for_label(widest);
}

// The label keys of a section's body rows and of their checkboxes.
constexpr std::array<std::string_view, 2> kRowLabels = {"adaptive_engine.detection",
                                                        "adaptive_engine.keep_existing_priority"};
constexpr std::array<std::string_view, 3> kCheckLabels = {
    "common.enabled", "adaptive_engine.same_or_higher", "adaptive_engine.same_or_lower"};

// Whether the columns of a section `width` wide break a word of a body row: a row label or a
// checkbox label whose widest word is wider than its column.
bool rows_crowded(float width, TextMeasurer& measurer) {
  const ColumnWidths columns = column_widths(width);
  const TextStyle label_style = default_text_style(kRowLabelSize);
  for (std::string_view key : kRowLabels)
    if (widest_word(measurer, translate_or_key(key), label_style) > columns.label) return true;
  const TextStyle check_style = default_text_style(kCheckTextSize);
  for (std::string_view key : kCheckLabels) {
    const float least = kCheckMark + widest_word(measurer, translate_or_key(key), check_style);
    if (least > columns.tier) return true;
  }
  return false;
}

// Whether a tab `width` wide lays its sections out as a narrow page does: titles and row
// labels on lines of their own, the tier cells of every section on a line under them. One
// choice for the whole tab keeps the column titles over the cells they name.
bool tab_narrow(const std::vector<Section>& sections, float width, TextMeasurer& measurer) {
  if (rows_crowded(width, measurer)) return true;
  return std::any_of(sections.begin(), sections.end(), [&](const Section& section) {
    return tiers_crowded(section, width, measurer);
  });
}

Element section_form(bool read_only, bool expanded, const Section& section, std::size_t index,
                     bool narrow) {
  Element enable = switch_with_state(read_only, section.enabled.value, section.enabled.setter);
  Column body;
  const std::string row_id = "adaptive_engine.priority." + std::to_string(index) + ".row.";
  body.add(priority_control_body_row(
      row_id + "0", "adaptive_engine.detection",
      checkbox(read_only, kCheckLabels[0], section.detection[0]),
      checkbox(read_only, kCheckLabels[0], section.detection[1]),
      Text("\u2014").themed([](const Theme& t) -> std::optional<Color> {
        return t.extended.secondary.base.color;
      }),
      narrow));
  if (section.keep) {
    const auto& keep = *section.keep;
    body.add(priority_control_body_row(
        row_id + "1", "adaptive_engine.keep_existing_priority",
        checkbox(read_only, kCheckLabels[1], keep[0]),
        checkbox(read_only, kCheckLabels[1], keep[1]),
        checkbox(read_only, kCheckLabels[2], keep[2]), narrow));
  }
  ui::MessageFn toggle =
      send_page(M{M::TogglePrioritySection{index}});
  if (!narrow) {
    Element header = tier_columns(std::move(enable), tier_control(read_only, section, index, 0),
                                  tier_control(read_only, section, index, 1),
                                  tier_control(read_only, section, index, 2));
    return ui::collapsible_section(section.title_key, expanded, std::move(toggle),
                                   std::move(header), std::move(body));
  }
  // Too narrow for the columns: the switch stays beside the title and the drop-downs share the
  // header's whole width on a line under it.
  Element tiers = tier_line(tier_control(read_only, section, index, 0),
                            tier_control(read_only, section, index, 1),
                            tier_control(read_only, section, index, 2));
  return ui::collapsible_section(section.title_key, expanded, std::move(toggle),
                                 Container(std::move(enable)).width(Length::fixed(kEnableColumn)),
                                 std::move(body), std::move(tiers));
}

using SharedSections = std::shared_ptr<const std::vector<Section>>;

Element section_view(const TabInputs& in, const SharedSections& sections, std::size_t index) {
  const bool expanded = in.page.priority_sections_expanded[in.context][index];
  Element shown = Responsive([read_only = in.read_only, expanded, sections, index](
                                 Size offered, TextMeasurer& measurer) {
                    return section_form(read_only, expanded, (*sections)[index], index,
                                        tab_narrow(*sections, offered.width, measurer));
                  })
                      .stable(true)
                      .lengths({Length::fill(), Length::shrink()});
  return Container(std::move(shown))
      .id(WidgetId{"adaptive_engine.priority_section." + std::to_string(index)})
      .width(Length::fill());
}

// The column titles over the sections, laid out as the sections are: the tier titles over their
// columns, or on a line under Control and Enable over the tier cells of a narrow tab.
Element table_head(bool narrow) {
  Element control = Text(translate_or_key("common.control")).width(Length::fill());
  Element enable = Text(translate_or_key("common.enable"));
  Element chevron = Space(Length::fixed(kChevronColumn), Length::shrink());
  Element focus = tier_title("common.focus_process");
  Element visible = tier_title("common.visible_window");
  Element background = tier_title("common.background_process");
  if (!narrow) {
    return Row(elements(std::move(control),
                        tier_columns(std::move(enable), std::move(focus), std::move(visible),
                                     std::move(background)),
                        std::move(chevron)))
        .spacing(8)
        .padding(Padding::all(12))
        .align_items(Alignment::Center)
        .width(Length::fill());
  }
  Element first = Row(elements(std::move(control),
                               Container(std::move(enable)).width(Length::fixed(kEnableColumn)),
                               std::move(chevron)))
                      .spacing(8)
                      .align_items(Alignment::Center)
                      .width(Length::fill());
  return Column(elements(std::move(first),
                         tier_line(std::move(focus), std::move(visible), std::move(background))))
      .spacing(8)
      .padding(Padding::all(12))
      .width(Length::fill());
}

}  // namespace

Element priority_control_body_row(const std::string& id, std::string_view label_key, Element focus,
                                  Element visible, Element background, bool narrow) {
  Element label = named_cell(Text(translate_or_key(label_key))
                                 .size(kRowLabelSize)
                                 .width(Length::fill())
                                 .themed([](const Theme& t) -> std::optional<Color> {
                                   return t.extended.secondary.base.color;
                                 }),
                             id + ".label");
  Element a = named_cell(std::move(focus), id + ".0");
  Element b = named_cell(std::move(visible), id + ".1");
  Element c = named_cell(std::move(background), id + ".2");
  if (narrow) {
    return Column(elements(std::move(label), tier_line(std::move(a), std::move(b), std::move(c))))
        .spacing(6)
        .width(Length::fill());
  }
  // The row grows past its 34 px where a label wraps onto a second line.
  return ui::at_least_tall(
      Row(elements(std::move(label),
                   tier_columns(Space(Length::fixed(kEnableColumn), Length::shrink()),
                                std::move(a), std::move(b), std::move(c)),
                   Space(Length::fixed(kChevronColumn), Length::shrink())))
          .spacing(8)
          .align_items(Alignment::Center)
          .width(Length::fill()),
      34);
}

void push_priority_control_tab(const TabInputs& in, Column& column) {
  auto sections = std::make_shared<const std::vector<Section>>(sections_of(in.settings));
  column.add(Responsive([sections](Size offered, TextMeasurer& measurer) {
               return table_head(tab_narrow(*sections, offered.width, measurer));
             })
                 .stable(true)
                 .lengths({Length::fill(), Length::shrink()}));
  for (std::size_t i = 0; i < sections->size(); ++i) column.add(section_view(in, sections, i));
}

}  // namespace quellmark::adaptive_page
