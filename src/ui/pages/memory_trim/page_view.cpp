// The Memory Trim page: the switch, the thresholds and the idle time as draft-backed fields, and
// the executables never trimmed.

#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/rule_table.h"

namespace quellmark {

using namespace toolkit;
using Message = MemoryTrimMessage;

namespace {

template <class M>
ui::MessageFn send_page(M m) {
  // The callback keeps its own copy of the message and copies it again on each call, so it can
  // fire repeatedly.
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

// `M` can't be deduced, so the caller names it. It must be a message alternative built from one
// string, and must agree with `which` and `value`: WorkingSetThreshold goes with 1 and the working
// set threshold.
template <class M>
Element number_row(const MemoryTrimPageState& page, std::uint8_t which, std::string_view unit_key,
                   std::uint64_t value) {
  const ui::DraftField& number = memory_trim_number_field(which);
  // The stored number goes in as text, 80 as "80", beside the drafts that may hold a newer entry.
  // Edits are sent out as typed, unparsed, so a half-typed number still reaches the update.
  Element field = ui::draft_text_field(page.drafts, number, std::to_string(value), 96,
                                       [](std::string text) {
                                         return AnyMessage(Message{M{std::move(text)}});
                                       });
  return ui::labeled_row(number.label_key,
                         Container(std::move(field)).id(WidgetId{memory_trim_field_id(number.label_key)}),
                         unit_key);
}

// The row builder keeps the addresses of `section` and `paths` and a span over `apps`, so all
// three must outlive its last call.
Element exclusions_card(const MemoryTrimSettings& section, std::span<const RunningApp> apps,
                        platform::PathResolver& paths) {
  ui::RuleRows rows;
  // One key per rule, in the list's order, so key `i` and the row built for `i` stand for the same
  // exclusion.
  for (const ProcessExclusionRule& rule : section.exclusions)
    rows.keys.push_back(ui::path_row_key(rule.executable_path));
  const MemoryTrimSettings* shown = &section;
  platform::PathResolver* files = &paths;
  // The pointers are captured by value because the locals holding them end with this function;
  // capturing those by reference would leave them dangling.
  rows.build = [shown, files, apps](std::size_t i) -> Element {
    const ProcessExclusionRule& rule = shown->exclusions[i];
    // The toggle and remove messages name the rule by its position, so they fit only the list this
    // row was built from.
    return ui::ruled_row(ui::rule_table_row(
        *files, rule.executable_path, apps,
        pages::row_checkbox(rule.enabled,
                            [i](bool on) { return AnyMessage(Message{Message::ToggleExclusion{i, on}}); }),
        std::nullopt, {}, pages::remove_cell(send_page(Message::RemoveExclusion{i}))));
  };
  return ui::rule_table(false, {}, std::move(rows), translate_or_key("memory_trim.no_exclusions"));
}

}  // namespace

// The index is promoted to an integer and written in digits: 2 gives "memory_trim.section.2".
std::string memory_trim_section_id(std::uint8_t index) {
  return "memory_trim.section." + std::to_string(index);
}

std::string memory_trim_field_id(std::string_view key) {
  return "memory_trim.field." + std::string(key);
}

Element memory_trim_page_view(const MemoryTrimPageState& page, const Settings& settings,
                              std::span<const RunningApp> running_apps,
                              platform::PathResolver& paths) {
  const MemoryTrimSettings& section = settings.memory_trim;
  auto none = [] { return Element(Space(Length::shrink(), Length::shrink())); };
  // One index picks the open flag, the toggle message and the widget id, so the three can't drift
  // apart. It must stay below 3, the size of `page.expanded`.
  auto section_of = [&](std::uint8_t index, std::string_view key, Column body) {
    return Container(ui::collapsible_section(key, page.expanded[index],
                                             send_page(Message::ToggleSection{index}), none(),
                                             std::move(body).width(Length::fill())))
        .id(WidgetId{memory_trim_section_id(index)})
        .width(Length::fill());
  };

  Column column;
  column.add(pages::switch_panel("memory_trim.enable", section.enabled, [](bool on) {
    return AnyMessage(Message{Message::SetEnabled{on}});
  }));
  column.add(section_of(
      0, "memory_trim.category_thresholds",
      Column(elements(number_row<Message::MemoryLoadThreshold>(
                          page, 0, "%",
                          section.system_memory_load_threshold_percent),
                      number_row<Message::WorkingSetThreshold>(
                          page, 1, "MiB",
                          section.process_working_set_threshold_mb)))
          .spacing(12)));
  // Row numbers run on across sections: the idle time is field 2 though it sits in section 1.
  column.add(section_of(1, "memory_trim.category_when_to_trim",
                        Column(elements(number_row<Message::IdleTime>(
                            page, 2, ui::kUnitSeconds,
                            section.process_idle_seconds)))));

  const ui::PathMessageFn search = [](std::string text) {
    return AnyMessage(Message{Message::SearchChanged{std::move(text)}});
  };
  // Worked out anew for each view from the search text and the paths already excluded. When it is
  // false, the add button's slot gets an empty function instead of a message.
  const bool can_add =
      can_add_memory_trim_exclusion(paths, page.search_text, rule_paths(section.exclusions));
  Element add_row = ui::rule_search_row(
      page.search_text,
      ui::page_candidates(ui::CandidatePage::MemoryTrim, paths, running_apps, page.search_text,
                          settings),
      search, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddExclusion{}) : ui::MessageFn(), kMemoryTrimSearchId,
      kMemoryTrimAddId);
  column.add(section_of(2, "memory_trim.category_safety",
                        Column(elements(std::move(add_row),
                                        exclusions_card(section, running_apps, paths)))
                            .spacing(12)));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
