// The Adaptive Engine page's frame: the master switch and preset selector over the tab bar, the
// selected tab, and the notice naming an invalid number under whichever tab is shown.

#include <array>
#include <string_view>
#include <utility>

#include "settings/field_setters.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/tabs.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/select.h"
#include "ui/widgets/tab_bar.h"

namespace quellmark {

using namespace toolkit;
using namespace adaptive_page;
using M = AdaptiveEngineMessage;

namespace {

// A title's index is the tab number used in messages, ids and the switch that draws the tabs, so
// the order here must follow that switch.
constexpr std::array<std::string_view, 4> kTabTitles = {
    "adaptive_engine.cpu_behaviour", "adaptive_engine.processor_power",
    "adaptive_engine.priority_control", "adaptive_engine_process.custom_rules"};

Element master_switch(const Settings& settings) {
  Element row = Row(elements(Container(setting_row_label("adaptive_engine.enable"))
                                 .width(Length::fill()),
                             switch_with_state(false, settings.adaptive_engine.enabled,
                                               set_adaptive_engine_enabled)))
                    .spacing(8)
                    .height(Length::fixed(34))
                    .align_items(Alignment::Center)
                    .width(Length::fill());
  return Container(ui::panel(std::move(row))).id(WidgetId{"adaptive_engine.enable"}).width(Length::fill());
}

Element preset_selector(const AdaptiveEnginePageState& page, const Settings& settings) {
  std::vector<PresetChoice> options = preset_options(settings);
  // Shows the recognition result kept in the page state instead of calling `recognise_preset`,
  // which clones the settings and may try every preset, on each view.
  ui::Select<PresetChoice> select(std::move(options), page.recognised_preset,
                                  [](PresetChoice chosen) {
                                    return AnyMessage(
                                        chosen.value < 4
                                            ? M{M::ApplyBuiltinPreset{chosen.value}}
                                            : M{M::ApplyCustomPreset{chosen.value - 4}});
                                  });
  std::move(select).placeholder(translate_or_key("common.custom")).width(Length::fixed(280));
  // The label keeps its own width: the field, widened to its longest preset, takes the rest.
  Element row = Row(elements(setting_row_label("adaptive_engine.preset"),
                             Space::with_width(Length::fill()),
                             Container(std::move(select)).id(WidgetId{"adaptive_engine.preset.field"})))
                    .spacing(8)
                    .align_items(Alignment::Center)
                    .width(Length::fill());
  return Container(ui::panel(std::move(row))).id(WidgetId{"adaptive_engine.preset"}).width(Length::fill());
}

Element tab_bar(std::uint8_t selected, bool editor_mode) {
  std::vector<ui::TabEntry> tabs;
  for (std::uint8_t tab = 0; tab < kTabTitles.size(); ++tab) {
    // Presets do not carry custom rules, so the editor has no tab for them. Skipping the entry
    // leaves the other numbers unchanged.
    if (editor_mode && tab == 3) continue;
    tabs.push_back({translate_or_key(kTabTitles[tab]), tab == selected,
                    send_page(M{M::SelectTab{tab}}),
                    WidgetId{std::string(editor_mode ? "adaptive_engine.editor_tab."
                                                     : "adaptive_engine.tab.") +
                             std::to_string(tab)}});
  }
  return ui::panel(ui::tab_bar(std::move(tabs), 4, 36)).padding(Padding::all(4));
}

}  // namespace

// Draws both the page and the body of the preset editor. The context chosen by `editor_mode`
// indexes the view state kept separately for each, so changing tab in one leaves the other where
// it was.
Element adaptive_engine_page_view(const AdaptiveEnginePageState& page, const Settings& settings,
                                  bool editor_mode, std::span<const RunningApp> running_apps,
                                  platform::PathResolver& paths) {
  const std::size_t context = editor_mode ? kEditorContext : kPageContext;
  // The editor draws from its own copy of the settings and falls back to the ones passed in when
  // there is no copy.
  const Settings& shown = editor_mode && page.editor_settings ? *page.editor_settings : settings;
  const TabInputs in{page, shown, context, editor_mode && page.editor_read_only};
  const std::uint8_t tab = page.selected_tab[context];

  Column column;
  if (!editor_mode) {
    column.add(master_switch(settings));
    column.add(preset_selector(page, settings));
  }
  column.add(tab_bar(tab, editor_mode));

  Column content;
  switch (tab) {
    case 1:
      push_processor_power_tab(in, content);
      break;
    case 2:
      push_priority_control_tab(in, content);
      break;
    case 3:
      // In the editor this tab adds nothing, matching the tab bar, which does not offer it there.
      if (!editor_mode) push_custom_rules_tab(in, running_apps, paths, content);
      break;
    // Takes tab 0 and any number without a case, so an unexpected value still shows a usable tab.
    default:
      push_cpu_behaviour_tab(in, content);
      break;
  }
  // Added after the switch because the drafts are not kept per tab: the invalid number may belong
  // to a tab that is not shown. Only the first one is named, even when several are invalid.
  if (auto invalid = page.number_drafts.first_invalid_message()) {
    content.add(Container(Text(std::move(*invalid)))
                    .id(WidgetId{"adaptive_engine.invalid_number"})
                    .width(Length::fill()));
  }
  // Keyed by the tab number, so the layer's identity changes with the tab but not when a value
  // within it does. The tab bar and the page's top rows stay outside the layer.
  column.add(ui::MotionLayer::keyed(std::move(content).spacing(8).width(Length::fill()), tab));
  return Container(ui::scrollable_column(std::move(column).spacing(8).width(Length::fill())))
      .id(WidgetId{editor_mode ? "adaptive_engine.editor_page" : "adaptive_engine.page"})
      .width(Length::fill())
      .height(Length::fill());
}

}  // namespace quellmark
