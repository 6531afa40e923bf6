// CPU Behaviour: the shared detection and timing rows in one panel, then the three policy
// sections (CPU pressure restraint, limit background processors, Dynamic Resource Zones), the
// last two with their processor pickers.

#include <cinttypes>
#include <cstdio>
#include <string>

#include "settings/enums.h"
#include "settings/field_setters.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/tabs.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/core_choices.h"

namespace quellmark::adaptive_page {

using namespace toolkit;
using M = AdaptiveEngineMessage;

namespace {

bool least_used(ProcessorSelection selection) {
  return selection == ProcessorSelection::LeastUsed ||
         selection == ProcessorSelection::LeastUsedPerformanceCores ||
         selection == ProcessorSelection::LeastUsedEfficiencyCores;
}

std::string list_text(std::span<const std::uint8_t> list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(list[i]);
  }
  return out + "]";
}

AdaptiveEngineMessage mask_message(bool zone, std::uint64_t mask) {
  if (zone) return M{M::SetZoneProcessors{mask}};
  return M{M::SetSpecificProcessors{mask}};
}

std::string picker_id(bool zone) {
  return zone ? "adaptive_engine.zone_processors" : "adaptive_engine.limit_processors";
}

Element choice_button(std::string label, std::uint64_t mask, bool zone, std::size_t position) {
  ui::MessageFn press;
  if (mask != 0) press = send_page(mask_message(zone, mask));
  return Container(
             ui::AnimatedButton(Text(std::move(label))).on_press_maybe(std::move(press)).into_element())
      .id(WidgetId{picker_id(zone) + ".choice." + std::to_string(position)});
}

}  // namespace

Element processor_picker(const TabInputs& in, std::span<const std::uint8_t> stored, bool zone) {
  if (in.read_only) {
    return Text(translate_or_key("adaptive_engine_process.specific_processors") + ": " +
                list_text(stored));
  }
  const std::uint64_t mask = processor_mask(stored);
  const std::vector<LogicalProcessor>& processors = in.page.processors;
  std::uint64_t present = 0;
  for (const LogicalProcessor& p : processors) {
    if (p.index < 64) present |= std::uint64_t{1} << p.index;
  }

  std::vector<Element> choices;
  for (ui::CoreChoice& choice : ui::build_core_choices(processors))
    choices.push_back(choice_button(std::move(choice.label), choice.mask, zone, choices.size()));
  for (const CpuAllocationPreset& preset : in.settings.cpu_allocation_presets)
    choices.push_back(choice_button(preset.name, preset.core_mask & present, zone, choices.size()));

  std::vector<Element> boxes;
  for (const LogicalProcessor& p : processors) {
    if (p.index >= 64) continue;
    const std::uint64_t bit = std::uint64_t{1} << p.index;
    ui::AnimatedCheckbox box((mask & bit) != 0);
    std::move(box)
        .label(ui::processor_label(p))
        .on_toggle([mask, bit, zone](bool checked) {
          return AnyMessage(mask_message(zone, ui::mask_toggle(mask, bit, checked)));
        });
    boxes.push_back(Container(std::move(box).into_element())
                        .id(WidgetId{picker_id(zone) + ".cpu." + std::to_string(p.index)}));
  }

  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%016" PRIX64, mask);
  return Container(Column(elements(WrappingRow(std::move(choices)).spacing(4).width(Length::fill()),
                                   WrappingRow(std::move(boxes)).spacing(6).width(Length::fill()),
                                   Text(hex)))
                       .spacing(8)
                       .width(Length::fill()))
      .id(WidgetId{picker_id(zone)})
      .width(Length::fill());
}

void push_cpu_behaviour_tab(const TabInputs& in, Column& column) {
  const AdaptiveEngineProcessSettings& s = in.settings.adaptive_engine_process;

  column.add(Text(translate_or_key("adaptive_engine_process.shared_detection")));
  Column shared;
  for (const StepperRow* row : shared_detection_rows())
    shared.add(stepper_row(in, *row, row->field.stored(in.settings)));
  column.add(Container(ui::panel(std::move(shared).spacing(12).width(Length::fill())))
                 .id(WidgetId{"adaptive_engine.shared_detection"})
                 .width(Length::fill()));

  column.add(policy_section(
      in, "adaptive_engine.cpu_pressure", s.cpu_pressure_restraint_enabled,
      set_adaptive_cpu_pressure_restraint_enabled, 0,
      Column(elements(secondary_text(
          translate_or_key("adaptive_engine_process.cpu_pressure_restraint_help"))))));

  Column limit;
  limit.add(option_row(in, "adaptive_engine_process.processor_selection",
                       processor_selection_kind(), enum_code(s.background_processor_selection),
                       set_adaptive_background_processor_selection));
  limit.add(option_row(in, "adaptive_engine_process.cpu_allocation_method",
                       cpu_allocation_method_kind(), enum_code(s.cpu_allocation_method),
                       set_adaptive_cpu_allocation_method));
  if (least_used(s.background_processor_selection))
    limit.add(stepper_row(in, kProcessorLimit, s.processor_limit_percent));
  if (s.background_processor_selection == ProcessorSelection::Custom)
    limit.add(processor_picker(in, s.specific_processors, false));
  column.add(policy_section(in, "adaptive_engine_process.limit_background_processors",
                            s.limit_background_processors_enabled,
                            set_adaptive_limit_background_processors_enabled, 1, std::move(limit)));

  const DynamicResourceZoneSettings& zones = s.dynamic_resource_zone_settings;
  Column zone;
  zone.add(secondary_text(translate_or_key("adaptive_engine_process.zone_warning")));
  zone.add(option_row(in, "adaptive_engine_process.zone_selection", processor_selection_kind(),
                      enum_code(zones.background_processor_selection),
                      set_zone_background_processor_selection));
  if (least_used(zones.background_processor_selection))
    zone.add(stepper_row(in, kForegroundZoneShare, zones.foreground_share_percent));
  if (zones.background_processor_selection == ProcessorSelection::Custom)
    zone.add(processor_picker(in, zones.specific_processors, true));
  column.add(policy_section(in, "adaptive_engine_process.dynamic_resource_zones",
                            s.dynamic_resource_zones_enabled,
                            set_adaptive_dynamic_resource_zones_enabled, 2, std::move(zone)));
}

}  // namespace quellmark::adaptive_page
