// The CPU allocation page (CPU Sets (Soft) or Processor Affinity (Hard)): the switch, the search
// that adds rules, and per rule a core choice for each of its three tiers.

#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/core_choices.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/select.h"

namespace quellmark {

using namespace toolkit;
using Message = CpuAllocationMessage;

namespace {

template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

std::uint64_t mask_of(const CpuAllocationRule& rule, std::uint8_t tier) {
  if (tier == 0) return rule.focus_core_mask;
  if (tier == 1) return rule.visible_window_core_mask;
  return rule.background_core_mask;
}

// The choices every tier offers: the built-in ones, then the presets, none with an empty mask.
std::vector<ui::CoreChoice> offered_choices(std::span<const LogicalProcessor> processors,
                                        const std::vector<CpuAllocationPreset>& presets) {
  std::vector<ui::CoreChoice> options = ui::build_core_choices(processors);
  for (const CpuAllocationPreset& preset : presets)
    options.push_back(ui::CoreChoice{preset.name, preset.core_mask});
  std::erase_if(options, [](const ui::CoreChoice& choice) { return choice.mask == 0; });
  return options;
}

struct TableInputs {
  const CpuAllocationPageState* page;
  const CpuAllocationSettings* section;
  std::vector<ui::CoreChoice> options;
  std::string custom_label;
  std::span<const RunningApp> apps;
  platform::PathResolver* paths;
};

Element tier_select(const TableInputs& in, std::size_t index, const CpuAllocationRule& rule,
                    std::uint8_t tier) {
  const std::uint64_t mask = mask_of(rule, tier);
  std::vector<ui::CoreChoice> options = in.options;
  std::optional<ui::CoreChoice> selected;
  // The choice picked last stays shown while the mask is the one it gave and it is offered.
  auto chosen = in.page->rule_core_choices.find({rule.executable_path, tier});
  if (chosen != in.page->rule_core_choices.end() && chosen->second.second == mask) {
    const ui::CoreChoice remembered{chosen->second.first, chosen->second.second};
    if (std::find(options.begin(), options.end(), remembered) != options.end())
      selected = remembered;
  }
  if (!selected) {
    auto first = std::find_if(options.begin(), options.end(),
                              [mask](const ui::CoreChoice& choice) { return choice.mask == mask; });
    if (first != options.end()) selected = *first;
  }
  if (!selected) selected = ui::CoreChoice{in.custom_label, mask};
  if (std::find(options.begin(), options.end(), *selected) == options.end())
    options.push_back(*selected);
  return ui::Select<ui::CoreChoice>(std::move(options), std::move(selected),
                                [index, tier](ui::CoreChoice choice) {
                                  return AnyMessage(Message{Message::SelectRuleCores{
                                      std::move(choice.label), choice.mask, index, tier}});
                                })
      .width(Length::fill());
}

Element rules_card(std::shared_ptr<const TableInputs> inputs) {
  const CpuAllocationSettings& section = *inputs->section;
  ui::RuleRows rows;
  for (const CpuAllocationRule& rule : section.rules)
    rows.keys.push_back(ui::path_row_key(rule.executable_path));
  // Each tier column has room for the longest choice while the page is wide enough.
  std::vector<std::string> labels = ui::option_labels(inputs->options);
  labels.push_back(inputs->custom_label);
  std::vector<ui::RuleColumn> tiers;
  for (const char* key :
       {"cpu_allocation.focus", "common.visible_window", "common.background_process"})
    tiers.push_back({translate_or_key(key), 0, 0, labels});
  const ui::RuleColumns columns = ui::rule_columns(false, std::move(tiers));
  rows.build = [inputs, columns](std::size_t i) -> Element {
    const CpuAllocationRule& rule = inputs->section->rules[i];
    std::vector<Element> tiers;
    for (std::uint8_t tier = 0; tier < 3; ++tier)
      tiers.push_back(tier_select(*inputs, i, rule, tier));
    return ui::ruled_row(ui::rule_table_row(
        columns, *inputs->paths, rule.executable_path, inputs->apps,
        pages::row_checkbox(rule.enabled,
                            [i](bool on) { return AnyMessage(Message{Message::SetRuleEnabled{i, on}}); }),
        std::nullopt, std::move(tiers), pages::remove_cell(send_page(Message::RemoveRule{i}))));
  };
  return ui::rule_table(columns, std::move(rows), translate_or_key("common.no_custom_rules"));
}

}  // namespace

Element cpu_allocation_page_view(const CpuAllocationPageState& page, const Settings& settings,
                                 bool hard, std::span<const RunningApp> running_apps,
                                 std::span<const LogicalProcessor> processors,
                                 platform::PathResolver& paths) {
  const CpuAllocationSettings& section =
      hard ? settings.processor_affinity_hard : settings.cpu_sets_soft;
  Column column;
  column.add(pages::switch_panel(hard ? "processor_affinity_hard.enable" : "cpu_sets_soft.enable",
                                 section.enabled, [](bool on) {
                                   return AnyMessage(Message{Message::SetEnabled{on}});
                                 }));
  column.add(ui::help_label("cpu_allocation.custom_rules"));
  const ui::PathMessageFn search = [](std::string text) {
    return AnyMessage(Message{Message::ExecutablePathChanged{std::move(text)}});
  };
  const bool can_add = can_add_cpu_allocation_rule(paths, page.executable_path_input, settings);
  column.add(
      ui::rule_search_row(page.executable_path_input,
                          ui::page_candidates(ui::CandidatePage::CpuAllocation, paths, running_apps,
                                              page.executable_path_input, settings),
                          search, send_page(Message::PickExecutable{}),
                          can_add ? send_page(Message::AddRule{}) : ui::MessageFn(),
                          kCpuAllocationSearchId, kCpuAllocationAddId));
  column.add(rules_card(std::make_shared<const TableInputs>(
      TableInputs{&page, &section, offered_choices(processors, settings.cpu_allocation_presets),
                  translate_or_key("common.custom"), running_apps, &paths})));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
