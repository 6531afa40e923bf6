// Priority Control: one table of seven collapsible sections, each with its switch and three tier
// values in the header and its Detection and Keep existing priority rows in the body. The columns
// line up from the table's header to the last body row.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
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

namespace {

constexpr float kEnableColumn = 64;
constexpr float kChevronColumn = 18;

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

// The three tier columns after the Enable column, three portions wide.
Element tier_columns(Element first, Element tier_a, Element tier_b, Element tier_c) {
  return Row(elements(Container(std::move(first)).width(Length::fixed(kEnableColumn)),
                      cell(std::move(tier_a)), cell(std::move(tier_b)), cell(std::move(tier_c))))
      .spacing(8)
      .align_items(Alignment::Center)
      .width(Length::fill_portion(3));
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
      return toolkit::AnyMessage(AdaptiveEngineMessage::set_flag(setter, on));
    });
  }
  return std::move(box).into_element();
}

Element tier_choice(bool read_only, const Section& section, std::size_t index, std::size_t tier) {
  const bool efficiency = index == 1;
  if (read_only && !efficiency) return Text(section.kind.label(section.tiers[tier]));
  if (efficiency)
    return flag_select(section.kind, section.tiers[tier] != 0, section.flag_setters[tier]);
  return option_select(section.kind, section.tiers[tier], section.option_setters[tier]);
}

Element tier_control(bool read_only, const Section& section, std::size_t index,
                     std::size_t tier) {
  return Container(tier_choice(read_only, section, index, tier))
      .id(WidgetId{"adaptive_engine.priority." + std::to_string(index) + "." + std::to_string(tier)});
}

// Whether a section `width` wide leaves each tier drop-down of its header, in its column, less
// than room for a few letters of its label and the "…" after them.
bool tiers_crowded(const Section& section, float width, TextMeasurer& measurer) {
  constexpr float kHeaderPadding = 12;
  const float unbounded = std::numeric_limits<float>::infinity();
  const TextStyle style = default_text_style(ui::kSelectTextSize);
  // Title, tiers and chevron share the header row one to three, past the chevron and gaps.
  const float row = width - 2 * kHeaderPadding - kChevronColumn - 2 * 8;
  const float column = (row * 3 / 4 - kEnableColumn - 3 * 8) / 3;
  const float few = measurer.measure("000\u2026", style, unbounded, TextWrap::None).width;
  for (std::uint8_t value : section.tiers) {
    const float label =
        measurer.measure(section.kind.label(value), style, unbounded, TextWrap::None).width;
    if (column < ui::select_width_for_label(std::min(label, few))) return true;
  }
  return false;
}

Element section_form(bool read_only, bool expanded, const Section& section, std::size_t index,
                     bool crowded) {
  Element enable = switch_with_state(read_only, section.enabled.value, section.enabled.setter);
  Column body;
  body.add(priority_control_body_row(
      "adaptive_engine.detection", checkbox(read_only, "common.enabled", section.detection[0]),
      checkbox(read_only, "common.enabled", section.detection[1]),
      Text("\u2014").themed([](const Theme& t) -> std::optional<Color> {
        return t.extended.secondary.base.color;
      })));
  if (section.keep) {
    const auto& keep = *section.keep;
    body.add(priority_control_body_row(
        "adaptive_engine.keep_existing_priority",
        checkbox(read_only, "adaptive_engine.same_or_higher", keep[0]),
        checkbox(read_only, "adaptive_engine.same_or_higher", keep[1]),
        checkbox(read_only, "adaptive_engine.same_or_lower", keep[2])));
  }
  ui::MessageFn toggle =
      send_page(AdaptiveEngineMessage::of(AdaptiveEngineMessage::Kind::TogglePrioritySection, index));
  if (!crowded) {
    Element header = tier_columns(std::move(enable), tier_control(read_only, section, index, 0),
                                  tier_control(read_only, section, index, 1),
                                  tier_control(read_only, section, index, 2));
    return ui::collapsible_section(section.title_key, expanded, std::move(toggle),
                                   std::move(header), std::move(body));
  }
  // Too narrow for the columns: the switch stays beside the title and the drop-downs share the
  // header's whole width on a line under it.
  Element tiers = Row(elements(cell(tier_control(read_only, section, index, 0)),
                               cell(tier_control(read_only, section, index, 1)),
                               cell(tier_control(read_only, section, index, 2))))
                      .spacing(8)
                      .align_items(Alignment::Center)
                      .width(Length::fill());
  return ui::collapsible_section(section.title_key, expanded, std::move(toggle),
                                 Container(std::move(enable)).width(Length::fixed(kEnableColumn)),
                                 std::move(body), std::move(tiers));
}

Element section_view(const TabInputs& in, const Section& section, std::size_t index) {
  const bool expanded = in.page.priority_sections_expanded[in.context][index];
  Element shown = Responsive([read_only = in.read_only, expanded, section, index](
                                 Size offered, TextMeasurer& measurer) {
                    return section_form(read_only, expanded, section, index,
                                        tiers_crowded(section, offered.width, measurer));
                  })
                      .stable(true)
                      .lengths({Length::fill(), Length::shrink()});
  return Container(std::move(shown))
      .id(WidgetId{"adaptive_engine.priority_section." + std::to_string(index)})
      .width(Length::fill());
}

}  // namespace

Element priority_control_body_row(std::string_view label_key, Element focus, Element visible,
                                  Element background) {
  return Row(elements(Text(translate_or_key(label_key))
                          .size(13)
                          .width(Length::fill())
                          .themed([](const Theme& t) -> std::optional<Color> {
                            return t.extended.secondary.base.color;
                          }),
                      tier_columns(Space(Length::fixed(kEnableColumn), Length::shrink()),
                                   std::move(focus), std::move(visible), std::move(background)),
                      Space(Length::fixed(kChevronColumn), Length::shrink())))
      .spacing(8)
      .height(Length::fixed(34))
      .align_items(Alignment::Center)
      .width(Length::fill());
}

void push_priority_control_tab(const TabInputs& in, Column& column) {
  Element head = Row(elements(Text(translate_or_key("common.control")).width(Length::fill()),
                              tier_columns(Text(translate_or_key("common.enable")),
                                           tier_title("common.focus_process"),
                                           tier_title("common.visible_window"),
                                           tier_title("common.background_process")),
                              Space(Length::fixed(kChevronColumn), Length::shrink())))
                     .spacing(8)
                     .padding(Padding::all(12))
                     .align_items(Alignment::Center)
                     .width(Length::fill());
  column.add(std::move(head));
  const std::vector<Section> sections = sections_of(in.settings);
  for (std::size_t i = 0; i < sections.size(); ++i) column.add(section_view(in, sections[i], i));
}

}  // namespace quellmark::adaptive_page
