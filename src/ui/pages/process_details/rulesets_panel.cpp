// The Rulesets tab: feature exclusions, power plans, the priority overrides of the six priority
// features, the CPU Sets and affinity masks and the CPU Limiter rule of one executable.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/controls.h"
#include "toolkit/tooltip.h"
#include "ui/pages/cpu_limiter/rule_tier_edits.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/process_details/process_details_update.h"
#include "ui/pages/process_details/process_details_view.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/core_choices.h"
#include "ui/widgets/select.h"

namespace quellmark {

using namespace toolkit;

namespace {

using Message = ProcessDetailsMessage;
using ui::WindowScope;

// The three feature orders of the panel.
constexpr WindowScope kTiers[] = {WindowScope::Foreground, WindowScope::VisibleWindow,
                                  WindowScope::Background};
// The priority pages' order: process, thread, boost, then I/O, GPU and memory.
constexpr PriorityFeature kRulesetsFeatureOrder[] = {
    PriorityFeature::process_priority, PriorityFeature::thread_priority,
    PriorityFeature::dynamic_priority_boost, PriorityFeature::io_priority,
    PriorityFeature::gpu_priority, PriorityFeature::memory_priority};

// `V` is one of the structs in ProcessDetailsMessage::Value. The braces pick that variant
// alternative, and AnyMessage then wraps the whole message, so handlers here name only the struct
// they send.
template <class V>
AnyMessage details(V value) {
  return AnyMessage(ProcessDetailsMessage{std::move(value)});
}
template <class V>
ui::MessageFn send_details(V value) {
  // The lambda isn't mutable, so `value` is const inside it and each call passes a copy to
  // details. The handler can therefore fire repeatedly with the same payload.
  return [value = std::move(value)] { return details(value); };
}

Text plain(std::string text) { return Text(std::move(text)).line_height(1.3f * 14); }

Element section_title(std::string_view key) {
  return Text(translate_or_key(key)).family("Segoe UI").weight(600).size(14);
}

// The label fills the spare width and the control keeps its own, so controls line up at the right
// end of the row however long the translated label is.
Element panel_row(std::string_view key, Element control) {
  return ui::panel(Row(elements(Container(ui::help_label(key)).width(Length::fill()),
                                std::move(control)))
                       .spacing(12)
                       .height(Length::fixed(34))
                       .align_items(Alignment::Center)
                       .width(Length::fill()))
      .width(Length::fill());
}

// An empty `press` yields a button with no press handler at all. tier_editor relies on this for
// core choices and presets that would produce a zero mask.
Element text_button(std::string label, ui::MessageFn press) {
  ui::AnimatedButton button(plain(std::move(label)));
  // The value returned by on_press is dropped here, so this depends on the setter changing
  // `button` itself before into_element consumes it.
  if (press) std::move(button).on_press(std::move(press));
  return std::move(button).into_element();
}

Element on_off_switch(bool on, ui::ValueMessageFn<bool> toggle) {
  return ui::on_off_toggle(on, std::move(toggle));
}

// One select serves both exclusion rows, and `adaptive` decides which message a choice sends.
Element include_select(bool included, bool adaptive) {
  const std::string include = translate_or_key("process_list.include");
  const std::string exclude = translate_or_key("process_list.exclude");
  // Both strings are copied into the list because they are needed again below, to pick the
  // selected option and to interpret the choice.
  std::vector<std::string> options{include, exclude};
  return ui::Select<std::string>(std::move(options), included ? include : exclude,
                                 [include, adaptive](std::string chosen) {
                                   // The select hands back the translated text, not an index, so
                                   // the choice is read by comparing text. This holds only while
                                   // the two translations differ; with equal texts each choice
                                   // would count as included.
                                   const bool in = chosen == include;
                                   if (adaptive) return details(Message::SetAdaptiveEngineIncluded{in});
                                   return details(Message::SetBackgroundEfficiencyIncluded{in});
                                 })
      .width(Length::fixed(240));
}

// Each row gets its state from the same public functions the header offers, so other callers of
// those functions see the answer shown here. The final flag must match the feature asked about, or
// the select would edit the other one.
Element exclusions_section(const ProcessDetailsViewInputs& in) {
  Column column;
  column.add(section_title("process_list.details_exclusions"));
  column.add(panel_row("nav.adaptive_engine",
                       include_select(adaptive_engine_includes(in.paths, in.settings,
                                                               in.executable_path),
                                      true)));
  column.add(panel_row("nav.background_efficiency",
                       include_select(background_efficiency_includes(in.paths, in.settings,
                                                                     in.executable_path),
                                      false)));
  return std::move(column).spacing(8).width(Length::fill());
}

// A template because the foreground and running-app lists may hold different rule types; it needs
// only a `power_plan_guid` member. No rule for the executable and a rule without a plan both give
// nullopt, which plan_select shows as Default.
template <class Rule>
std::optional<std::string> current_plan(const ProcessDetailsViewInputs& in,
                                        const std::vector<Rule>& rules) {
  auto index = first_rule_naming(in.paths, rules, in.executable_path, true);
  return index ? rules[*index].power_plan_guid : std::nullopt;
}

Element plan_select(std::span<const PowerPlanInfo> plans, const std::optional<std::string>& guid,
                    bool by_foreground) {
  AppPowerPlanOptions plan = app_power_plan_options(plans, guid);
  // Copied out before the next statement moves the option list away. The index is valid because
  // app_power_plan_options puts Default in the list first and `selected` refers to an entry of it.
  ui::PowerPlanChoice selected = plan.options[plan.selected];
  return ui::Select<ui::PowerPlanChoice>(std::move(plan.options), std::move(selected),
                                         [by_foreground](ui::PowerPlanChoice chosen) {
                                           // Choosing Default sends an empty GUID, since that
                                           // option carries none. Choosing the unavailable entry
                                           // sends the stored GUID back unchanged.
                                           return details(Message::SetAppPowerPlan{
                                               std::move(chosen.guid), by_foreground});
                                         })
      .width(Length::fixed(240));
}

Element power_section(const ProcessDetailsViewInputs& in) {
  Column column;
  column.add(section_title("process_list.details_power"));
  // The selects appear only once the list is loaded. Built from an empty list, they would present
  // a stored plan as unavailable merely because its name had not arrived yet.
  switch (in.plans.status) {
    case PowerPlanListView::Status::Loaded:
      column.add(panel_row("process_list.power_plan_foreground",
                           plan_select(in.plans.plans,
                                       current_plan(in, in.settings.by_foreground.rules), true)));
      column.add(panel_row("process_list.power_plan_running",
                           plan_select(in.plans.plans,
                                       current_plan(in, in.settings.by_running_app.rules), false)));
      break;
    case PowerPlanListView::Status::Loading:
      column.add(plain(translate_or_key("common.loading")));
      break;
    case PowerPlanListView::Status::NotLoaded:
      column.add(plain(translate_or_key("process_list.plans_not_loaded")));
      // LoadPowerPlans is handled by the shell, not by the panel's update, so this button changes
      // no settings. The id sits on a Container around the button.
      column.add(Container(text_button(translate_or_key("settings.refresh"),
                                       send_details(Message::LoadPowerPlans{})))
                     .id(WidgetId{"process_list.rulesets.refresh_plans"}));
      break;
  }
  return std::move(column).spacing(8).width(Length::fill());
}

// Foreground and background show their own value; the visible window falls back to background.
std::uint8_t shown_level(const ProcessExclusionRule* rule, PriorityFeature feature,
                         WindowScope scope) {
  // Level 0 stands for "nothing set" and is also the result when a rule exists but holds no level
  // for the tier.
  if (rule == nullptr) return 0;
  std::optional<std::uint8_t> level = ui::rule_level(*rule, feature, scope);
  // The fallback applies only when the visible window has no level of its own. With background 3
  // and visible window unset the result is 3; with visible window 2 it stays 2.
  if (!level && scope == WindowScope::VisibleWindow)
    level = ui::rule_level(*rule, feature, WindowScope::Background);
  return level.value_or(0);
}

// Lays out a heading row, then one row per priority feature with a select for each tier and a
// reset button. Every feature has its own exclusion list, so the rule is looked up anew for each
// row, and the executable may have a rule for one feature and none for another.
Element priority_table(const ProcessDetailsViewInputs& in) {
  Row head;
  head.add(plain(translate_or_key("process_list.details_priority")).width(Length::fill()));
  for (WindowScope tier : kTiers) {
    head.add(Container(Text(ui::window_scope_label(tier)).size(12)).width(Length::fill()));
  }
  // Keeps the place of the 32-wide reset button in the rows below. Without it the tier headings
  // would spread wider than the selects and drift out of line with them.
  head.add(Space(Length::fixed(32), Length::shrink()));
  Column column;
  column.add(Container(std::move(head).spacing(8).align_items(Alignment::Center).width(Length::fill()))
                 .padding(Padding::all(12))
                 .width(Length::fill()));
  const bool expose_all = in.settings.advanced.expose_all_priority_values;
  for (PriorityFeature feature : kRulesetsFeatureOrder) {
    const auto& rules = priority_exclusions(in.settings, feature);
    const auto index = first_rule_naming(in.paths, rules, in.executable_path);
    // Points into the settings, which outlive this pass over the row. Null means the executable
    // has no rule for this feature, and shown_level turns that into 0 for all three tiers.
    const ProcessExclusionRule* rule = index ? &rules[*index] : nullptr;
    Row row;
    row.add(plain(translate_or_key("nav." + std::string(ui::priority_key_prefix(feature))))
                .width(Length::fill()));
    // The offered levels depend on the advanced setting, so a level stored while all values were
    // exposed can be absent from this list later.
    const std::vector<ui::PriorityChoice> options = ui::priority_choice_options(feature, expose_all);
    for (WindowScope tier : kTiers) {
      const ui::PriorityChoice shown{static_cast<std::uint8_t>(feature), shown_level(rule, feature, tier)};
      std::optional<ui::PriorityChoice> selected;
      // A stored level that is not on offer leaves the select without a selection, instead of
      // showing another level as if it were the stored one.
      if (std::find(options.begin(), options.end(), shown) != options.end()) selected = shown;
      // `options` is passed as a copy, not moved, because the next tiers of the same row use it
      // again.
      row.add(ui::Select<ui::PriorityChoice>(options, selected,
                                             [tier, feature](ui::PriorityChoice choice) {
                                               return details(Message::SetPriority{tier, feature, choice});
                                             })
                  .width(Length::fill()));
    }
    // The glyph is wider in some fonts (the Chinese one's is 14 px): a thin padding leaves the
    // 32-px button room for it, centred.
    Element reset = ui::AnimatedButton(plain("\u21ba"))
                        .width(Length::fixed(32))
                        .padding(5, 4)
                        .on_press(send_details(Message::ResetPriorityRules{feature}))
                        .into_element();
    row.add(Tooltip(std::move(reset), plain(translate_or_key("common.default")),
                    TooltipPosition::Left)
                .padding(5)
                .gap(0));
    column.add(Rule::horizontal(1, Color{0.5f, 0.5f, 0.5f, 0.3f}));
    column.add(Container(std::move(row).spacing(8).align_items(Alignment::Center).width(Length::fill()))
                   .padding(Padding::all(12))
                   .width(Length::fill()));
  }
  return Container(std::move(column).width(Length::fill()))
      .width(Length::fill())
      .themed(ui::panel_style);
}

// Always 16 hexadecimal digits, so a mask of 15 reads 0x000000000000000F. The text takes 18
// characters plus the terminator, which fits the 24-byte buffer; the cast matches the type that
// %llX expects.
std::string mask_text(std::uint64_t mask) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%016llX", static_cast<unsigned long long>(mask));
  return buffer;
}

// Foreground breaks out to the final return, so the function returns a mask whatever value it is
// given, while the switch still names each tier of the panel.
std::uint64_t tier_mask(const CpuAllocationRule& rule, WindowScope tier) {
  switch (tier) {
    case WindowScope::VisibleWindow:
      return rule.visible_window_core_mask;
    case WindowScope::Background:
      return rule.background_core_mask;
    case WindowScope::Foreground:
      break;
  }
  return rule.focus_core_mask;
}

// Edits one tier's mask in three ways: whole core choices, saved presets and a box per processor.
// All of them send a complete new mask in SetCpuAllocationMask, never a single changed bit, and
// `soft` goes along to say which rule list is meant.
Element tier_editor(const ProcessDetailsViewInputs& in, const CpuAllocationRule& rule,
                    WindowScope tier, bool soft) {
  const std::uint64_t mask = tier_mask(rule, tier);
  const std::uint64_t all = ui::all_processors_mask(in.processors);
  auto set_mask = [tier, soft](std::uint64_t m) {
    return send_details(Message::SetCpuAllocationMask{m, tier, soft});
  };
  std::vector<Element> choices;
  for (const ui::CoreChoice& choice : ui::build_core_choices(in.processors))
    choices.push_back(text_button(choice.label, choice.mask != 0 ? set_mask(choice.mask) : nullptr));
  for (const CpuAllocationPreset& preset : in.settings.cpu_allocation_presets) {
    // Presets may name processors this machine lacks. With processors 0 to 3 present, a preset of
    // 0xFF sends 0x0F, while one of 0xF0 leaves nothing and its button gets no handler.
    const std::uint64_t usable = preset.core_mask & all;
    choices.push_back(text_button(preset.name, usable != 0 ? set_mask(usable) : nullptr));
  }
  std::vector<Element> boxes;
  for (const LogicalProcessor& p : in.processors) {
    // The mask has 64 bits, so a higher index has no bit in it, and shifting a 64-bit value by 64
    // or more is undefined in C++.
    if (p.index >= 64) continue;
    const std::uint64_t bit = std::uint64_t{1} << p.index;
    boxes.push_back(ui::AnimatedCheckbox((mask & bit) != 0)
                  .label(ui::processor_label(p))
                  .on_toggle([mask, bit, tier, soft](bool ticked) {
                    return details(
                        Message::SetCpuAllocationMask{ui::mask_toggle(mask, bit, ticked), tier, soft});
                  })
                  .into_element());
  }
  return Column(elements(plain(ui::window_scope_label(tier)),
                         Column(elements(WrappingRow(std::move(choices))
                                             .spacing(4)
                                             .line_spacing(4)
                                             .width(Length::fill()),
                                         WrappingRow(std::move(boxes))
                                             .spacing(6)
                                             .line_spacing(6)
                                             .width(Length::fill()),
                                         plain(mask_text(mask))))
                             .spacing(8)
                             .width(Length::fill())))
      .spacing(8)
      .width(Length::fill());
}

// Draws one of the two allocation methods. The switch has no flag of its own: it is on exactly
// when the method's list has a rule naming the executable.
Element method_panel(const ProcessDetailsViewInputs& in, bool soft) {
  // Both lists have the same type, so the conditional yields a reference to the one chosen and
  // nothing is copied. The rule passed to tier_editor is therefore the one held in the settings.
  const auto& rules = soft ? in.settings.cpu_sets_soft.rules : in.settings.processor_affinity_hard.rules;
  const auto index = first_rule_naming(in.paths, rules, in.executable_path);
  Column column;
  column.add(ui::labeled_row(soft ? "nav.cpu_sets_soft" : "nav.processor_affinity_hard",
                             on_off_switch(index.has_value(), [soft](bool on) {
                               return details(Message::SetCpuAllocationOn{soft, on});
                             })));
  // Without a rule there are no masks to show, so the tier editors appear only after the switch
  // has created one.
  if (index) {
    for (WindowScope tier : kTiers) column.add(tier_editor(in, rules[*index], tier, soft));
  }
  return ui::panel(std::move(column).spacing(8).width(Length::fill())).width(Length::fill());
}

Element cpu_control_section(const ProcessDetailsViewInputs& in) {
  Column column;
  column.add(section_title("nav.cpu_control"));
  // This warning depends on the machine having more than one processor group; the affinity warning
  // below is shown regardless.
  if (in.processor_groups > 1) column.add(plain(translate_or_key("cpu_sets_soft.warning")));
  column.add(plain(translate_or_key("processor_affinity_hard.warning")));
  column.add(method_panel(in, true));
  column.add(method_panel(in, false));
  return std::move(column).spacing(8).width(Length::fill());
}

// Tiers other than foreground and visible window get the background value, as in tier_percent. The
// two must agree, since limiter_panel pairs the mode of one with the percentage of the other.
TriState tier_mode(const CpuLimiterRule& rule, WindowScope tier) {
  if (tier == WindowScope::Foreground) return rule.focus_mode;
  if (tier == WindowScope::VisibleWindow) return rule.visible_window_mode;
  return rule.background_mode;
}

std::uint8_t tier_percent(const CpuLimiterRule& rule, WindowScope tier) {
  if (tier == WindowScope::Foreground) return rule.focus_allowed_cpu_time_percent;
  if (tier == WindowScope::VisibleWindow) return rule.visible_window_allowed_cpu_time_percent;
  return rule.background_allowed_cpu_time_percent;
}

// Equality covers both the label and the mode, so a selected value matches an option only if its
// label was produced the same way.
struct ModeChoice {
  std::string label;
  TriState mode = TriState::Default;
  friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// As in method_panel, the presence of a rule is the on state. Each tier then gets a mode select,
// and a percentage slider follows only when that mode is Enabled.
Element limiter_panel(const ProcessDetailsViewInputs& in) {
  const auto& rules = in.settings.cpu_limiter.rules;
  const auto index = first_rule_naming(in.paths, rules, in.executable_path);
  Column column;
  column.add(ui::labeled_row("nav.cpu_limiter",
                             Container(on_off_switch(index.has_value(), [](bool on) {
                               return details(Message::SetCpuLimiterOn{on});
                             })).id(WidgetId{"process_list.rulesets.cpu_limiter"})));
  if (index) {
    const CpuLimiterRule& rule = rules[*index];
    for (WindowScope tier : kTiers) {
      std::vector<ModeChoice> options;
      for (TriState mode : {TriState::Default, TriState::Enabled, TriState::Disabled})
        options.push_back({cpu_limiter_mode_choice_label(mode), mode});
      const TriState mode = tier_mode(rule, tier);
      // Uses the same label function as the options above, so this value equals exactly the option
      // with the stored mode.
      const ModeChoice selected{cpu_limiter_mode_choice_label(mode), mode};
      column.add(Row(elements(plain(ui::window_scope_label(tier)).width(Length::fill()),
                              ui::Select<ModeChoice>(std::move(options), selected,
                                                     [tier](ModeChoice chosen) {
                                                       return details(
                                                           Message::SetCpuLimiterMode{tier, chosen.mode});
                                                     })
                                  .width(Length::shrink())))
                     .spacing(8)
                     .align_items(Alignment::Center)
                     .width(Length::fill()));
      // Default and Disabled leave the percentage without a control, but the stored number is
      // untouched by that. Returning to Enabled shows the slider at whatever the rule still holds.
      if (mode != TriState::Enabled) continue;
      const std::uint8_t stored = tier_percent(rule, tier);
      // The slider runs from 1 to 100, so a stored value outside that range is brought to the
      // nearest end for the thumb only. A stored 120 puts the thumb at 100 while the label still
      // reads 120%.
      const float at = static_cast<float>(std::clamp<int>(stored, 1, 100));
      column.add(Row(elements(Slider(1, 100, at,
                                     [tier](float value) {
                                       // The slider reports a float. Rounding to the nearest whole
                                       // number keeps a value such as 49.99 at 50 where a plain
                                       // cast would give 49, and the range of 1 to 100 fits the
                                       // byte.
                                       return details(Message::SetCpuLimiterPercent{
                                           tier, static_cast<std::uint8_t>(std::lround(value))});
                                     })
                                  .step(1)
                                  .height(16),
                              plain(std::to_string(stored) + "%")))
                     .spacing(8)
                     .align_items(Alignment::Center)
                     .width(Length::fill()));
    }
  }
  return ui::panel(std::move(column).spacing(8).width(Length::fill())).width(Length::fill());
}

}  // namespace

// A custom rule naming the executable is what takes it out of this feature, so the mere existence
// of one answers the question. Its contents are not looked at.
bool adaptive_engine_includes(platform::PathResolver& paths, const Settings& settings,
                              std::string_view executable_path) {
  return !first_rule_naming(paths, settings.adaptive_engine_process.custom_rules, executable_path,
                            true);
}

// Here a custom rule does not exclude by itself, unlike in adaptive_engine_includes. The
// executable counts as included when at least one of the background, foreground and visible-window
// modes comes out on.
bool background_efficiency_includes(platform::PathResolver& paths, const Settings& settings,
                                    std::string_view executable_path) {
  const BackgroundEfficiencySettings& section = settings.background_efficiency;
  const auto index = first_rule_naming(paths, section.custom_rules, executable_path, true);
  // Without a rule the answer is true even if every section flag is off: the function reports
  // whether the executable is excluded, not whether the feature is running.
  if (!index) return true;
  const BackgroundEfficiencyRule& rule = section.custom_rules[*index];
  // Enabled and Disabled decide for themselves, and only Default follows the section's flag.
  auto on = [](TriState mode, bool section_flag) {
    return mode == TriState::Enabled || (mode == TriState::Default && section_flag);
  };
  // Foreground and visible window count only while their detection is enabled; background has no
  // such condition. With all three modes at Default, background flag off, foreground flag on and
  // foreground detection on, the result is true. Turn that detection off and the same rule gives
  // false, unless the visible window qualifies.
  return on(rule.background_efficiency_mode, section.background_efficiency_mode) ||
         (section.foreground_detection_enabled &&
          on(rule.focus_efficiency_mode, section.foreground_efficiency_mode)) ||
         (section.visible_window_detection_enabled &&
          on(rule.visible_window_efficiency_mode, section.visible_window_efficiency_mode));
}

AppPowerPlanOptions app_power_plan_options(std::span<const PowerPlanInfo> plans,
                                           const std::optional<std::string>& current_guid) {
  AppPowerPlanOptions out;
  // Default must stay first: `selected` starts at 0 and relies on it, and it is the only option
  // here without a GUID.
  out.options.push_back({translate_or_key("common.default"), std::nullopt});
  for (const PowerPlanInfo& plan : plans) out.options.push_back({plan.name, plan.guid});
  if (!current_guid) return out;
  // Byte for byte: a rule whose GUID differs from a listed plan's only in letter case is shown as
  // unavailable, so the user sees that the stored text is not the plan's.
  for (std::size_t i = 1; i < out.options.size(); ++i) {
    // The search starts at 1 because option 0 has no GUID, and dereferencing its empty optional
    // would be undefined.
    if (*out.options[i].guid == *current_guid) {
      out.selected = i;
      return out;
    }
  }
  // Keeps a stored plan visible when the list lacks it. With plans A and B listed and C stored,
  // the options are Default, A, B and this entry, and `selected` is 3.
  out.options.push_back({translate_or_key("common.selected_plan_unavailable"), current_guid});
  out.selected = out.options.size() - 1;
  return out;
}

// The sections are independent of each other, so their order here is only the order on screen.
// Their handlers capture values, never `in` or a rule, and so stay usable after the inputs'
// references have gone.
Element process_details_view(const ProcessDetailsViewInputs& in) {
  return Column(elements(exclusions_section(in), power_section(in), priority_table(in),
                         cpu_control_section(in), limiter_panel(in)))
      .spacing(8)
      .width(Length::fill());
}

}  // namespace quellmark
