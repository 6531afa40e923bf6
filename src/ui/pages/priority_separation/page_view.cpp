// The Win32PrioritySeparation page: the live value and its backup, the three parts of the value
// being composed, the value they make, the four actions and the line that reports them.

#include <cstdio>

#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/select.h"

namespace quellmark {

using namespace toolkit;
using Message = Win32PrioritySeparationMessage;
using PartChoice = ui::LabeledChoice<std::uint32_t>;

namespace {

constexpr PrioritySeparationPart kParts[] = {PrioritySeparationPart::QuantumDuration,
                                             PrioritySeparationPart::QuantumBehaviour,
                                             PrioritySeparationPart::ForegroundBoost};

std::string translate_text(std::string_view key) { return translate_or_key(key); }

std::string part_name(PrioritySeparationPart part) {
  switch (part) {
    case PrioritySeparationPart::QuantumDuration:
      return "quantum_duration";
    case PrioritySeparationPart::QuantumBehaviour:
      return "quantum_behaviour";
    case PrioritySeparationPart::ForegroundBoost:
      break;
  }
  return "foreground_boost";
}

std::string described(const std::optional<std::uint32_t>& value, std::string_view missing_key) {
  if (!value) return translate_or_key(missing_key);
  return priority_separation_value_description(*value, translate_text);
}

std::string hex_and_decimal(std::uint32_t value) {
  char text[40];
  std::snprintf(text, sizeof text, "0x%02X (%u)", static_cast<unsigned>(value),
                static_cast<unsigned>(value));
  return text;
}

Element part_panel(PrioritySeparationPart part, std::uint32_t draft) {
  std::vector<PartChoice> options;
  for (std::uint32_t value : priority_separation_part_options(part))
    options.push_back({priority_separation_part_label(part, value, translate_text), value});
  const std::uint32_t field = draft & priority_separation_part_mask(part);
  PartChoice selected{priority_separation_part_label(part, field, translate_text), field};
  Element select = ui::Select<PartChoice>(std::move(options), std::move(selected),
                                          [part](PartChoice chosen) {
                                            return AnyMessage(
                                                Message{Message::SetPart{part, chosen.value}});
                                          })
                       .width(Length::fixed(240));
  const std::string key = "settings.win32_priority_separation_" + part_name(part);
  return ui::panel(ui::labeled_row(
      key, Container(std::move(select)).id(WidgetId{priority_separation_select_id(part)})));
}

Element action_button(std::string_view key, std::optional<Message> message, bool primary,
                      const char* id = nullptr) {
  ui::MessageFn press;
  if (message) press = ui::send(std::move(*message));
  Element button = pages::text_button(key, std::move(press), primary);
  if (id == nullptr) return button;
  return Container(std::move(button)).id(WidgetId{id});
}

}  // namespace

std::string priority_separation_select_id(PrioritySeparationPart part) {
  return "priority_separation.part." + part_name(part);
}

Element win32_priority_separation_view(const Win32PrioritySeparationPageState& page) {
  const std::uint32_t draft = normalize_priority_separation(page.draft_value);
  Column column;
  column.add(ui::panel(
      Column(elements(
                 ui::labeled_row("settings.win32_priority_separation_current",
                                 pages::value_box(described(
                                     page.current_value,
                                     "settings.win32_priority_separation_unavailable"))),
                 ui::labeled_row("settings.win32_priority_separation_backup",
                                 pages::value_box(described(
                                     page.backup_value,
                                     "settings.win32_priority_separation_no_backup")))))
          .spacing(12)
          .width(Length::fill())));
  column.add(pages::heading(translate_or_key("settings.win32_priority_separation_scheduler_policy"),
                            13));
  for (PrioritySeparationPart part : kParts) column.add(part_panel(part, draft));
  column.add(ui::panel(ui::labeled_row("settings.win32_priority_separation_resulting_value",
                                       pages::value_box(hex_and_decimal(draft)))));
  std::optional<Message> restore;
  if (page.backup_value) restore = Message{Message::RestoreBackup{}};
  column.add(Row(elements(Space::with_width(Length::fill()),
                          action_button("settings.refresh", Message{Message::Refresh{}}, false),
                          action_button("settings.save_backup", Message{Message::SaveBackup{}},
                                        false),
                          action_button("settings.restore_backup", std::move(restore), false,
                                        kSeparationRestoreId),
                          action_button("settings.apply", Message{Message::Apply{}}, true,
                                        kSeparationApplyId)))
                 .spacing(8)
                 .align_items(Alignment::Center)
                 .width(Length::fill()));
  column.add(Text(page.status).line_height(1.3f * 14).themed(pages::secondary_text));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
