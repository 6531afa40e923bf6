// The Adaptive Engine page's side panel: a switch between the engine's status and its presets,
// the built-in and custom presets with their buttons, and Add preset.

#include <string>

#include "toolkit/controls.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/widgets/frame_rule.h"
#include "ui/pages/adaptive_engine/rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;
using namespace adaptive_page;
using M = AdaptiveEngineMessage;

namespace {

Element heading(std::string_view key) {
  return Text(translate_or_key(key)).size(13).family("Segoe UI").weight(600);
}

Element icon_button(std::string_view icon, ui::MessageFn press) {
  return ui::AnimatedButton(ui::ui_icon(icon))
      .padding(7)
      .width(Length::fixed(32))
      .height(Length::fixed(32))
      .on_press(std::move(press))
      .into_element();
}

Element preset_button(std::string label, ui::MessageFn press) {
  // The side panel is narrow: a long preset name ends in an ellipsis rather than wrapping out of
  // its row.
  return ui::AnimatedButton(Container(ui::fitted_text(std::move(label), default_text_style()))
                                .width(Length::fill())
                                .height(Length::fixed(30))
                                .align_y(Alignment::Center))
      .width(Length::fill())
      .on_press(std::move(press))
      .into_element();
}

Element presets_content(const Settings& settings) {
  Column column;
  column.add(heading("adaptive_engine.built_in_presets"));
  for (std::uint64_t p = 0; p < 4; ++p) {
    column.add(Container(Row(elements(preset_button(builtin_preset_label(p),
                                                    send_page(M{M::ApplyBuiltinPreset{p}})),
                                      icon_button("icons/info.svg",
                                                  send_page(M{M::ViewBuiltinPreset{p}}))))
                                 .spacing(4)
                                 .align_items(Alignment::Center)
                                 .width(Length::fill()))
                   .id(WidgetId{"adaptive_engine.side.builtin." + std::to_string(p)})
                   .width(Length::fill()));
  }
  column.add(heading("adaptive_engine.custom_presets"));
  const std::vector<AdaptiveEnginePreset>& presets = settings.adaptive_engine_presets;
  if (presets.empty()) column.add(secondary_text(translate_or_key("adaptive_engine.no_custom_presets")));
  for (std::size_t i = 0; i < presets.size(); ++i) {
    Element edit = Tooltip(icon_button("icons/pencil.svg",
                                       send_page(M{M::EditCustomPreset{i}})),
                           Text(translate_or_key("adaptive_engine.edit_preset")),
                           TooltipPosition::Top)
                       .style(ui::tooltip_style);
    Element row = Row(elements(preset_button(presets[i].name, send_page(M{M::ApplyCustomPreset{i}})),
                               Container(std::move(edit)).id(WidgetId{
                                   "adaptive_engine.side.edit." + std::to_string(i)}),
                               ui::remove_button(
                                   send_page(M{M::DeletePreset{i}}))))
                      .spacing(4)
                      .align_items(Alignment::Center)
                      .width(Length::fill());
    column.add(Container(std::move(row))
                   .id(WidgetId{"adaptive_engine.side.custom." + std::to_string(i)})
                   .width(Length::fill()));
  }
  return std::move(column).spacing(12).padding(Padding{0, 12, 0, 12}).width(Length::fill());
}

}  // namespace

Element adaptive_engine_side_panel_view(const AdaptiveEnginePageState& page,
                                        const Settings& settings,
                                        std::optional<Element> status) {
  const bool presets = page.side_panel_mode == 1;
  Element choice =
      Row(elements(Container(ui::segmented_choice_button(
                                 translate_or_key("common.status"), !presets,
                                 send_page(M{M::SetSidePanelView{0}}),
                                 false)
                                 .into_element())
                       .id(WidgetId{"adaptive_engine.side.status"})
                       .width(Length::fill()),
                   Container(ui::segmented_choice_button(
                                 translate_or_key("adaptive_engine.presets"), presets,
                                 send_page(M{M::SetSidePanelView{1}}),
                                 false)
                                 .into_element())
                       .id(WidgetId{"adaptive_engine.side.presets"})
                       .width(Length::fill())))
          .spacing(8)
          .width(Length::fill());
  Element content = presets ? presets_content(settings)
                            : Element(Column(status ? elements(std::move(*status))
                                                    : std::vector<Element>{})
                                          .width(Length::fill()));
  Column panel(elements(std::move(choice),
                        ui::MotionLayer::keyed(ui::scrollable_column(std::move(content)),
                                               presets ? 1 : 0)));
  if (presets) {
    Element add = ui::AnimatedButton(Row(elements(ui::ui_icon("icons/plus.svg"),
                                                  Text(translate_or_key("adaptive_engine.add_preset"))))
                                         .spacing(8)
                                         .align_items(Alignment::Center))
                      .on_press(send_page(M{M::AddPreset{}}))
                      .into_element();
    panel.add(Column(elements(frame_rule(),
                              Container(Container(std::move(add)).id(WidgetId{"adaptive_engine.side.add"}))
                                  .padding(Padding{12, 0, 12, 0})))
                  .width(Length::fill()));
  }
  return std::move(panel).spacing(12).width(Length::fill()).height(Length::fill());
}

}  // namespace quellmark
