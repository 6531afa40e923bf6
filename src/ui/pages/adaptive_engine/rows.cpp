/*
 * Builds the setting rows of the adaptive engine page: a label with its help tip, next to a
 * stepper, a pick list or a switch. Rows show the stored value they are given and change no
 * settings themselves; an edit leaves as an AdaptiveEngineMessage that carries the field or setter
 * together with the new value. An OptionKind gathers the byte values, label function, colour
 * function and width from which the pick lists are built. On a read-only page steppers and
 * switches get an empty callback, and option rows show plain text in place of the list.
 */
#include "ui/pages/adaptive_engine/rows.h"

#include <array>
#include <utility>

#include "adaptive/adaptive_presets.h"
#include "settings/enums.h"
#include "toolkit/controls.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/steppers.h"

namespace quellmark::adaptive_page {

using namespace toolkit;
using M = AdaptiveEngineMessage;

namespace {

// Serves as the least height of a stepper row and as the most a label may take before an option
// row stacks.
constexpr float kRowHeight = 46;
constexpr float kOptionWidth = 280;
constexpr float kOptionSpacing = 8;
// The least an option row's label keeps beside its field: room for its longest words.
constexpr float kLabelLeast = 160;
// The page's row tips sit a little tighter than the shared help label's.
constexpr float kRowHelpTipPadding = 10;

std::string translated(std::string_view key) { return translate_or_key(key); }

// Codes keep the order of the enum's table. That order matters beyond display, because
// option_select reports a pick by its position in this list.
template <class E>
std::vector<std::uint8_t> all_codes() {
  std::vector<std::uint8_t> out;
  for (const auto& variant : EnumTable<E>::variants) out.push_back(enum_code(variant.value));
  return out;
}

// Keeps only the byte of each choice; priority_color puts the feature back when a colour is
// wanted.
std::vector<std::uint8_t> priority_codes(PriorityFeature feature, bool expose_all) {
  std::vector<std::uint8_t> out;
  for (const ui::PriorityChoice& choice : ui::priority_choice_options(feature, expose_all))
    out.push_back(choice.value);
  return out;
}

// A ByteChoice doesn't say which feature it belongs to, so the feature is fixed as a template
// argument. Each instance is then a plain function that fits an OptionKind's colour slot.
template <PriorityFeature F>
std::optional<Color> priority_color(const ByteChoice& choice, const Theme& theme) {
  return ui::priority_choice_color(ui::PriorityChoice{static_cast<std::uint8_t>(F), choice.value},
                                   theme);
}

std::string efficiency_label(std::uint8_t on) {
  return translated(on != 0 ? "common.enabled" : "common.disabled");
}

// A code that matches no selection is labelled as LeastUsed, so the row still has text to show.
std::string processor_selection_label(std::uint8_t value) {
  const auto selection = enum_from_code<ProcessorSelection>(value).value_or(ProcessorSelection::LeastUsed);
  return translated(processor_selection_label_key(selection));
}

std::vector<ByteChoice> choices_of(const OptionKind& kind) {
  std::vector<ByteChoice> out;
  out.reserve(kind.values.size());
  for (std::uint8_t value : kind.values) out.push_back(ByteChoice{kind.label(value), value});
  return out;
}

// The current choice is built from the stored byte and not looked up in the list, so a stored
// value that the list leaves out still shows its own label.
ui::Select<ByteChoice> select_of(const OptionKind& kind, std::uint8_t stored,
                                 ui::Select<ByteChoice>::OnSelect on_select) {
  ui::Select<ByteChoice> select(choices_of(kind), ByteChoice{kind.label(stored), stored},
                                std::move(on_select));
  // Kinds without a colour function leave the select's value colour alone.
  if (kind.color != nullptr) std::move(select).value_color(kind.color);
  return std::move(std::move(select).width(kind.width));
}

}  // namespace

// The result is a view: either into the constant table or into scratch, so scratch has to outlive
// its use. A key outside the table gets a suffix, so "processor_power.boost_mode" gives
// "processor_power.boost_mode_help".
std::string_view row_help_key(std::string_view label_key, std::string& scratch) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOwnHelp = {{
      {"processor_power.boost_policy", "adaptive_engine.base_boost_policy_help"},
      {"processor_power.processor_min", "adaptive_engine.processor_min_help"},
      {"processor_power.processor_max", "adaptive_engine.processor_max_help"},
      {"processor_power.core_parking_min", "adaptive_engine.core_parking_min_help"},
  }};
  for (const auto& [label, help] : kOwnHelp) {
    if (label == label_key) return help;
  }
  scratch = std::string(label_key) + "_help";
  return scratch;
}

// The help key may point into the local scratch, which lasts just until this function returns.
Element setting_row_label(std::string_view label_key, std::string_view unit_key) {
  std::string scratch;
  return ui::help_label(label_key, unit_key, row_help_key(label_key, scratch), kRowHelpTipPadding);
}

Element stepper_row(const TabInputs& in, const StepperRow& row, std::uint64_t stored) {
  const NumberField& field = row.field;
  // Stays empty on a read-only page, which tells the stepper controls that there is nowhere to
  // send typed text. Otherwise the closure holds its own copy of the field, since it runs after
  // this call has ended.
  ui::ValueMessageFn<std::string> on_text;
  if (!in.read_only) {
    on_text = [field](std::string typed) {
      return AnyMessage(M{M::NumberEdited{field, std::move(typed)}});
    };
  }
  // The editor's copy and the page share the drafts: they are cleared as the editor opens and
  // closes, so each field's draft belongs to the settings on show.
  Element controls = Container(ui::draft_stepper_controls(in.page.number_drafts,
                                                          number_draft_field(field), stored, 1,
                                                          std::move(on_text)))
                         .id(WidgetId{std::string(field.key) + ".controls"});
  Element label = Container(setting_row_label(field.label_key, row.unit_key)).width(Length::fill());
  // As tall as a row, or taller where a narrow column wraps the label onto more lines.
  Element line = Row(elements(std::move(label), std::move(controls)))
                     .spacing(8)
                     .align_items(Alignment::Center)
                     .width(Length::fill());
  // The zero-width spacer holds the row at 46 or more without capping it, which a fixed height
  // would do to a wrapped label.
  return Container(Row(elements(Space(Length::fixed(0), Length::fixed(kRowHeight)), std::move(line)))
                       .align_items(Alignment::Center)
                       .width(Length::fill()))
      .id(WidgetId{std::string(field.key)})
      .width(Length::fill());
}

// The four kinds that take expose_all pass it on to choose which priorities are listed. They also
// colour their values and shrink to their content, unlike the kinds further down, which fill the
// field.
OptionKind process_priority_kind(bool expose_all) {
  return {priority_codes(PriorityFeature::process_priority, expose_all),
          ui::process_priority_choice_label, priority_color<PriorityFeature::process_priority>,
          Length::shrink()};
}
OptionKind thread_priority_kind(bool expose_all) {
  return {priority_codes(PriorityFeature::thread_priority, expose_all),
          ui::thread_priority_choice_label, priority_color<PriorityFeature::thread_priority>,
          Length::shrink()};
}
OptionKind io_priority_kind(bool expose_all) {
  return {priority_codes(PriorityFeature::io_priority, expose_all), ui::io_priority_choice_label,
          priority_color<PriorityFeature::io_priority>, Length::shrink()};
}
OptionKind gpu_priority_kind(bool expose_all) {
  return {priority_codes(PriorityFeature::gpu_priority, expose_all), ui::gpu_priority_choice_label,
          priority_color<PriorityFeature::gpu_priority>, Length::shrink()};
}
OptionKind memory_priority_kind() {
  return {all_codes<MemoryPriorityLevel>(), ui::memory_priority_choice_label, nullptr,
          Length::fill()};
}
OptionKind priority_boost_kind() {
  return {all_codes<TriState>(), ui::priority_boost_choice_label, nullptr, Length::fill()};
}
// The list is {0, 1}, so a pick's position equals its code, and the same kind also suits
// flag_select.
OptionKind background_efficiency_kind() { return {{0, 1}, efficiency_label, nullptr, Length::fill()}; }
OptionKind boost_mode_kind() {
  return {all_codes<BoostMode>(), boost_mode_option_label, nullptr, Length::fill()};
}
OptionKind processor_selection_kind() {
  return {all_codes<ProcessorSelection>(), processor_selection_label, nullptr, Length::fill()};
}
OptionKind cpu_allocation_method_kind() {
  return {all_codes<CpuAllocationMethod>(), cpu_allocation_method_label, nullptr, Length::fill()};
}

// The code indexes the keys directly, so their order has to follow the BoostMode codes. A code of
// 7 or more is shown as the first entry, disabled.
std::string boost_mode_option_label(std::uint8_t mode) {
  static constexpr std::array<std::string_view, 7> kKeys = {
      "processor_power.boost_disabled",
      "processor_power.boost_enabled",
      "processor_power.boost_aggressive",
      "processor_power.boost_efficient_enabled",
      "processor_power.boost_efficient_aggressive",
      "processor_power.boost_aggressive_at_guaranteed",
      "processor_power.boost_efficient_aggressive_at_guaranteed"};
  return translated(kKeys[mode < kKeys.size() ? mode : 0]);
}

// Every code other than 0 reads as the hard affinity method.
std::string cpu_allocation_method_label(std::uint8_t method) {
  return translated(method == 0 ? "nav.cpu_sets_soft" : "nav.processor_affinity_hard");
}

// Gives the index of the first match: in {0, 2, 5}, value 5 is at position 2. A value that isn't
// listed gives 0, the same answer as the first entry.
std::uint64_t option_position(std::span<const std::uint8_t> values, std::uint8_t value) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == value) return i;
  }
  return 0;
}

// The message carries the pick's position, not its code, so whoever applies it has to read the
// position against the same list in the same order. The values are copied into the closure because
// the kind may be gone by the time of the pick.
ui::Select<ByteChoice> option_select(const OptionKind& kind, std::uint8_t stored,
                                     OptionSetter setter) {
  return select_of(kind, stored, [values = kind.values, setter](ByteChoice chosen) {
    return AnyMessage(M{M::SelectOption{setter, option_position(values, chosen.value)}});
  });
}

// Here the message carries a bool made from the chosen code, so the kind's codes should be 0 for
// off and nonzero for on.
ui::Select<ByteChoice> flag_select(const OptionKind& kind, bool stored, FlagSetter setter) {
  return select_of(kind, stored ? 1 : 0, [setter](ByteChoice chosen) {
    return AnyMessage(M{M::SetFlag{setter, chosen.value != 0}});
  });
}

// The layout is chosen once the width is known, after this call has returned. The closures
// therefore copy the kind, setter and read-only flag, but hold the label key as a view, so its
// text must outlive the row; a string literal does.
Element option_row(const TabInputs& in, std::string_view label_key, const OptionKind& kind,
                   std::uint8_t stored, OptionSetter setter) {
  // Beside its 280-wide field while the label keeps room for its words within the row; on a
  // narrower page the field goes under the label instead of squeezing it to a sliver.
  auto field = [read_only = in.read_only, kind, stored, setter]() -> Element {
    return read_only ? Element(Text(kind.label(stored))) : Element(option_select(kind, stored, setter));
  };
  return Responsive([label_key, field](Size offered, TextMeasurer& measurer) -> Element {
           // An offered width of 500 leaves 500 - 280 - 8 = 212 for the label; below 288 this goes
           // negative, hence the clamp to 0 in the height measurement.
           const float room = offered.width - kOptionWidth - kOptionSpacing;
           // This label is only measured, never shown. It is laid out twice, each time with a Tree
           // of its own: without limits for its natural width, then within the room for its
           // wrapped height.
           Element probe = setting_row_label(label_key);
           Tree probed(probe);
           const float natural =
               probe.widget().layout(probed, measurer, Limits::none()).size().width;
           Tree wrapped(probe);
           const float tall = probe.widget()
                                  .layout(wrapped, measurer,
                                          Limits{{0, 0}, {std::max(room, 0.0f), offered.height}})
                                  .size()
                                  .height;
           // A short label needs just its natural width, a long one at least 160. With room of
           // 150, a label 100 wide stays beside its field, while one 300 wide goes above it. The
           // height test also stacks a label that would wrap past 46.
           if (room >= std::min(natural, kLabelLeast) && tall <= kRowHeight) {
             return Row(elements(Container(setting_row_label(label_key)).width(Length::fill()),
                                 Container(field()).width(Length::fixed(kOptionWidth))))
                 .spacing(kOptionSpacing)
                 .height(Length::fixed(kRowHeight))
                 .align_items(Alignment::Center)
                 .width(Length::fill());
           }
           // The field keeps its 280 unless the page is narrower: at 240 offered, it takes 240.
           return Column(elements(Container(setting_row_label(label_key)).width(Length::fill()),
                                  Container(field())
                                      .width(Length::fixed(std::min(kOptionWidth, offered.width)))))
               .spacing(6)
               .padding(Padding{6, 0, 6, 0})
               .width(Length::fill());
         })
      .stable(true)
      .lengths({Length::fill(), Length::shrink()});
}

// An empty callback is what locks the toggle; the value is still shown.
Element switch_with_state(bool read_only, bool value, FlagSetter setter) {
  ui::ValueMessageFn<bool> on_toggle;
  if (!read_only) {
    on_toggle = [setter](bool on) { return AnyMessage(M{M::SetFlag{setter, on}}); };
  }
  return ui::on_off_toggle(value, std::move(on_toggle));
}

// The section number picks the expanded flag within the current context, goes out in the toggle
// message and forms the widget id, so it must be in range and differ between sections. Read-only
// locks just the switch: the header still sends its message, so the section can be opened and
// read.
Element policy_section(const TabInputs& in, std::string_view title_key, bool value,
                       FlagSetter setter, std::size_t section, Column body) {
  const bool expanded = in.page.cpu_sections_expanded[in.context][section];
  return Container(ui::collapsible_section(
                       title_key, expanded,
                       send_page(M{M::ToggleCpuSection{section}}),
                       switch_with_state(in.read_only, value, setter), std::move(body)))
      .id(WidgetId{"adaptive_engine.cpu_section." + std::to_string(section)})
      .width(Length::fill());
}

Element section_title(std::string_view key) { return Text(translated(key)).size(16); }

// The colour is given as a function of the theme, so it is taken from the theme in use and not
// fixed when the text is built.
Element secondary_text(std::string text) {
  return Text(std::move(text)).width(Length::fill()).themed([](const Theme& t) -> std::optional<Color> {
    return t.extended.secondary.base.color;
  });
}

ui::MessageFn send_page(AdaptiveEngineMessage message) { return ui::send(std::move(message)); }

}  // namespace quellmark::adaptive_page
