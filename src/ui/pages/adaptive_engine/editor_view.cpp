// The preset editor's card: title and close button, the name, the page's tabs over the editor's
// copy of the settings, and Remove, Use current settings, Cancel and Save.

#include <string>

#include "core/text.h"
#include "settings/reader_values.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/widgets/frame_rule.h"
#include "ui/pages/adaptive_engine/rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;
using namespace adaptive_page;
using M = AdaptiveEngineMessage;

namespace {

// Builds one footer button, with an id made from its label key: "common.save" gives
// "adaptive_engine.editor.common.save". `look` points to a member function callable only on an
// rvalue, hence the move at the call; its result is dropped, so the styling must act on `button`
// itself.
Element footer_button(std::string_view key, ui::AnimatedButton && (ui::AnimatedButton::*look)() &&,
                      ui::MessageFn press) {
  ui::AnimatedButton button(Text(translate_or_key(key)));
  // A null `look` leaves the button as constructed, as Use current settings does.
  if (look != nullptr) (std::move(button).*look)();
  return Container(std::move(button).on_press_maybe(std::move(press)).into_element())
      .id(WidgetId{"adaptive_engine.editor." + std::string(key)});
}

}  // namespace

Element adaptive_engine_preset_editor_view(const AdaptiveEnginePageState& page,
                                           const Settings& settings,
                                           std::span<const RunningApp> running_apps,
                                           platform::PathResolver& paths) {
  const bool built_in = page.editor_read_only;
  // `existing` is true only when `editor_target` holds a value, which the dereference for the
  // Remove message below depends on. A new preset is neither `built_in` nor `existing`.
  const bool existing = !built_in && page.editor_target.has_value();
  // A read-only preset is titled with its own name; the editable cases use a fixed translated
  // title, so typing in the name field does not change the heading.
  const std::string title =
      built_in ? page.editor_name
               : translate_or_key(existing ? "adaptive_engine.edit_preset" : "adaptive_engine.add_preset");

  Element close = ui::AnimatedButton(ui::ui_icon("icons/x.svg"))
                      .on_press(send_page(M{M::ClosePresetEditor{}}))
                      .into_element();
  Element header = Container(Row(elements(Container(Text(title))
                                              .id(WidgetId{"adaptive_engine.editor.title"})
                                              .width(Length::fill()),
                                          Container(std::move(close))
                                              .id(WidgetId{"adaptive_engine.editor.close"})))
                                 .align_items(Alignment::Center)
                                 .width(Length::fill()))
                       .padding(Padding::all(16))
                       .width(Length::fill());

  TextInput name =
      ui::text_field(translate_or_key("adaptive_engine.preset_name_placeholder"), page.editor_name)
          .max_characters(kMaxNameCharacters);
  // A read-only preset still shows its name in the field, but with no input handler typing sends
  // no message and the state keeps the name. The handler sends the whole text on each change, not
  // the keystroke.
  if (!built_in) {
    std::move(name).on_input([](std::string text) {
      return M{M::PresetNameChanged{std::move(text)}};
    });
  }
  Element name_panel =
      ui::panel(Column(elements(Text(translate_or_key("adaptive_engine.preset_name")),
                                Container(std::move(name))
                                    .id(WidgetId{"adaptive_engine.editor.name"})
                                    .width(Length::fill()),
                                secondary_text(translate_or_key("adaptive_engine.preset_name_help"))))
                    .spacing(8)
                    .width(Length::fill()));

  // Passing true selects editor mode: the shared page view then draws from `page.editor_settings`
  // when that copy exists, leaves out the master switch and preset selector, and offers no custom
  // rules tab.
  Column body(elements(std::move(name_panel),
                       adaptive_engine_page_view(page, settings, true, running_apps, paths)));
  if (!page.editor_error.empty()) {
    body.add(Container(Text(page.editor_error).themed([](const Theme& t) -> std::optional<Color> {
               return t.palette.danger;
             }))
                 .id(WidgetId{"adaptive_engine.editor.error"}));
  }

  Row footer;
  // The filling space comes first so that the buttons added after it sit at the right end. A
  // built-in preset gets Cancel alone, a new one gets Use current settings, Cancel and Save, and
  // an existing one has Remove before these three.
  footer.add(Space::with_width(Length::fill()));
  if (existing) {
    footer.add(footer_button("common.remove", &ui::AnimatedButton::danger,
                             send_page(M{M::DeletePreset{*page.editor_target}})));
  }
  if (!built_in) {
    footer.add(footer_button("adaptive_engine.use_current_settings", nullptr,
                             send_page(M{M::UseCurrentSettings{}})));
  }
  footer.add(footer_button("common.cancel", &ui::AnimatedButton::secondary,
                           send_page(M{M::ClosePresetEditor{}})));
  if (!built_in) {
    // Saving needs a name that is more than white space and no invalid number on any tab,
    // including tabs not shown. A name of three spaces trims to nothing, so Save stays in the row
    // but is given an empty message function.
    const bool can_save =
        !trim_unicode_white_space(page.editor_name).empty() && !page.number_drafts.any_invalid();
    footer.add(footer_button("common.save", &ui::AnimatedButton::primary,
                             can_save ? send_page(M{M::SavePreset{}})
                                      : ui::MessageFn()));
  }

  // Only the body asks for the remaining height; the header and footer, each set off by a rule,
  // keep their own, so the buttons stay in place while the body takes up the change in size.
  Column card(elements(
      std::move(header), frame_rule(),
      Container(std::move(body).spacing(12).width(Length::fill()).height(Length::fill()))
          .padding(Padding::all(16))
          .width(Length::fill())
          .height(Length::fill()),
      frame_rule(),
      Container(std::move(footer).spacing(8).align_items(Alignment::Center).width(Length::fill()))
          .padding(Padding::all(16))
          .width(Length::fill())));
  // The card fills what it is offered up to its limits: 1600 by 900 gives 1200 by 850, while 1000
  // by 700 is filled completely.
  return Container(std::move(card).width(Length::fill()).height(Length::fill()))
      .width(Length::fill())
      .height(Length::fill())
      .max_width(1200)
      .max_height(850)
      .themed(ui::modal_dialog_style);
}

}  // namespace quellmark
