// By CPU Load's and By Time's update: the list's own switches, and the rule editor, which works on
// a copy of the whole edited settings so that Cancel leaves nothing behind and Save carries back
// the one rule it edited.

#include <algorithm>
#include <limits>

#include "power/by_time.h"
#include "settings/settings_compare.h"
#include "ui/number_text.h"
#include "ui/pages/power_rules/state.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

using Kind = PowerRulesMessage::Kind;

constexpr std::uint64_t kMaxPercent = 100;
constexpr std::uint64_t kMaxDurationSeconds = 86400;

std::size_t rule_count(const Settings& settings, bool by_cpu_load) {
  return by_cpu_load ? settings.by_cpu_load.rules.size() : settings.by_time.rules.size();
}

void sync_row_keys(PowerRulesPageState& page, std::size_t count) {
  while (page.row_keys.size() < count) page.row_keys.push_back(page.next_row_key++);
  if (page.row_keys.size() > count) page.row_keys.resize(count);
}

std::optional<std::string> active_plan(std::span<const PowerPlanInfo> plans) {
  for (const PowerPlanInfo& plan : plans)
    if (plan.active) return plan.guid;
  return std::nullopt;
}

// The first key of a rule's drafts; every field of the rule follows it.
std::string row_key_prefix(std::uint64_t row_key) {
  return "power_rules.rule." + std::to_string(row_key) + ".";
}

// A rule without an upper threshold, as the draft keeps what the field held.
constexpr std::uint64_t kNoUpperThreshold = std::numeric_limits<std::uint64_t>::max();

ByCpuLoadRule new_by_cpu_load_rule(std::span<const PowerPlanInfo> plans) {
  ByCpuLoadRule rule;
  rule.enabled = true;
  rule.name = translate_or_key("by_cpu_load.new_rule");
  rule.comparison = CpuLoadComparison::AtOrBelow;
  rule.threshold_percent = 20;
  rule.duration_seconds = 30;
  rule.power_plan_guid = active_plan(plans);
  rule.else_enabled = false;
  rule.else_power_plan_guid = active_plan(plans);
  return rule;
}

ByTimeRule new_by_time_rule(std::span<const PowerPlanInfo> plans) {
  ByTimeRule rule;
  rule.enabled = true;
  rule.name = translate_or_key("by_time.new_rule");
  rule.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
               Weekday::Fri, Weekday::Sat, Weekday::Sun};
  rule.start_time = "22:00";
  rule.end_time = "08:00";
  rule.power_plan_guid = active_plan(plans);
  return rule;
}

// The rule at `index` of a list, or null past its end.
template <class Rule>
Rule* rule_at(std::vector<Rule>& rules, std::size_t index) {
  return index < rules.size() ? &rules[index] : nullptr;
}

// Sets the rule's enabled flag, name or plan, whichever list the page edits.
template <class F>
void with_page_rule(Settings& settings, bool by_cpu_load, std::size_t index, F&& change) {
  if (by_cpu_load) {
    if (ByCpuLoadRule* rule = rule_at(settings.by_cpu_load.rules, index)) change(*rule);
  } else if (ByTimeRule* rule = rule_at(settings.by_time.rules, index)) {
    change(*rule);
  }
}

std::optional<PowerRuleDraftField> draft_field(Kind kind) {
  switch (kind) {
    case Kind::StartTimeChanged:
      return PowerRuleDraftField::StartTime;
    case Kind::EndTimeChanged:
      return PowerRuleDraftField::EndTime;
    case Kind::ThresholdChanged:
      return PowerRuleDraftField::Threshold;
    case Kind::UpperThresholdChanged:
      return PowerRuleDraftField::UpperThreshold;
    case Kind::DurationChanged:
      return PowerRuleDraftField::Duration;
    default:
      return std::nullopt;
  }
}

// Keeps the typed text as the field's draft; the rule holds the text's value while it is valid
// and what it held before the draft began while it is not, so no keystroke on the way stays.
void apply_draft(PowerRulesPageState& page, Settings& settings, PowerRuleDraftField field,
                 const PowerRulesMessage& message) {
  if (message.index >= page.row_keys.size()) return;
  const ui::DraftField draft = power_rule_draft_field(page.row_keys[message.index], field);
  if (field == PowerRuleDraftField::StartTime || field == PowerRuleDraftField::EndTime) {
    ByTimeRule* rule = rule_at(settings.by_time.rules, message.index);
    if (rule == nullptr) {
      page.drafts.edit_text(draft, message.text, {});
      return;
    }
    std::string& time = field == PowerRuleDraftField::StartTime ? rule->start_time : rule->end_time;
    time = page.drafts.edit_text(draft, message.text, time);
    return;
  }
  ByCpuLoadRule* rule = rule_at(settings.by_cpu_load.rules, message.index);
  if (rule == nullptr) {
    page.drafts.edit(draft, message.text, 0);
    return;
  }
  if (field == PowerRuleDraftField::Threshold) {
    rule->threshold_percent =
        static_cast<std::uint8_t>(page.drafts.edit(draft, message.text, rule->threshold_percent));
  } else if (field == PowerRuleDraftField::UpperThreshold) {
    const std::uint64_t value = page.drafts.edit(
        draft, message.text, rule->upper_threshold_percent.value_or(kNoUpperThreshold));
    if (value == kNoUpperThreshold) {
      rule->upper_threshold_percent.reset();
    } else {
      rule->upper_threshold_percent = static_cast<std::uint8_t>(value);
    }
  } else {
    rule->duration_seconds = page.drafts.edit(draft, message.text, rule->duration_seconds);
  }
}

void apply_message(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                   std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  ByCpuLoadRule* load_rule = rule_at(settings.by_cpu_load.rules, message.index);
  ByTimeRule* time_rule = rule_at(settings.by_time.rules, message.index);
  switch (message.kind) {
    case Kind::SetEnabled:
      (by_cpu_load ? settings.by_cpu_load.enabled : settings.by_time.enabled) = message.value;
      return;
    case Kind::AddRule:
      if (by_cpu_load) {
        settings.by_cpu_load.rules.push_back(new_by_cpu_load_rule(plans));
      } else {
        settings.by_time.rules.push_back(new_by_time_rule(plans));
      }
      return;
    case Kind::SetRuleEnabled:
      with_page_rule(settings, by_cpu_load, message.index,
                     [&](auto& rule) { rule.enabled = message.value; });
      return;
    case Kind::RuleNameChanged:
      // As typed: the editor refuses a blank name, the update does not.
      with_page_rule(settings, by_cpu_load, message.index,
                     [&](auto& rule) { rule.name = message.text; });
      return;
    case Kind::SelectPowerPlan:
      with_page_rule(settings, by_cpu_load, message.index,
                     [&](auto& rule) { rule.power_plan_guid = message.guid; });
      return;
    case Kind::RemoveRule: {
      if (message.index >= rule_count(settings, by_cpu_load) ||
          message.index >= page.row_keys.size())
        return;
      page.drafts.forget_prefix(row_key_prefix(page.row_keys[message.index]));
      page.row_keys.erase(page.row_keys.begin() + static_cast<std::ptrdiff_t>(message.index));
      if (by_cpu_load) {
        auto& rules = settings.by_cpu_load.rules;
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(message.index));
      } else {
        auto& rules = settings.by_time.rules;
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(message.index));
      }
      return;
    }
    case Kind::SetDay:
      if (time_rule == nullptr) return;
      if (message.value) {
        if (std::find(time_rule->days.begin(), time_rule->days.end(), message.day) ==
            time_rule->days.end())
          time_rule->days.push_back(message.day);
      } else {
        std::erase(time_rule->days, message.day);
      }
      return;
    case Kind::SelectComparison:
      if (load_rule == nullptr) return;
      load_rule->comparison = message.comparison;
      if (message.comparison == CpuLoadComparison::Between && !load_rule->upper_threshold_percent)
        load_rule->upper_threshold_percent = 100;
      return;
    case Kind::SetElseEnabled:
      if (load_rule == nullptr) return;
      load_rule->else_enabled = message.value;
      if (message.value && !load_rule->else_power_plan_guid)
        load_rule->else_power_plan_guid = active_plan(plans);
      return;
    case Kind::SelectElsePowerPlan:
      if (load_rule != nullptr) load_rule->else_power_plan_guid = message.guid;
      return;
    case Kind::StartTimeChanged:
    case Kind::EndTimeChanged:
    case Kind::ThresholdChanged:
    case Kind::UpperThresholdChanged:
    case Kind::DurationChanged:
      apply_draft(page, settings, *draft_field(message.kind), message);
      return;
    case Kind::EditRule:
    case Kind::SaveRule:
    case Kind::CancelRule:
      return;
  }
}

void open_editor(PowerRulesPageState& page, bool by_cpu_load, const Settings& settings,
                 std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  page.drafts.clear();
  Settings copy = clone_settings(settings);
  if (message.kind == Kind::AddRule) {
    page.editing_new_rule = true;
    page.editing_index = rule_count(copy, by_cpu_load);
    apply_power_rule_edit(page, by_cpu_load, copy, plans, message);
  } else {
    page.editing_new_rule = false;
    page.editing_index = message.index;
  }
  sync_row_keys(page, rule_count(copy, by_cpu_load));
  page.editor = std::move(copy);
}

void save_rule(PowerRulesPageState& page, bool by_cpu_load, Settings& settings) {
  if (!power_rule_drafts_are_valid(page)) return;
  if (page.editor) {
    Settings copy = std::move(*page.editor);
    page.editor.reset();
    const std::size_t at = page.editing_index;
    auto carry = [&](auto& from, auto& into, auto clone) {
      if (at >= from.size()) return;
      auto rule = clone(from[at]);
      if (page.editing_new_rule) {
        into.push_back(std::move(rule));
      } else if (at < into.size()) {
        into[at] = std::move(rule);
      }
    };
    if (by_cpu_load) {
      carry(copy.by_cpu_load.rules, settings.by_cpu_load.rules, clone_by_cpu_load_rule);
    } else {
      carry(copy.by_time.rules, settings.by_time.rules, clone_by_time_rule);
    }
  }
  page.drafts.clear();
  sync_row_keys(page, rule_count(settings, by_cpu_load));
}

}  // namespace

ui::DraftField power_rule_draft_field(std::uint64_t row_key, PowerRuleDraftField field) {
  static constexpr std::string_view kParts[] = {"start", "end", "threshold", "upper_threshold",
                                                "duration"};
  static constexpr std::string_view kLabels[] = {"by_time.start", "by_time.end",
                                                 "by_cpu_load.threshold",
                                                 "by_cpu_load.upper_threshold",
                                                 "by_cpu_load.duration"};
  const auto at = static_cast<std::size_t>(field);
  ui::DraftField draft{row_key_prefix(row_key) + std::string(kParts[at]), kLabels[at], 0,
                       kMaxPercent};
  if (field == PowerRuleDraftField::Duration) draft.max = kMaxDurationSeconds;
  if (field == PowerRuleDraftField::StartTime || field == PowerRuleDraftField::EndTime) {
    // The runtime reads the stored times the same way, so only these are ever stored.
    draft.max = kMaxDurationSeconds - 1;
    draft.parse = [](std::string_view text) -> std::optional<std::uint64_t> {
      const auto time = parse_clock_time(text);
      if (!time) return std::nullopt;
      return static_cast<std::uint64_t>(time->count());
    };
    draft.range_text = "00:00..23:59";
  }
  return draft;
}

bool power_rule_draft_is_valid(PowerRuleDraftField field, std::string_view text) {
  return ui::draft_value(power_rule_draft_field(0, field), text).has_value();
}

bool power_rule_drafts_are_valid(const PowerRulesPageState& page) {
  return !page.drafts.any_invalid();
}

void apply_power_rule_edit(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                           std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  sync_row_keys(page, rule_count(settings, by_cpu_load));
  apply_message(page, by_cpu_load, settings, plans, message);
  sync_row_keys(page, rule_count(settings, by_cpu_load));
}

void update_power_rules(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                        std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  switch (message.kind) {
    case Kind::AddRule:
    case Kind::EditRule:
      open_editor(page, by_cpu_load, settings, plans, message);
      return;
    case Kind::SaveRule:
      save_rule(page, by_cpu_load, settings);
      return;
    case Kind::CancelRule:
      page.editor.reset();
      page.drafts.clear();
      return;
    default:
      break;
  }
  if (page.editor) {
    Settings copy = std::move(*page.editor);
    apply_power_rule_edit(page, by_cpu_load, copy, plans, message);
    page.editor = std::move(copy);
    return;
  }
  apply_power_rule_edit(page, by_cpu_load, settings, plans, message);
}

}  // namespace quellmark
