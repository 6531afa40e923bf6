// Processor Power: the policy switch, the base processor policy and the two boost profiles, each
// row in a panel of its own.

#include "settings/enums.h"
#include "settings/field_setters.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/tabs.h"
#include "ui/widgets/blocks.h"

namespace quellmark::adaptive_page {

using namespace toolkit;

namespace {

// Takes the row by value and moves it on, so a caller hands over a finished row and keeps nothing
// of it.
Element in_panel(Element row) { return ui::panel(std::move(row)); }

// A boost profile: its title, then A/C policy and mode, battery policy and mode.
void push_profile(const TabInputs& in, Column& column, std::string_view title_key,
                  const AdaptivePowerBoostValues& values, const StepperRow& ac_policy,
                  OptionSetter ac_mode, const StepperRow& battery_policy, OptionSetter battery_mode) {
  // One kind serves both mode rows: option_row copies it into its layout closure, so this local
  // may end with the function.
  const OptionKind modes = boost_mode_kind();
  column.add(section_title(title_key));
  column.add(in_panel(stepper_row(in, ac_policy, values.ac_policy)));
  // Both profiles show this same label key and the row sets no widget id, so only the setter
  // passed in decides which profile's mode an edit reaches.
  column.add(in_panel(option_row(in, "adaptive_engine.ac_boost_mode", modes,
                                 enum_code(values.ac_mode), ac_mode)));
  column.add(in_panel(stepper_row(in, battery_policy, values.battery_policy)));
  column.add(in_panel(option_row(in, "adaptive_engine.battery_boost_mode", modes,
                                 enum_code(values.battery_mode), battery_mode)));
}

}  // namespace

// Appends to the column in display order. Values are read from the settings once, as numbers or
// enum codes, while the matching StepperRow or setter travels with each edit. Value and target
// therefore have to name the same setting, or a row would show one and change another.
void push_processor_power_tab(const TabInputs& in, Column& column) {
  const AdaptiveEngineSettings& engine = in.settings.adaptive_engine;
  const ProcessorPowerValues& base = engine.base_processor_policy;

  // The label fills the width left over, which pushes the switch to the right edge. The switch
  // gets the read-only flag itself and then takes no toggles.
  Element policy = Row(elements(Container(setting_row_label("adaptive_engine.processor_power_policy"))
                                    .width(Length::fill()),
                                switch_with_state(in.read_only, engine.processor_power_policy_enabled,
                                                  set_adaptive_processor_power_policy_enabled)))
                       .spacing(8)
                       .height(Length::fixed(34))
                       .align_items(Alignment::Center)
                       .width(Length::fill());
  // The id sits outside the panel here, whereas stepper_row puts its id on the row inside.
  column.add(Container(in_panel(std::move(policy)))
                 .id(WidgetId{"adaptive_engine.processor_power_policy"})
                 .width(Length::fill()));
  column.add(section_title("adaptive_engine.base_processor_policy"));
  column.add(in_panel(stepper_row(in, kCoreParkingMin, base.core_parking_min)));
  column.add(in_panel(stepper_row(in, kProcessorMin, base.performance_min)));
  column.add(in_panel(stepper_row(in, kProcessorMax, base.performance_max)));
  column.add(in_panel(stepper_row(in, kBaseBoostPolicy, base.boost_policy)));
  column.add(in_panel(option_row(in, "processor_power.boost_mode", boost_mode_kind(),
                                 enum_code(base.boost_mode), set_base_boost_mode)));

  // Arguments alternate between policy and mode, A/C first and then battery. The two rows share a
  // type, as do the two setters, so a swapped pair would still compile.
  push_profile(in, column, "adaptive_engine.background_pressure_profile",
               engine.background_pressure_profile, kBackgroundPressureAcPolicy,
               set_background_pressure_ac_mode, kBackgroundPressureBatteryPolicy,
               set_background_pressure_battery_mode);
  push_profile(in, column, "adaptive_engine.focus_and_launch_profile",
               engine.focus_and_launch_profile, kFocusAndLaunchAcPolicy, set_focus_and_launch_ac_mode,
               kFocusAndLaunchBatteryPolicy, set_focus_and_launch_battery_mode);
}

}  // namespace quellmark::adaptive_page
